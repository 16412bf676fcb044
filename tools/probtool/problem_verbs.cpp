// PROBTOOL ls, kf and rm: the problems of the diagrams of a CSA file, or the
// problems that the condition selects; and delete_problem, which
// registration uses to replace a problem.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/csa_message.h"
#include "core/csa_statements.h"
#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/memory_block.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "tools/frame/tool_frame.h"
#include "tools/probtool/field_search.h"
#include "tools/probtool/problem_record.h"
#include "tools/probtool/probtool.h"
#include "tools/probtool/probtool_verbs.h"
#include "tools/tables/row_text.h"
#include "tools/tables/tool_tables.h"

namespace mox::probtool {

int open_problem_tables(problem_tables* t, bool a, bool c, bool d, bool f, bool create) {
  struct slot {
    bool wanted;
    int table;
    rdb_table** handle;
  };
  const slot slots[] = {
      {a, kTableA, &t->a}, {c, kTableC, &t->c}, {d, kTableD, &t->d}, {f, kTableF, &t->f}};
  for (const slot& s : slots) {
    if (!s.wanted) continue;
    *s.handle = open_tool_table(s.table, create);
    if (*s.handle == nullptr) return 1;
  }
  return 0;
}

void close_problem_tables(problem_tables* t) {
  close_tool_table(t->a);
  close_tool_table(t->c);
  close_tool_table(t->d);
  close_tool_table(t->f);
}

int read_csa_diagram(csa_statement_reader* in, position_code* code) {
  csa_header_state st;
  csa_header_start(st);
  bool any = false;
  while (read_csa_statement(in)) {
    const std::string& s = in->statement;
    if (s == "/") break;
    if (s[0] != 'P') continue;
    if (const char* err = csa_position_statement(st, s.c_str(), kCsaRegistrationRules)) {
      statement_error(err, s);
      return 1;
    }
    any = true;
  }
  if (!any) return 1;
  *code = st.code;
  return 0;
}

namespace {

// The diagram of a listed row; 0, or the status after the positions-table
// search line.
int row_diagram(rdb_table* a, const std::uint8_t* row, position_code* code) {
  position_id id = digits_to_long(reinterpret_cast<const char*>(row) + kPrDiagram, kPrDiagramWidth);
  position_row prow;
  rdb_code st = DBA_Read(a, id, prow);
  if (st != kRdbOk) {
    tool_err("データベースMOXDB_A(%s)検索エラー(rc=%d 盤面=%08ld)です。\n",
             g_tool.table_paths[kTableA], st, static_cast<long>(id));
    return st;
  }
  position_row_code(prow, *code);
  return 0;
}

// Deletes one problem as one unit: whole, or not at all.
int delete_one(const problem_tables& t, const std::uint8_t* row) {
  journal_scope scope;
  if (tool_unit_refused(scope.status()) || delete_problem(t, row) != 0) return 1;
  scope.commit();
  return 0;
}

void print_count_line(int verb, long count) {
  if (verb == kVerbRm) {
    if (count != 0) {
      tool_out("%ld件 削除しました。\n", count);
    } else {
      tool_out("該当するレコードは見つかりません。\n");
    }
  } else if (count != 0) {
    tool_out("%ld件 検索しました。\n", count);
  } else {
    tool_out("該当レコードは見つかりません。\n");
  }
}

// The verbs on the diagrams of the CSA file: for each diagram the first
// problem that has it.
int search_by_diagram(int verb) {
  problem_tables t;
  if (open_problem_tables(&t, true, true, true, true) != 0) {
    close_problem_tables(&t);
    return 1;
  }
  long count = 0;
  auto walk = [&] {
    int result = 0;
    std::uint8_t row[kProblemRowBytes];
    position_code code;
    while (result == 0 && read_csa_diagram(g_input, &code) == 0) {
      position_id id = DBA_GetId(t.a, code);
      if (id < 0 && db_status != kRdbNotFound) {
        // A failed lookup is no "not stored": the search stops and says so.
        tool_err("データベースMOXDB_A(%s)検索エラー(rc=%d 盤面=%08ld)です。\n",
                 g_tool.table_paths[kTableA], db_status, static_cast<long>(~id) * 100);
        result = db_status;
        break;
      }
      if (id < 0) continue;
      char id_text[16];
      std::snprintf(id_text, sizeof id_text, "%08ld", static_cast<long>(id));
      int rc = find_first_by_field(t.c, kDiagramField, id_text, row);
      end_field_search();
      if (rc == kFieldNone) continue;
      if (rc != kFieldFound) {
        tool_err("データベースMOXDB_C(%s) 検索エラー(rc=%d,hash_s=%s)です。\n",
                 g_tool.table_paths[kTableC], rc, id_text);
        result = rc;
        break;
      }
      if (tool_must_stop()) {
        result = 1;
        break;
      }
      if (verb == kVerbLs) {
        if (g_tool.option != kToolOptCount) print_problem(row, code);
      } else if (verb == kVerbKf) {
        if (g_tool.option == kToolOptCsa) {
          if (count > 0) tool_out("/\n\n");
          if (print_problem_csa(t, row) != 0) result = 1;
        } else if (print_problem_text(t, row) != 0) {
          result = 1;
        }
      } else {
        if (delete_one(t, row) != 0) {
          result = 1;
        } else {
          print_problem(row, code);
          (void)tool_flush();
        }
      }
      if (result == 0) ++count;
    }
    return result;
  };
  // A deletion finds and deletes under one exclusive lock, so that no other
  // program changes a found problem before it is deleted.
  const int result = verb == kVerbRm ? tool_hold_run(walk) : walk();
  close_problem_tables(&t);
  if (verb != kVerbKf && (verb == kVerbLs || result == 0)) print_count_line(verb, count);
  return result;
}

}  // namespace

int delete_problem(const problem_tables& t, const std::uint8_t* row) {
  std::string text = header_field(row, kPrNumber, kPrNumberWidth);
  std::int32_t n = digits_to_long(reinterpret_cast<const char*>(row) + kPrNumber, kPrNumberWidth);
  // Every comment of the problem by its key prefix (kind 4, the six
  // digits), so that none is left for the next problem that gets this
  // number. A failure stops the deletion: no comment may outlive its problem.
  rdb_code st = DBF_DeletePrefix(t.f, kProblemCommentKind, text.c_str());
  if (st != kRdbOk) {
    tool_err("注釈DBが削除できません(%d,recno=%s)。\n", st, text.c_str());
    return st;
  }
  st = DBD_Truncate(t.d, kProblemMoveKind, n, 1);
  if (st != kRdbOk && st != kRdbNotFound) {
    tool_err("棋譜DBが削除できません(%d,recno=%s)。\n", st, text.c_str());
    return st;
  }
  // The row, then one use of its diagram (the row goes at 0).
  std::uint8_t stored[kProblemRowBytes];
  st = rdb_read_record(t.c->index_set->rf, n, stored);
  if (st == kRdbOk) st = journal_delete(t.c, n);
  if (st == kRdbOk) {
    position_id id =
        digits_to_long(reinterpret_cast<const char*>(stored) + kPrDiagram, kPrDiagramWidth);
    st = DBA_ChangeUses(t.a, id, -1);
  }
  db_status = st;
  if (st != kRdbOk) {
    tool_err("詰将棋DBが削除できません(%d,recno=%s)。\n", st, text.c_str());
    return st;
  }
  return 0;
}

int list_problems() {
  if (g_input != nullptr) return search_by_diagram(kVerbLs);
  if (check_main_table() != 0) return 1;
  bool sorted = g_tool.option != kToolOptCount && g_tool.order_by;
  char* select = tool_build_select(sorted ? 1 : 0);
  if (select == nullptr) return 1;
  problem_tables t;
  int result = open_problem_tables(&t, true, false, false, false);
  long handled = 0;
  bool failed = false;
  if (result == 0) {
    // ls -n counts without reading the diagrams; it never takes the sorted path.
    result = walk_selected_rows(
        select, sorted, kListingPolls,
        [&](const std::uint8_t* row, long) {
          if (g_tool.option != kToolOptNone) return 0;
          position_code code;
          if (int st = row_diagram(t.a, row, &code); st != 0) return st;
          print_problem(row, code);
          return 0;
        },
        &handled, &failed);
  }
  close_problem_tables(&t);
  dos_free(select);
  if (!failed) print_count_line(kVerbLs, handled);  // a failed search has no count
  return result;
}

int output_problems() {
  if (g_input != nullptr) return search_by_diagram(kVerbKf);
  if (check_main_table() != 0) return 1;
  char* select = tool_build_select(g_tool.order_by ? 1 : 0);
  if (select == nullptr) return 1;
  problem_tables t;
  int result = open_problem_tables(&t, true, false, true, true);
  bool csa = g_tool.option == kToolOptCsa;
  auto print_one = [&](const std::uint8_t* row, bool first) {
    if (csa) {
      if (!first) tool_out("/\n");
      return print_problem_csa(t, row);
    }
    return print_problem_text(t, row);
  };
  if (result == 0) {
    result = walk_selected_rows(
        select, g_tool.order_by, kExportPolls,
        [&](const std::uint8_t* row, long index) { return print_one(row, index == 0); });
  }
  close_problem_tables(&t);
  dos_free(select);
  return result;
}

int delete_problems() {
  if (g_input != nullptr) return search_by_diagram(kVerbRm);
  if (check_main_table() != 0) return 1;
  char* select = tool_build_select(1);
  if (select == nullptr) return 1;
  problem_tables t;
  int result = open_problem_tables(&t, true, false, true, true);
  rdb_query* q = nullptr;
  rdb_where* w = nullptr;
  if (result == 0 && open_scan(select, &q, &w) != 0) result = 1;
  // The problems are chosen and deleted under one exclusive lock, so that
  // no other program replaces a chosen problem before it is deleted.
  if (result == 0) {
    result = tool_hold_run([&] {
      int held_result = 0;
      // The matching problems are collected first and deleted afterwards.
      std::vector<std::uint8_t> rows;
      if (collect_scan_rows(w, &rows) != 0) held_result = 1;
      if (held_result == 0) {
        t.c = q->slots[0].table;  // the query's own handle of the problems table
        long deleted = 0;
        for (std::size_t i = 0; i < rows.size() / kProblemRowBytes; ++i) {
          if (tool_must_stop()) {
            held_result = 1;
            break;
          }
          const std::uint8_t* row = rows.data() + i * kProblemRowBytes;
          position_code code;
          if (int st = row_diagram(t.a, row, &code); st != 0) {
            held_result = st;
            break;
          }
          if (delete_one(t, row) != 0) {
            held_result = 1;
            break;
          }
          print_problem(row, code);
          ++deleted;
          // Each problem's lines go out as it is gone, so a failed output stops
          // the deletion at the next one.
          (void)tool_flush();
        }
        if (held_result == 0) print_count_line(kVerbRm, deleted);
        t.c = nullptr;
      }
      return held_result;
    });
  }
  rdb_where_free(w);
  rdb_query_close(q);
  close_problem_tables(&t);
  dos_free(select);
  return result;
}

}  // namespace mox::probtool
