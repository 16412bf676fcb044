// The batch display and deletion of the book below the board's position:
// BOOKTOOL run as a child on sysban.csa, its output on the text screen.
#include "bookbank/screens/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bookbank/screens/book_dialog.h"
#include "core/board_reversal.h"
#include "core/game_record.h"
#include "core/record_writers.h"
#include "core/view/board_view.h"
#include "core/view/key_wait.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank_state.h"
#include "platform/program_dir.h"
#include "platform/program_exec.h"
#include "platform/temp_file.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/windows.h"

namespace mox {

namespace {

constexpr const char* kPositionFile = "sysban.csa";
constexpr long kMaxRange = 32767;  // a 16-bit number; BOOKTOOL itself refuses above 300

// A line on the text screen, then a wait of `seconds`.
void tell(const std::string& text, int seconds) {
  (void)con_puts(text.c_str());
  (void)con_wait_seconds(seconds);
}

std::string system_error(const std::string& label) {
  return label + ": " + std::strerror(errno) + "\n";
}

// The bell and the prompt; then a button or a key (a double click counts)
// and both buttons up.
void wait_key_or_button() {
  con_beep();
  prompt_and_wait_key("マウス釦、または何かキーを押してください。");
}

// The range in its sunken field.
void show_range(book_dialog& d, std::int16_t range) {
  dialog_sunken_field(*d.w, 1, 40);
  char text[16];
  std::snprintf(text, sizeof text, "%3d", range);
  dialog_text(d.w, 1, 1, text);
  dialog_text(d.w, 1, 6, "手先まで");
}

bool open_batch_dialog(book_dialog& d, std::int16_t range) {
  if (!open_book_dialog(d, "  一括処理(現局面以降の定跡を一括処理します)", 16, 9, 47, 7, 12,
                        12, 11))
    return false;
  mouse_hide();
  const std::pair<int, const char*> buttons[] = {
      {0, " 処理範囲"}, {8, " 削    除"}, {9, " 表    示"}, {11, " 終　　了"}};
  for (const auto& [cell, label] : buttons) {
    btn_draw(*d.w, cell, 0);
    btn_label(d.w, cell, label);
  }
  mouse_show();
  dialog_text(d.w, 16, 1, "( 一括処理中は CTRL-C で中止できます。)");
  show_range(d, range);
  return true;
}

// Edits the range two text rows below its field.
std::int16_t edit_range(book_dialog& d, std::int16_t range) {
  int column = 0, row = 0;
  btn_cell_pos(*d.w, 9, column, row);
  return edit_number_window(d.w->column + column + 1, d.w->row + row, 3, range, 1, kMaxRange);
}

}  // namespace

std::string sysban_bytes(const board_array& board, bool reversed) {
  // The position in normal orientation, turned on a copy: the board on the
  // screen stays as it is shown.
  board_array normal;
  reverse_board(normal, board, reversed ? 1 : 0);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr) return "";
  write_csa_position(normal, out);
  std::fputs(normal.w[kSideToMoveWord] == 0 ? "+\n" : "-\n", out);
  std::fclose(out);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') bytes += '\r';
    bytes += text[i];
  }
  std::free(text);
  return bytes;
}

std::vector<std::string> booktool_argv(const std::string& tool, bool list, int range) {
  std::vector<std::string> argv = {tool};
  if (list) {
    argv.emplace_back("kf");
  } else {
    argv.emplace_back("rm");
    argv.emplace_back("-f");
  }
  argv.emplace_back(kPositionFile);
  argv.emplace_back("-n");
  argv.push_back(std::to_string(range));
  return argv;
}

int run_booktool(bool list, std::int16_t range, const board_array& board, bool reversed) {
  const std::string tool = program_dir() + "booktool.exe";
  const std::string file = program_resolve(tool);
  if (file.empty()) {
    tell("ユーティリティ(" + tool + ")が見つかりません。\n", 3);
    return -1;
  }
  std::string path;
  if (make_table_path(path, kPositionFile) != 0) return -1;
  const std::string bytes = sysban_bytes(board, reversed);
  if (bytes.empty() || file_replace_contents(path.c_str(), bytes.data(), bytes.size()) != 0) {
    tell("ファイル " + path + " がオープンできません\n", 3);
    return -1;
  }
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) {
    tell(system_error("fullpath"), 3);
    return -1;
  }
  std::string dir = full;
  std::free(full);
  dir.erase(std::max<std::size_t>(dir.rfind('/'), 1));  // "/" stays whole
  // The child works in the database directory, so it is given that
  // directory whole: a relative MOXDB would be read from the wrong place.
  // This program's own directory and MOXDB stay as they are.
  std::string output;
  run_step failed = run_step::none;
  const int rc = run_program_in(tool, booktool_argv(file, list, range), dir, output, failed,
                                {"MOXDB=" + dir});
  if (rc < 0 && failed == run_step::enter_directory) {
    // Not started: the tool would read the position file of another
    // directory, or none.
    tell(system_error("chdir " + dir), 3);
  } else if (rc < 0) {
    tell(system_error("exec booktool.exe"), 2);
  } else {
    (void)con_puts(output.c_str());
  }
  wait_key_or_button();
  return rc;
}

void book_batch() {
  std::int16_t range = 1;
  book_dialog d;
  if (!open_batch_dialog(d, range)) return;
  for (;;) {
    const int cell = wait_dialog_cell(d, {0, 8, 9, 11}, false);
    if (cell == 11) break;
    if (cell == 0) {
      range = edit_range(d, range);
      show_range(d, range);
      reactivate_book_dialog(d);
      continue;
    }
    const bool list = cell == 9;
    if (!list) {
      char text[80];
      std::snprintf(text, sizeof text, "現局面以下 %d 手先までの定跡を全て削除します。", range);
      const int yes = win_confirm(text);
      reactivate_book_dialog(d);
      if (yes == 0) continue;
    }
    close_book_dialog(d);
    (void)screen_suspend();
    (void)run_booktool(list, range, view_board, board_reversed != 0);
    (void)screen_resume(0);
    if (!open_batch_dialog(d, range)) return;
  }
  close_book_dialog(d);
}

}  // namespace mox
