// The maintenance menu, the database settings and the table report.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/view/key_wait.h"
#include "core/view/startup_args.h"
#include "platform/child_process.h"
#include "platform/program_dir.h"
#include "platform/program_exec.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"
#include "shell/moxmenu/moxmenu.h"

namespace mox {
namespace {

// The directory field shows this many columns.
constexpr int kDirectoryColumns = 34;

// A dialog's hold on the pointer: the clip and target in force before it,
// put back when it closes.
struct pointer_hold {
  int x1 = 0, y1 = 0, x2 = 639, y2 = 399;
  void take(win_desc* w, int x1_, int y1_, int x2_, int y2_) {
    evt_get_clip(x1, y1, x2, y2);
    evt_set_clip(x1_, y1_, x2_, y2_);
    (void)evt_push_target(w, kTargetGrid2);
  }
  void give_back() const {
    evt_set_clip(x1, y1, x2, y2);
    evt_pop_target();
  }
};

// A new window laid out by `place` and opened with the pointer hidden; null
// after the message line told why.
template <typename Place>
win_desc* open_window(Place place) {
  win_desc* w = win_new();
  if (w == nullptr) {
    (void)msg_show("メモリが足りません");
    return nullptr;
  }
  if (place(w) != 0) {
    win_free(w);
    (void)msg_show(kWinOpenFailedText);
    return nullptr;
  }
  return w;
}

int open_at(win_desc* w, int column, int row, int width, int height, int margin) {
  w->column = static_cast<std::int16_t>(column);
  w->row = static_cast<std::int16_t>(row);
  w->width = static_cast<std::int16_t>(width);
  w->height = static_cast<std::int16_t>(height);
  w->margin_x = w->margin_y = static_cast<std::int16_t>(margin);
  win_use_settings_colors(w);
  mouse_hide();
  const int rc = win_open(w, 0);
  mouse_show();
  return rc;
}

void draw_buttons(win_desc* w, const int* cells, const char* const* labels, int n) {
  mouse_hide();
  for (int i = 0; i < n; ++i) {
    btn_draw(*w, cells[i], 0);
    btn_label(w, cells[i], labels[i]);
  }
  mouse_show();
}

// After every button is up: a left press (or Enter) on one of the cells,
// shown pressed while it is held; -1 for a right press (or ESC) when
// `cancel` allows it. Other presses are passed over.
int wait_button(const win_desc& w, const int* cells, int n, bool cancel) {
  wait_buttons_released();
  for (;;) {
    std::int16_t l = 0, r = 0, x = 0, y = 0;
    (void)evt_poll(l, r, x, y);
    if (l != 0) {
      for (int i = 0; i < n; ++i) {
        if (btn_contains(w, x, y, cells[i]) == 0) continue;
        btn_draw(w, cells[i], 1);
        btn_track(w, cells[i]);
        btn_draw(w, cells[i], 0);
        return cells[i];
      }
    } else if (r != 0 && cancel) {
      wait_buttons_released();
      return -1;
    }
    con_delay_short();
  }
}

// The first `columns` display columns of a Shift-JIS text, cut between
// whole characters.
std::string cut_columns(const std::string& text, int columns) {
  std::size_t at = 0;
  int used = 0;
  while (at < text.size()) {
    const bool pair = sjis_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size();
    const int width = pair ? sjis_is_wide(text.c_str() + at) + 1 : 1;
    if (used + width > columns) break;
    used += width;
    at += pair ? 2 : 1;
  }
  return text.substr(0, at);
}

// ---- Table report -----------------------------------------------------------------

// A line on the text screen, then a wait of `seconds`.
void tell(const std::string& text, int seconds) {
  (void)con_puts(text.c_str());
  (void)con_wait_seconds(seconds);
}

std::string system_error(const char* label) { return std::string(label) + ": " + std::strerror(errno) + "\n"; }

void run_table_stats() {
  const std::string path = program_dir() + "tblinfo.exe";
  if (program_resolve(path).empty()) {
    tell("ユーティリティ(" + path + ")が見つかりません。\n", 3);
    return;
  }
  std::string dir = database_dir_in_force();
  if (dir.empty() || dir[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      tell(system_error("fullpath"), 3);
      return;
    }
    dir = std::string(cwd) + (dir.empty() ? "" : "/" + dir);
  }
  std::string output;
  run_step failed = run_step::none;
  const int rc = run_program_in(path, {path}, dir, output, failed);
  if (rc < 0 && failed == run_step::enter_directory) {
    // Not started: the report would be of whatever tables the wrong
    // directory holds.
    tell(system_error(("chdir " + dir).c_str()), 3);
  } else if (rc < 0) {
    tell(system_error("exec tblinfo.exe"), 2);
  } else {
    (void)con_puts(output.c_str());
  }
  prompt_and_wait_key("\nマウス釦、または何かキーを押してください。");
}

// ---- Database settings -----------------------------------------------------------------

constexpr int kSettingsCells[] = {0, 8, 11};
constexpr const char* const kSettingsLabels[] = {" 将棋ＤＢ", " 状態表示", " 終　　了"};

void show_directory(win_desc* w) {
  std::string shown = cut_columns(database_dir_in_force(), kDirectoryColumns);
  shown.resize(shown.size() + static_cast<std::size_t>(kDirectoryColumns), ' ');
  shown = cut_columns(shown, kDirectoryColumns);
  win_locate(w, 14, 1);
  con_color(g_settings.Winmjclr);
  (void)win_printf(w, "%s", shown.c_str());
  con_color(7);
}

// The settings window, open with its field, buttons and directory, holding
// the pointer; null when it could not be opened.
win_desc* open_settings(pointer_hold& hold) {
  win_desc* w = open_window([](win_desc* d) { return win_msg_place_open(d, 50, 5, "  将棋ＤＢの設定"); });
  if (w == nullptr) return nullptr;
  const settings& s = g_settings;
  int x = 0, y = 0;
  btn_cell_xy(*w, 1, x, y);
  mouse_hide();
  gr_bevel_box(x, y, x + 279, y + 15, 2, 1, s.Winfdclr, s.Winfdclr, s.Winfcclr, s.Winfcclr, s.Winfrclr);
  mouse_show();
  draw_buttons(w, kSettingsCells, kSettingsLabels, 3);
  hold.take(w, w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  btn_cell_xy(*w, 11, x, y);
  mouse_set_pos(x + 39, y + 7);
  show_directory(w);
  return w;
}

void close_window(win_desc* w, const pointer_hold& hold) {
  win_dispose(w);
  hold.give_back();
}

// The directory field: edited in a window over the settings window. A field
// that is only confirmed changes nothing, so a directory longer than the
// field is never cut to what it shows.
void edit_directory(win_desc* settings_window) {
  win_desc* e = open_window([&](win_desc* d) {
    return open_at(d, settings_window->column + 14, settings_window->row + 3, kDirectoryColumns, 1, 8);
  });
  if (e == nullptr) return;
  const std::string old = database_dir_in_force();
  const std::string shown = cut_columns(old, kDirectoryColumns);
  char buffer[kPromptBufferBytes] = {};
  std::memcpy(buffer, shown.c_str(), shown.size());
  win_locate(e, 0, 0);
  con_cursor_on();
  (void)fld_prompt("%34s", buffer);
  con_cursor_off();
  bool changed = false;
  if (shown != buffer) {
    const std::string word = first_word(buffer);
    if (word != old) {
      // An empty word removes the setting: the tables are then looked for
      // in the current directory.
      if (word.empty()) ::unsetenv("MOXDB");
      else ::setenv("MOXDB", word.c_str(), 1);
      changed = true;
    }
  }
  win_dispose(e);
  if (changed) show_directory(settings_window);
  reactivate_dialog(settings_window);
}

void database_settings() {
  pointer_hold hold;
  win_desc* w = open_settings(hold);
  while (w != nullptr) {
    const int cell = wait_button(*w, kSettingsCells, 3, false);
    if (cell == 0) {
      edit_directory(w);
    } else if (cell == 8) {
      close_window(w, hold);
      (void)screen_suspend();
      run_table_stats();
      (void)screen_resume(0);
      w = open_settings(hold);
    } else {
      close_window(w, hold);
      w = nullptr;
    }
  }
}

}  // namespace

std::string database_dir_in_force() {
  if (const char* db = std::getenv("MOXDB")) return db;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

std::string first_word(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  const std::size_t to = text.find_first_of(" \t", from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

void maintenance_menu() {
  static constexpr int kCells[] = {0, 1, 2, 3};
  static constexpr const char* const kLabels[] = {" 駒  編集", " 将棋ＤＢ", "         ", " システム"};
  win_desc* w = open_window([](win_desc* d) {
    d->title = "  メンテナンスメニュー";
    return open_at(d, 17, 6, 46, 3, 12);
  });
  if (w == nullptr) return;
  draw_buttons(w, kCells, kLabels, 4);
  pointer_hold hold;
  hold.take(w, w->column * 8, w->row * 16, (w->column + w->width) * 8 - 1,
            (w->row + w->height) * 16 - 1);
  int x = 0, y = 0;
  btn_cell_xy(*w, 0, x, y);
  mouse_set_pos(x + 39, y + 7);
  const int cell = wait_button(*w, kCells, 4, true);
  close_window(w, hold);
  switch (cell) {
    case 0: start_menu_child("piecepad.exe"); break;
    case 1: database_settings(); break;
    case 3: {
      (void)screen_suspend();
      const char* shell = std::getenv("SHELL");
      if (run_program({shell != nullptr && *shell != '\0' ? shell : "/bin/sh"}) == kRunNotStarted) {
        std::fprintf(stderr, "moxmenu: %s\n", std::strerror(errno));
        std::fflush(stderr);
        (void)con_wait_seconds(2);
      }
      (void)screen_resume(0);
      break;
    }
    default: break;  // the blank button, or cancelled
  }
}

}  // namespace mox
