// The search screen.
#include "gamebank/search_screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/position_dialog.h"
#include "gamebank/search_condition.h"
#include "gamebank/search_run.h"
#include "platform/child_process.h"
#include "platform/console_text.h"
#include "platform/file_io.h"
#include "platform/temp_file.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Drives the search window, a grid of button cells with fields for the database directory and the
// position summary and a sub window for the condition text. search_screen waits for a click on a
// cell, carries out its action and starts over until the leave cell is clicked or the windows
// cannot be opened again. The open windows are kept in sw between actions; a null window there
// means the screen is closed. The help pager, the condition editor and the pattern editor run with
// the windows closed and these are opened anew afterwards, while the other actions only redraw
// them.
constexpr int kCellRun = 0, kCellHelp = 1, kCellLeave = 2, kCellDatabase = 8, kCellCondition = 16,
              kCellPosition = 18;
constexpr int kCells[] = {kCellRun,      kCellHelp,      kCellLeave,
                          kCellDatabase, kCellCondition, kCellPosition};
// Just these cells react to a click; cells 9, 17, 19 and 20, used further down, only give
// positions for fields and sub windows.
constexpr int kDirShown = 35;  // bytes of database_dir in the field
constexpr int kDirField = 34;  // columns of the directory dialog

struct search_windows {
  win_desc* window = nullptr;
  win_desc* condition = nullptr;
};
search_windows sw;

const char* label_of(int cell) {
  switch (cell) {
    case kCellRun:
      return " 検索実行 ";
    case kCellHelp:
      return " 案    内 ";
    case kCellLeave:
      return " 終    了 ";
    case kCellDatabase:
      return " 将棋ＤＢ";
    case kCellCondition:
      return " 検索条件";
    case kCellPosition:
      return " 局面設定";
    default:
      return "";
  }
}

// A sunken field at cell `cell`'s pixel position.
void search_show_db_dir(win_desc* w) {
  int column = 0, row = 0;
  btn_cell_pos(*w, 9, column, row);
  win_locate(w, column, row);
  win_clear_eol(w);
  win_locate(w, column + 1, row);
  std::string shown = shown_database_dir();
  // The length comes from sjis_cut_length because a plain cut at 35 bytes could split a two-byte
  // character.
  shown.resize(static_cast<std::size_t>(
      sjis_cut_length(shown.c_str(), static_cast<int>(shown.size()), kDirShown)));
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, shown.c_str());
  con_color(7);
}

// Shows the file as it was typed, with its # lines, unlike the clause built for the search; a file
// that cannot be read leaves the window empty.
int show_search_condition(win_desc* sub) {
  win_clear(sub);
  std::string bytes;
  if (read_file_bytes(sqltext_path(), bytes) != 0) return 0;
  std::string text;
  for (char c : bytes) {
    // Testing single bytes is enough: the second byte of a Shift-JIS character is 0x40 or higher,
    // so neither ^Z nor CR can be half of one.
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  con_color(g_settings.Winmjclr);
  (void)win_puts(sub, text.c_str());
  con_color(7);
  return 0;
}

void fill_search_window(win_desc* w) {
  mouse_hide();
  for (int cell : kCells) {
    btn_draw(*w, cell, 0);
    btn_label(w, cell, label_of(cell));
  }
  sunken_field(*w, 9, 280);
  search_show_db_dir(w);
  sunken_field(*w, 19, 104);
  (void)search_show_position_summary(w);
  mouse_show();
}

void confine_to_search_window() {
  win_desc* w = sw.window;
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  int x = 0, y = 0;
  btn_cell_xy(*w, kCellRun, x, y);
  mouse_set_pos(x + 39, y + 7);
}

int wait_for_cell() {
  // A button still held from the action before must not count as a new click.
  wait_buttons_up();
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0) {
      for (int cell : kCells) {
        if (btn_contains(*sw.window, m.x, m.y, cell) != 0) {
          mouse_hide();
          btn_draw(*sw.window, cell, 1);
          mouse_show();
          btn_track(*sw.window, cell);
          mouse_hide();
          btn_draw(*sw.window, cell, 0);
          mouse_show();
          return cell;
        }
      }
    }
    con_delay_short();
  }
}

