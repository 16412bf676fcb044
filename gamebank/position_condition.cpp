// The position condition: kyinfo.mox, matching and the replay of a game.
#include "gamebank/position_condition.h"

#include <cstring>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "gamebank/search_run.h"
#include "platform/file_io.h"
#include "platform/temp_file.h"

namespace mox {

namespace {

// Turns the search's position condition into its 250-byte record and back, tests boards against
// it, and replays stored games to find the first position that fits. Bytes from kyinfo.mox reach a
// position_condition through decode_kyinfo, which refuses whatever condition_ok refuses. For a
// search, kyinfo_filter::mode() loads the condition and builds the turned pattern; match() then
// fetches a game's start position and passes all three to scan_game_positions. mode() must
// therefore run before match() in each run, since match() relies on the state it leaves behind.
void put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// The cast restores the sign: bytes FF FF come back as -1, the wildcard, and not as 65535.
std::int16_t get16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

bool square_ok(board_word w) { return w == kNoPiece || piece_code_valid(w); }
// The hundreds of a hand word are the side and its last digit the count. A count of 0 is refused,
// so an empty slot has to be written as kNoPiece.
bool hand_entry_ok(board_word w, int side) {
  return w == kNoPiece || (w >= 0 && w / 100 == side && piece_kind_of(w) <= kPawn && w % 10 >= 1);
}

bool condition_ok(const position_condition& c) {
  if (c.mode < 0 || c.mode > 2 || c.reversed < 0 || c.reversed > 1) return false;
  if (c.start < 0 || c.start > kMaxScanValue || c.range < 0 || c.range > kMaxScanValue)
    return false;
  const board_word* w = c.pattern.w;
  // A square's word is file * 10 + rank, so file 7, rank 6 is word 76. Words with rank 0, such as
  // 70, are not looked at here.
  for (int f = 1; f <= 9; ++f)
    for (int r = 1; r <= 9; ++r)
      if (!square_ok(w[f * 10 + r])) return false;
  for (int side = 0; side < 2; ++side)
    for (int s = 1; s <= kHandSlots; ++s)
      if (!hand_entry_ok(w[kHandBase[side] + s], side)) return false;
  return w[kSideToMoveWord] >= -1 && w[kSideToMoveWord] <= 1;
}

int kyinfo_failure() {
  (void)gamebank_message(kMsgPatternFile);
  return 1;
}

}  // namespace

position_condition default_position_condition() {
  position_condition c;
  // Filling with 0xFF bytes makes each word -1, so squares, hand slots and side to move all start
  // out unset.
  std::memset(c.pattern.w, 0xFF, sizeof c.pattern.w);
  return c;
}

void encode_kyinfo(const position_condition& c, std::uint8_t* bytes) {
  put16(bytes, c.mode);
  put16(bytes + 2, c.reversed);
  put16(bytes + 4, c.start);
  put16(bytes + 6, c.range);
  // Word i lands at byte 8 + 2 * i; the last one, word 120, takes bytes 248 and 249 and so fills
  // the record exactly.
  for (int i = 0; i < kBoardWords; ++i) put16(bytes + 8 + 2 * i, c.pattern.w[i]);
}

bool decode_kyinfo(const std::uint8_t* bytes, position_condition& out) {
  position_condition c;
  c.mode = get16(bytes);
  c.reversed = get16(bytes + 2);
  c.start = get16(bytes + 4);
  c.range = get16(bytes + 6);
  for (int i = 0; i < kBoardWords; ++i) c.pattern.w[i] = get16(bytes + 8 + 2 * i);
  if (!condition_ok(c)) return false;
  out = c;
  return true;
}

std::string kyinfo_path() { return work_file_path("kyinfo.mox"); }

int kyinfo_read(position_condition& c) {
  const std::string path = kyinfo_path();
  std::string bytes;
  const int status = read_file_bytes(path, bytes);
  // The default is written only when the file is absent. One that exists but cannot be read goes
  // on to the failure below, so its contents are not replaced.
  if (status == 1 && !file_exists(path.c_str())) {
    // A missing file: every byte 0xFF, then the four fields of the default.
    c = default_position_condition();
    return kyinfo_write(c);
  }
  if (status != 0 || bytes.size() != static_cast<std::size_t>(kKyinfoBytes))
    return kyinfo_failure();
  if (!decode_kyinfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), c)) {
    (void)gamebank_message(kMsgPatternFile);
    // The refused record stays on disk, so the message comes again at each read until kyinfo_write
    // replaces it.
    c = default_position_condition();
  }
  return 0;
}

int kyinfo_write(const position_condition& c) {
  std::uint8_t bytes[kKyinfoBytes];
  encode_kyinfo(c, bytes);
  if (file_replace_contents(kyinfo_path().c_str(), bytes, sizeof bytes) != 0)
    return kyinfo_failure();
  return 0;
}

// ---- Matching ------------------------------------------------------------------------

void hand_counts(const board_word* hand, int counts[8]) {
  for (int k = 0; k < 8; ++k) counts[k] = 0;
  // Summing by kind makes the order of the slots irrelevant, and a kind split over two slots as 2
  // and 1 equals a single entry of 3.
  for (int s = 1; s <= kHandSlots; ++s)
    if (hand[s] >= 0) counts[piece_kind_of(hand[s])] += hand[s] % 10;
}

bool hands_equal(const board_word* a, const board_word* b) {
  int ca[8], cb[8];
  hand_counts(a, ca);
  hand_counts(b, cb);
  return std::memcmp(ca, cb, sizeof ca) == 0;
}

