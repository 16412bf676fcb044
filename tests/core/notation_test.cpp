// Japanese move notation: one golden case per qualifier rule, each checked
// for the first player, for the second player (the same position turned with
// the sides exchanged) and with the turned view of both.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/board_reversal.h"
#include "core/move_notation.h"
#include "tests/core/board_fixture.h"
#include "tests/core/playout_fixture.h"

namespace mox {
namespace {

using fixture::board_with;
using fixture::word_value;

const char* const kFileText[10] = {"", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
const char* const kRankText[10] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// A board place is file times 100 plus rank times 10. For 760, dividing by 100 gives file 7 and
// 760 / 10 % 10 gives rank 6, so the text is ７六. Use it for board squares only: the units digit
// that marks a hand place such as 411 is ignored.
std::string square_text(board_word place) {
  return std::string(kFileText[place / 100]) + kRankText[place / 10 % 10];
}

// The move comes in by value because move_text may correct the record it is given, as the
// second-player drop test shows; table entries and constants stay unchanged. A nonzero status
// becomes a text that no expectation contains, so a refused move fails with its status visible.
std::string text_of(const board_array& b, move_record m, int turned,
                    const move_record* previous = nullptr, int mark_set = 0) {
  char text[kMoveTextBytes];
  // With this filler the terminating NUL has to come from move_text; a buffer that happened to
  // hold zeros would hide a missing one.
  std::memset(text, 'x', sizeof text);
  int status = move_text(b, m, previous, text, turned, mark_set);
  if (status != 0) return "status " + std::to_string(status);
  return text;
}

// A board square is word file times 10 plus rank, so {56, 40} puts a 40 on file 5, rank 6. The
// piece codes are 0 king, 10 rook, 20 bishop, 30 gold, 40 silver, 50 knight, 60 lance and 70 pawn;
// 1 more means promoted and 100 more means the second player's. For the first player, lower ranks
// are ahead and lower files are to the right.
struct NotationCase {
  const char* name;
  // Words above 100 are hands. A drop from place 601 goes with word 106 and one from 411 with word
  // 114: the hundreds give the slot and a tens digit of 1 the second player. In the drop cases the
  // word holds the piece code plus 1, such as {104, 31} for gold.
  std::vector<word_value> words;  // the position, seen from the first player
  // The values are destination, piece after, origin, piece before and captured piece, with -1 for
  // none. {220, 71, 230, 70, 120} is a pawn going from 23 to 22, promoting and taking a
  // second-player bishop.
  move_record move;               // a first-player move
  // This part is the same for both sides and both views, because left, right, ahead and back are
  // judged from the mover.
  const char* rest;               // text after the mark and the square
};

// Every case is the first player's; the second player's twin is the same
// position and move turned by 180 degrees with the sides exchanged.
// clang-format off
const NotationCase kCases[] = {
    // silver
    {"silver straight ahead, another diagonally behind", {{56, 40}, {46, 40}}, {550, 40, 560, 40, -1}, "銀直"},
    {"silver straight ahead, another diagonally ahead", {{56, 40}, {44, 40}}, {550, 40, 560, 40, -1}, "銀上"},
    {"silver straight ahead: 直 wins over 上", {{56, 40}, {46, 40}, {44, 40}}, {550, 40, 560, 40, -1}, "銀直"},
    {"silver ahead rightwards, another directly behind", {{66, 40}, {56, 40}}, {550, 40, 660, 40, -1}, "銀左"},
    {"silver ahead rightwards, another behind on the right", {{66, 40}, {46, 40}}, {550, 40, 660, 40, -1}, "銀左"},
    {"silver ahead leftwards, another behind on the left", {{46, 40}, {66, 40}}, {550, 40, 460, 40, -1}, "銀右"},
    {"silver ahead rightwards, another diagonally ahead", {{66, 40}, {64, 40}}, {550, 40, 660, 40, -1}, "銀上"},
    {"silver ahead rightwards, others behind and ahead", {{66, 40}, {56, 40}, {44, 40}}, {550, 40, 660, 40, -1}, "銀左上"},
    {"silver back rightwards, another ahead on the right", {{64, 40}, {44, 40}}, {550, 40, 640, 40, -1}, "銀左"},
    {"silver back leftwards, another directly behind", {{44, 40}, {56, 40}}, {550, 40, 440, 40, -1}, "銀引"},
    {"silver back leftwards, others ahead on the left and behind", {{44, 40}, {64, 40}, {56, 40}}, {550, 40, 440, 40, -1}, "銀右引"},
    {"a lone silver", {{56, 40}}, {550, 40, 560, 40, -1}, "銀"},
    // gold and the pieces that move like it
    {"gold straight ahead, others beside source and destination", {{56, 30}, {46, 30}, {45, 30}}, {550, 30, 560, 30, -1}, "金直"},
    {"gold straight ahead, another beside", {{56, 30}, {45, 30}}, {550, 30, 560, 30, -1}, "金上"},
    {"gold straight ahead, another directly ahead", {{56, 30}, {54, 30}}, {550, 30, 560, 30, -1}, "金上"},
    {"gold ahead rightwards, another behind on the right", {{66, 30}, {46, 30}}, {550, 30, 660, 30, -1}, "金左"},
    {"gold ahead leftwards, others behind and beside", {{46, 30}, {56, 30}, {65, 30}}, {550, 30, 460, 30, -1}, "金右上"},
    {"gold sideways rightwards, another beside on the right", {{65, 30}, {45, 30}}, {550, 30, 650, 30, -1}, "金左"},
    {"gold sideways leftwards, another directly behind", {{45, 30}, {56, 30}}, {550, 30, 450, 30, -1}, "金寄"},
    {"gold sideways rightwards, others beyond and ahead", {{65, 30}, {45, 30}, {54, 30}}, {550, 30, 650, 30, -1}, "金左寄"},
    {"gold straight back, another diagonally behind", {{54, 30}, {46, 30}}, {550, 30, 540, 30, -1}, "金引"},
    {"と straight ahead, another と diagonally behind", {{56, 71}, {46, 71}}, {550, 71, 560, 71, -1}, "と直"},
    {"と: a 成銀 does not count", {{56, 71}, {46, 41}}, {550, 71, 560, 71, -1}, "と"},
    {"成銀 sideways leftwards, another beside on the left", {{45, 41}, {65, 41}}, {550, 41, 450, 41, -1}, "成銀右"},
    // knight and lance
    {"knight jumping rightwards, another on the right origin", {{67, 50}, {47, 50}}, {550, 50, 670, 50, -1}, "桂左"},
    {"knight jumping leftwards, another on the left origin", {{47, 50}, {67, 50}}, {550, 50, 470, 50, -1}, "桂右"},
    {"a lone knight", {{47, 50}}, {550, 50, 470, 50, -1}, "桂"},
    {"lance: no qualifier", {{57, 60}, {58, 60}}, {550, 60, 570, 60, -1}, "香"},
    // rook
    {"rook one square ahead, another on the rank", {{58, 10}, {17, 10}}, {570, 10, 580, 10, -1}, "飛上"},
    {"rook three squares ahead, another on the rank", {{59, 10}, {16, 10}}, {560, 10, 590, 10, -1}, "飛行"},
    {"rook one square ahead, another on the line ahead", {{56, 10}, {52, 10}}, {550, 10, 560, 10, -1}, "飛上"},
    {"rook straight back, another on the line behind", {{54, 10}, {58, 10}}, {550, 10, 540, 10, -1}, "飛引"},
    {"rook sideways, another on the file", {{85, 10}, {58, 10}}, {550, 10, 850, 10, -1}, "飛寄"},
    {"rook sideways rightwards, another beyond", {{85, 10}, {25, 10}}, {550, 10, 850, 10, -1}, "飛左"},
    {"rook sideways leftwards, another beyond", {{25, 10}, {85, 10}}, {550, 10, 250, 10, -1}, "飛右"},
    {"rook: the other is blocked", {{56, 10}, {25, 10}, {35, 70}}, {550, 10, 560, 10, -1}, "飛"},
    // bishop
    {"bishop ahead rightwards, another behind on the right", {{77, 20}, {37, 20}}, {550, 20, 770, 20, -1}, "角左"},
    {"bishop one square ahead leftwards, another ahead", {{46, 20}, {33, 20}}, {550, 20, 460, 20, -1}, "角上"},
    {"bishop two squares ahead leftwards, another ahead", {{37, 20}, {73, 20}}, {550, 20, 370, 20, -1}, "角行"},
    {"bishop back rightwards, another ahead on the right", {{64, 20}, {33, 20}}, {550, 20, 640, 20, -1}, "角左"},
    {"bishop back leftwards, another behind", {{44, 20}, {77, 20}}, {550, 20, 440, 20, -1}, "角引"},
    {"bishop back leftwards, another ahead on the left", {{44, 20}, {73, 20}}, {550, 20, 440, 20, -1}, "角右"},
    // dragon
    {"dragon one square ahead, another diagonally behind", {{56, 11}, {46, 11}}, {550, 11, 560, 11, -1}, "龍直"},
    {"dragon one square ahead, another on the line ahead", {{56, 11}, {52, 11}}, {550, 11, 560, 11, -1}, "龍上"},
    {"dragon one square ahead, another diagonally ahead", {{56, 11}, {64, 11}}, {550, 11, 560, 11, -1}, "龍上"},
    {"dragon three squares ahead, another on the rank", {{58, 11}, {15, 11}}, {550, 11, 580, 11, -1}, "龍行"},
    {"dragon three squares ahead, another diagonally ahead", {{58, 11}, {44, 11}}, {550, 11, 580, 11, -1}, "龍行"},
    {"dragon straight back, another on the line behind", {{52, 11}, {58, 11}}, {550, 11, 520, 11, -1}, "龍引"},
    {"dragon straight back, another diagonally behind", {{52, 11}, {46, 11}}, {550, 11, 520, 11, -1}, "龍引"},
    {"dragon straight back, the other diagonally ahead on the right", {{52, 11}, {44, 11}}, {550, 11, 520, 11, -1}, "龍左"},
    {"dragon straight back, the other diagonally ahead on the left", {{52, 11}, {64, 11}}, {550, 11, 520, 11, -1}, "龍右"},
    {"dragon three squares ahead, the other diagonally behind on the right", {{58, 11}, {46, 11}}, {550, 11, 580, 11, -1}, "龍左"},
    {"dragon three squares ahead, the other diagonally behind on the left", {{58, 11}, {66, 11}}, {550, 11, 580, 11, -1}, "龍右"},
    {"dragon sideways, another diagonally ahead", {{85, 11}, {44, 11}}, {550, 11, 850, 11, -1}, "龍寄"},
    {"dragon sideways, another on the file", {{85, 11}, {51, 11}}, {550, 11, 850, 11, -1}, "龍寄"},
    {"dragon sideways rightwards, another beyond", {{85, 11}, {25, 11}}, {550, 11, 850, 11, -1}, "龍左"},
    {"dragon step ahead rightwards, another on the line ahead", {{66, 11}, {51, 11}}, {550, 11, 660, 11, -1}, "龍上"},
    {"dragon step ahead rightwards, another on the line behind", {{66, 11}, {59, 11}}, {550, 11, 660, 11, -1}, "龍左"},
    {"dragon step ahead leftwards, another behind on the left", {{46, 11}, {66, 11}}, {550, 11, 460, 11, -1}, "龍右"},
    {"dragon step back rightwards, another on the rank", {{64, 11}, {15, 11}}, {550, 11, 640, 11, -1}, "龍引"},
    {"dragon step back rightwards, another diagonally behind", {{64, 11}, {46, 11}}, {550, 11, 640, 11, -1}, "龍引"},
    {"dragon step back leftwards, another on the line ahead", {{44, 11}, {51, 11}}, {550, 11, 440, 11, -1}, "龍右"},
    {"dragon step back rightwards, another ahead on the right", {{64, 11}, {44, 11}}, {550, 11, 640, 11, -1}, "龍左"},
    // horse
    {"horse ahead rightwards, another directly behind", {{77, 21}, {56, 21}}, {550, 21, 770, 21, -1}, "馬左"},
    {"horse ahead rightwards, another on the diagonal behind on the right", {{77, 21}, {19, 21}}, {550, 21, 770, 21, -1}, "馬左"},
    {"horse one square ahead leftwards, another directly ahead", {{46, 21}, {54, 21}}, {550, 21, 460, 21, -1}, "馬上"},
    {"horse two squares ahead leftwards, another beside", {{37, 21}, {65, 21}}, {550, 21, 370, 21, -1}, "馬行"},
    {"horse back rightwards, another directly ahead", {{73, 21}, {54, 21}}, {550, 21, 730, 21, -1}, "馬左"},
    {"horse back leftwards, another beside", {{33, 21}, {45, 21}}, {550, 21, 330, 21, -1}, "馬引"},
    {"horse back leftwards, another on the diagonal ahead on the left", {{33, 21}, {82, 21}}, {550, 21, 330, 21, -1}, "馬右"},
    {"horse one square ahead, another on a diagonal behind", {{56, 21}, {77, 21}}, {550, 21, 560, 21, -1}, "馬直"},
    {"horse one square ahead, another directly ahead", {{56, 21}, {54, 21}}, {550, 21, 560, 21, -1}, "馬上"},
    {"horse one square back, another beside", {{54, 21}, {65, 21}}, {550, 21, 540, 21, -1}, "馬引"},
    {"horse one square back, another on a diagonal behind", {{54, 21}, {19, 21}}, {550, 21, 540, 21, -1}, "馬引"},
    {"horse one square back, the other on the diagonal ahead on the right", {{54, 21}, {33, 21}}, {550, 21, 540, 21, -1}, "馬左"},
    {"horse one square back, the other on the diagonal ahead on the left", {{54, 21}, {82, 21}}, {550, 21, 540, 21, -1}, "馬右"},
    {"horse one square sideways, another directly behind", {{65, 21}, {56, 21}}, {550, 21, 650, 21, -1}, "馬寄"},
    {"horse one square sideways rightwards, another beyond", {{65, 21}, {45, 21}}, {550, 21, 650, 21, -1}, "馬左"},
    // drops
    {"lance drop, another lance behind", {{58, 60}, {106, 61}}, {550, 60, 601, 60, -1}, "香打"},
    {"lance drop, the lance behind is blocked", {{58, 60}, {57, 70}, {106, 61}}, {550, 60, 601, 60, -1}, "香"},
    {"knight drop, another on an origin", {{47, 50}, {104, 51}}, {550, 50, 401, 50, -1}, "桂打"},
    {"silver drop, another diagonally ahead", {{44, 40}, {104, 41}}, {550, 40, 401, 40, -1}, "銀打"},
    {"gold drop, another directly behind", {{56, 30}, {104, 31}}, {550, 30, 401, 30, -1}, "金打"},
    {"gold drop, another directly ahead", {{54, 30}, {104, 31}}, {550, 30, 401, 30, -1}, "金打"},
    {"gold drop, no other gold", {{104, 31}}, {550, 30, 401, 30, -1}, "金"},
    {"gold drop, a second-player gold does not count", {{56, 130}, {104, 31}}, {550, 30, 401, 30, -1}, "金"},
    {"rook drop, another on the rank", {{15, 10}, {104, 11}}, {550, 10, 401, 10, -1}, "飛打"},
    {"bishop drop, another on a diagonal", {{82, 20}, {104, 21}}, {550, 20, 401, 20, -1}, "角打"},
    {"pawn drop: never 打", {{56, 70}, {102, 71}}, {550, 70, 201, 70, -1}, "歩"},
    // suffixes
    {"pawn promoting", {{23, 70}}, {220, 71, 230, 70, -1}, "歩成"},
    {"pawn capturing and promoting", {{23, 70}, {22, 120}}, {220, 71, 230, 70, 120}, "歩成"},
    {"silver declining promotion", {{44, 40}}, {430, 40, 440, 40, -1}, "銀不成"},
    {"silver leaving the zone unpromoted", {{43, 40}}, {540, 40, 430, 40, -1}, "銀不成"},
    {"silver outside the zone", {{44, 40}}, {450, 40, 440, 40, -1}, "銀"},
    {"gold entering the zone", {{54, 30}}, {530, 30, 540, 30, -1}, "金"},
    {"king in the zone", {{54, 0}}, {530, 0, 540, 0, -1}, "玉"},
    {"promoted pawn in the zone", {{24, 71}}, {230, 71, 240, 71, -1}, "と"},
    {"the longest text", {{41, 40}, {61, 40}, {53, 40}}, {520, 40, 410, 40, -1}, "銀右引不成"},
};
// clang-format on

TEST(Notation, GoldenTableForBothSidesAndTurnedBoards) {
  // In the first case silvers stand on 56 and 46 and both can reach 55, so the piece name alone
  // would be ambiguous. The one on 56 moves straight ahead, which gives 銀直.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    board_array first = board_with(c.words);
    // The side to move is set by hand on both boards, so the test does not depend on what
    // board_with and reverse_board do with that word.
    first.w[kSideToMoveWord] = 0;
    board_array second;
    reverse_board(second, first, 1);
    second.w[kSideToMoveWord] = 1;
    move_record turned_move;
    reverse_move(turned_move, c.move, 1);

    const std::string sq = square_text(c.move.to);
    // Turning sends file f and rank r to 10 - f and 10 - r: place 220 becomes 880, so a case
    // written for ２二 is expected on ８八 in the mirrored texts.
    const std::string mirror_sq = square_text(turned_move.to);
    // Turning the view changes the mark and the square but not the rest. The second board in the
    // turned view has been turned twice, so its text equals that of the first board seen plainly.
    EXPECT_EQ(text_of(first, c.move, 0), "先手" + sq + c.rest);
    EXPECT_EQ(text_of(first, c.move, 1), "後手" + mirror_sq + c.rest);
    EXPECT_EQ(text_of(second, turned_move, 0), "後手" + mirror_sq + c.rest);
    EXPECT_EQ(text_of(second, turned_move, 1), "先手" + sq + c.rest);
    EXPECT_LE(text_of(first, c.move, 0).size(), 18u);
  }
}

TEST(Notation, LongestTextFitsTheField) {
  // The silver on 41 steps back to 52. The one on 61 could do the same from the left, which 右
  // rules out; the one on 53 would move ahead, which 引 rules out. Starting on rank 1 without
  // promoting adds 不成.
  board_array b = board_with({{41, 40}, {61, 40}, {53, 40}});
  // The text has nine characters in 18 bytes, so the literals must be compiled to an encoding with
  // two bytes for each of them; UTF-8 takes three and would give 27.
  EXPECT_EQ(text_of(b, {520, 40, 410, 40, -1}, 0).size(), 18u);
}

TEST(Notation, FirstMoveOfTheEvenGame) {
  board_array b = fixture::even_board();
  EXPECT_EQ(text_of(b, {760, 70, 770, 70, -1}, 0), "先手７六歩");
  EXPECT_EQ(text_of(b, {760, 70, 770, 70, -1}, 1), "後手３四歩");
  EXPECT_EQ(text_of(b, {760, 70, 770, 70, -1}, 0, nullptr, 1), "攻方７六歩");
  // One board gives both marks, so the mark follows the side of the moving piece, 170 here, and
  // not the board's side to move. Mark set 1 writes 攻方 for 先手 and 受方 for 後手.
  EXPECT_EQ(text_of(b, {340, 170, 330, 170, -1}, 0, nullptr, 1), "受方３四歩");
}

TEST(Notation, RecaptureOnThePreviousSquare) {
  board_array b = board_with({{55, 170}, {56, 40}});
  // This move landed on 55, where the silver now captures, so 同 replaces the square in both views.
  const move_record theirs{550, 170, 540, 170, -1};
  // It also ends on 55, but the moving pawn, 70, is the first player's own. 同 needs a previous
  // move by the other side, so here the square is written out.
  const move_record ours{550, 70, 570, 70, -1};
  EXPECT_EQ(text_of(b, {550, 40, 560, 40, 170}, 0, &theirs), "先手同銀");
  EXPECT_EQ(text_of(b, {550, 40, 560, 40, 170}, 1, &theirs), "後手同銀");
  EXPECT_EQ(text_of(b, {550, 40, 560, 40, 170}, 0, &ours), "先手５五銀");
  const move_record elsewhere{540, 170, 530, 170, -1};
  EXPECT_EQ(text_of(b, {550, 40, 560, 40, 170}, 0, &elsewhere), "先手５五銀");
}

TEST(Notation, SecondPlayerDropIsCorrectedToTheSecondPlayer) {
  board_array b = board_with({{114, 131}});
  // The origin 411 and piece_after belong to the second player; only piece_before says 30.
  // move_text settles on the second player and stores 130 back into the caller's record, so the
  // record must be writable and may differ after the call.
  move_record m{550, 130, 411, 30, -1};
  char text[kMoveTextBytes];
  ASSERT_EQ(move_text(b, m, nullptr, text, 0, 0), 0);
  EXPECT_STREQ(text, "後手５五金");
  EXPECT_EQ(m.piece_before, 130);
}

TEST(Notation, NoBoardMoveGivesResult1AndAnEmptyText) {
  board_array b = board_with({{56, 40}});
  // Each row changes a single field of the valid move {550, 40, 560, 40, -1}, so a refusal can be
  // put down to that field.
  const move_record cases[] = {
      {1, 40, 560, 40, -1},     // into a hand
      {2, 40, 560, 40, -1},     // into the box
      {550, 140, 560, 40, -1},  // the side changes
      {550, 40, 2, 40, -1},     // from the box
      {500, 40, 560, 40, -1},   // rank 0
      {550, 40, 560, 90, -1},   // no such piece
      {550, 40, 1001, 40, -1},  // hand slot 10
  };
  for (const auto& c : cases) {
    move_record m = c;
    // The junk shows that a refusal really empties the text and does not just leave the buffer
    // untouched.
    char text[kMoveTextBytes] = "junk";
    EXPECT_EQ(move_text(b, m, nullptr, text, 0, 0), 1) << c.to << " " << c.from;
    EXPECT_STREQ(text, "");
  }
}

TEST(Notation, PieceAtStepAndAlong) {
  board_array b = board_with({{55, 40}, {53, 10}, {51, 110}});
  // From file 5, rank 6 the step (0, -1) leads to 55, where the silver stands, and (0, 1) to the
  // empty 57. The third call steps from 99 to file 10, which must give 0 and not be taken for a
  // square.
  EXPECT_EQ(piece_at_step(b, 5, 6, 40, 0, -1), 1);
  EXPECT_EQ(piece_at_step(b, 5, 6, 40, 0, 1), 0);
  EXPECT_EQ(piece_at_step(b, 9, 9, 40, 1, 0), 0);  // off the board
  // piece_along goes on to the first occupied square and compares only that one. From 59 it meets
  // the silver on 55, so 40 is found and the rook on 53 beyond it is not; from 54 it reaches the
  // rook.
  EXPECT_EQ(piece_along(b, 5, 9, 40, 0, -1), 1);
  EXPECT_EQ(piece_along(b, 5, 9, 10, 0, -1), 0);  // the silver stands first
  EXPECT_EQ(piece_along(b, 5, 4, 10, 0, -1), 1);
  EXPECT_EQ(piece_along(b, 5, 2, 10, 0, -1), 0);  // 110 is not 10
  EXPECT_EQ(piece_along(b, 1, 1, 10, -1, 0), 0);  // leaves the board at once
}

std::string record_text(const move_record& m) {
  return std::to_string(m.piece_before) + "@" + std::to_string(m.from) + "->" +
         std::to_string(m.piece_after) + "@" + std::to_string(m.to);
}

std::string squares_text(const board_array& b) {
  std::string out;
  for (int sq = 11; sq <= 99; ++sq) {
    // Multiples of ten are no squares, since there is no rank 0. The comparison is >= 0 because
    // the first player's king has code 0 and would otherwise be missing from the message.
    if (sq % 10 != 0 && b.w[sq] >= 0)
      out += std::to_string(sq) + ":" + std::to_string(b.w[sq]) + " ";
  }
  return out;
}

// At the positions of random games (even and handicap starts) every legal
// move gets a text of its own, and the turned position with the turned move
// gives the same text in the turned view.
TEST(Notation, EveryLegalMoveHasATextOfItsOwn) {
  long checked = 0;
  fixture::random_playouts(
      13, 16, 160,
      [&](const board_array& board, const move_record* moves, int n, const move_record* previous) {
        board_array turned_board;
        reverse_board(turned_board, board, 1);
        // previous may be null, and then the turned call below gets null as well. Passing it on
        // one side only could put 同 into one text and a square into the other.
        move_record turned_previous{};
        if (previous != nullptr) reverse_move(turned_previous, *previous, 1);
        std::map<std::string, move_record> seen;
        for (int i = 0; i < n; ++i) {
          // move_text works on a copy, so a correction cannot reach moves[i], from which the
          // turned move is made below.
          move_record m = moves[i];
          char text[kMoveTextBytes];
          ASSERT_EQ(move_text(board, m, previous, text, 0, 0), 0) << record_text(m);
          // If the text is already there, emplace stores nothing and returns the earlier entry, so
          // the message can name both moves that share it.
          auto [it, fresh] = seen.emplace(text, m);
          EXPECT_TRUE(fresh) << record_text(m) << " and " << record_text(it->second)
                             << " share a text at " << squares_text(board);
          move_record tm;
          reverse_move(tm, moves[i], 1);
          char turned[kMoveTextBytes];
          // Board, move and view are all turned, which cancels out: mark, square and qualifiers
          // must read as in the plain text.
          ASSERT_EQ(
              move_text(turned_board, tm, previous ? &turned_previous : nullptr, turned, 1, 0), 0);
          EXPECT_STREQ(turned, text) << record_text(m);
          ++checked;
        }
      });
  // If the playouts delivered few or no positions, the checks above would pass without testing
  // much; this floor turns that into a failure.
  EXPECT_GT(checked, 50000);
}

}  // namespace
}  // namespace mox
