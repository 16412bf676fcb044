// Position codes, move codes and the position hash: goldens of the even
// game, the edge cases of capture, drop and box, and refusal of impossible
// input.
#include "core/position_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "tests/core/board_fixture.h"
#include "tests/core/playout_fixture.h"

namespace mox {
namespace {

using fixture::board_with;
using fixture::even_board;

std::string code_text(const position_code& c) {
  std::string out;
  for (int i = 0; i < kPositionCodeBytes; ++i) out += std::to_string(c.bytes[i]) + " ";
  return out;
}

bool same_code(const position_code& a, const position_code& b) {
  return std::memcmp(a.bytes, b.bytes, kPositionCodeBytes) == 0;
}

bool same_record(const move_record& a, const move_record& b) {
  return a.to == b.to && a.piece_after == b.piece_after && a.from == b.from &&
         a.piece_before == b.piece_before && a.captured == b.captured;
}

std::string record_text(const move_record& m) {
  return "{" + std::to_string(m.to) + ", " + std::to_string(m.piece_after) + ", " +
         std::to_string(m.from) + ", " + std::to_string(m.piece_before) + ", " +
         std::to_string(m.captured) + "}";
}

position_code even_code() {
  position_code c;
  init_position_code(c, 1);
  return c;
}

TEST(PositionCode, EvenGameGoldens) {
  position_code init = even_code();
  const std::uint8_t head[22] = {179, 59,  28, 210, 150, 88,  169, 49,  189, 69,  159,
                                 39,  199, 79, 149, 29,  209, 89,  139, 19,  219, 99};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(init.bytes[i], head[i]) << "slot " << i;
  for (int f = 1; f <= 9; ++f) {
    EXPECT_EQ(init.bytes[20 + 2 * f], 128 + f * 10 + 3);
    EXPECT_EQ(init.bytes[21 + 2 * f], f * 10 + 7);
  }
  EXPECT_EQ(code_count_word(init), 4868394u);
  EXPECT_EQ(init.bytes[40], 4868394 & 0xFF);  // little-endian
  EXPECT_EQ(init.bytes[43], 0);
  EXPECT_EQ(position_hash(init), 91998u);

  position_code packed;
  ASSERT_EQ(pack_position(even_board(), packed), kCodeOk);
  EXPECT_EQ(code_text(packed), code_text(init));
}

TEST(PositionCode, AllInTheBox) {
  position_code box;
  init_position_code(box, 0);
  for (int i = 0; i < kPieceSlots; ++i) EXPECT_EQ(box.bytes[i], 127);
  EXPECT_EQ(code_count_word(box), 0u);
  EXPECT_EQ(position_hash(box), 823816u);
  board_array b = even_board();
  ASSERT_EQ(unpack_position(box, b), kCodeOk);
  board_array want = board_with({{kSideToMoveWord, 0}});
  for (int i = 0; i < kBoardWords; ++i) EXPECT_EQ(b.w[i], want.w[i]) << "word " << i;
}

TEST(MoveCode, FirstMoveGoldens) {
  position_code c = even_code();
  EXPECT_EQ(make_move_code(c, 77, 76, 0, 0, kPawn), 4899);
  move_record m{760, 70, 770, 70, -1};
  EXPECT_EQ(pack_move_record(m, c), 4899);
  move_record back{};
  ASSERT_EQ(unpack_move_code(c, 4899, back), kCodeOk);
  EXPECT_EQ(back.to, 760);
  EXPECT_EQ(back.piece_after, 70);
  EXPECT_EQ(back.from, 770);
  EXPECT_EQ(back.piece_before, 70);
  EXPECT_EQ(back.captured, -1);
  ASSERT_EQ(apply_move_code(c, 4899), kCodeOk);
  EXPECT_EQ(c.bytes[35], 76);
  EXPECT_EQ(code_count_word(c), 4868394u);
  position_code unchanged = c;
  ASSERT_EQ(apply_move_code(c, -1), kCodeOk);
  EXPECT_TRUE(same_code(c, unchanged));
}

// Plays the record on a board and its move code on the board's code; the
// code must equal the packed board after the move.
void expect_code_follows_board(board_array board, const move_record& m) {
  position_code code;
  ASSERT_EQ(pack_position(board, code), kCodeOk);
  move_code mc = pack_move_record(m, code);
  ASSERT_GE(mc, 0);
  move_record decoded{};
  ASSERT_EQ(unpack_move_code(code, mc, decoded), kCodeOk);
  EXPECT_EQ(decoded.to, m.to);
  if (m.to % 10 == 0) {  // off the board the decoded piece after is only the kind
    EXPECT_EQ(decoded.piece_after, m.piece_after);
  }
  EXPECT_EQ(decoded.piece_before, m.piece_before);
  EXPECT_EQ(decoded.captured, m.captured);
  ASSERT_EQ(apply_move_code(code, mc), kCodeOk);
  ASSERT_EQ(board_apply_move(board, m), kBoardOk);
  position_code want;
  ASSERT_EQ(pack_position(board, want), kCodeOk);
  EXPECT_EQ(code_text(code), code_text(want));
  EXPECT_EQ(position_hash(code), position_hash(want));
}

TEST(MoveCode, CaptureOfAPromotedPieceRaisesTheCount) {
  // First-player silver on 5-6 takes a second-player と on 5-5; a pawn is in hand already.
  board_array b = board_with({{59, 0}, {51, 100}, {55, 171}, {56, 40}, {112, 171}, {33, 170}});
  position_code before;
  ASSERT_EQ(pack_position(b, before), kCodeOk);
  EXPECT_EQ(code_kind_count(before, kPawn), 2);
  move_record m{550, 40, 560, 40, 171};
  expect_code_follows_board(b, m);
  position_code after = before;
  ASSERT_EQ(apply_move_code(after, pack_move_record(m, before)), kCodeOk);
  EXPECT_EQ(code_kind_count(after, kPawn), 3);
  EXPECT_EQ(after.bytes[22], 0);  // the captured と is now first: the first player's hand
}

TEST(MoveCode, DropDecodesFromTheHandPlace) {
  board_array b = board_with({{59, 0}, {51, 100}, {114, 131}});
  position_code c;
  ASSERT_EQ(pack_position(b, c), kCodeOk);
  move_code mc = make_move_code(c, 1, 55, 0, 1, kGold);
  ASSERT_GE(mc, 0);
  move_record m{};
  ASSERT_EQ(unpack_move_code(c, mc, m), kCodeOk);
  EXPECT_EQ(m.from, 11);  // second player's hand, any slot
  EXPECT_EQ(m.piece_before, 130);
  EXPECT_EQ(m.piece_after, 130);
  EXPECT_EQ(m.to, 550);
  expect_code_follows_board(b, move_record{550, 130, 411, 130, -1});
}

TEST(MoveCode, MakeMoveCodeRefusals) {
  position_code c = even_code();
  struct Case {
    const char* name;
    int from, to, kind;
  };
  const Case cases[] = {
      {"destination 5", 77, 5, kPawn},
      {"destination 100", 77, 100, kPawn},
      {"destination with rank 0", 77, 70, kPawn},
      {"destination with file 0", 77, 7, kPawn},
      {"source with rank 0", 70, 76, kPawn},
      {"source with file 0", 7, 76, kPawn},
      {"no gold in the first player's hand", 0, 55, kGold},
      {"no pawn in the box", 127, 55, kPawn},
      {"kind 8", 0, 55, 8},
      {"empty square", 55, 54, kPawn},
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(make_move_code(c, cs.from, cs.to, 0, 0, cs.kind), -1) << cs.name;
  }
  EXPECT_EQ(make_move_code(c, 28, 22, 1, 0, kRook), 2 + 22 * 64 + (1 << 13));
  EXPECT_EQ(make_move_code(c, 51, 127, 0, 0, kKing), 0 + 127 * 64);
}

TEST(MoveCode, PackMoveRecordNeedsTheRecordsPieceInTheCode) {
  position_code c = even_code();
  EXPECT_EQ(pack_move_record({760, 70, 770, 170, -1}, c),
            -1);  // the pawn on 7-7 is the first player's
  EXPECT_EQ(pack_move_record({550, 30, 301, 30, -1}, c), -1);  // no gold in hand
  EXPECT_EQ(pack_move_record({760, 70, 775, 70, -1}, c), -1);  // no such place
  EXPECT_EQ(pack_move_record({765, 70, 770, 70, -1}, c), -1);
  EXPECT_EQ(pack_move_record({760, 70, 770, 90, -1}, c), -1);  // no such piece
}

TEST(MoveCode, BoxMovesOfThePositionEditor) {
  // The second player's rook into the box, then back onto 8-2.
  board_array b = even_board();
  expect_code_follows_board(b, move_record{2, 110, 820, 110, -1});
  ASSERT_EQ(board_apply_move(b, move_record{2, 110, 820, 110, -1}), kBoardOk);
  position_code c;
  ASSERT_EQ(pack_position(b, c), kCodeOk);
  move_code mc = make_move_code(c, 127, 82, 0, 1, kRook);
  move_record m{};
  ASSERT_EQ(unpack_move_code(c, mc, m), kCodeOk);
  EXPECT_EQ(m.from, 2);
  EXPECT_EQ(m.piece_after, 110);
  ASSERT_EQ(apply_move_code(c, mc), kCodeOk);
  EXPECT_EQ(code_text(c), code_text(even_code()));
}

// A kind with a piece in the box and a promoted piece in play: the code must
// not depend on which routine made it.
TEST(PositionCode, OneOrderForBoxAndPromotedPieces) {
  position_code code = even_code();
  board_array board = even_board();
  const move_record moves[] = {
      {2, 110, 820, 110, -1},  // second player's rook to the box (rook handicap)
      {520, 11, 280, 10, -1},  // first player's rook to 5-2, promoting
  };
  for (const auto& m : moves) {
    move_code mc = pack_move_record(m, code);
    ASSERT_GE(mc, 0);
    ASSERT_EQ(apply_move_code(code, mc), kCodeOk);
    ASSERT_EQ(board_apply_move(board, m), kBoardOk);
  }
  position_code packed;
  ASSERT_EQ(pack_position(board, packed), kCodeOk);
  EXPECT_EQ(code_text(code), code_text(packed));
  EXPECT_EQ(position_hash(code), position_hash(packed));
  EXPECT_EQ(code.bytes[2], 52);   // the dragon first,
  EXPECT_EQ(code.bytes[3], 127);  // then the box
  EXPECT_EQ(code_kind_count(code, kRook), 0);
  board_array back = even_board();
  ASSERT_EQ(unpack_position(code, back), kCodeOk);
  EXPECT_EQ(back.w[52], 11);
  EXPECT_EQ(back.w[82], -1);
  EXPECT_EQ(back.w[28], -1);
}

// A code in another form (a box byte 255, a group out of order) comes out
// in the one order, also when it follows a move made just before; only
// the groups a move touches may be taken as they are from a code the
// routine produced itself.
TEST(PositionCode, OtherFormsComeOutInTheOneOrderAfterAnyMove) {
  position_code rook_gone = even_code();
  ASSERT_EQ(apply_move_code(rook_gone, pack_move_record({2, 110, 820, 110, -1}, rook_gone)),
            kCodeOk);
  ASSERT_EQ(rook_gone.bytes[3], 127);
  position_code other = rook_gone;
  other.bytes[3] = 255;                      // the box with bit 7
  std::swap(other.bytes[6], other.bytes[7]);  // golds out of order
  const move_code pawn = pack_move_record({760, 70, 770, 70, -1}, rook_gone);
  ASSERT_GE(pawn, 0);
  for (bool canonical_first : {true, false}) {
    position_code a = rook_gone, b = other;
    if (canonical_first) {
      ASSERT_EQ(apply_move_code(a, pawn), kCodeOk);
      ASSERT_EQ(apply_move_code(b, pawn), kCodeOk);
    } else {
      ASSERT_EQ(apply_move_code(b, pawn), kCodeOk);
      ASSERT_EQ(apply_move_code(a, pawn), kCodeOk);
    }
    EXPECT_EQ(code_text(b), code_text(a)) << canonical_first;
    EXPECT_EQ(b.bytes[3], 127);
    // The result of the other form, changed back, still comes out right.
    position_code c = a;
    c.bytes[3] = 255;
    position_code d = a;
    const move_code next = pack_move_record({340, 170, 330, 170, -1}, a);
    ASSERT_GE(next, 0);
    ASSERT_EQ(apply_move_code(d, next), kCodeOk);
    ASSERT_EQ(apply_move_code(c, next), kCodeOk);
    EXPECT_EQ(code_text(c), code_text(d));
  }
}

TEST(PositionCode, PackRefusesImpossibleBoards) {
  struct Case {
    const char* name;
    board_array board;
    int status;
  };
  const Case cases[] = {
      {"three rooks", board_with({{11, 10}, {12, 10}, {13, 110}}), kCodeTooMany},
      {"a rook on the board and two in hand", board_with({{11, 10}, {104, 12}}), kCodeTooMany},
      {"nineteen pawns", board_with({{102, 79}, {103, 79}, {11, 170}}), kCodeTooMany},
      {"five golds, one promoted-looking", board_with({{104, 34}, {55, 131}}), kCodeTooMany},
      {"a piece of side 2", board_with({{55, 240}}), kCodeBadPiece},
      {"a kind digit 8", board_with({{55, 80}}), kCodeBadPiece},
      {"promoted digit 2", board_with({{55, 72}}), kCodeBadPiece},
      {"a hand entry of kind 9", board_with({{104, 91}}), kCodeBadPiece},
  };
  for (const auto& c : cases) {
    position_code code = even_code();
    EXPECT_EQ(pack_position(c.board, code), c.status) << c.name;
    EXPECT_EQ(code_text(code), code_text(even_code())) << c.name << ": code was changed";
  }
}

TEST(PositionCode, UnpackRefusesImpossibleCodes) {
  struct Case {
    const char* name;
    int slot;
    std::uint8_t byte;
    int status;
  };
  const Case cases[] = {
      {"place 5", 30, 5, kCodeBadPlace},
      {"place 100", 30, 100, kCodeBadPlace},
      {"place 126, past the board array", 30, 126, kCodeBadPlace},
      {"place 50 (rank 0)", 30, 50, kCodeBadPlace},
      {"second player's place 120", 30, 128 + 120, kCodeBadPlace},
      {"two pieces on 5-9", 30, 59, kCodeCorrupt},
  };
  for (const auto& c : cases) {
    position_code code = even_code();
    code.bytes[c.slot] = c.byte;
    board_array b = board_with({{kSideToMoveWord, 0}});
    const board_array untouched = b;
    EXPECT_EQ(unpack_position(code, b), c.status) << c.name;
    EXPECT_EQ(std::memcmp(b.w, untouched.w, sizeof b.w), 0) << c.name << ": board was changed";
    move_record m{1, 1, 1, 1, 1};
    move_code slot_move = static_cast<move_code>(c.slot + 55 * 64);
    if (c.status == kCodeBadPlace) {
      EXPECT_EQ(unpack_move_code(code, slot_move, m), kCodeBadPlace) << c.name;
      EXPECT_EQ(apply_move_code(code, 35 + 76 * 64), kCodeBadPlace) << c.name;
    }
  }
}

TEST(MoveCode, ImpossibleMoveCodesAreRefused) {
  struct Case {
    const char* name;
    int mc;
    int status;
  };
  const Case cases[] = {
      {"slot 40", 40 + 55 * 64, kCodeBadSlot},
      {"slot 63", 63 + 55 * 64, kCodeBadSlot},
      {"destination 5", 35 + 5 * 64, kCodeBadPlace},
      {"destination 100", 35 + 100 * 64, kCodeBadPlace},
      {"destination 70 (rank 0)", 35 + 70 * 64, kCodeBadPlace},
      {"bit 15", 0x8000 + 35 + 76 * 64, kCodeBadSlot},
  };
  for (const auto& c : cases) {
    position_code code = even_code();
    move_record m{1, 1, 1, 1, 1};
    EXPECT_EQ(unpack_move_code(code, c.mc, m), c.status) << c.name;
    EXPECT_EQ(m.to, 1) << c.name << ": record was changed";
    EXPECT_EQ(apply_move_code(code, c.mc), c.status) << c.name;
    EXPECT_EQ(code_text(code), code_text(even_code())) << c.name << ": code was changed";
  }
  position_code code = even_code();
  move_record m{1, 1, 1, 1, 1};
  EXPECT_EQ(unpack_move_code(code, -1, m), kCodeBadSlot);
}

TEST(SlotHelpers, KindsAndPromotion) {
  const int firsts[] = {0, 2, 4, 6, 10, 14, 18, 22};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(slot_kind(firsts[k]), k);
    if (k > 0) {
      EXPECT_EQ(slot_kind(firsts[k] - 1), k - 1);
    }
  }
  EXPECT_EQ(slot_kind(39), 7);
  position_code c = even_code();
  for (int s = 0; s < kPieceSlots; ++s) EXPECT_EQ(slot_promoted(c, s), 0);
  // The first player's pawn of file 1 takes on 1-3 promoting: its group sorts it last.
  ASSERT_EQ(apply_move_code(c, 23 + 13 * 64 + (1 << 13)), kCodeOk);
  EXPECT_EQ(c.bytes[39], 13);
  EXPECT_EQ(slot_promoted(c, 39), 1);
  EXPECT_EQ(code_kind_count(c, kPawn), 17);
}

// 1 when some kind has a piece in the box and a promoted piece in play.
bool box_and_promoted(const position_code& c) {
  for (int k = 0; k < 8; ++k) {
    bool box = false, promoted = false;
    for (int s = kGroupFirst[k]; s < kGroupFirst[k] + kGroupSize[k]; ++s) {
      if (c.bytes[s] == kPlaceBox) box = true;
      if (slot_promoted(c, s)) promoted = true;
    }
    if (box && promoted) return true;
  }
  return false;
}

// Over random games (even and handicap starts) the code side and the board
// side stay in step: the packed board unpacks to the same squares and packs
// to the same code again, and for every legal move the move code decodes to
// the record and, played on the code, gives the code of the board after it.
TEST(MoveCode, CodesFollowTheBoardOverRandomGames) {
  long checked = 0;
  long mixed = 0;  // moves after which a kind has pieces in the box and promoted pieces
  fixture::random_playouts(
      12, 12, 160,
      [&](const board_array& board, const move_record* moves, int n, const move_record*) {
        position_code code;
        ASSERT_EQ(pack_position(board, code), kCodeOk);
        board_array unpacked = fixture::board_with({});
        ASSERT_EQ(unpack_position(code, unpacked), kCodeOk);
        for (int sq = 11; sq <= 99; ++sq) {
          if (sq % 10 != 0) {
            ASSERT_EQ(unpacked.w[sq], board.w[sq]) << "square " << sq;
          }
        }
        position_code again;
        ASSERT_EQ(pack_position(unpacked, again), kCodeOk);
        if (!same_code(again, code)) {
          ASSERT_EQ(code_text(again), code_text(code));
        }
        for (int i = 0; i < n; ++i) {
          const move_record& m = moves[i];
          move_code mc = pack_move_record(m, code);
          ASSERT_GE(mc, 0) << record_text(m);
          const bool drop = m.from % 10 == 1;
          const int from = drop ? m.from / 10 % 10 : m.from / 100 * 10 + m.from / 10 % 10;
          const int promote = piece_promoted(m.piece_after) && !piece_promoted(m.piece_before);
          EXPECT_EQ(make_move_code(code, from, m.to / 100 * 10 + m.to / 10 % 10, promote,
                                   piece_side(m.piece_after), piece_kind_of(m.piece_before)),
                    mc)
              << record_text(m);
          move_record decoded{};
          ASSERT_EQ(unpack_move_code(code, mc, decoded), kCodeOk) << record_text(m);
          move_record want_record = m;
          if (drop) want_record.from = static_cast<board_word>(piece_side(m.piece_before) * 10 + 1);
          EXPECT_TRUE(same_record(decoded, want_record))
              << record_text(decoded) << " want " << record_text(want_record);
          position_code played = code;
          ASSERT_EQ(apply_move_code(played, mc), kCodeOk) << record_text(m);
          board_array after = board;
          ASSERT_EQ(board_apply_move(after, m), kBoardOk) << record_text(m);
          position_code want;
          ASSERT_EQ(pack_position(after, want), kCodeOk) << record_text(m);
          if (!same_code(played, want)) {
            ASSERT_EQ(code_text(played), code_text(want)) << record_text(m);
          }
          if (box_and_promoted(want)) ++mixed;
          ++checked;
        }
      });
  EXPECT_GT(checked, 50000);
  // The handicap games reach the positions where the order matters.
  EXPECT_GT(mixed, 1000);
}

}  // namespace
}  // namespace mox