bool board_match(const board_array& position, const board_array& pattern) {
  const board_word side = pattern.w[kSideToMoveWord];
  if (side != -1 && position.w[kSideToMoveWord] != side) return false;
  for (int f = 1; f <= 9; ++f)
    for (int r = 1; r <= 9; ++r) {
      // A blank in the pattern cannot demand an empty square: a position with extra pieces there
      // still matches. This holds in mode 1 too, which adds only the comparison of the hands.
      const board_word p = pattern.w[f * 10 + r];
      if (p != kNoPiece && position.w[f * 10 + r] != p) return false;
    }
  return true;
}

bool position_match(const board_array& position, const board_array& pattern) {
  return board_match(position, pattern) &&
         hands_equal(position.w + kHandBase[0], pattern.w + kHandBase[0]) &&
         hands_equal(position.w + kHandBase[1], pattern.w + kHandBase[1]);
}

board_array turned_pattern(const board_array& pattern) {
  board_array t;
  reverse_board(t, pattern, 1);
  // The side is taken from the pattern and not from t, so the result does not depend on what
  // reverse_board left in that word. An unset side stays -1.
  const board_word side = pattern.w[kSideToMoveWord];
  t.w[kSideToMoveWord] = static_cast<board_word>(side == 0 ? 1 : side == 1 ? 0 : side);
  return t;
}

namespace {
bool match_once(int mode, const board_array& position, const board_array& pattern) {
  if (mode == 1) return position_match(position, pattern);
  if (mode == 2) return board_match(position, pattern);
  return false;
}
}  // namespace

bool match_position(int mode, int reversed, const board_array& position, const board_array& pattern,
                    const board_array& turned) {
  if (match_once(mode, position, pattern)) return true;
  return reversed != 0 && match_once(mode, position, turned);
}

// ---- Replay ------------------------------------------------------------------------------

bool start_board(const position_code& code, char side, board_array& board) {
  board_clear(board);
  if (unpack_position(code, board) != kCodeOk) return false;
  // Any character other than '1' counts as side 0.
  board.w[kSideToMoveWord] = static_cast<board_word>(side == '1' ? 1 : 0);
  return true;
}

int scan_game_positions(const position_code& start, rdb_table* d, const game_header& header,
                        const position_condition& c, const board_array& turned, int& move) {
  move = 0;
  // Without a condition the game matches before its moves are read from the table.
  if (c.mode == 0) return 1;
  const std::int32_t number = static_cast<std::int32_t>(digits_to_long(header.number, 6));
  board_array board;
  if (!start_board(start, header.side, board)) return 0;
  bool first = true;
  // Game number and kind are given once, to DBD_First; DBD_Next takes no arguments and goes on
  // from there.
  auto next = [&]() -> move_code {
    const move_code mc = first ? DBD_First(d, 1, number, 1) : DBD_Next();
    first = false;
    return mc;
  };
  // With start 10 and range 5, positions after 10 to 15 moves are tested. A game of 13 moves is
  // tested after 10, 11 and 12, and one of 8 moves once, after its eighth.
  const int found =
      replay_and_test(start, board, c.start, c.range, next, [&](const board_array& b) {
        return match_position(c.mode, c.reversed, b, c.pattern, turned);
      });
  // Move 0 is a real match, at the start position, so only a negative result means none. A move
  // that cannot be made also gives -1, and the game then counts as not matching.
  if (found < 0) return 0;
  move = found;
  return 1;
}

// ---- The search's filter ---------------------------------------------------------------

namespace {

class kyinfo_filter final : public position_filter {
 public:
  explicit kyinfo_filter(bool range_positions) : range_positions_(range_positions) {}

  int mode() override {
    // Forgetting the id makes the new run read its first start position from the table, even if
    // the last run ended on the same one.
    last_id_.clear();
    // If the read fails, the default's mode 0 lets the run go on without testing positions.
    if (kyinfo_read(condition_) != 0) condition_ = default_position_condition();
    turned_ = turned_pattern(condition_.pattern);
    return condition_.mode;
  }

  int match(const game_header& header, rdb_table* a, rdb_table* d, int& move) override {
    move = 0;
    // The length is passed because the field is taken whole, without relying on a terminating
    // zero.
    const std::string id(header.start_id, sizeof header.start_id);
    if (id != last_id_) {
      position_row row;
      if (DBA_Read(a, digits_to_long(header.start_id, 8), row) != 0) {
        // With the id cleared, the next game reads its row afresh; 99 keeps a failed read apart
        // from the results 0 and 1.
        last_id_.clear();
        (void)gamebank_message(kMsgPositionsRead);
        return 99;
      }
      position_row_code(row, start_);
      last_id_ = id;
    }
    if (!range_positions_) return scan_game_positions(start_, d, header, condition_, turned_, move);
    // range positions: the last one after start + range - 1 moves.
    if (condition_.mode != 0 && condition_.range <= 0) return 0;
    // The range is lowered in a copy, because condition_ serves the following games too and would
    // shrink with each one. Start 10 and range 5 test the positions after 10 to 14 moves.
    position_condition c = condition_;
    if (c.mode != 0) c.range = static_cast<std::int16_t>(c.range - 1);
    return scan_game_positions(start_, d, header, c, turned_, move);
  }

 private:
  bool range_positions_;
  position_condition condition_ = default_position_condition();
  board_array turned_{};
  std::string last_id_;
  position_code start_{};
};

}  // namespace

position_filter* kyinfo_position_filter(bool range_positions) {
  // Both filters live until the program ends, so the caller must not delete the pointer. Each
  // keeps its own condition and cached start position.
  static kyinfo_filter filter(false), counted(true);
  return range_positions ? &counted : &filter;
}

}  // namespace mox
