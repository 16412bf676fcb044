// The solver record and its CSA reader and writer: problem files read into
// records (header checks, position forms, moves, errors), records written
// back, and the answer line chosen from a proof tree.
#include "solver/solver_csa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/rules.h"
#include "solver/solver_driver.h"
#include "solver/solver_record.h"

namespace mox {
namespace {

// given is the record handed to the reader and record the one it returns: the same pointer after
// an error in the header, a new record once the header is through. The tests free record only.
struct read_result {
  solver_record* record = nullptr;
  solver_record* given = nullptr;
  // Not one of the results 0, 1 or -1 expected below, so a status left unset shows.
  int status = -99;
  std::string messages;
};

read_result read_text(const std::string& text) {
  read_result r;
  r.given = record_alloc(nullptr, kSolverMoves);
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  const message_sink sink = string_sink(r.messages);
  r.record = read_problem_csa(&sink, f, r.given, &r.status);
  std::fclose(f);
  return r;
}

// open_memstream settles buf and size only at a flush or fclose, so the string is built after the
// close, and the buffer is the caller's to free. 60 is the width at which comments wrap.
std::string written(const solver_record* record) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  csa_out out;
  out.file = f;
  write_record_csa(record, out, 60);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

const std::string kRanks =
    "P1 *  *  *  * -OU *  *  *  * \n"
    "P2 *  *  *  *  *  *  *  *  * \n"
    "P3 *  *  *  * +FU *  *  *  * \n"
    "P4 *  *  *  *  *  *  *  *  * \n"
    "P5 *  *  *  *  *  *  *  *  * \n"
    "P6 *  *  *  *  *  *  *  *  * \n"
    "P7 *  *  *  *  *  *  *  *  * \n"
    "P8 *  *  *  *  *  *  *  *  * \n"
    "P9 *  *  *  *  *  *  *  *  * \n";

// A hand word is side * 100 + kind * 10 + count, so 143 is three pieces of kind 4 for side 1. One
// digit holds at most 9, so 17 pawns lie in more than one slot and have to be added up. Negative
// words are skipped.
int hand_total(const board_array& b, int side, int kind) {
  int n = 0;
  for (int slot = 1; slot <= 9; ++slot) {
    board_word w = b.w[kHandBase[side] + slot];
    if (w >= 0 && w / 10 % 10 == kind && w / 100 == side) n += w % 10;
  }
  return n;
}

TEST(SolverCsa, ARankDiagramWithTheRestToTheDefender) {
  read_result r = read_text(kRanks + "P+00KI\nP-00AL\n+\n");
  ASSERT_NE(r.record, nullptr);
  EXPECT_EQ(r.status, 0);
  const board_array& b = r.record->board;
  EXPECT_EQ(b.w[51], make_piece(1, kKing, 0));
  EXPECT_EQ(b.w[53], make_piece(0, kPawn, 0));
  EXPECT_EQ(b.w[kSideToMoveWord], 0);
  EXPECT_EQ(r.record->count, 0);
  // One of the four golds goes to the attacker, so AL leaves three for the defender; of the 18
  // pawns one is on the board, which leaves 17.
  EXPECT_EQ(hand_total(b, 0, kGold), 1);
  EXPECT_EQ(hand_total(b, 1, kGold), 3);
  EXPECT_EQ(hand_total(b, 1, kPawn), 17);
  EXPECT_EQ(hand_total(b, 1, kKing), 0) << "the kings stay in the box";
  record_free(r.record);
}

TEST(SolverCsa, HeaderKeywordsAndTheirChecks) {
  read_result r = read_text(
      "'作者:  山田\n"
      "'詰手数:11\n"
      "'表題:\t" +
      std::string(60, 'x') +
      "\n"
      "'登録日時:19991301120000\n"  // month 13: ignored
      "'詰将棋番号:000123\n"
      "N+先手\n"
      "'注釈:やさしい\n" +
      kRanks + "P-00AL\n+\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  solver_record* rec = r.record;
  EXPECT_EQ(header_text(rec, 0), "山田");
  EXPECT_EQ(header_text(rec, 1), "11");
  EXPECT_EQ(header_text(rec, 4), std::string(50, 'x')) << "cut to the field";
  EXPECT_EQ(header_text(rec, 5), "");
  EXPECT_EQ(header_text(rec, 6), "000123");
  EXPECT_EQ(rec->comment, "やさしい");
  record_reset(rec);
  EXPECT_EQ(header_text(rec, 1), "") << "a numeric mate length goes with the moves";
  record_free(rec);

  // A refused header value is no error of the file: the field stays empty, the status stays 0 and
  // the next header line is still read.
  read_result k = read_text("'詰手数:十一手\n'登録日時:19991231235959\n" + kRanks + "P-00AL\n+\n");
  ASSERT_EQ(k.status, 0);
  EXPECT_EQ(header_text(k.record, 1), "") << "a value in kanji is refused";
  EXPECT_EQ(header_text(k.record, 5), "19991231235959");
  record_free(k.record);
}

TEST(SolverCsa, AProblemWithItsSolutionReadsTheMoves) {
  read_result r = read_text(kRanks + "P+00KI\nP-00AL\n+\n'注釈:前\n+0052KI\nT75\n'注釈:後\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(r.record->count, 1);
  EXPECT_EQ(r.record->comment, "前");
  EXPECT_EQ(csa_move_text(r.record->moves[0].move), "+0052KI");
  // T75 is the time of the move before it: 75 seconds become 1分15秒 in front of that move's
  // comment. The comment line ahead of the first move went to the record instead.
  EXPECT_EQ(r.record->moves[0].comment, "  1分15秒。後");
  record_reset(r.record);
  EXPECT_EQ(r.record->count, 0);
  EXPECT_EQ(r.record->moves[0].comment, "");
  record_free(r.record);
}

TEST(SolverCsa, ErrorsLeaveTheRecordPassedIn) {
  struct error_case {
    std::string text;
    int status;
    std::string message;
  };
  // A side to move other than +, a rank out of order, a time before the moves, and a piece asked
  // for after AL gave the rest away end with -1 and a message. A text that merely stops too early
  // gives 1 and no message.
  const error_case cases[] = {
      {kRanks + "P-00AL\n-\n", -1, "手番指定エラーです。(-)\n"},
      {"P2 *  *  *  *  *  *  *  *  * \n", -1,
       "駒配置指定エラーです。(P2 *  *  *  *  *  *  *  *  * )\n"},
      {kRanks + "P-00AL\nT10\n", -1, "文法エラーです。(T10)\n"},
      {kRanks + "P+52KY\nP-00AL\nP+00KI\n", -1, "駒配置指定エラーです。(P+00KI)\n"},
      {"P1 *  *  *  * -OU *  *  *  * \n", 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    read_result r = read_text(c.text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.messages, c.message);
    EXPECT_EQ(r.record, r.given);
    // record and given are the same pointer here, so this one call is enough.
    record_free(r.record);
  }
  // After the header the errors are those of the moves, in the new record.
  read_result m = read_text(kRanks + "P-00AL\n+\n-5152OU\n");
  EXPECT_EQ(m.status, -1);
  EXPECT_EQ(m.messages, "指し手の手番が間違っています(-5152OU)\n");
  EXPECT_EQ(m.record->count, 0);
  record_free(m.record);
}

TEST(SolverCsa, CrLfLinesAndAControlZEnd) {
  std::string text = kRanks + "P-00AL\n+\n";
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  // The reader must stop at the control-Z: the line after it is no CSA and would be an error.
  read_result r = read_text(dos + "\x1a" + "garbage\n");
  EXPECT_EQ(r.status, 0) << r.messages;
  record_free(r.record);
}

TEST(SolverCsa, MovesBeyondTheCapacityAreNotRead) {
  // A king walking to and fro: 301 moves.
  std::string text =
      "P1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \nP3 *  *  *  *  *  *  *  *  * "
      "\n"
      "P4 *  *  *  *  *  *  *  *  * \nP5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  *  *  * "
      "\n"
      "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \nP9 *  *  *  * +OU *  *  *  * "
      "\n"
      "P-00AL\n+\n";
  // After four moves both kings are back where they began, so the cycle can repeat: 301 moves are
  // 75 rounds and one move more.
  const char* cycle[4] = {"+5958OU", "-5152OU", "+5859OU", "-5251OU"};
  for (int i = 0; i < 301; ++i) text += std::string(cycle[i % 4]) + "\n";
  read_result r = read_text(text);
  // Too many moves are no error: the reader keeps what fits and the status stays 0.
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(r.record->count, kSolverMoves);
  record_free(r.record);
}

TEST(SolverCsa, TheAnswerNeverListsAKingInHand) {
  solver_record* r = record_alloc(nullptr, kSolverMoves);
  ASSERT_NE(r, nullptr);
  // record_alloc's board: every piece in the second player's hand, kings too.
  EXPECT_EQ(hand_total(r->board, 1, kKing), 2);
  std::string text = written(r);
  EXPECT_EQ(text.find("00OU"), std::string::npos);
  EXPECT_NE(text.find("P-00HI00HI\r\n"), std::string::npos);
  // With no moves in the record, the line for the side to move is the last one.
  EXPECT_EQ(text.rfind("+\r\n"), text.size() - 3);
  record_free(r);
}

TEST(SolverCsa, HeaderAndCommentWrittenBack) {
  read_result r = read_text("'作者:山田\n'詰手数:5\n'注釈:" + std::string(70, 'c') + "\n" + kRanks +
                            "P-00AL\n+\n");
  ASSERT_EQ(r.status, 0);
  std::string text = written(r.record);
  // The comment wraps at 60 bytes, later lines behind the prefix.
  std::string expected_head =
      "'----------------------------------------\r\n'作者:山田\r\n'詰手数:5\r\n'注釈:" +
      std::string(54, 'c') + "\r\n'注釈:" + std::string(16, 'c') + "\r\nP1";
  // The prefix takes 6 of the 60 bytes, so the first line holds 54 of the 70 c's and the second
  // the other 16.
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  // Read back, the text gives the same record.
  read_result again = read_text([&] {
    std::string lf;
    for (char c : text) {
      if (c != '\r') lf += c;
    }
    return lf;
  }());
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(std::memcmp(again.record->header, r.record->header, kSolverHeaderBytes), 0);
  EXPECT_EQ(std::memcmp(&again.record->board, &r.record->board, sizeof(board_array)), 0);
  record_free(r.record);
  record_free(again.record);
}

TEST(SolverCsa, WrappingNeverSplitsADoubleByteCharacter) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  csa_out out;
  out.file = f;
  // "'注釈:" is 6 bytes; with width 11 one 2-byte character would leave 1
  // byte: the line stops before it.
  write_wrapped("'注釈:a" + std::string("詰詰詰"), 11, "'注釈:", out);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  // 6 bytes of prefix, 1 for the a and two characters of 2 bytes fill the 11 exactly; the third
  // goes to a new line behind the prefix.
  EXPECT_EQ(s, "'注釈:a詰詰\r\n'注釈:詰\r\n");
}

// --- The answer line ---------------------------------------------------------------------

TEST(SolverLine, LongerThenFewerAttackerPiecesThenMoreDefenderPieces) {
  solver_record* best = record_alloc(nullptr, 4);
  solver_record* work = record_alloc(nullptr, 4);
  // record_alloc starts with every piece in the second player's hand; the boards are emptied so
  // that the counts compared below are just the pieces added here.
  board_clear(best->board);
  board_clear(work->board);
  best->count = work->count = 3;
  // longer_line answers 1 when work should replace best, and 0 when best stays.
  EXPECT_EQ(longer_line(best, work), 0) << "a full tie keeps the first line";
  work->count = 5;
  EXPECT_EQ(longer_line(best, work), 1);
  work->count = 3;
  ASSERT_EQ(hand_add(best->board, make_piece(0, kGold, 0), 0, 0), kBoardOk);
  EXPECT_EQ(longer_line(best, work), 1) << "fewer attacker pieces left";
  // Pieces count by number, not by kind: a gold against a pawn is a tie at one each, so the
  // defender's hand decides, 0 in best against 1 in work.
  ASSERT_EQ(hand_add(work->board, make_piece(0, kPawn, 0), 0, 0), kBoardOk);
  ASSERT_EQ(hand_add(work->board, make_piece(1, kPawn, 0), 0, 1), kBoardOk);
  EXPECT_EQ(longer_line(best, work), 1) << "equal attacker hands, more defender pieces";
  ASSERT_EQ(hand_add(best->board, make_piece(1, kPawn, 0), 0, 1), kBoardOk);
  EXPECT_EQ(longer_line(best, work), 0);
  record_free(best);
  record_free(work);
}

}  // namespace
}  // namespace mox
