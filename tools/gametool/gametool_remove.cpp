// GAMETOOL rm -f: deletes the selected games with their moves and comments;
// and delete_game, which registration uses to replace a game.
#include <cstring>
#include <string>
#include <vector>

#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/memory_block.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"
#include "tools/gametool/header_text.h"

namespace mox {

int delete_game(rdb_table* a, rdb_table* b, rdb_table* d, rdb_table* f, const std::uint8_t* row) {
  std::string t = header_field(row, kHdrNumber, kHdrNumberWidth);
  std::int32_t n = digits_to_long(reinterpret_cast<const char*>(row) + kHdrNumber, kHdrNumberWidth);
  // Every comment of the game by its key prefix (kind 3, the six digits), so
  // that none is left for the next game that gets this number. A failure
  // stops the deletion: no comment may outlive its game.
  rdb_code st = DBF_DeletePrefix(f, 3, t.c_str());
  if (st != kRdbOk) {
    tool_err("注釈DBが削除できません(%d,recno=%s)。\n", st, t.c_str());
    return st;
  }
  st = DBD_Truncate(d, 1, n, 1);
  if (st != kRdbOk && st != kRdbNotFound) {
    tool_err("棋譜DBが削除できません(%d,recno=%s)。\n", st, t.c_str());
    return st;
  }
  st = DBB_Delete(a, b, n);
  if (st != kRdbOk && st != kDbStartMissing) {
    tool_err("対局DBが削除できません(%d,recno=%s)。\n", st, t.c_str());
    return st;
  }
  return 0;
}

namespace {

// Collects the games of the walk and deletes them one by one (each one
// unit). 0, or 1 after a message.
int delete_selected(rdb_query* q, rdb_where* w, rdb_table* (&tables)[kToolTables]) {
  // The matching games are collected first and deleted afterwards.
  std::vector<std::uint8_t> rows;
  int result = collect_scan_rows(w, &rows) != 0 ? 1 : 0;
  if (result == 0) {
    rdb_table* b = q->slots[0].table;
    long deleted = 0;
    std::size_t count = rows.size() / kGameRowBytes;
    for (std::size_t i = 0; i < count; ++i) {
      if (tool_must_stop()) {
        result = 1;
        break;
      }
      const std::uint8_t* row = rows.data() + i * kGameRowBytes;
      // One game is deleted whole or not at all.
      journal_scope scope;
      if (tool_unit_refused(scope.status()) ||
          delete_game(tables[kGameTableA], b, tables[kGameTableD], tables[kGameTableF], row) != 0) {
        result = 1;
        break;
      }
      scope.commit();
      ++deleted;
      print_game_line(row, deleted == 1 ? 1 : 0);
      // Each line goes out as its game is gone, so a failed output stops
      // the deletion at the next game.
      (void)tool_flush();
    }
    if (result == 0) {
      if (deleted != 0) {
        tool_out("%ld件 削除しました。\n", deleted);
      } else {
        tool_out("該当レコードは見つかりません。\n");
      }
    }
  }
  return result;
}

}  // namespace

int delete_games() {
  if (check_main_table() != 0) return 1;
  char* select = tool_build_select(1);
  if (select == nullptr) return 1;
  rdb_table* tables[kToolTables] = {};
  int result = 0;
  rdb_query* q = nullptr;
  rdb_where* w = nullptr;
  for (int t : {kGameTableA, kGameTableD, kGameTableF}) {
    tables[t] = open_tool_table(t);
    if (tables[t] == nullptr) {
      result = 1;
      break;
    }
  }
  if (result == 0 && open_scan(select, &q, &w) != 0) result = 1;
  // The games are chosen and deleted under one exclusive lock, so that no
  // other program replaces a chosen game before it is deleted.
  if (result == 0) result = tool_hold_run([&] { return delete_selected(q, w, tables); });
  rdb_where_free(w);
  rdb_query_close(q);
  for (rdb_table*& t : tables) close_tool_table(t);
  dos_free(select);
  return result;
}

}  // namespace mox
