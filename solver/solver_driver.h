// moxsolve's driver: the command line, one solving run over the problem,
// answer and proof files, the callbacks the search calls (interrupt and
// progress), the choice of the answer line among the proof tree's lines,
// and the proof tree as text.
//
// With a colour mode 0..3 the run reports in a message window on the
// graphics screen, and a right click (or ESC) confirmed in a yes/no box
// stops the search; without one it reports on the console, where ESC
// followed by Enter or Y stops it.
//
// Exit codes: 0 a mate was found and both files were written; 1 a usage
// error, no mate within the depth limit, or the search was stopped; -1 (255
// to the shell) a file that cannot be opened, created or written, a problem
// that cannot be read or has no defending king on the board, memory, the
// engine, or a fault inside the search.
//
// Proof file (.pcl): the problem as CSA up to the side line "+", then
// "'手数目:1" and the tree depth first: the first move of every sibling list
// follows its parent's line directly; every later sibling is preceded by
// "'手数目:%d" with the ply at which it branches (the mating move is ply 1).
#pragma once

#include <cstdint>
#include <string>

#include "core/board_array.h"
#include "core/pcell.h"
#include "core/rules.h"
#include "solver/solver_csa.h"
#include "solver/solver_message.h"
#include "solver/solver_record.h"

namespace mox {

struct solver_options {
  std::string problem;
  std::string answer;
  std::string proof;
  int color_mode = -1;  // -1 no graphics, 0..3 a colour mode
  int cls = 0;          // non-zero: initialise the screen at start and end
};

// The usage text (banner, newline, three lines) on standard output.
void solver_usage();

// Checks the names and fills the options: 0 usable, 1 not (after the
// "ファイル名が不適当です(%s)\n" message when a name breaks its rule).
[[nodiscard]] int solver_args(int argc, char** argv, solver_options& out);

// The proof name of an answer name: in its last path component the first
// ".csa" becomes ".pcl" and the name ends there.
[[nodiscard]] std::string proof_name_of(const std::string& answer);

// One run: 0 mate (both files written), 1 no mate or stopped, -1 failure.
[[nodiscard]] int solve_mate(win_desc* window, const char* problem, const char* answer,
                             const char* proof, int limit);

// The search's callbacks. check_interrupt polls the window's screen when
// solve_mate runs with a window (check_interrupt_in), else the console.
[[nodiscard]] int check_interrupt();
// One poll of mouse and keyboard; on the right button (or ESC) the yes/no
// box "詰め思考を中断します。", then the window's text redrawn. 1 when the
// stop was confirmed (and said so in the window), else 0.
[[nodiscard]] int check_interrupt_in(win_desc* window);
void show_progress(engine_position* e, move_cell* check, int depth, std::int64_t nodes);

// The answer line: the longest line of the proof tree, ties broken by fewer
// pieces left in the attacker's hand, then by more in the defender's, then
// by the order of the tree. Leaves it in `best`; `work` is the scratch line.
// 0, or -1 when a move could not be made on the engine.
[[nodiscard]] int walk_best_line(engine_position* e, move_cell* tree, solver_record* best,
                                 solver_record* work);
// 1 when the working line replaces the best one.
[[nodiscard]] int longer_line(const solver_record* best, const solver_record* work);
[[nodiscard]] int line_push(engine_position* e, move_cell* cell, solver_record* record);
[[nodiscard]] int line_pop(engine_position* e, solver_record* record);

// Writes the proof tree behind the record's line. 0, or -1 as above.
[[nodiscard]] int write_tree(engine_position* e, move_cell* tree, solver_record* record,
                             csa_out& out);

// Everything after the settings: the console (and with a colour mode the
// graphics screen, the mouse and the message window) up, one solve_mate
// run, a bell and three seconds after a run that did not mate, and the
// screen given back; the exit code. g_settings must be loaded.
[[nodiscard]] int solver_run(const solver_options& opt);

// The program: arguments, start-up settings and sysdef.mac, solver_run.
[[nodiscard]] int solver_main(int argc, char** argv);

}  // namespace mox
