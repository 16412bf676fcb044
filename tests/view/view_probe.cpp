// A graphical program of the tests, built on the view library the way
// gamebank and bookbank are: it checks and parses the shared command line,
// reports what it got, and ends through exit_to_menu. The tests copy it
// into a scratch program directory (with the fonts, sysdef.mac and a stub
// moxmenu) and run it headless.
//
// Environment:
//   MOXPROBE_REPORT  the file that receives one line "status=S mode=M
//                    sense=N speed=K counter=D return=R"
//   MOXPROBE_CSA     a CSA game file: the game is shown in progress at move
//   MOXPROBE_MOVE    (a number) with the move status window, each move made
//                    on the screen with its slide, and the program waits for
//                    a click before it ends
//   MOXPROBE_EDIT    a comment to edit with edit_comment (the screen left and
//                    brought back around it); the result is appended to the
//                    report as "comment=TEXT changed=N"
#include <cstdio>
#include <cstdlib>

#include "core/csa_reader.h"
#include "core/game_record.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "core/view/move_window.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "screen/settings.h"

namespace {

// Shows the game at its start, then makes `moves` moves on the screen.
void show_game_in_progress(const char* csa, int moves) {
  using namespace mox;
  std::FILE* f = std::fopen(csa, "rb");
  if (f == nullptr) return;
  int status = 0;
  game_record* game = read_csa(nullptr, f, nullptr, status);
  std::fclose(f);
  if (game == nullptr) return;
  goto_move(*game, 0);
  if (movewin_open("指し手", 4, 0) != 0) return;
  game = show_game(game);
  for (int i = 0; i < moves && i < game->count; ++i) {
    (void)view_apply_move(view_board, game->moves[i].move, 1, 1);
    view_board.w[kSideToMoveWord] = static_cast<board_word>(view_board.w[kSideToMoveWord] ^ 1);
    movewin_show_move(game->moves[i].text, i + 1);
    movewin_show_turn(view_board, 0);
  }
  (void)wait_click_in_window(nullptr, 0, 0);
  movewin_close();
  game_free(game);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mox;
  if (const int refused = check_startup_args(argc); refused != 0) return refused;
  int return_flag = 0;
  const int status = parse_startup_args(argc, argv, return_flag);
  if (const char* report = std::getenv("MOXPROBE_REPORT"); report != nullptr) {
    if (std::FILE* f = std::fopen(report, "w"); f != nullptr) {
      const settings& s = g_settings;
      std::fprintf(f, "status=%d mode=%d sense=%d speed=%d counter=%d return=%d\n", status,
                   s.Colormode, s.M_sense, s.Komaspeed, s.Dspcounter, return_flag);
      std::fclose(f);
    }
  }
  if (const char* edit = std::getenv("MOXPROBE_EDIT"); edit != nullptr && status == 0) {
    (void)screen_suspend();
    int changed = 0;
    char* comment = edit_comment(game_text_copy(edit), changed);
    (void)screen_resume(0);
    if (const char* report = std::getenv("MOXPROBE_REPORT"); report != nullptr) {
      if (std::FILE* f = std::fopen(report, "a"); f != nullptr) {
        std::fprintf(f, "comment=%s changed=%d\n", comment != nullptr ? comment : "(none)",
                     changed);
        std::fclose(f);
      }
    }
    std::free(comment);
  }
  if (const char* csa = std::getenv("MOXPROBE_CSA"); csa != nullptr && status == 0) {
    const char* moves = std::getenv("MOXPROBE_MOVE");
    show_game_in_progress(csa, moves != nullptr ? std::atoi(moves) : 0);
  }
  exit_to_menu(status, "gamebank", return_flag);
}
