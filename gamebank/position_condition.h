// The position condition of a game search: the record kept in kyinfo.mox,
// the matching of a position against its pattern, and the replay of a
// stored game that tests its positions within the condition's window of
// moves.
//
// kyinfo.mox, in the program directory: exactly 250 bytes, little-endian
// 16-bit words.
//   offset  field
//   0       mode: 0 none, 1 the whole position (局面一致), 2 the pieces on the board (盤上一致)
//   2       reversed: 1 also try the pattern turned by 180 degrees
//   4       start: moves made before the first position tested
//   6       range: further moves over which positions are tested
//   8       pattern: a board_array (121 words) in the normal orientation;
//           -1 on a square matches anything, side to move -1 either side
#pragma once

#include <cstdint>
#include <string>

#include "core/board_array.h"
#include "core/board_ops.h"
#include "core/game_record.h"
#include "core/position_code.h"
#include "engine/schema.h"

namespace mox {

inline constexpr int kKyinfoBytes = 250;
inline constexpr int kMaxScanValue = 999;  // the dialog edits three digits

struct position_condition {
  std::int16_t mode = 0;
  std::int16_t reversed = 0;
  std::int16_t start = 0;
  std::int16_t range = kMaxScanValue;
  board_array pattern;  // every word -1 in the default
};
static_assert(kKyinfoBytes == 8 + 2 * kBoardWords);

// The default condition: mode 0, not reversed, start 0, range 999, pattern
// entirely -1.
[[nodiscard]] position_condition default_position_condition();

// The 250 bytes of a condition and back. decode_kyinfo is false when a
// field is out of range: a mode other than 0..2, a reversed flag other than
// 0/1, a start or range outside 0..999, a square that is neither -1 nor a
// piece code, a hand slot that is neither -1 nor an entry of its side with
// a count 1..9, a side to move other than -1, 0, 1 (out then unchanged).
void encode_kyinfo(const position_condition& c, std::uint8_t* bytes);
[[nodiscard]] bool decode_kyinfo(const std::uint8_t* bytes, position_condition& out);

// The path of kyinfo.mox in gamebank's working directory.
[[nodiscard]] std::string kyinfo_path();
// Reads the condition; a missing file is created with the default. 0; or 1
// after message 18 when the file cannot be read, created or is not 250
// bytes. A file of 250 bytes with a field out of range gives message 18
// and the default condition (0: the condition is usable and can be set
// anew).
[[nodiscard]] int kyinfo_read(position_condition& c);
// Writes the 250 bytes (the whole file is replaced, so a failed write
// leaves the previous contents). 0, or 1 after message 18.
[[nodiscard]] int kyinfo_write(const position_condition& c);

// ---- Matching ---------------------------------------------------------------------

// The eight per-kind counts of one side's hand (slots 1..9 summed by kind).
void hand_counts(const board_word* hand, int counts[8]);
// Both ten-word hand lists hold the same number of each kind.
[[nodiscard]] bool hands_equal(const board_word* a, const board_word* b);
// The side to move (unless the pattern's is -1) and every square of the
// pattern that is not -1.
[[nodiscard]] bool board_match(const board_array& position, const board_array& pattern);
// board_match and both hands equal.
[[nodiscard]] bool position_match(const board_array& position, const board_array& pattern);
// The pattern turned by 180 degrees with the sides of pieces, hands and
// the side to move exchanged.
[[nodiscard]] board_array turned_pattern(const board_array& pattern);
// Mode 1 the whole position, mode 2 the board alone, any other mode
// nothing; with reversed the turned pattern is tried when the pattern fails.
[[nodiscard]] bool match_position(int mode, int reversed, const board_array& position,
                                  const board_array& pattern, const board_array& turned);

// ---- Replay ------------------------------------------------------------------------

// The replay of one game from its start: next() gives the move codes in
// order (kNoMove at the end), test(board) tests a position. The positions
// tested are those after start .. start + range moves, except the position
// after the game's last move when the game has more moves than start; a
// game of start moves or fewer is tested once, at its end. The number of
// moves made before the matching position, or -1.
template <class Next, class Test>
int replay_and_test(position_code code, board_array board, int start, int range, Next next,
                    Test test) {
  int count = 0;
  move_code mc = next();
  auto make = [&]() {
    move_record r{};
    if (unpack_move_code(code, mc, r) != kCodeOk || apply_move_code(code, mc) != kCodeOk ||
        board_apply_move(board, r) != 0)
      return false;
    board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
    ++count;
    mc = next();
    return true;
  };
  while (mc != kNoMove && count < start)
    if (!make()) return -1;
  while (count <= start + range) {
    if (test(static_cast<const board_array&>(board))) return count;
    if (mc == kNoMove || !make() || mc == kNoMove) return -1;
  }
  return -1;
}

// The start board of a game: its position code unpacked onto an empty
// board with the side to move of the header's side character.
[[nodiscard]] bool start_board(const position_code& code, char side, board_array& board);

// Replays one stored game (kind 1 in MOXDB_D) from its start position code
// and tests it: 1 with the move number when it matches (at once, move 0,
// for mode 0), 0 when not. turned is turned_pattern(c.pattern).
[[nodiscard]] int scan_game_positions(const position_code& start, rdb_table* d,
                                      const game_header& header, const position_condition& c,
                                      const board_array& turned, int& move);

// The filter the search runs use: the condition read at each run, the start
// position of consecutive games with the same start read once. With
// range_positions (bookbank's search) range positions are tested, the last
// after start + range - 1 moves, instead of those up to start + range.
struct position_filter;
[[nodiscard]] position_filter* kyinfo_position_filter(bool range_positions = false);

}  // namespace mox
