// PROBTOOL's three forms of a problem: the diagram form of the listings, the
// standard text form (kf) and the CSA form (kf -c), which registers again
// as the same problem.
#include <string>

#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "tools/frame/tool_board.h"
#include "tools/frame/tool_frame.h"
#include "tools/probtool/problem_record.h"
#include "tools/probtool/probtool_verbs.h"
#include "tools/tables/row_text.h"
#include "tools/tables/tool_print.h"

namespace mox::probtool {
namespace {

std::int32_t problem_number(const std::uint8_t* row) {
  return digits_to_long(reinterpret_cast<const char*>(row) + kPrNumber, kPrNumberWidth);
}

std::string field(const std::uint8_t* row, int offset, int width) {
  return header_field(row, offset, width);
}

// True when a piece other than a king lies in the piece box.
bool box_holds_pieces(const position_code& code) {
  for (int slot = 0; slot < kPieceSlots; ++slot) {
    if (code.bytes[slot] == kPlaceBox && slot_kind(slot) != kKing) return true;
  }
  return false;
}

// The P lines of a diagram: the ranks, the attacker's hand, and the
// defender holding all the rest ("P-00AL"). A diagram that leaves pieces in
// the box gets the defender's own hand lines instead, since "P-00AL" would
// hand the boxed pieces to the defender and so register another problem.
void print_problem_position(const position_code& code) {
  board_array b = tool_board_of(code, 0);
  tool_print_csa_ranks(b);
  tool_print_csa_hand(b, 0);
  if (box_holds_pieces(code)) {
    tool_print_csa_hand(b, 1);
  } else {
    tool_out("P-00AL\n");
  }
}

}  // namespace

void print_problem(const std::uint8_t* row, const position_code& diagram) {
  tool_out("----- 出題図:%s ----- 詰将棋番号:%s 登録日時:%17s ---\n",
           field(row, kPrDiagram, kPrDiagramWidth).c_str(),
           field(row, kPrNumber, kPrNumberWidth).c_str(), stamp_text(row, kPrRegistered).c_str());
  tool_out("受方持駒: 残り全部\n");
  tool_out("  9  8  7  6  5  4  3  2  1\n");
  board_array b = tool_board_of(diagram, 0);
  const std::string beside[5] = {
      "作者:" + field(row, kPrAuthor, kPrAuthorWidth),
      "詰手数:" + field(row, kPrMateLength, kPrMateLengthWidth),
      "ヒント:" + field(row, kPrHint, kPrHintWidth),
      "難易度:" + field(row, kPrDifficulty, kPrDifficultyWidth),
      field(row, kPrTitle, kPrTitleWidth),
  };
  for (int rank = 1; rank <= 9; ++rank) {
    tool_print_board_rank(b, rank);
    tool_out(" %s\n", rank <= 5 ? beside[rank - 1].c_str() : "");
  }
  tool_out("攻方持駒: ");
  tool_print_hand(b, 0);
  tool_out("\n");
}

int print_problem_text(const problem_tables& t, const std::uint8_t* row) {
  std::int32_t n = problem_number(row);
  position_code code;
  if (int st = read_stored_position(t.a, row + kPrDiagram, &code); st != 0) return st;
  print_problem(row, code);
  std::string comment;
  if (read_stored_comment(t.f, kProblemCommentKind, n, 0, &comment)) {
    tool_out("\n%s\n", comment.c_str());
  }
  // The attacker moves first; the texts carry the marks of a problem.
  int moves = print_move_list(t.d, kProblemMoveKind, n, code, 0, 1, "攻方", "受方",
                              [](int, const std::string& text) { return text; });
  if (moves > 0) tool_out("までの %d手詰み。\n\n", moves);
  for (int k = 1; k <= moves; ++k) {
    if (read_stored_comment(t.f, kProblemCommentKind, n, k, &comment)) {
      print_comment_lines(k, comment);
    }
  }
  return 0;
}

int print_problem_csa(const problem_tables& t, const std::uint8_t* row) {
  std::int32_t n = problem_number(row);
  tool_out("'----------------------------------------\n");
  for (int i = 0; i < kKeyNote; ++i) {
    const problem_keyword& k = problem_keywords[i];
    std::string v = field(row, k.offset, k.width);
    if (!v.empty()) tool_out("'%s%s\n", k.keyword, v.c_str());
  }
  std::string comment;
  if (read_stored_comment(t.f, kProblemCommentKind, n, 0, &comment)) print_csa_notes(comment);
  position_code code;
  if (int st = read_stored_position(t.a, row + kPrDiagram, &code); st != 0) return st;
  print_problem_position(code);
  int k = 0;
  for (move_code mc = DBD_First(t.d, kProblemMoveKind, n, 1); mc != kNoMove; mc = DBD_Next()) {
    ++k;
    move_record rec;
    if (unpack_move_code(code, mc, rec) != kCodeOk) break;
    tool_print_csa_move(rec);
    tool_out("\n");
    if (read_stored_comment(t.f, kProblemCommentKind, n, k, &comment)) print_csa_notes(comment);
    (void)apply_move_code(code, mc);
  }
  return 0;
}

}  // namespace mox::probtool
