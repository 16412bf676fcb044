// The other menu, the registration screens and the CSA reading screen.
#include "gamebank/other_menu.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/board_reversal.h"
#include "core/csa_reader.h"
#include "core/game_registration.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "core/view/message_window.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/delete_screen.h"
#include "gamebank/dialog.h"
#include "gamebank/game_list.h"
#include "gamebank/game_output.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "gamebank/side_windows.h"
#include "platform/child_process.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Runs the menu for output, registration, CSA files, deletion and the shell, and hands back the
// game to show. Reading and registering CSA files both draw games from read_csa, one at a time
// into the browsed game or in a run into the database tables. The record pointer passed in may be
// replaced on the way, so callers must go on with the returned one. External programs need the
// graphics left, so the CSA dialogs are closed before them and opened again afterwards.
enum { kOtherOutput = 0, kOtherRegister = 1, kOtherRead = 2, kOtherCsaRegister = 3,
       kOtherDelete = 8, kOtherSystem = 9 };
enum { kRegCancel = 0, kRegNew = 1, kRegUpdate = 2 };
// kCsaFirst and kCsaAction share cell 16: the first belongs to the reading dialog, the second to
// the registration dialog, and no dialog holds both.
enum { kCsaName = 0, kCsaShow = 8, kCsaEdit = 9, kCsaSystem = 10, kCsaFirst = 16,
       kCsaNext = 17, kCsaAction = 16, kCsaLeave = 19 };

constexpr const char* kDefaultEditorName = "vi";
constexpr const char* kMissingCsaFile = "CSA ファイル %s が見つかりません。\n";

const std::vector<dialog_cell> kOtherCells = {
    {kOtherOutput, " 棋譜出力"}, {kOtherRegister, " 対局登録"}, {kOtherRead, " CSA 読込"},
    {kOtherCsaRegister, " CSA 登録"}, {kOtherDelete, " 対局削除"}, {kOtherSystem, " システム"}};
const std::vector<dialog_cell> kRegisterCells = {
    {kRegCancel, " 中　　止"}, {kRegNew, " 新    規"}, {kRegUpdate, " 上    書"}};
const std::vector<dialog_cell> kCsaRegisterCells = {
    {kCsaName, " CSA FILE"}, {kCsaShow, " FILE表示"}, {kCsaEdit, " FILE編集"},
    {kCsaSystem, " システム"}, {kCsaAction, " 棋譜登録"}, {kCsaLeave, " 終    了"}};
const std::vector<dialog_cell> kCsaReadCells = {
    {kCsaName, " CSA FILE"}, {kCsaShow, " FILE表示"}, {kCsaEdit, " FILE編集"},
    {kCsaSystem, " システム"}, {kCsaFirst, " 先頭読込"}, {kCsaNext, " 次  読込"},
    {kCsaLeave, " 終    了"}};

// The shell the user works in: SHELL, else /bin/sh.
const char* command_interpreter() {
  const char* shell = std::getenv("SHELL");
  // An empty SHELL counts as unset.
  return shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
}

// The game's board on the screen (turned when the board is shown turned).
void show_board_of(const game_record& game) {
  // Only the screen's copy is turned; the game's own board keeps its normal orientation.
  reverse_board(view_board, game.board, board_reversed != 0 ? 1 : 0);
  draw_board(view_board);
}

bool open_csa_dialog(button_dialog& d, bool reading, const std::string& name) {
  const bool open =
      reading ? open_button_dialog(d, "  CSA棋譜の読込 (CSA形式の棋譜をバッファに読み込みます)",
                                   12, 3, 55, 7, kCsaReadCells, kCsaLeave)
              : open_button_dialog(d, "  棋譜の登録 (CSA形式の棋譜を将棋DBに登録します)", 12,
                                   8, 55, 7, kCsaRegisterCells, kCsaLeave);
  // On false there is no open dialog, so callers return or leave their loop without using it
  // further.
  if (!open) return false;
  dialog_field(*d.window, 1, 328);  // the name field, 41 columns
  show_csa_name(d.window, name);
  return true;
}

