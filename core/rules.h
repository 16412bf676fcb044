// The rules engine: a position in piece-id form made for attack tests and
// move making, the legality test of one move with its numbered answers, and
// make and unmake of moves recorded in cells of the pcell pool.
//
// Squares of the engine (ban squares) are rank*10 + file + 10 inside a
// 10-wide mailbox of 132 cells: 21..29 is rank 1 (files 1 to 9), 101..109
// rank 9; column 0 of every row, cells 0..20 and cells from 110 up are
// border. A piece's square may also be 0 or 1 (in the first or the second
// player's hand) or 2 (in the piece box).
//
// Piece status byte: kind in bits 0-2 (kinds as in piece codes), promoted in
// bit 3, second player in bit 4. A promoted king or gold does not exist.
//
// The browser uses one call, check_move. The mate solver keeps one position
// for a whole search and calls make_eftab, move and re_move directly; these
// three work on the position's fixed arrays only and never allocate.
#pragma once

#include <cstdint>

#include "core/board_array.h"
#include "core/pcell.h"

namespace mox {

// Answers of check_move (and, 1..10, of chk_move).
enum rule_code : int {
  kRuleLegal = 0,
  kRuleDoublePawn = 1,     // "二歩です"
  kRuleCannotDrop = 2,     // "打てません"
  kRuleCannotPromote = 3,  // "成れません"
  kRuleMustPromote = 4,    // "不成りはできません"
  kRuleCannotMove = 5,     // "動けません"
  kRulePawnDropMate = 6,   // "打ち歩詰めです" (left to the solver, never returned)
  kRuleStillInCheck = 7,   // "王手です"
  kRuleKingAttacked = 8,   // "相手の駒が利いています"
  kRuleWrongSide = 9,      // "手番が違います"
  kRuleMalformed = 10,     // "ルール違反です"
  kRuleTooMany = 100,      // "駒数が多すぎます"
  kRuleSquareTaken = 200,  // "多重配置エラーです"
  kRuleOffBoard = 300,     // "盤位置エラーです"
  kRuleNoSuchPiece = 400,  // a promoted king or gold: shown as "指し手ルール異常です(%d)"
  kRuleDoublePawnSet = 1000,  // "二歩があります"
  kRuleKingsOneSide = 2000,   // "不要な玉は駒箱へ入れてください"
  kRuleDeadPiece = 3000,      // "行き所のない駒があります"
  kRuleNoEngine = -1,         // "指し手ルール異常です(%d)"
};

inline constexpr int kMaxPieces = 40;  // one set
inline constexpr int kMailboxCells = 132;
inline constexpr int kEffectSquares = 110;
inline constexpr int kMaxAttackers = 10;  // 8 directions and 2 knight jumps
inline constexpr int kSideNotSet = 2;
inline constexpr std::uint8_t kBorder = 255;
inline constexpr int kInBox = 2;

// Status bits.
inline constexpr int kStatusKind = 0x07;
inline constexpr int kStatusPromoted = 0x08;
inline constexpr int kStatusSecond = 0x10;

// A set of board squares, one bit a square (core/square_sets.h).
using square_set = unsigned __int128;

struct piece_entry {
  std::uint8_t status;
  std::uint8_t square;
};

struct kind_group {
  std::int16_t first;
  std::int16_t count;
};

// One engine position; made by new_ban, freed by free_ban.
struct engine_position {
  piece_entry piece[kMaxPieces + 1];  // id 0 is the sentinel {255, 3}
  std::uint8_t map[kMailboxCells];    // 255 border, 0 empty, else piece id
  std::int16_t hand[2][8];            // [side][kind] pieces in hand
  std::int16_t id_end;                // one past the last id in play
  std::int16_t king[2];               // king id of each side, 0 none
  std::int16_t side;                  // 0, 1, or 2 for not set
  kind_group group[8];                // ids of each kind, in kind order
  move_cell* stack;                   // last made move; older ones by child
  piece_entry* loading;               // 41 entries, held while loading
  std::uint8_t eftab_valid;           // cleared by every make and unmake
  // Bit id is set while piece id of that side stands on a board square;
  // kept by loading and by every make and unmake (ids are below 64).
  std::uint64_t board_ids[2];
  // Bit id is set while piece id is in that side's hand; kept the same way.
  std::uint64_t hand_ids[2];
  // The board squares of each side's pieces by the way they move (a
  // mover_class of core/square_sets.h), and of each side, kept with the
  // square map by loading and by every make and unmake.
  square_set mover_squares[2][8];
  square_set side_squares[2];
  std::uint8_t attack_count[2][kEffectSquares];
  std::uint8_t attack_id[2][kEffectSquares][kMaxAttackers];
  int load_count[8];  // pieces of each kind loaded so far
  // The solver's fields, zero after new_ban.
  int (*interrupt)();
  std::int16_t interval;
  std::int16_t countdown;
  void (*progress)(engine_position*, move_cell*, int, std::int64_t);  // node count: 64-bit
};

// 1 when mailbox square sq is one of the 81 board squares (rank * 10 +
// file + 10; not a hand origin, not the border).
[[nodiscard]] constexpr bool is_board_square(int sq) {
  return sq >= 21 && sq <= 109 && sq % 10 != 0;
}

// The captured byte of a move cell onto mailbox square sq: the id standing
// there * 2 + 1 when it is promoted, 0 for an empty square (or the border).
[[nodiscard]] inline int captured_byte(const engine_position* pos, int sq) {
  int id = pos->map[sq];
  if (id == 0 || id == kBorder) return 0;
  return id * 2 + ((pos->piece[id].status & kStatusPromoted) ? 1 : 0);
}

// --- Front end ------------------------------------------------------------

// Tests one move record against a board array: 0 legal, else a rule_code.
// Builds an engine position, loads the board, runs chk_move and frees the
// position on every path. A record that turns a promoted piece back into an
// unpromoted one answers 10; set-up faults answer 100..3000 (400 for a
// promoted king or gold); -1 when no engine position could be made.
[[nodiscard]] int check_move(const board_array& board, const move_record& m);

// A cleared engine position (side to move 2, every piece in the box) that
// has joined the cell pool, or null after printing "初期化失敗" or the pool's
// message.
[[nodiscard]] engine_position* new_ban();

// Loads the squares and hands of a board array into a position fresh from
// new_ban: 0, or -1/-2/-3/-4 from load_piece, or -10/-20/-30 from
// check_position. The side to move is word 120 (negative: not set, 2).
[[nodiscard]] int load_ban(const board_array& board, engine_position* pos);

// Tests a move: 0 legal or a code 1..10. from and to are ban squares; from 0
// or 1 is a drop by that side of a piece of `kind`. Pawn drops that mate are
// accepted (the solver judges them). The position is left as it was; when
// the check test ran, the attacker tables are left valid for it.
[[nodiscard]] int chk_move(engine_position* pos, int from, int to, int kind, int promote);

// Returns the cells of the made-move stack, the loading area when still
// held, leaves the pool and frees the position. Null is ignored.
void free_ban(engine_position* pos);

// Prints to the engine's message window when one is set, else to stdout.
void engine_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The solver's message window: a function that shows one formatted text, or
// null for standard output.
void set_engine_message_sink(void (*sink)(const char* text));

// --- Loading and checks ---------------------------------------------------

// 0; 1 the kind's limit is exceeded; 2 square occupied; 3 off the board;
// 4 no such piece (a promoted king or gold, or a kind outside 0..7).
[[nodiscard]] int load_piece(engine_position* pos, int kind, int side, int square, int promoted);
// Moves the loaded pieces to their ids; the result of check_position.
[[nodiscard]] int sort_pieces(engine_position* pos);
// 0; 1 double pawn; 2 both kings of one side; 3 a piece that can never move.
[[nodiscard]] int check_position(engine_position* pos);

// --- Moves ------------------------------------------------------------------

// Makes a move (assumed tested): 0, or 1 when no cell was had.
[[nodiscard]] int move(engine_position* pos, int from, int to, int kind, int promote);
// Unmakes the last made move: 0 (also on an empty stack), or 1 after a hand
// count error, when the position is only fit to be freed.
[[nodiscard]] int re_move(engine_position* pos);
// The cell that records a move (not yet made).
[[nodiscard]] move_cell* cell_for_move(engine_position* pos, int from, int to, int kind,
                                       int promote);

// --- Attacks ----------------------------------------------------------------

// Rebuilds the attacker tables unless they are still valid.
void make_eftab(engine_position* pos);
// Rebuilds one side's attacker tables unless all are still valid; the other
// side's tables and the valid flag are left as they are, so a later
// make_eftab still rebuilds both.
void make_side_eftab(engine_position* pos, int side);
// Attackers of `side` on ban square `square`; valid after make_eftab.
[[nodiscard]] int effect_count(const engine_position* pos, int square, int side);

// --- Rule tests -------------------------------------------------------------

// The unit step that leads from one square to the other, or 0.
[[nodiscard]] int step_between(int from, int to);
[[nodiscard]] int can_reach(const engine_position* pos, int status, int from, int to);

// step_between of every pair of mailbox cells, and the reach of every
// status by step (index step + 22): 2 by a sliding vector, 1 by a single
// step, 0 not at all. Both are made at compile time.
struct step_between_table {
  std::int8_t step[kMailboxCells][kMailboxCells];
};
struct vector_reach_table {
  std::uint8_t reach[32][45];
};
extern const step_between_table kStepBetween;
extern const vector_reach_table kVectorReach;

// Whether a piece of `status` on board square `from` attacks board square
// `to` (another square) on the position: as make_eftab counts it.
[[nodiscard]] inline bool piece_attacks(const engine_position* pos, int status, int from, int to) {
  int step = kStepBetween.step[from][to];
  if (step == 0) return false;
  int reach = kVectorReach.reach[status & 31][step + 22];
  if (reach == 0) return false;
  if (from + step == to) return true;
  if (reach == 1) return false;
  for (int sq = from + step; sq != to; sq += step) {
    if (pos->map[sq] != 0) return false;
  }
  return true;
}
// 0 cannot, 1 may, 2 must promote.
[[nodiscard]] int promotion_rule(const piece_entry& entry, int from, int to);
[[nodiscard]] int drop_allowed(const engine_position* pos, const piece_entry& entry, int square);
[[nodiscard]] int pawn_on_file(const engine_position* pos, int square, int side);

// --- Squares and accessors --------------------------------------------------

// file*10 + rank to a ban square (values up to 10 pass unchanged) and back
// (values up to 20 pass unchanged).
[[nodiscard]] constexpr int to_ban_square(int fr) {
  return fr <= 10 ? fr : (fr % 10) * 10 + fr / 10 + 10;
}
[[nodiscard]] constexpr int from_ban_square(int sq) {
  return sq <= 20 ? sq : (sq % 10) * 10 + (sq / 10 - 1);
}

struct move_vector {
  std::int16_t step;
  std::int16_t slides;
};

[[nodiscard]] inline int piece_on(const engine_position* p, int square) { return p->map[square]; }
[[nodiscard]] inline int piece_square(const engine_position* p, int id) {
  return p->piece[id].square;
}
[[nodiscard]] inline int piece_kind_of(const engine_position* p, int id) {
  return p->piece[id].status & kStatusKind;
}
[[nodiscard]] inline int piece_promoted(const engine_position* p, int id) {
  return (p->piece[id].status & kStatusPromoted) ? 1 : 0;
}
[[nodiscard]] inline int piece_side(const engine_position* p, int id) {
  return (p->piece[id].status & kStatusSecond) ? 1 : 0;
}
[[nodiscard]] inline int kind_first(const engine_position* p, int kind) {
  return p->group[kind].first;
}
[[nodiscard]] inline int kind_count(const engine_position* p, int kind) {
  return p->group[kind].count;
}
[[nodiscard]] inline int piece_id_end(const engine_position* p) { return p->id_end; }
[[nodiscard]] inline int side_to_move(const engine_position* p) { return p->side; }
inline void set_side_to_move(engine_position* p, int side) {
  p->side = static_cast<std::int16_t>(side);
}
[[nodiscard]] constexpr int other_side(int side) { return side == 0 ? 1 : side == 1 ? 0 : side; }
// The vector list of a status, ended by a step of 0 (an empty list for a
// promoted king or gold).
extern const move_vector* const kMoveVectorLists[32];
[[nodiscard]] inline const move_vector* move_vectors(int status) {
  return kMoveVectorLists[status & 31];
}
[[nodiscard]] inline const move_vector* entry_vectors(const piece_entry& e) {
  return move_vectors(e.status);
}

}  // namespace mox
