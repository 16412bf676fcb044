// Japanese move notation: the text of a move as it is shown, listed, printed
// and kept in a game record's move entry (a side mark, the destination or
// 同, the piece's name, the qualifiers that tell it from another piece of the
// same code that could also reach the square, and 成, 不成 or 打).
//
// Directions are in the mover's own frame: ahead is towards the opponent,
// the mover's right is towards file 1 for the first player and towards file 9
// for the second. "Another piece" means another piece on the board with
// exactly the moving piece's code.
#pragma once

#include "core/board_array.h"

namespace mox {

// Size of a move text field, terminating zero included. The longest text is
// 18 bytes.
inline constexpr int kMoveTextBytes = 20;

// Writes the text of record into text (kMoveTextBytes bytes). board is the
// position before the move. previous (or null) is the move played before, for
// 同. turned = 1 writes the move as seen from the other side (the other side's
// mark and the square (10 - file, 10 - rank)); mark_set 0 uses 先手/後手,
// 1 攻方/受方. Returns 0, or 1 with an empty text when the record is no board
// move or drop (destination not a square, source not a square or hand slot,
// a piece code that is not valid, or a board move that changes the side).
// A drop from the second player's hand whose piece before carries side 0 has
// piece before corrected to the second player's code in record.
[[nodiscard]] int move_text(const board_array& board, move_record& record,
                            const move_record* previous, char* text, int turned, int mark_set);

// 1 when the square (file + dfile, rank + drank) is on the board and holds code.
[[nodiscard]] int piece_at_step(const board_array& board, int file, int rank, board_word code,
                                int dfile, int drank);

// 1 when, walking from (file, rank) by (dfile, drank) while on the board, the
// first occupied square holds code; 0 otherwise.
[[nodiscard]] int piece_along(const board_array& board, int file, int rank, board_word code,
                              int dfile, int drank);

}  // namespace mox
