// The game search of bookbank: gamebank's search screen, with a position
// scan for the position on the board (and its mirror: turned by 180
// degrees, sides exchanged, side to move exchanged too) over the first
// positions of each game.
#include <cstring>
#include <vector>

#include "bookbank/screens/bookbank_screens.h"
#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "gamebank/gamebank.h"
#include "gamebank/messages.h"
#include "gamebank/search_screen.h"

namespace mox {

namespace {

// A position as the scan compares it: the code made from its board (so
// that two codes of one placement compare equal) and the side to move.
struct scan_position {
  position_code code{};
  int side = 0;
  bool valid = false;
};

scan_position normalised(const position_code& code, int side) {
  scan_position p;
  board_array board{};
  if (unpack_position(code, board) != kCodeOk) return p;
  if (pack_position(board, p.code) != kCodeOk) return p;
  p.side = side != 0 ? 1 : 0;
  p.valid = true;
  return p;
}

bool same(const scan_position& x, const scan_position& y) {
  return x.valid && y.valid && x.side == y.side &&
         std::memcmp(&x.code, &y.code, sizeof x.code) == 0;
}

// Mode 1 (position match) with the turned form included: a game matches
// when the pattern stands after `start` moves or after one of the further
// moves while fewer than start + range have been made.
struct book_position_filter final : position_filter {
  scan_position pattern, turned;
  int start = 0, range = 60;

  int mode() override { return 1; }

  int match(const game_header& header, rdb_table* a, rdb_table* d, int& move) override {
    move = 0;
    position_row row{};
    if (DBA_Read(a, digits_to_long(header.start_id, 8), row) != kRdbOk) {
      (void)gamebank_message(kMsgPositionsRead);
      return 99;
    }
    position_code code;
    position_row_code(row, code);
    int side = header.side == '1' ? 1 : 0;
    std::vector<move_code> moves;
    const rdb_code rc = DBD_ReadAll(d, 1, digits_to_long(header.number, 6), moves);
    if (rc != kRdbOk && rc != kRdbNotFound) {
      (void)gamebank_message(kMsgMovesRead);
      return 99;
    }
    const int n = static_cast<int>(moves.size());
    for (int made = 0; made < start + range; ++made) {
      if (made >= start) {
        const scan_position here = normalised(code, side);
        if (same(here, pattern) || same(here, turned)) {
          move = made;
          return 1;
        }
      }
      if (made >= n) break;
      if (apply_move_code(code, moves[static_cast<std::size_t>(made)]) != kCodeOk) break;
      side ^= 1;
    }
    return 0;
  }
};

book_position_filter filter;

}  // namespace

position_filter* book_search_filter(const board_array& board) {
  position_code code;
  if (pack_position(board, code) == kCodeOk) {
    const int side = board.w[kSideToMoveWord] != 0 ? 1 : 0;
    filter.pattern = normalised(code, side);
    position_code mirror = code;
    mirror_position_key(mirror);
    filter.turned = normalised(mirror, side ^ 1);
  } else {
    filter.pattern = filter.turned = scan_position{};
  }
  return &filter;
}

void book_game_search(const board_array& board) {
  position_filter* before = gb_position_filter;
  gb_position_filter = book_search_filter(board);
  search_screen();
  gb_position_filter = before;
}

}  // namespace mox
