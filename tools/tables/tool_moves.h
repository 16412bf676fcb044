// The move section of a CSA file as the registration verbs store it: the
// comment writer, the move statements checked against the position and
// written as whole block rows of MOXDB_D, and the statements after "%".
// GAMETOOL stores games (moves kind 1, comments kind 3, times kept in the
// comments); PROBTOOL stores problems (kind 2 and 4, time lines ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/position_code.h"
#include "engine/schema.h"
#include "tools/frame/csa_lines.h"

namespace mox {

struct move_store {
  rdb_table* d = nullptr;
  rdb_table* f = nullptr;
  int move_kind = 1;         // MOXDB_D kind
  int comment_kind = 3;      // MOXDB_F kind
  bool times = true;         // "T" lines add their time to the pending comment
  char number_text[7] = {};  // the six digits of the game or problem
  std::int32_t number = -1;
  // The pending comment: every "注釈:" text followed by a newline, so that
  // each comment line stays a line of its own when exported again.
  std::string pending;
  std::vector<move_code> codes;  // the moves in hand
  // Comments of the move section read so far, stored together at its end.
  std::vector<std::string> queued_keys;
  std::vector<std::string> queued_texts;
};

// Sets the number the moves and comments are stored under.
void move_store_number(move_store* s, std::int32_t number);

// Stores the pending comment as the comment of move n (0: of the game or
// problem). 0, or the status of DBF_Write after
// "MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)".
[[nodiscard]] int write_move_comment(move_store* s, int n);

// How a move section ended.
enum class moves_end { slash, percent, input };

// The move section from the current statement of in (when have) on: move
// statements for the side to move from side (checked against code, which
// follows the moves), comments and times; the comments of the moves, then
// the codes as whole block rows, go in at the end, each kind in one engine
// operation. 0, 1 after a check message, or the status of a failed
// table store.
[[nodiscard]] int store_moves(move_store* s, csa_statement_reader* in, position_code& code,
                              int side, bool have, moves_end* end);

// After "%": skips the statements up to "/" (true) or the end of the input.
[[nodiscard]] bool skip_to_separator(csa_statement_reader* in);

}  // namespace mox