// The file as the external program should see it: UTF-8 under a UTF-8
// locale. The converted text, or the bytes unchanged.
std::string for_external(const std::string& bytes) {
  if (!text_locale_utf8()) return bytes;
  std::string out;
  (void)text_cp932_to_utf8(bytes.data(), bytes.size(), &out, text_invalid::mark_byte);
  return out;
}

std::string from_external(const std::string& bytes) {
  if (!text_locale_utf8()) return bytes;
  std::string out;
  (void)text_utf8_to_cp932(bytes.data(), bytes.size(), &out, text_invalid::mark_char);
  return out;
}

// The words of a command setting, or the fallback.
std::vector<std::string> command_or(const char* variable, const char* fallback) {
  std::vector<std::string> words = command_words(std::getenv(variable));
  // The fallback is added as one word, so it names a program and cannot carry arguments.
  if (words.empty()) words.push_back(fallback);
  return words;
}

}  // namespace

// The result serves both as the text put into the field and as the value that tells an untouched
// field in choose_directory, so the dialog has to use the same cut text for both. A path of 40
// ASCII characters gives its first 34.
std::string directory_field_text(const std::string& dir) {
  return dir.substr(0, static_cast<std::size_t>(
                           sjis_cut_length(dir.c_str(), static_cast<int>(dir.size()), kDirField)));
}

