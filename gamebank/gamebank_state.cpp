// Program-wide state of gamebank.
#include "gamebank/gamebank_state.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/program_dir.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Holds what gamebank's screens share and the small helpers they build on: paths of working files
// and tables, window creation, waits for the mouse and coloured text. The table paths depend on
// database_dir, so refresh_database_dir has to run before rebuild_table_paths. gamebank_open
// chains gamebank_window and gamebank_open_window; a caller that must alter the descriptor before
// it is drawn calls the two itself, as the header form's input window does.
gamebank_state gb;

namespace {
std::string work_dir_override;
}

std::string gamebank_work_dir() {
  return work_dir_override.empty() ? program_dir() : work_dir_override;
}

// The stored override ends in "/" because work_file_path appends the bare file name: "/tmp/t" is
// kept as "/tmp/t/". An empty string stays empty, which is what selects program_dir().
void gamebank_set_work_dir(const std::string& dir) {
  work_dir_override = dir;
  if (!dir.empty() && dir.back() != '/') work_dir_override += '/';
}

std::string work_file_path(const char* name) { return gamebank_work_dir() + name; }

std::string current_directory() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    // ERANGE means that the path did not fit, so the buffer doubles (256, 512, 1024) and the call
    // is repeated; another error ends the loop with ".".
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}

void refresh_database_dir() {
  const char* env = std::getenv("MOXDB");
  database_dir = env != nullptr ? env : "";
}

std::string shown_database_dir() {
  return database_dir.empty() ? current_directory() : database_dir;
}

int rebuild_table_paths() {
  if (make_table_path(gb.table_a, "MOXDB_A") != 0) return 1;
  if (make_table_path(gb.table_b, "MOXDB_B") != 0) return 1;
  if (make_table_path(gb.table_d, "MOXDB_D") != 0) return 1;
  if (make_table_path(gb.table_f, "MOXDB_F") != 0) return 1;
  return 0;
}

}  // namespace mox

namespace mox {

void show_hint(int column, const char* text) {
  con_locate(column, 1);
  con_color(g_settings.Colormode != 0 ? 6 : 7);
  (void)con_puts(text);
  con_color(7);
}

void clear_message_row() {
  con_locate(0, 1);
  con_clear_eol();
}

}  // namespace mox

namespace mox {

win_desc* gamebank_window(const char* title, int column, int row, int width, int height,
                          int margin_x, int margin_y) {
  win_desc* w = win_new();
  if (w == nullptr) {
    (void)msg_show(kNoMemoryMessage);
    return nullptr;
  }
  w->title = title;
  w->column = static_cast<std::int16_t>(column);
  w->row = static_cast<std::int16_t>(row);
  w->width = static_cast<std::int16_t>(width);
  w->height = static_cast<std::int16_t>(height);
  w->margin_x = static_cast<std::int16_t>(margin_x);
  w->margin_y = static_cast<std::int16_t>(margin_y);
  win_use_settings_colors(w);
  return w;
}

bool gamebank_open_window(win_desc* w) {
  mouse_hide();
  const int status = win_open(w, 0);
  mouse_show();
  if (status == 0) return true;
  // The descriptor is released here on failure, so the caller must not use or free it after a
  // false result.
  win_free(w);
  (void)msg_show(kWinOpenFailedText);
  return false;
}

win_desc* gamebank_open(const char* title, int column, int row, int width, int height, int margin_x,
                        int margin_y) {
  win_desc* w = gamebank_window(title, column, row, width, height, margin_x, margin_y);
  return w != nullptr && gamebank_open_window(w) ? w : nullptr;
}

void wait_buttons_up(int which) {
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    // A button outside the mask counts as released, so holding it does not prolong the wait.
    if (((which & kLeftButton) == 0 || m.left == 0) &&
        ((which & kRightButton) == 0 || m.right == 0))
      return;
    con_delay_short();
  }
}

void beep_if_set() {
  if (g_settings.M_beep != 0) con_beep();
}

bool wait_press_or_tab(mouse_state& m) {
  constexpr key_code kKeyTab = 9;
  for (;;) {
    const key_code key = evt_poll_dblclick(m.left, m.right, m.x, m.y);
    if (key == kKeyTab) {
      beep_if_set();
      return false;
    }
    if (m.left != 0 || m.right != 0) return true;
    con_delay_short();
  }
}

// Returns 1 when the file cannot be opened and 2 on a read error, in which case bytes keeps what
// was read up to then. An empty file gives 0 and no bytes.
int read_file_bytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? 2 : 0;
}

void window_line(win_desc* w, const char* text, bool last) {
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  // A cursor already in column 0 is on a fresh line, and another newline would leave a blank row.
  if (!last && w->cursor_column != 0) (void)win_putc(w, '\n');
  con_color(7);
}

// width and dx are pixels and the box is 16 pixels high: width 80 at x 100 covers 100 to 179.
void sunken_field(const win_desc& w, int cell, int width, int dx) {
  int x = 0, y = 0;
  btn_cell_xy(w, cell, x, y);
  x += dx;
  const settings& s = g_settings;
  gr_bevel_box(x, y, x + width - 1, y + 15, 2, 1, s.Winfdclr, s.Winfdclr, s.Winfcclr, s.Winfcclr,
               s.Winfrclr);
}

}  // namespace mox
