// PROBTOOL's verbs and the steps they share (internal to tools/probtool/).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/position_code.h"
#include "engine/schema.h"
#include "tools/frame/csa_lines.h"

namespace mox::probtool {

// The CSA file of the run (nullptr without a file argument).
extern csa_statement_reader* g_input;

// ls, ls -n: 0, 1, or a search status.
[[nodiscard]] int list_problems();
// kf, kf -c: 0 or non-zero.
[[nodiscard]] int output_problems();
// rm -f: 0 or non-zero.
[[nodiscard]] int delete_problems();
// wt: 0 when the whole input was read, else non-zero.
[[nodiscard]] int store_csa_problems();

// The open tables of a verb (null where not opened).
struct problem_tables {
  rdb_table* a = nullptr;
  rdb_table* c = nullptr;
  rdb_table* d = nullptr;
  rdb_table* f = nullptr;
};
// Opens the tables named by the flags (a, c, d, f in this order); 0, or 1
// after the open-error line of the first that fails. With create, tables
// whose files do not exist are made.
[[nodiscard]] int open_problem_tables(problem_tables* t, bool a, bool c, bool d, bool f,
                                      bool create = false);
void close_problem_tables(problem_tables* t);

// The next diagram of the CSA file into code: 0 when one was read, 1 at the
// end of the input, after a diagram without position lines, or after a
// placement error (its message written).
[[nodiscard]] int read_csa_diagram(csa_statement_reader* in, position_code* code);

// The problem in diagram form (the listing of ls and rm).
void print_problem(const std::uint8_t* row, const position_code& diagram);
// The problem in the standard text form: 0, or the position-table status
// after "盤面DB 検索エラー(%d)".
[[nodiscard]] int print_problem_text(const problem_tables& t, const std::uint8_t* row);
// The problem in CSA form: 0, or the status as above.
[[nodiscard]] int print_problem_csa(const problem_tables& t, const std::uint8_t* row);

// Deletes a stored problem: its comments, its moves, its row and its
// diagram's use. 0, or the failing status after "棋譜DBが削除できません" or
// "詰将棋DBが削除できません".
[[nodiscard]] int delete_problem(const problem_tables& t, const std::uint8_t* row);

}  // namespace mox::probtool
