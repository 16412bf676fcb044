// What the games and problems tools print of stored moves and comments:
// the two-column move list of the standard text form and the comment lines
// of both forms; and the reads they print from (a stored position with its
// error line, a stored comment). The positions themselves are printed by
// tools/frame/tool_board.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/game_tables.h"
#include "core/position_code.h"
#include "engine/schema.h"

namespace mox {

// Each non-empty line of text as "'注釈:%s\n".
void print_csa_notes(const std::string& text);

// A comment of move k (0: of the game or problem itself) under number n:
// true with its text, false when there is none.
[[nodiscard]] bool read_stored_comment(rdb_table* f, int kind, std::int32_t n, int k,
                                       std::string* out);

// The comment lines of move k in the standard text form: the first as
// "%3d手目: %s\n", every further one indented by nine columns.
void print_comment_lines(int k, const std::string& text);

// The position id of an "%08ld" field read from row; its position code into
// code. 0, or the status after "盤面DB 検索エラー(%d)".
[[nodiscard]] int read_stored_position(rdb_table* a, const std::uint8_t* id_field,
                                       position_code* code);

// The stored moves of (kind, n) from the position code in the standard text
// form: the column line before the first move ("%4s%-15s %-5s %4s%s" with
// the labels of the side that moves first and of the other), the moves as
// "%3d %-21s " (odd) and "%3d %s\n" (even) with cell(k, text) of each move's
// Japanese text, one more line end after every 20th move, then "\n\n" after
// an odd last move and "\n" otherwise. marks: the move texts of a handicap
// (1). Returns the number of moves printed.
int print_move_list(rdb_table* d, int kind, std::int32_t n, position_code code, int side, int marks,
                    const char* first_label, const char* second_label,
                    const std::function<std::string(int k, const std::string& text)>& cell);

}  // namespace mox
