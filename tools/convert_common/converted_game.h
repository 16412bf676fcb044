// The game that a converter builds: its CSA lines (collected in a line list
// and written only once the whole file was read), the board on which its
// moves are played so that each move's piece is known, and the header lines
// that are computed at the end (date, move count, result).
//
// The board holds squares and the side to move only: the converters never
// read the hands, so a drop places its piece from the box.
#pragma once

#include <string>

#include "core/board_array.h"
#include "tools/convert_common/text_lines.h"

namespace mox {

// The start of the moves: the even-game board with the first player to move.
void converted_board_start(board_array& board);

// The squares of a move as written: file*10 + rank, each digit 1..9.
[[nodiscard]] constexpr bool square_digits_valid(int file, int rank) {
  return file >= 1 && file <= 9 && rank >= 1 && rank <= 9;
}

// Plays one move of the side to move on the board and gives its CSA line
// ("+7776FU": sign, origin, destination, the piece after the move). A board
// move names its origin square (from = file*10 + rank) and promote; a drop
// has from 0 and the kind (0..7). Refused (false, board unchanged) when the
// origin is empty or holds the other side's piece, when a piece that cannot
// promote (king, gold, or one already promoted) is promoted, or when the
// destination holds a piece of the mover (or any piece, for a drop).
[[nodiscard]] bool play_converted_move(board_array& board, int from, int to, bool promote,
                                       int drop_kind, std::string* csa);

// The moves of a game: its lines that begin with "+" or "-" and are longer
// than four characters.
[[nodiscard]] int count_moves(const line_list& list);

// The result text of the game: for a last line "%TORYO" the side that made
// the last move wins ("先手勝" after an odd number of moves, "後手勝" after an
// even one); "%CHUDAN" gives "中断"; "%JISHOGI" gives "千日手" when the
// title line ("'棋戦名:") or a comment line just before the last line holds
// "千日手" (the last line then becomes "%SENNICHITE"), else "持将棋". Any
// other last line: no result ("").
[[nodiscard]] std::string txt_result(line_list* list, int moves);

// Writes the game's lines to standard output, each with a newline; just
// before the first line beginning with "N+" the header lines "'対局日:" (when
// date is not empty), "'手数:" and "'試合結果:" (when result is not empty).
void txt_output(const line_list& list, const std::string& date, int moves,
                const std::string& result);

// The end of a converted file: counts the moves, finds the result and
// writes the game (after a "/" line unless *first, which becomes false),
// then empties the list.
void write_converted_game(line_list* list, const std::string& date, bool* first);

}  // namespace mox
