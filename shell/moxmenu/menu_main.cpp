// The main menu's loop and the start of its programs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/view/board_view.h"
#include "core/view/startup_args.h"
#include "platform/program_dir.h"
#include "platform/program_exec.h"
#include "screen/console.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "shell/moxmenu/moxmenu.h"

namespace mox {
namespace {

// Runs the main menu as a loop over the board picture: the bar is drawn, a cell chosen, the bar
// cleared, and the cell's action run. A cell's number is its label's position here, so reordering
// the labels means reordering the switch in moxmenu_main. A program that starts replaces this
// process, so the loop goes on only after a failed start or the maintenance menu.
constexpr const char* const kMainMenu[] = {" 対    局 ", " 詰  将棋 ", " 定    跡 ", " 設    定 ",
                                          " 終　　了 ", nullptr};

// Waits for a cell of the bar; presses beside it, ESC and double clicks
// are passed over.
int choose_cell() {
  for (;;) {
    std::int16_t left = 0, right = 0;
    const int cell = menu_select(kMainMenu, left, right);
    if (cell >= 0) return cell;
  }
}

}  // namespace

// Returns only when the program did not start. The file is looked up before the screen is
// suspended, so a missing one is reported on the menu screen itself.
void start_menu_child(const char* file) {
  const std::string path = program_dir() + file;
  if (program_resolve(path).empty()) {
    con_beep();
    std::string text = "コマンド(" + path + ")が見つかりません。";
    con_locate(0, 1);
    (void)con_puts(text.c_str());
    (void)con_wait_seconds(3);
    // Printing moved the cursor, so it goes back to column 0 before the line is erased.
    con_locate(0, 1);
    con_clear_eol();
    return;
  }
  std::vector<std::string> argv = {path};
  for (const std::string& w : startup_words(startup_args_in_force(), false)) argv.push_back(w);
  argv.push_back("1");
  (void)screen_suspend();
  (void)program_replace(path, argv);
  const int e = errno;
  std::fprintf(stderr, "moxmenu: %s\n", std::strerror(e));
  std::fflush(stderr);
  (void)con_wait_seconds(2);
  (void)screen_resume(0);
}

int moxmenu_main(int argc, char** argv) {
  if (check_startup_args(argc) != 0) return 1;
  int return_flag = 0;
  const int status = parse_startup_args(argc, argv, return_flag);
  if (status != 0) exit_to_menu(status, "moxmenu", 0);
  draw_board(view_board);
  for (;;) {
    (void)menu_draw(kMainMenu);
    const int cell = choose_cell();
    (void)menu_clear(kMainMenu);
    switch (cell) {
      case 0: start_menu_child("gamebank.exe"); break;
      case 1: start_menu_child("probbank.exe"); break;
      case 2: start_menu_child("bookbank.exe"); break;
      case 3: maintenance_menu(); break;
      // Cell 4, the last label, ends the menu.
      default:
        scr_end(0);
        return 0;
    }
  }
}

}  // namespace mox
