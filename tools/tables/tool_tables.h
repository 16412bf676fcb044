// The steps that the table tools' verbs share, on the tables of the running
// tool as its frame names them (index 1 is the table the verbs select from:
// the games of GAMETOOL, the problems of PROBTOOL): the select text, the
// check of the main table, the two query paths (sorted through a temporary file, scan through the
// fetch cursor) and the collection of rows before a deletion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/query.h"
#include "engine/schema.h"
#include "engine/sort_store.h"
#include "tools/frame/tool_frame.h"

namespace mox {

// Tables by their place in the frame.
inline constexpr int kToolTableA = 0;     // positions MOXDB_A
inline constexpr int kToolMainTable = 1;  // games MOXDB_B or problems MOXDB_C
inline constexpr int kToolTableD = 2;     // moves MOXDB_D
inline constexpr int kToolTableF = 3;     // comments MOXDB_F

// The select text of the main table: with_clause adds the -K clause. A block
// the caller releases with dos_free; nullptr after "メモリが足りません。".
[[nodiscard]] char* tool_build_select(int with_clause);

// Refuses a main-table path that would change a statement and a main table
// whose rows are not the layout's: 0, or 1 after the open-error line (or
// kToolDatabaseBusy when another program kept the database past the wait).
// A table that cannot be opened at all is left for the statement to report.
[[nodiscard]] int check_main_table();

// The sorted path: the statement's rows in a temporary file.
struct sorted_rows {
  std::FILE* fp = nullptr;
  rdb_result* res = nullptr;
};
// 0, or 1 after "テンポラリファイルがオープンできません。" or
// "検索に失敗しました。(rdb_errno=%d)".
[[nodiscard]] int open_sorted(const char* select, sorted_rows* s);
// The next row (a main-table row); 0, or 1 after
// "検索応答ファイルの読み出しに失敗しました。".
[[nodiscard]] int read_sorted_row(sorted_rows* s, std::uint8_t* row);
void close_sorted(sorted_rows* s);

// The scan path: the query of the select text with the condition clause
// compiled onto it. 0, or 1 after "データベース(%s)のオープンに失敗しました。"
// or the condition message (nothing left open).
[[nodiscard]] int open_scan(const char* select, rdb_query** q, rdb_where** w);
// "検索条件(%s)が間違っています。" with the clause.
void print_condition_error();

// Where a walk over the selected rows asks whether it must stop
// (tool_must_stop): before every row, after every row, or between two rows
// (after a row when another one follows).
enum class row_poll { before_each, after_each, between };

// The polls of each path of a walk.
struct walk_polls {
  row_poll sorted;
  row_poll scan;
};
// The listing verbs: before every sorted row, between the rows of a scan.
inline constexpr walk_polls kListingPolls{row_poll::before_each, row_poll::between};
// The export verbs: after every sorted row, before every row of a scan.
inline constexpr walk_polls kExportPolls{row_poll::after_each, row_poll::before_each};

// Walks the rows of the select text: through the sorted path when sorted,
// else through the scan path with the -K clause. fn gets each main-table
// row and its index in the walk (0 first) and returns 0 to go on, or the
// status that ends the walk. *walked (when given) counts the rows for which
// fn returned 0; *search_failed (when given) tells whether the search itself
// failed (a fetch failing on a pattern that does not compile or runs past
// its budget, or on a file), after which no count line belongs. 0, fn's
// status, or 1 after a path's message or a stop.
[[nodiscard]] int walk_selected_rows(
    const char* select, bool sorted, walk_polls polls,
    const std::function<int(const std::uint8_t* row, long index)>& fn, long* walked = nullptr,
    bool* search_failed = nullptr);

// Every row of the scan path's selection (row length of the main table)
// collected before anything is changed, so that a deletion cannot make the
// walk skip a row or meet one twice. 0, or 1 after the condition message
// when a fetch fails.
[[nodiscard]] int collect_scan_rows(rdb_where* w, std::vector<std::uint8_t>* rows);

}  // namespace mox