// Binary mode makes ftell and fseek work in plain byte offsets, which csa_import_menu needs to
// find its place again.
std::FILE* open_csa(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

// 表示, 編集 or システム of a CSA dialog on the file `name`: the pager, the
// editor or the command interpreter, with the screen given back afterwards.
void run_file_tool(int cell, const std::string& name) {
  if (cell == kCsaShow) {
    (void)screen_suspend();
    (void)page_file(name.c_str());
    (void)screen_resume(0);
  } else if (cell == kCsaEdit) {
    (void)run_external("EDITOR", kDefaultEditorName, name);
  } else {
    (void)run_external(nullptr, command_interpreter(), "");
  }
}

}  // namespace

int run_external(const char* variable, const char* fallback, const std::string& file) {
  std::vector<std::string> argv = command_words(variable != nullptr ? std::getenv(variable) : nullptr);
  // The fallback is added as one word and is not split, unlike the setting: an EDITOR of "vi -R"
  // gives two arguments before the file name.
  if (argv.empty()) argv.push_back(fallback);
  if (!file.empty()) argv.push_back(file);
  (void)screen_suspend();
  const int status = run_program(argv);
  if (status == kRunNotStarted) {
    // The reason is taken from errno, so no call that may change it should come between
    // run_program and this line. The wait that follows keeps the text readable before the graphics
    // return.
    std::fprintf(stderr, "gamebank: %s: %s\n", argv[0].c_str(), std::strerror(errno));
    std::fflush(stderr);
    (void)con_wait_seconds(2);
  }
  (void)screen_resume(0);
  return status;
}

std::string default_csa_name() {
  return set_output_extension(default_output_name(".kif"), ".csa");
}

void show_csa_name(win_desc* dialog, const std::string& name) {
  dialog_field_text(dialog, 1, field_shown(name).c_str(), 328 / 8);
}

bool edit_csa_name(win_desc* dialog, std::string& name) {
  // Only the first word of the answer is kept, so a name cannot contain blanks. An empty or
  // unchanged answer gives false, and csa_import_menu then keeps its open file and reading
  // position.
  const std::string word = first_word(prompt_in_dialog(*dialog, 9, 41, 8, "%41s", name));
  if (word.empty() || word == name) return false;
  name = word;
  return true;
}

int register_current_game(game_record& game, std::int32_t& number) {
  // Stays -1 unless the registration sets it, so callers should use the number only after a result
  // of 1.
  number = -1;
  button_dialog d;
  if (!open_button_dialog(d, "  対局登録 (現対局をDBに登録します)", 22, 6, 35, 3, kRegisterCells,
                          kRegCancel))
    return -1;
  make_header_view(game.header, gb.view);
  win_desc* header = open_header_window(game, 11, 0);
  // Cancelling falls past the registration and leaves the result at 0, the same value as a failed
  // registration.
  const int cell = choose_dialog_cell(d, true);
  int result = 0;
  if (cell == kRegNew || cell == kRegUpdate)
    result = register_game_in_window(game, names_from_header(game.header), number,
                                     cell == kRegUpdate) == 0
                 ? 1
                 : 0;
  wait_buttons_up();
  win_dispose(header);
  close_button_dialog(d);
  return result;
}