directory_choice choose_directory(const std::string& current, const std::string& shown,
                                  const std::string& input) {
  directory_choice c;
  c.directory = current;
  // Enter on the field as it was shown keeps the whole directory, also one
  // longer than the field.
  if (input == shown) return c;
  const std::size_t start = input.find_first_not_of(" \t");
  // Example: the input "  /tmp/db x" has start 2 and end 9, so the word is "/tmp/db". A field of
  // blanks leaves the word empty, which counts as a change unless current is empty too.
  if (start != std::string::npos) {
    const std::size_t end = input.find_first_of(" \t", start);
    c.word = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  if (c.word == current) return c;
  c.changed = true;
  c.directory = c.word;
  return c;
}

int open_search_window() {
  win_desc* w = win_new();
  win_desc* sub = win_new();
  if (w == nullptr || sub == nullptr) {
    win_free(w);
    win_free(sub);
    (void)msg_show(kNoMemoryMessage);
    return 8;
  }
  w->title = "将棋データベースの検索";
  w->column = 15;
  w->row = 6;
  w->width = 50;
  w->height = 16;
  w->margin_x = 12;
  w->margin_y = 12;
  win_use_settings_colors(w);
  refresh_database_dir();
  mouse_hide();
  int status = win_open(w, 0);
  if (status == 0) {
    int column = 0, row = 0;
    // The cell position is relative to w, so the column and row of w are added; the extra row puts
    // the sub window one row below the cell.
    btn_cell_pos(*w, 20, column, row);
    sub->column = static_cast<std::int16_t>(w->column + column);
    sub->row = static_cast<std::int16_t>(w->row + row + 1);
    sub->width = 46;
    sub->height = 8;
    sub->margin_x = sub->margin_y = 0;
    sub->edge_x = sub->edge_y = 0;
    sub->inner_x = sub->inner_y = 0;
    win_use_settings_colors(sub);
    sub->text_color = g_settings.Winfrclr;
    status = win_open(sub, 0);
    // w is already on the screen when the second window fails, so it is closed before both are
    // freed.
    if (status != 0) (void)win_close(w);
  }
  mouse_show();
  if (status != 0) {
    win_free(w);
    win_free(sub);
    (void)msg_show(kWinOpenFailedText);
    return status;
  }
  // sw is set only now, when both windows are open: after a failure it stays empty and
  // close_search_window does nothing.
  sw.window = w;
  sw.condition = sub;
  fill_search_window(w);
  (void)show_search_condition(sub);
  confine_to_search_window();
  (void)evt_push_target(w, kTargetGrid2);
  return 0;
}

void close_search_window() {
  if (sw.window == nullptr) return;
  win_dispose(sw.condition);
  win_dispose(sw.window);
  sw = search_windows{};
  evt_pop_target();
  evt_set_clip(0, 0, 639, 399);
}

void activate_search_window(bool reclip) {
  if (sw.window == nullptr) return;
  win_redraw_text(sw.window, g_settings.Winmjclr);
  win_redraw_text(sw.condition, g_settings.Winmjclr);
  if (reclip) confine_to_search_window();
  // The target is replaced, not pushed: open_search_window pushes one and close_search_window pops
  // one, so another push here would leave one behind.
  evt_set_target(sw.window, kTargetGrid2);
}

int change_database_dir(win_desc* search) {
  int column = 0, row = 0;
  btn_cell_pos(*search, 17, column, row);
  win_desc* in =
      gamebank_open(nullptr, search->column + column + 1, search->row + row, kDirField, 1, 8, 8);
  if (in == nullptr) return 1;
  refresh_database_dir();
  const std::string shown = directory_field_text(shown_database_dir());
  // The zeroed buffer ends the string, as the memcpy brings no terminator.
  char buffer[kPromptBufferBytes] = {};
  std::memcpy(buffer, shown.data(), shown.size());
  win_locate(in, 0, 0);
  con_cursor_on();
  (void)fld_prompt("%34s", buffer);
  con_cursor_off();
  const directory_choice choice = choose_directory(database_dir, shown, buffer);
  if (choice.changed) {
    // The environment, database_dir and the table paths change together; programs started later
    // inherit the new MOXDB.
    setenv("MOXDB", choice.word.c_str(), 1);
    database_dir = choice.directory;
    (void)rebuild_table_paths();
  }
  win_dispose(in);
  if (choice.changed) search_show_db_dir(search);
  return 0;
}

void edit_search_condition() {
  const std::string path = sqltext_path();
  std::string before;
  // Decided once, before the editor runs, and used for the way back too.
  const bool convert = read_file_bytes(path, before) == 0 && text_locale_utf8();
  if (convert) {
    const std::string text = for_external(before);
    (void)file_replace_contents(path.c_str(), text.data(), text.size());
  }
  std::vector<std::string> argv = command_or("EDITOR", kDefaultEditor);
  argv.push_back(path);
  const int status = run_program(argv);
  if (status != 0) {
    // errno has to be read right after run_program, before another call can change it.
    if (status == kRunNotStarted)
      std::fprintf(stderr, "moxhall: %s: %s\n", argv[0].c_str(), std::strerror(errno));
    else
      std::fprintf(stderr, "moxhall: %s: exit status %d\n", argv[0].c_str(), status);
    // The message stands on the suspended screen; the pause leaves time to read it before
    // search_screen brings the screen back.
    std::fflush(stderr);
    (void)con_wait_seconds(3);
  }
  std::string after;
  // This also runs after the editor failed, or the file would stay in UTF-8.
  if (convert && read_file_bytes(path, after) == 0) {
    const std::string text = from_external(after);
    (void)file_replace_contents(path.c_str(), text.data(), text.size());
  }
}

void search_screen() {
  const std::string help = work_file_path("DBBSQL.HLP");
  if (open_search_window() != 0) return;
  for (;;) {
    const int cell = wait_for_cell();
    int reopened = 0;
    switch (cell) {
      case kCellRun:
        (void)run_search();
        activate_search_window(true);
        break;
      case kCellHelp:
        close_search_window();
        (void)screen_suspend();
        (void)page_file(help.c_str());
        (void)screen_resume(0);
        reopened = open_search_window();
        break;
      case kCellLeave:
        close_search_window();
        return;
      case kCellDatabase:
        (void)change_database_dir(sw.window);
        activate_search_window(false);
        break;
      case kCellCondition:
        close_search_window();
        (void)screen_suspend();
        edit_search_condition();
        (void)screen_resume(0);
        reopened = open_search_window();
        break;
      case kCellPosition: {
        // A new or corrected pattern is edited with the search windows closed; any other answer
        // only needs them redrawn.
        const int request = posfilter_dialog(sw.window);
        if (request == kPosfilterNew || request == kPosfilterCorrect) {
          close_search_window();
          (void)edit_position_pattern(request);
          reopened = open_search_window();
        } else {
          activate_search_window(true);
        }
        break;
      }
      default:
        break;
    }
    // After a failed reopening there is no window to wait on, and open_search_window has already
    // shown the message.
    if (reopened != 0) return;
  }
}

}  // namespace mox
