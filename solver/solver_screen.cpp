// moxsolve's screen start-up, shut-down and message window (see solver_screen.h).
#include "solver/solver_screen.h"

#include <array>
#include <string>

#include "engine/memory_block.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/startup.h"
#include "screen/windows.h"
#include "solver/solver_driver.h"
#include "solver/solver_message.h"

namespace mox {
namespace {

// The arrow's white pixels, row by row (bit 15 the leftmost pixel): a
// triangle with its tip at (7, 0) over a three-pixel shaft.
constexpr std::uint16_t kArrowRows[16] = {0x0100, 0x0380, 0x07C0, 0x0FE0, 0x1FF0, 0x3FF8,
                                          0x7FFC, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380,
                                          0x0380, 0x0380, 0x0000, 0x0000};

// Screen mask (0 where the pointer covers the screen: the arrow and a black
// outline one pixel wide around it), then the cursor mask (the arrow).
constexpr std::array<std::uint16_t, 32> make_pointer() {
  std::array<std::uint16_t, 32> p{};
  for (int y = 0; y < 16; ++y) {
    std::uint16_t covered = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      int r = y + dy;
      if (r < 0 || r > 15) continue;
      std::uint16_t row = kArrowRows[r];
      covered = static_cast<std::uint16_t>(covered | row | (row << 1) | (row >> 1));
    }
    p[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(~covered);
    p[static_cast<std::size_t>(16 + y)] = kArrowRows[y];
  }
  return p;
}
constexpr std::array<std::uint16_t, 32> kPointer = make_pointer();

bool graphics(const solver_options& opt) { return opt.color_mode >= 0 && opt.color_mode <= 3; }

// Clears the page that is not being written first, then the written one.
void clear_both_pages() {
  gr_access_page(1);
  (void)gr_clear();
  gr_access_page(0);
  (void)gr_clear();
}

}  // namespace

const std::uint16_t kSolverPointer[32] = {
    kPointer[0],  kPointer[1],  kPointer[2],  kPointer[3],  kPointer[4],  kPointer[5],
    kPointer[6],  kPointer[7],  kPointer[8],  kPointer[9],  kPointer[10], kPointer[11],
    kPointer[12], kPointer[13], kPointer[14], kPointer[15], kPointer[16], kPointer[17],
    kPointer[18], kPointer[19], kPointer[20], kPointer[21], kPointer[22], kPointer[23],
    kPointer[24], kPointer[25], kPointer[26], kPointer[27], kPointer[28], kPointer[29],
    kPointer[30], kPointer[31]};

void solver_settings_from(const char* dir, int color_mode, settings& s) {
  const std::string path = std::string(dir) + "sysdef.mac";
  const std::int16_t file_mode = sysdef_colormode(path.c_str());
  s.Colormode = file_mode;
  if (color_mode >= 0 && color_mode <= 3) s.Colormode = static_cast<std::int16_t>(color_mode);
  (void)sysdef_default_colors(s);
  if (s.Colormode == file_mode) (void)sysdef_read(path.c_str(), s);
}

void solver_settings(int color_mode) {
  char* dir = sys_progdir();
  // Without memory for the directory the current directory's file is read.
  solver_settings_from(dir != nullptr ? dir : "", color_mode, g_settings);
  if (dir != nullptr) dos_free(dir);
}

int solver_screen_open(const solver_options& opt) {
  if (!graphics(opt)) {
    if (opt.cls != 0) {
      term_escape("\x1b[2J");
      term_escape("\x1b[>1h");
      term_escape("\x1b[>5h");
    }
    term_raw();
    return 0;
  }
  msg_use_screen(true);
  if (opt.cls != 0) {
    con_clear();
    con_fkey_off();
    key_set_fkeys();
    con_cursor_off();
  }
  scr_graphics_on();
  if (opt.cls != 0) clear_both_pages();
  const int result = scr_mouse_check();
  con_raw();
  return result;
}

void solver_screen_close(const solver_options& opt, int error) {
  if (!graphics(opt)) {
    if (opt.cls != 0) {
      term_escape("\x1b[>1l");
      term_escape("\x1b[2J");
      term_escape("\x1b[>5l");
    }
    term_cooked();
    return;
  }
  if (opt.cls != 0) {
    con_fkey_on();
    con_clear();
    key_restore_fkeys();
    con_cursor_on();
  }
  if (error != 1) mouse_hide();
  if (opt.cls != 0) {
    (void)gr_set_fg_color(0);
    (void)gr_set_bg_color(0);
    (void)gr_set_view(0, 0, 639, 399, 255, 255);
    clear_both_pages();
  }
  // The ROM's vectors stay replaced until gr_end, whatever the flag.
  gr_end();
  con_cooked();
  msg_use_screen(false);
}

win_desc* open_msg_window(int columns, int rows, const char* title) {
  win_desc* w = win_new();
  if (w == nullptr) {
    solver_msg_show("メモリが足りません");
    return nullptr;
  }
  if (win_msg_place_open(w, columns, rows, title) != 0) {
    win_free(w);
    solver_msg_show(kWinOpenFailedText);
    return nullptr;
  }
  return w;
}

}  // namespace mox
