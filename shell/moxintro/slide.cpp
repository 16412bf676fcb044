// The piece slide of the title screen's speed measurement: the piece is
// drawn on the two graphics pages in turn, each page showing it one step
// further than the other, so that the page being redrawn is never the one
// shown.
#include <algorithm>
#include <cstdint>

#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "shell/moxintro/intro.h"

namespace mox {
namespace {

// The 39 x 39 area under a piece centred on (x, y), as an image block of
// the mode in force (at most 4 planes).
constexpr std::size_t kBackgroundBytes = 787;

struct page_piece {
  int x = 0, y = 0;
  std::uint8_t background[kBackgroundBytes] = {};
};

void save_background(page_piece& p) {
  (void)gr_get_image(p.x - 20, p.y - 20, p.x + 18, p.y + 18, p.background, kBackgroundBytes);
}
void restore_background(const page_piece& p) {
  (void)gr_put_image(p.x - 20, p.y - 20, p.background, kBackgroundBytes, 0, 0, 7, 0);
}
void draw_piece(int piece, int x, int y) {
  const unsigned char* glyph = piece_glyph(g_glyphs, piece);
  if (glyph != nullptr) (void)gr_put_bitmap(x - 20, y - 20, glyph, g_settings.Banclr, g_settings.Colormode);
}

// One step's offset: the distance divided by the steps, one more away from zero.
int step_of(int to, int from, int steps) {
  return to >= from ? (to - from) / steps + 1 : (to - from) / steps - 1;
}
// from + d without passing `to`.
int advance(int from, int d, int to) { return d >= 0 ? std::min(from + d, to) : std::max(from + d, to); }

}  // namespace

void intro_slide(int piece, int tx, int ty, int fx, int fy, int steps) {
  mouse_hide();
  if (steps > 0) {
    const int dx = step_of(tx, fx, steps), dy = step_of(ty, fy, steps);
    int page = pc98_access_page();
    page_piece pages[2];
    for (int p : {1 - page, page}) {
      gr_access_page(p);
      pages[p].x = fx;
      pages[p].y = fy;
      save_background(pages[p]);
    }
    draw_piece(piece, fx, fy);
    while (pages[page].x != tx || pages[page].y != ty) {
      con_delay(g_settings.Dspcounter);
      const int other = 1 - page;
      gr_access_page(other);
      restore_background(pages[other]);
      pages[other].x = advance(pages[page].x, dx, tx);
      pages[other].y = advance(pages[page].y, dy, ty);
      save_background(pages[other]);
      draw_piece(piece, pages[other].x, pages[other].y);
      gr_display_page(other);
      page = other;
    }
    restore_background(pages[page]);
    gr_access_page(1 - page);
    restore_background(pages[1 - page]);
    gr_access_page(page);
  }
}

}  // namespace mox
