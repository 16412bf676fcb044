// moxsolve's driver (see solver_driver.h).
#include "solver/solver_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/board_ops.h"
#include "core/move_notation.h"
#include "core/view/message_window.h"
#include "platform/file_io.h"
#include "platform/pc98.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/windows.h"
#include "solver/cell_record.h"
#include "solver/mate_search.h"
#include "solver/solver_cells.h"
#include "solver/solver_screen.h"

namespace mox {
namespace {

// Runs the mate solver as a command: solver_main checks the arguments, solver_run opens the screen
// and a window if graphics are used, and solve_mate reads the problem, searches it and writes the
// answer and the proof. The found tree is walked depth first, with line_push and line_pop moving a
// solver_record and the engine position in step, so each push that succeeds needs its pop. The
// search callbacks find their window in g_window, which is set for the length of solve_mate.
// Results go to temporary names and are renamed at the end.
constexpr const char* kBanner = "moxsolve 詰将棋解図プログラム Ver 1.00";
constexpr int kAnswerWidth = 60;
constexpr int kEsc = 0x1B;

// The window of the running solve_mate, for the callbacks.
win_desc* g_window = nullptr;

bool ends_with(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool name_ok(const std::string& s, const char* ext) {
  // The match is by exact case, so a name ending in ".CSA" is refused.
  return s.find(ext) != std::string::npos && ends_with(s, ext);
}

int bad_name(const char* name) {
  msg_printf(nullptr, "ファイル名が不適当です(%s)\n", name);
  return 1;
}

// Pieces in a side's hand on a board.
int hand_pieces(const board_array& b, int side) {
  int n = 0;
  for (int slot = 1; slot <= 9; ++slot) {
    board_word w = b.w[kHandBase[side] + slot];
    // The last digit of an entry is its count; a negative entry is an empty slot.
    if (w >= 0) n += w % 10;
  }
  return n;
}

// The file a result is written to until the run ends; renamed over the
// result's own name only then, so that a run that fails leaves an earlier
// result as it was. A name that stands for something other than a file (a
// device such as /dev/stdout) is written directly.
bool written_in_place(const char* path) { return file_exists(path) && !file_is_regular(path); }
std::string pending_name(const char* path) {
  // "a.csa" gives "a.csa.new", while a device keeps its name. solve_mate works the name out again
  // at the end, so both calls must see the same kind of path.
  return written_in_place(path) ? std::string(path) : std::string(path) + ".new";
}

// 1 when both paths name one existing file.
bool same_file(const char* a, const char* b) {
  // Equal names count as one file even if nothing exists there yet. With different names, a file
  // that cannot be opened counts as different, so a result still to be created passes.
  if (std::strcmp(a, b) == 0) return true;
  int fa = file_open(a, open_mode::read_only);
  if (fa < 0) return false;
  int fb = file_open(b, open_mode::read_only);
  bool same = false;
  if (fb >= 0) {
    std::uint64_t da = 0, ia = 0, db = 0, ib = 0;
    // Two names can lead to one file through a link, so the two identity numbers are compared, not
    // the paths.
    same = file_identity(fa, &da, &ia) == 0 && file_identity(fb, &db, &ib) == 0 && da == db &&
           ia == ib;
    file_close(fb);
  }
  file_close(fa);
  return same;
}

// Closes a written file: a write, flush or close that failed is reported.
// 0, or -1.
int close_written(std::FILE*& f, csa_out& out, const char* path) {
  if (f == nullptr) return 0;
  bool failed = out.failed;
  // Buffered text may reach the disk only at the flush or the close, so an error can first show
  // here although earlier writes succeeded.
  if (std::fflush(f) != 0) failed = true;
  if (std::fclose(f) != 0) failed = true;
  // Clearing both pointers makes a second call return 0 and later puts do nothing.
  f = nullptr;
  out.file = nullptr;
  if (!failed) return 0;
  msg_printf(g_window, "ファイル %s に書き込めません。\n", path);
  return -1;
}

void walk(engine_position* e, move_cell* list, solver_record* best, solver_record* work,
          int* fault) {
  // Cells linked by next are alternatives at one depth, child leads to the replies. A fault deeper
  // down ends the loop after the pop below.
  for (move_cell* c = list; c != nullptr && *fault == 0; c = c->next) {
    if (line_push(e, c, work) != 0) {
      *fault = -1;
      return;
    }
    if (c->child == nullptr) {
      // A cell without a child ends a line, so `work` now holds a whole one. It replaces `best`
      // only if it ranks higher.
      if (longer_line(best, work)) record_copy(best, work);
    } else {
      walk(e, c->child, best, work, fault);
    }
    if (line_pop(e, work) != 0) *fault = -1;
  }
}

// The second player's king stands on a square (a problem whose defender
// has no king, or holds it in hand, cannot be searched).
bool defender_king_on_board(const board_array& b) {
  for (int file = 1; file <= 9; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      // Squares are indexed as file * 10 + rank, so 51 is file 5, rank 1.
      if (b.w[file * 10 + rank] == make_piece(1, kKing, 0)) return true;
    }
  }
  return false;
}

}  // namespace

void solver_usage() {
  msg_printf(nullptr, "%s\n", kBanner);
  msg_printf(nullptr, "   moxsolve 出題.csa 解答.csa [解答.pcl] [colormode] [cls]\n");
  msg_printf(nullptr,
             "     colormode -1:未使用(default) 0:モノクロ 1:8/8色 2:8/4096色 3:16/4096色\n");
  msg_printf(nullptr, "     cls  0:初期化なし(default)  1:画面初期化\n");
}

std::string proof_name_of(const std::string& answer) {
  // The search starts behind the last slash, so ".csa" in a directory name is not touched:
  // "x.csa/b" gives "x.csa/b.pcl" and "out/a.csa" gives "out/a.pcl".
  std::size_t base = answer.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  std::size_t at = answer.find(".csa", base);
  if (at == std::string::npos) return answer + ".pcl";
  return answer.substr(0, at) + ".pcl";
}

// Returns 0 when the run can start and 1 when the usage should be shown. Arguments go by position,
// so a color mode can be given only behind a proof name.
int solver_args(int argc, char** argv, solver_options& out) {
  if (argc < 3) return 1;
  for (int i = 1; i <= 2; ++i) {
    if (!name_ok(argv[i], ".csa")) return bad_name(argv[i]);
  }
  out.problem = argv[1];
  out.answer = argv[2];
  out.proof = proof_name_of(out.answer);
  if (argc > 3) {
    if (!name_ok(argv[3], ".pcl")) return bad_name(argv[3]);
    out.proof = argv[3];
  }
  if (argc > 4) {
    long mode = std::strtol(argv[4], nullptr, 10);
    // A number outside 0 to 3 keeps the default. Text that is no number is read as 0 by strtol and
    // selects mode 0.
    if (mode >= 0 && mode <= 3) out.color_mode = static_cast<int>(mode);
  }
  if (argc > 5) out.cls = static_cast<int>(std::strtol(argv[5], nullptr, 10));
  if (argc > 6) return 1;
  return 0;
}

// Ranks two finished lines: more moves first, then fewer pieces left in the first player's hand,
// then more in the second player's. A full tie gives 0, so the line found earlier stays. Both
// boards must stand at the end of their lines.
int longer_line(const solver_record* best, const solver_record* work) {
  if (work->count != best->count) return work->count > best->count ? 1 : 0;
  int wa = hand_pieces(work->board, 0);
  int ba = hand_pieces(best->board, 0);
  if (wa != ba) return wa < ba ? 1 : 0;
  return hand_pieces(work->board, 1) > hand_pieces(best->board, 1) ? 1 : 0;
}

int line_push(engine_position* e, move_cell* cell, solver_record* r) {
  // Tested before anything changes, so a refusal leaves record and engine where they were.
  if (r->current >= static_cast<int>(r->moves.size()) || pool_free_cells() <= 0) {
    msg_printf(g_window, "メモリが足りません\n");
    return -1;
  }
  // Reads the engine position as it is before the move, so it has to come ahead of move() below.
  move_record m = cell_to_move_record(e, cell);
  solver_entry& entry = r->moves[static_cast<std::size_t>(r->current)];
  const move_record* previous =
      r->current > 0 ? &r->moves[static_cast<std::size_t>(r->current - 1)].move : nullptr;
  entry.move = m;
  (void)move_text(r->board, entry.move, previous, entry.text, 0, 0);
  entry.comment.clear();
  // The record's board moves first and the engine last. A failure in between is not rolled back,
  // so callers give up the walk on -1.
  if (board_apply_move(r->board, entry.move) != kBoardOk) {
    msg_printf(g_window, "指し手が間違っています(%s)\n", csa_move_text(entry.move).c_str());
    return -1;
  }
  ++r->current;
  // Cuts off what an earlier, longer line left behind: after popping back to 2 moves of 5, the
  // next push makes count 3.
  r->count = r->current;
  board_word& side = r->board.w[kSideToMoveWord];
  side = side == 0 ? 1 : 0;
  // The piece number is cell->piece without its lowest bit, which is passed to move() separately
  // as a flag.
  int kind = e->piece[cell->piece >> 1].status & kStatusKind;
  if (move(e, cell->from, cell->to, kind, cell->piece & 1) != 0) return -1;
  return 0;
}

int line_pop(engine_position* e, solver_record* r) {
  if (r->current <= 0) return -1;
  // The move to undo is the one at the lowered index. count is left alone; the next push sets it.
  --r->current;
  (void)board_undo_move(r->board, r->moves[static_cast<std::size_t>(r->current)].move);
  board_word& side = r->board.w[kSideToMoveWord];
  side = side == 0 ? 1 : 0;
  return re_move(e) == 0 ? 0 : -1;
}

int walk_best_line(engine_position* e, move_cell* tree, solver_record* best, solver_record* work) {
  // Ends as 0 or -1. After 0, each push has had its pop, and `e` and `work` stand where they
  // started.
  int fault = 0;
  walk(e, tree, best, work, &fault);
  return fault;
}

int write_tree(engine_position* e, move_cell* tree, solver_record* record, csa_out& out) {
  for (move_cell* c = tree; c != nullptr; c = c->next) {
    // The first alternative follows on from the text before it. A later one needs the number of
    // the move it replaces: with two moves on the line, current is 2 and the heading says 3. For
    // the first cell of the whole tree the caller writes the heading.
    if (c != tree) {
      char text[32];
      std::snprintf(text, sizeof text, "'手数目:%d\n", record->current + 1);
      out.put(text);
    }
    // Written before the push, since the conversion needs the position in which the move is still
    // to be made.
    out.put(csa_move_text(cell_to_move_record(e, c)));
    out.put("\n");
    if (line_push(e, c, record) != 0) return -1;
    if (c->child != nullptr && write_tree(e, c->child, record, out) != 0) return -1;
    if (line_pop(e, record) != 0) return -1;
  }
  return 0;
}

void show_progress(engine_position* e, move_cell* c, int depth, std::int64_t nodes) {
  static const char* kKindNames[8] = {"玉", "飛", "角", "金", "銀", "桂", "香", "歩"};
  char origin[16];
  // Origins below 21 are shown as a drop; the rest are turned into a board square.
  if (c->from < 21) {
    std::snprintf(origin, sizeof origin, "打");
  } else {
    std::snprintf(origin, sizeof origin, "(%d)", from_ban_square(c->from));
  }
  if (g_window != nullptr) con_color(g_settings.Winmjclr);
  // The cast is there because %lld wants a long long, while std::int64_t may be another type.
  msg_printf(g_window, "%d手までの深さで、%d%s%sの手を読みます(処理局面数%lld)\n", depth,
             from_ban_square(c->to), kKindNames[e->piece[c->piece >> 1].status & kStatusKind],
             origin, static_cast<long long>(nodes));
}

// Returns 1 when the user confirms that the search should stop, otherwise 0. Pacing is turned off
// again before either answer is acted on, so the search goes on at full speed after a no.
int check_interrupt_in(win_desc* window) {
  // One poll; ESC counts as the right button.
  std::int16_t left = 0, right = 0, x = 0, y = 0;
  (void)evt_poll(left, right, x, y);
  if (right == 0) return 0;
  // The question waits for an answer: paced again while it is up.
  pc98_set_computing(false);
  const int yes = win_confirm("詰め思考を中断します。");
  pc98_set_computing(true);
  // The box covered part of the window's text.
  win_redraw_text(window, g_settings.Winmjclr);
  con_color(g_settings.Winmjclr);
  if (yes == 0) return 0;
  msg_printf(window, "詰め思考を中断しました。\n");
  return 1;
}

int check_interrupt() {
  if (g_window != nullptr) return check_interrupt_in(g_window);
  int result = 0;
  // Without a window the keyboard is polled. Keys other than ESC are thrown away, and the loop
  // ends when no key waits or the stop is confirmed.
  while (result == 0 && term_key_ready()) {
    if (term_getch() != kEsc) continue;
    while (term_key_ready()) (void)term_getch();
    // Keys typed ahead were dropped just before this, so that none of them answers the question by
    // accident. The term_getch below takes the reply.
    msg_printf(g_window, "詰め思考を中断します\n");
    msg_printf(g_window, "よろしいですか？");
    int key = term_getch();
    msg_printf(g_window, "\n");
    if (key == '\r' || key == '\n' || key == 'Y' || key == 'y') {
      msg_printf(g_window, "詰め思考を中断しました。\n");
      result = 1;
    }
  }
  while (term_key_ready()) (void)term_getch();
  return result;
}

// Returns 0 for a mate found, 1 for none and -1 for a failure. Steps leave the do block with
// break, so the cleanup below it runs on each path.
int solve_mate(win_desc* window, const char* problem, const char* answer, const char* proof,
               int limit) {
  g_window = window;
  // Stays -1 until a step sets it, so a break counts as a failure without further code.
  int result = -1;
  std::FILE* in = nullptr;
  std::FILE* answer_file = nullptr;
  std::FILE* proof_file = nullptr;
  csa_out answer_out;
  csa_out proof_out;
  solver_record* best = nullptr;
  solver_record* work = nullptr;
  engine_position* e = nullptr;
  move_cell* tree = nullptr;
  do {
    in = std::fopen(problem, "rb");
    if (in == nullptr) {
      msg_printf(window, "ファイル %s が見つかりません。\n", problem);
      break;
    }
    // Creating a file over the problem would empty it before it is read.
    if (same_file(answer, problem)) {
      msg_printf(window, "ファイル %s が作成できません。\n", answer);
      break;
    }
    if (same_file(proof, problem) || same_file(proof, answer)) {
      msg_printf(window, "ファイル %s が作成できません。\n", proof);
      break;
    }
    // Opened under the temporary name, so an earlier answer survives if the run fails.
    answer_file = std::fopen(pending_name(answer).c_str(), "wb");
    if (answer_file == nullptr) {
      msg_printf(window, "ファイル %s が作成できません。\n", answer);
      break;
    }
    answer_out.file = answer_file;
    proof_file = std::fopen(pending_name(proof).c_str(), "wb");
    if (proof_file == nullptr) {
      msg_printf(window, "ファイル %s が作成できません。\n", proof);
      break;
    }
    proof_out.file = proof_file;
    best = record_alloc(nullptr, kSolverMoves);
    work = record_alloc(nullptr, kSolverMoves);
    if (best == nullptr || work == nullptr) break;
    int code = 0;
    // The reader releases the record it is given when it builds the
    // problem's own: only its result is used from here on.
    const message_sink messages = window != nullptr ? window_sink(window) : console_sink();
    best = read_problem_csa(&messages, in, best, &code);
    if (code != 0 || best == nullptr) {
      msg_printf(window, "CSA ファイル %s 読込エラー(rc=%d)\n", problem, code != 0 ? code : -1);
      break;
    }
    record_reset(best);
    record_copy(work, best);
    if (!defender_king_on_board(best->board)) {
      msg_printf(window, "受方の玉が盤上にありません。\n");
      break;
    }
    e = new_ban();
    if (e == nullptr) break;
    if (load_ban(best->board, e) != 0) break;
    // Both callbacks must be in place before search_mate runs; they reach the window through
    // g_window.
    set_interrupt(e, 10, check_interrupt);
    set_progress(e, show_progress);
    mate_outcome out;
    // On the screen the search polls its input as it goes; it must not be
    // paced like a loop that waits for input.
    if (window != nullptr) pc98_set_computing(true);
    int status = search_mate(e, limit, &out);
    if (window != nullptr) pc98_set_computing(false);
    // Taken over before the status is looked at, so that free_cell_tree below gets the tree on the
    // error paths too.
    tree = out.tree;
    if (status == kMateBadPosition) {
      msg_printf(window, "受方の玉が盤上にありません。\n");
      break;
    }
    if (status == kMatePoolExhausted || status == kMateInternalFault) {
      msg_printf(window, "詰め思考を続けられません。\n");
      break;
    }
    if (status == kMateFound) {
      msg_printf(window, "%d 手で詰みました。\n", out.depth);
      // Afterwards `best` stands at the end of its line, while `e` is back at the problem's
      // position, which write_tree needs.
      if (walk_best_line(e, tree, best, work) != 0) break;
      // Takes the board back to the start move by move and switches the side to move each time.
      // count stays, so the line itself is still there to be written.
      while (best->current > 0) {
        --best->current;
        (void)board_undo_move(best->board,
                              best->moves[static_cast<std::size_t>(best->current)].move);
        board_word& side = best->board.w[kSideToMoveWord];
        side = side == 0 ? 1 : 0;
      }
      write_record_csa(best, answer_out, kAnswerWidth);
      // The proof starts from the same problem: `work` is reset before its head is written, and
      // write_tree then pushes its moves from there.
      record_copy(work, best);
      record_reset(work);
      write_record_csa(work, proof_out, kAnswerWidth);
      proof_out.put("'手数目:1\n");
      if (write_tree(e, tree, work, proof_out) != 0) break;
      // Reached only after the whole tree was written; a break inside write_tree's check leaves
      // -1.
      result = 0;
    } else {
      solver_bell();
      msg_printf(window, "この問題は詰みませんでした。\n");
      // A run without a mate counts as ended, so its files are put in place as well, with nothing
      // written to them.
      result = 1;
    }
    solver_wait_seconds(2);
  } while (false);
  free_cell_tree(tree);
  if (in != nullptr) std::fclose(in);
  const bool opened = answer_file != nullptr;
  const bool proof_opened = proof_file != nullptr;
  // Closing comes before the renames because a late write error turns the result to -1 and keeps
  // the file from being put in place.
  if (close_written(answer_file, answer_out, answer) != 0) result = -1;
  if (close_written(proof_file, proof_out, proof) != 0) result = -1;
  // Only a run that ended puts its files in place; the answer goes last, so
  // that an answer never stands beside the proof of another run.
  for (const auto& [was_opened, path] : {std::pair{proof_opened, proof}, std::pair{opened, answer}}) {
    // A file that was not opened in this run has nothing to move or remove, and one written
    // directly already has its own name.
    if (!was_opened || written_in_place(path)) continue;
    const std::string pending = pending_name(path);
    // If the proof cannot be renamed, the result becomes -1 and the answer's temporary file is
    // removed in the next turn instead of being put in place.
    if (result >= 0 && std::rename(pending.c_str(), path) != 0) {
      msg_printf(window, "ファイル %s が作成できません。\n", path);
      result = -1;
    }
    if (result < 0) std::remove(pending.c_str());
  }
  record_free(best);
  record_free(work);
  free_ban(e);
  g_window = nullptr;
  return result;
}

int solver_run(const solver_options& opt) {
  // Mode -1 runs on the plain terminal; modes 0 to 3 use the window and the mouse.
  const bool graphics = opt.color_mode >= 0 && opt.color_mode <= 3;
  const int start = solver_screen_open(opt);
  if (graphics) scr_set_palette();
  int code = -1;
  win_desc* window = nullptr;
  do {
    // A failed start leaves code at -1 and skips the solving; its message is shown below the
    // block.
    if (start != 0) break;
    if (graphics) {
      mouse_set_shape(7, 0, kSolverPointer);
      mouse_set_screen(g_settings.M_screen);
      mouse_set_sense(g_settings.M_sense);
      mouse_set_ratio(6, 8);
      mouse_show();
      window = open_msg_window(kSolverWindowColumns, kSolverWindowRows, kBanner);
      if (window == nullptr) break;
      con_color(g_settings.Winmjclr);
    } else {
      msg_printf(nullptr, "%s\n", kBanner);
    }
    // Engine messages go to this window until the route is cleared, which happens before
    // win_dispose so that they do not point at a window that is gone.
    msg_route_engine(window);
    code = solve_mate(window, opt.problem.c_str(), opt.answer.c_str(), opt.proof.c_str(),
                      kMateDepthLimit);
    // Covers no mate as well as failure. The wait keeps the last message on view before the screen
    // is closed.
    if (code != 0) {
      solver_bell();
      solver_wait_seconds(3);
    }
    if (graphics) con_color(7);
    msg_route_engine(nullptr);
    if (graphics) mouse_hide();
  } while (false);
  if (window != nullptr) win_dispose(window);
  if (graphics && start != 0) (void)msg_show_code(start, g_startup_message);
  // Called after a failed start too, with the start code passed along.
  solver_screen_close(opt, start);
  return code;
}

int solver_main(int argc, char** argv) {
  solver_options opt;
  if (solver_args(argc, argv, opt) != 0) {
    solver_usage();
    // The same code as for a problem without a mate, so a calling script cannot tell the two apart
    // by it.
    return 1;
  }
  // Set before solver_run, which hands M_sense to the mouse when it opens the window.
  g_settings.M_beep = 0;
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  solver_settings(opt.color_mode);
  return solver_run(opt);
}

}  // namespace mox