void register_csa_file(const std::string& name) {
  win_desc* w = win_msg_open(70, 10, nullptr);
  if (w == nullptr) return;
  con_color(g_settings.Winmjclr);
  const message_sink sink = window_sink(w);
  game_tables tables;
  game_record* game = nullptr;
  std::FILE* file = nullptr;
  // When the tables or the file cannot be opened, control still runs down to the common clean-up,
  // so each resource is released in one place.
  if (open_game_tables(&sink, tables) == 0) {
    file = open_csa(name);
    if (file == nullptr) sink_printf(&sink, kMissingCsaFile, name.c_str());
    for (int status = 0; file != nullptr;) {
      // The previous record goes back into read_csa and the returned pointer takes its place. One
      // record is thus handed along through the whole run and freed once at the end.
      game = read_csa(&sink, file, game, status);
      if (status != kCsaGame || game == nullptr) break;
      const registration_names names = names_from_header(game->header);
      // A file that names the stored game ("対局番号:") updates it.
      const bool update = names.number.find_first_not_of(' ') != std::string::npos;
      make_header_view(game->header, gb.view);
      std::int32_t number = -1;
      // The first failed registration ends the run; games registered before it are not taken back
      // here.
      if (register_game(*game, names, number, update, &sink, tables) != 0) break;
      std::int16_t left = 0, right = 0, x = 0, y = 0;
      // Escape or a right press is looked for once per game, after it has been registered, so an
      // interruption falls between two games.
      if (evt_poll(left, right, x, y) == 27 || right != 0) {
        sink_write(&sink, "棋譜登録を中断しました。\n");
        wait_buttons_up(kRightButton);  // the press must not answer the prompt
        break;
      }
    }
  }
  close_game_tables(tables);
  if (file != nullptr) std::fclose(file);
  game_free(game);
  (void)win_puts(w, "\n");
  (void)wait_click_in_window(w, 0, 1);
  win_dispose(w);
  con_color(7);
}

void csa_registration_menu() {
  std::string name = default_csa_name();
  button_dialog d;
  if (!open_csa_dialog(d, false, name)) return;
  for (;;) {
    const int cell = choose_dialog_cell(d, false);
    if (cell == kCsaLeave) break;
    switch (cell) {
      case kCsaName:
        if (edit_csa_name(d.window, name)) show_csa_name(d.window, name);
        reactivate_dialog(d.window);
        break;
      case kCsaShow:
      case kCsaEdit:
      case kCsaSystem:
        // The dialog has to be gone before the tool takes the screen. If it cannot be reopened the
        // function returns at once, as there is nothing left to close.
        close_button_dialog(d);
        run_file_tool(cell, name);
        if (!open_csa_dialog(d, false, name)) return;
        break;
      case kCsaAction:
        register_csa_file(name);
        reactivate_dialog(d.window);
        break;
      default:
        break;
    }
  }
  close_button_dialog(d);
}

game_record* read_next_csa_game(button_dialog& dialog, win_desc* header, std::FILE* file,
                                const std::string& name, game_record* game,
                                std::int16_t& modified) {
  if (file == nullptr) {
    char text[200];
    std::snprintf(text, sizeof text, "CSA ファイル %s が見つかりません。", name.c_str());
    (void)msg_show(text);
    return game;
  }
  // Reading replaces the browsed game, so unsaved changes need the user's consent first; a refusal
  // leaves both game and file position as they were.
  if (modified != 0 && win_confirm(gamebank_message_text(kMsgModified)) == 0) return game;
  const message_sink sink = window_sink(header);
  int status = 0;
  // Messages of the reader go to the header window. The returned pointer must be kept even when
  // the status reports no game, because the old one was handed over.
  game = read_csa(&sink, file, game, status);
  if (status != kCsaGame) {
    con_beep();
    (void)con_wait_seconds(3);
    clear_message_row();
  } else {
    // Clears the old header and the reader's messages. On failure they stay visible, and modified
    // keeps its value.
    win_clear(header);
    make_header_view(game->header, gb.view);
    print_header(header, *game, nullptr);
    modified = 0;
  }
  reactivate_dialog(dialog.window);
  win_redraw_text(header, g_settings.Winmjclr);
  return game;
}

