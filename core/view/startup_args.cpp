// The shared command line, the graphics start of the board screen and the
// hand-over to the menu.
#include "core/view/startup_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game_record.h"
#include "core/view/board_view.h"
#include "platform/child_process.h"
#include "platform/program_dir.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"

namespace mox {
namespace {

// Carries the settings from one program to the next as command-line words. parse_startup_args
// fills g_settings and brings up the screen; startup_args_in_force and startup_words turn the
// settings back into words, which exit_to_menu passes on when it replaces the process.
// screen_suspend and screen_resume bracket an external program in between, and the redraw takes
// view_board and board_reversed as they stand in memory.
std::int16_t word16(int v) { return static_cast<std::int16_t>(v); }

void notice_on_message_line(const char* text) { (void)msg_show(text); }

}  // namespace

int startup_number(const char* word) {
  if (word == nullptr) return 0;
  const char* p = word;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value at 32768 keeps long digit strings from overflowing. It is one above the
    // positive limit so that the negative end stays reachable: "-99999" gives -32768, while
    // "99999" is cut to 32767 below.
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  return static_cast<int>(value);
}

std::vector<std::string> startup_words(const startup_args& args, bool with_return_flag) {
  std::vector<std::string> words = {std::to_string(args.colour_mode), std::to_string(args.m_sense),
                                    std::to_string(args.komaspeed),
                                    std::to_string(args.dspcounter)};
  if (with_return_flag) words.push_back(std::to_string(args.return_flag));
  return words;
}

startup_args startup_args_in_force() {
  const settings& s = g_settings;
  startup_args a;
  a.colour_mode = s.Colormode;
  a.m_sense = s.M_sense;
  a.komaspeed = s.Komaspeed;
  a.dspcounter = s.Dspcounter;
  return a;
}

int check_startup_args(int argc) {
  if (argc >= kStartupArgsNeeded) return 0;
  std::fputs(kStartupErrorText, stderr);
  std::fflush(stderr);
  return 1;
}

int parse_startup_args(int argc, const char* const* argv, int& return_flag) {
  settings& s = g_settings;
  // The order decides which value wins: these defaults come first, sysdef_load may replace them,
  // and the words of argv read below overwrite both.
  s.M_sense = 20;
  s.Komaspeed = 20;
  s.Dspcounter = 10;
  s.M_beep = 0;
  return_flag = 0;
  (void)sysdef_load(argc, argv);
  if (argc >= 3) s.M_sense = word16(startup_number(argv[2]));
  if (argc >= 4) s.Komaspeed = word16(startup_number(argv[3]));
  if (argc >= 5) s.Dspcounter = word16(startup_number(argv[4]));
  if (argc >= 6) return_flag = startup_number(argv[5]);
  view_set_page(0);
  int status = scr_start();
  scr_set_palette();
  // From here on the game layer's notices go to the message line.
  game_message_line = notice_on_message_line;
  status = setup_board_screen(status);
  if (status == 0) {
    mouse_show();
    set_even_game(view_board, 0);
  }
  return status;
}

int screen_suspend() {
  scr_end(0);
  return 0;
}

int screen_resume(int label_kind) {
  view_set_page(0);
  const int status = scr_start();
  scr_set_palette();
  if (status != 0) return status;
  setup_board_pointer();
  evt_set_clip(0, 0, 639, 399);
  mouse_set_pos(619, 23);
  draw_board_screen();
  draw_board(view_board);
  draw_side_label(board_reversed, label_kind);
  // The pointer comes back only after all the drawing is done.
  mouse_show();
  return 0;
}

void exit_to_menu(int code, const char* program_name, int return_flag) {
  // The message line belongs to the graphics screen, so the message must be shown before scr_end.
  if (code != 0) (void)msg_show_code(code, g_startup_message);
  scr_end(code);
  if (code != 0) std::exit(code);
  if (return_flag == 0) std::exit(0);
  const std::string path = program_dir() + kMenuProgram;
  std::vector<std::string> argv = {path};
  // Without the return flag the list has five entries, path included, which is exactly what
  // kStartupArgsNeeded asks for.
  for (const std::string& w : startup_words(startup_args_in_force(), false)) argv.push_back(w);
  (void)replace_program(path, argv);
  // errno is copied at once, because a later library call could change it before strerror reads
  // it.
  const int e = errno;
  std::fprintf(stderr, "%s: %s\n", program_name != nullptr ? program_name : "", std::strerror(e));
  std::fflush(stderr);
  (void)con_wait_seconds(2);
  std::exit(kMenuExecFailed);
}

}  // namespace mox
