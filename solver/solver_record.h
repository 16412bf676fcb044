// The solver's game record: a mate problem's header, the board after
// `current` moves, the problem's comment and a fixed number of move entries.
// The solver keeps the problem in one record and builds the lines of the
// proof tree in another.
//
// Header (160 bytes, the image of a problem row):
//   offset width field
//   0      18    作者 (author)
//   18     4     詰手数 (mate length, digits)
//   22     40    ヒント (hint)
//   62     14    難易度 (difficulty)
//   76     50    表題 (title)
//   126    14    登録日時 (registration time, 14 digits)
//   140    8     出題図 (diagram id)
//   148    6     詰将棋番号 (problem number, 6 digits)
//   154    6     zero
// A text field ends at a NUL inside its width or fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/board_array.h"
#include "core/move_notation.h"
#include "core/pcell.h"

namespace mox {

inline constexpr int kSolverHeaderBytes = 160;
inline constexpr int kSolverMoves = 300;

// One header field of the keyword table.
struct problem_field {
  const char* keyword;  // with its colon, as in "'作者:" without the quote
  int offset;
  int width;  // 0: no field (the comment)
};

// The header keywords in table order: 作者 詰手数 ヒント 難易度 表題 登録日時
// 詰将棋番号, then 注釈 (the comment, no field).
inline constexpr int kProblemKeywords = 8;
extern const problem_field kProblemFields[kProblemKeywords];
inline constexpr int kMateLengthField = 1;  // index of 詰手数 in kProblemFields

struct solver_entry {
  move_record move{};
  char text[kMoveTextBytes] = {};
  std::string comment;        // empty: none
  move_cell* cell = nullptr;  // proof-cell link
};

struct solver_record {
  std::uint8_t header[kSolverHeaderBytes] = {};
  board_array board{};
  std::string comment;              // the problem's comment, empty: none
  int current = 0;                  // moves made from the start to reach board
  int count = 0;                    // moves held
  std::vector<solver_entry> moves;  // the capacity, fixed when made
};

// Releases `old` (may be null) and makes a record of `moves` empty entries
// whose board holds every piece in the second player's hand, first player to
// move. Null (after "メモリが足りません" on the message output) when memory
// cannot be had.
[[nodiscard]] solver_record* record_alloc(solver_record* old, int moves);

// Releases a record, its comments and entries. Null is ignored.
void record_free(solver_record* record);

// Copies header, board, comment, indexes and every entry of src into dst
// (whose capacity must hold src's count). 0.
int record_copy(solver_record* dst, const solver_record* src);

// Drops the moves (comments, proof links, current and count 0) and empties
// a 詰手数 field that is empty or digits only. 0.
int record_reset(solver_record* record);

// The record's board with the moves before `current` undone, side to move
// flipped once a move. 0, or -1 when current is 0 (out is the board).
int get_start_board(board_array& out, const solver_record* record);

// The text of a header field (up to its NUL or its whole width).
[[nodiscard]] std::string header_text(const solver_record* record, int field);

}  // namespace mox