game_record* csa_import_menu(game_record* game, std::int16_t& modified) {
  std::string name = default_csa_name();
  button_dialog d;
  if (!open_csa_dialog(d, true, name)) return game;
  // May be null when the file does not exist yet; the dialog still runs, and read_next_csa_game
  // reports the missing file when a game is asked for.
  std::FILE* file = open_csa(name);
  make_header_view(game->header, gb.view);
  win_desc* header = open_header_window(*game, 12, 12);
  for (bool running = true; running;) {
    const int cell = choose_dialog_cell(d, false);
    switch (cell) {
      case kCsaName:
        if (edit_csa_name(d.window, name)) {
          show_csa_name(d.window, name);
          // A new name starts again at the beginning of its file; the old file is closed only
          // after the name has really changed.
          if (file != nullptr) std::fclose(file);
          file = open_csa(name);
        }
        reactivate_dialog(d.window);
        break;
      case kCsaShow:
      case kCsaEdit:
      case kCsaSystem: {
        win_dispose(header);
        header = nullptr;
        close_button_dialog(d);
        // Remembers where the next game starts. After two games have been read and the file shown,
        // the offset is restored and the next read gives the third game.
        long at = file != nullptr ? std::ftell(file) : 0;
        // The pager and the editor get the file closed. For the shell it stays open, and its
        // position needs no restoring.
        if (cell != kCsaSystem && file != nullptr) {
          std::fclose(file);
          file = nullptr;
        }
        run_file_tool(cell, name);
        if (cell == kCsaEdit) at = 0;  // the file may have changed: read it again from its start
        if (cell != kCsaSystem) {
          file = open_csa(name);
          // If the old offset cannot be reached, reading begins again at the start.
          if (file != nullptr && std::fseek(file, at, SEEK_SET) != 0) std::rewind(file);
        }
        if (!open_csa_dialog(d, true, name)) {
          // The break below leaves only the switch; clearing running is what ends the loop.
          running = false;
          break;
        }
        header = open_header_window(*game, 12, 12);
        break;
      }
      case kCsaFirst:
      case kCsaNext:
        // Reading the first game is a rewind followed by the same step as reading the next one.
        if (cell == kCsaFirst && file != nullptr) std::rewind(file);
        if (header != nullptr) game = read_next_csa_game(d, header, file, name, game, modified);
        break;
      case kCsaLeave:
        running = false;
        break;
      default:
        break;
    }
  }
  win_dispose(header);
  close_button_dialog(d);
  if (file != nullptr) std::fclose(file);
  return game;
}

game_record* other_menu(game_record* game, std::int16_t& modified) {
  button_dialog d;
  // Cell 11 is not among kOtherCells, so if it comes back as the choice the switch does nothing
  // and the game is returned unchanged.
  if (!open_button_dialog(d, "  その他メニュー選択", 17, 6, 46, 5, kOtherCells, 11)) return game;
  const int cell = choose_dialog_cell(d, true);
  close_button_dialog(d);
  switch (cell) {
    case kOtherOutput:
      output_menu(*game);
      break;
    case kOtherRegister: {
      std::int32_t number = -1;
      if (register_current_game(*game, number) != 1) break;
      // The move index is saved before game_new takes over the old record. The registered game is
      // then loaded afresh, and goto_move brings back the position the user was looking at.
      const int at = game->current;
      game_record* fresh = game_new(game, kGameGrowMoves);
      // The old record has already been handed over here, so null is returned and not the former
      // pointer.
      if (fresh == nullptr) return nullptr;
      game = fresh;
      modified = 0;
      if (load_game(number, 0, game, kGameGrowMoves) != 0) break;
      goto_move(*game, at);
      show_board_of(*game);
      break;
    }
    case kOtherRead:
      game = csa_import_menu(game, modified);
      // Redraws even when no game was read, which also restores the board after the reading
      // screen.
      show_board_of(*game);
      break;
    case kOtherCsaRegister:
      csa_registration_menu();
      break;
    case kOtherDelete:
      delete_games_screen();
      break;
    case kOtherSystem:
      (void)run_external(nullptr, command_interpreter(), "");
      break;
    default:
      break;
  }
  return game;
}

}  // namespace mox
