// Program-wide state of gamebank.
#include "gamebank/gamebank_state.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/program_dir.h"
#include "screen/console.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

gamebank_state gb;

namespace {
std::string work_dir_override;
}

std::string gamebank_work_dir() {
  return work_dir_override.empty() ? program_dir() : work_dir_override;
}

void gamebank_set_work_dir(const std::string& dir) {
  work_dir_override = dir;
  if (!dir.empty() && dir.back() != '/') work_dir_override += '/';
}

std::string work_file_path(const char* name) { return gamebank_work_dir() + name; }

std::string current_directory() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}

void refresh_database_dir() {
  const char* env = std::getenv("MOXDB");
  database_dir = env != nullptr && env[0] != '\0' ? env : current_directory();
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

void window_line(win_desc* w, const char* text, bool last) {
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  if (!last && w->cursor_column != 0) (void)win_putc(w, '\n');
  con_color(7);
}

}  // namespace mox
