// Demonstration of the screen layers (not part of the suite). In the colour
// mode given as its argument it opens the graphics screen and shows two
// scenes, one after the other:
//   1. the board screen's geometry with the generated piece and digit glyphs
//      and a line of console text; it waits for a key;
//   2. over that board a menu bar and a titled dialog window with a shadow
//      and buttons; one field in the dialog is edited, a yes/no question is
//      asked over the dialog, and the answer is written into it.
// Run headless with MOXSCREEN=headless and an input script (MOXSCRIPT=...):
// the script's "shot" and "text" lines record the screen while the program
// waits, and the spent script ends the run, writing MOXSHOT=FILE.png.
//
// Usage: screen_demo MODE
#include "screen/board_geometry.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/windows.h"

#include <cstdio>

namespace mox {
namespace {

// Pieces shown: every face of both players. Codes side*100 + kind*10 + face.
struct shown_piece {
  int file, rank, code;
};
constexpr shown_piece kPieces[] = {
    // The second player's back ranks.
    {9, 1, 160}, {8, 1, 150}, {7, 1, 140}, {6, 1, 130}, {5, 1, 100},
    {4, 1, 130}, {3, 1, 140}, {2, 1, 150}, {1, 1, 160}, {8, 2, 110}, {2, 2, 120},
    {9, 3, 170}, {7, 3, 170}, {5, 3, 170}, {3, 3, 170}, {1, 3, 170},
    // The second player's promoted pieces.
    {9, 4, 111}, {8, 4, 121}, {7, 4, 141}, {6, 4, 151}, {5, 4, 161}, {4, 4, 171},
    // The first player's promoted pieces.
    {6, 6, 11}, {5, 6, 21}, {4, 6, 41}, {3, 6, 51}, {2, 6, 61}, {1, 6, 71},
    {9, 7, 70}, {7, 7, 70}, {5, 7, 70}, {3, 7, 70}, {1, 7, 70},
    {8, 8, 20}, {2, 8, 10},
    {9, 9, 60}, {8, 9, 50}, {7, 9, 40}, {6, 9, 30}, {5, 9, 0},
    {4, 9, 30}, {3, 9, 40}, {2, 9, 50}, {1, 9, 60},
};

// Pieces in hand: slot, kind, count for each side.
struct hand_piece {
  int side, slot, kind, count;
};
constexpr hand_piece kHands[] = {
    {0, 2, 7, 4}, {0, 4, 1, 1}, {0, 5, 2, 2}, {0, 7, 4, 3},
    {1, 2, 7, 9}, {1, 6, 3, 2}, {1, 8, 5, 1}, {1, 9, 6, 2},
};

void draw_board() {
  const settings& s = g_settings;
  gr_fill_box(0, 32, 639, 399, s.Backframe, s.Backclr);
  gr_fill_box(135, 32, 503, 399, s.Banfcclr, s.Banclr);
  gr_box(139, 35, 499, 395, s.Banframe);
  for (int i = 1; i <= 8; ++i) {
    gr_line(139, 35 + 40 * i, 499, 35 + 40 * i, s.Banframe);
    gr_line(139 + 40 * i, 35, 139 + 40 * i, 395, s.Banframe);
  }
  gr_fill_box(508, 216, 632, 399, s.Daifcclr, s.Daiclr);
  gr_fill_box(6, 32, 130, 215, s.Daifcclr, s.Daiclr);
  gr_fill_box(607, 16, 632, 30, s.Kboxfcclr, s.Kboxclr);

  for (const shown_piece& p : kPieces) {
    int x, y;
    place_to_pixel(p.file, p.rank, kPlaceSquare, x, y);
    (void)gr_put_bitmap(x, y, piece_glyph(g_glyphs, p.code), s.Banclr, s.Colormode);
  }
  for (const hand_piece& h : kHands) {
    int x, y;
    place_to_pixel(h.slot, h.side, kPlaceStand, x, y);
    (void)gr_put_bitmap(x, y, g_glyphs.slot[h.side][h.kind][0], s.Banclr, s.Colormode);
    if (h.count >= 2) {
      int c = (h.slot - 1) % 3, r = (h.slot - 1) / 3;
      int dx = h.side == 0 ? 521 + c * 40 : 102 - c * 40;
      int dy = h.side == 0 ? 259 + r * 57 : 157 - r * 57;
      (void)gr_put_image(dx, dy, g_digits.slot[h.side][h.count], kDigitGlyphBytes, 0, 1,
                         s.Sujiclr, s.Daiclr);
    }
  }
}

// The second scene, over the board: returns 0, or the program's exit code
// when the window cannot be made.
int window_scene() {
  const settings& s = g_settings;
  // The menu bar takes the top text row: the board's text line goes first.
  con_locate(0, 0);
  con_clear_eol();
  static const char* const kMenu[] = {"検索", "棋譜",   "出力", "登録",
                                      "削除", "その他", "終了", nullptr};
  (void)menu_draw(kMenu);

  win_desc* w = win_new();
  if (w == nullptr) return 3;
  w->title = "棋譜の検索";
  w->column = 16;
  w->row = 7;
  w->width = 46;
  w->height = 5;
  w->shadow_direction = 2;
  w->shadow_x = 8;
  w->shadow_y = 8;
  w->face_color = s.Winfrclr;
  w->text_color = s.Winbkclr;
  w->top_color = w->left_color = s.Winfcclr;
  w->bottom_color = w->right_color = s.Winfdclr;
  w->title_color = s.Winmjclr;
  mouse_hide();
  if (win_open(w, 1) != 0) {
    win_free(w);
    return 4;
  }
  const char* const kButtons[] = {"実行", "取消"};
  for (int i = 0; i < 2; ++i) {
    btn_draw(*w, 8 + i, 0);
    btn_label(w, 8 + i, kButtons[i]);
  }
  mouse_show();
  win_locate(w, 1, 1);
  con_color(s.Winmjclr);
  (void)win_puts(w, "棋戦名：");
  // The field is edited in the window's text colour too: the console's
  // white would vanish on the white text area of colour mode 1.
  char field[21] = "名人戦";
  const int n = edit_line(field, 20);
  con_color(7);

  const int yes = win_confirm("この条件で検索しますか");
  win_locate(w, 1, 2);
  (void)win_printf(w, "入力 %d バイト、答えは「%s」", n, yes ? "はい" : "いいえ");
  // The box blanked the text under it: the dialog writes its text again
  // from the window's copy. The field was edited on the console, not
  // through the window, so it is shown again by hand.
  reactivate_dialog(w);
  win_locate(w, 9, 1);
  con_color(s.Winmjclr);
  (void)win_puts(w, field);
  con_color(7);
  (void)con_getch();  // a headless run ends here when its script is spent
  win_dispose(w);
  return 0;
}

}  // namespace
}  // namespace mox

int main(int argc, char** argv) {
  using namespace mox;
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  // The data files live in the program directory of the build.
  (void)sysdef_load_from(MOX_BIN_DIR "/", argc, argv, g_settings);
  int code = scr_start();
  if (code != 0) {
    scr_end(code);
    std::fprintf(stderr, "screen_demo: start-up failed (%d)\n", code);
    return 1;
  }
  scr_set_palette();
  code = scr_load_fonts_from(MOX_BIN_DIR "/", g_settings.Colormode, g_glyphs, g_digits,
                             g_startup_message);
  if (code != 0) {
    scr_end(code);
    std::fprintf(stderr, "screen_demo: %s\n", g_startup_message);
    return 2;
  }
  draw_board();
  con_locate(0, 0);
  con_color(7);
  char line[80];
  std::snprintf(line, sizeof line, "画面の試験　色モード %d　駒と数字は生成した字形です",
                g_settings.Colormode);
  (void)con_puts(line);
  (void)con_getch();  // the board stays until a key
  code = window_scene();
  scr_end(0);
  if (code != 0) std::fprintf(stderr, "screen_demo: the window would not open\n");
  return code;
}
