// PROBTOOL wt: registers the mate problems of a CSA file. For each problem
// the diagram becomes a position row of its own (use count 1), the header
// values a problem row, the solution moves move codes (kind 2) and the
// comments comment rows (kind 4). A problem whose header names a stored
// problem (its number and its registration time) replaces it.
//
// Each problem is stored whole or not at all: its table changes run inside
// one undo journal, so a failing insert or move leaves no position row and
// no half-numbered problem row, and a failed update keeps the old problem.
// The problem's line on standard output is written once it is stored.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/csa_message.h"
#include "core/csa_statements.h"
#include "core/game_tables.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "tools/frame/tool_frame.h"
#include "tools/probtool/problem_record.h"
#include "tools/probtool/probtool.h"
#include "tools/probtool/probtool_verbs.h"
#include "tools/tables/row_text.h"
#include "tools/tables/tool_moves.h"
#include "tools/tables/tool_tables.h"

namespace mox::probtool {
namespace {

struct problem_run {
  problem_tables t;
  csa_statement_reader* in = nullptr;
  std::uint8_t row[kProblemRowBytes] = {};
  csa_header_state diagram;  // the position code and the position state
  move_store moves;          // the pending comment and the moves in hand
};

bool digits(const char* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
  }
  return true;
}

int two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Whether a header value goes into its field; *length the bytes taken.
bool check_problem_field(int index, const char* value, std::size_t* length) {
  std::size_t n = std::strlen(value);
  const problem_keyword& k = problem_keywords[index];
  switch (index) {
    case kKeyMateLength:
      *length = n < 4 ? n : 4;
      return digits(value, *length);
    case kKeyRegistered:
      *length = 14;
      return n == 14 && digits(value, 14) && two(value + 4) <= 12 && two(value + 6) < 32 &&
             two(value + 8) <= 23 && two(value + 10) < 60 && two(value + 12) < 60;
    case kKeyNumber:
      *length = 6;
      return n == 6 && digits(value, 6);
    default:
      // Text: cut to the width, never inside a double-byte character.
      *length = static_cast<std::size_t>(sjis_cut_length(value, static_cast<int>(n), k.width));
      return true;
  }
}

// A header comment: a keyword's value into its field, a "注釈:" text into
// the pending comment.
void problem_header_line(problem_run* r, const std::string& statement) {
  const char* body = statement.c_str() + 1;
  for (int i = 0; i < kProblemKeywords; ++i) {
    const problem_keyword& k = problem_keywords[i];
    std::size_t kl = std::strlen(k.keyword);
    if (std::strncmp(body, k.keyword, kl) != 0) continue;
    const char* value = body + kl;
    if (i == kKeyNote) {
      r->moves.pending += value;
      r->moves.pending += '\n';
      continue;
    }
    while (*value == ' ' || *value == '\t') ++value;
    std::size_t n = 0;
    if (check_problem_field(i, value, &n)) {
      std::memset(r->row + k.offset, 0, static_cast<std::size_t>(k.width));
      std::memcpy(r->row + k.offset, value, n);
    }
    return;
  }
}

// The header of one problem, up to its first move, a "/" (left as the
// current statement, *have true) or the end of the input. 0, or 1 after a
// message.
int read_problem_header(problem_run* r, bool* have) {
  *have = false;
  while (read_csa_statement(r->in)) {
    const std::string& s = r->in->statement;
    if (s[0] == '\'') {
      problem_header_line(r, s);
    } else if (s[0] == 'P') {
      if (const char* err = csa_position_statement(r->diagram, s.c_str(), kCsaRegistrationRules)) {
        statement_error(err, s);
        return 1;
      }
    } else if (s == "+" || s == "-") {
      // The attacker, the first player, always moves first.
    } else if (s[0] == '+' || s == "/") {
      *have = true;
      return 0;
    } else {
      statement_error(kCsaGrammarError, s);
      return 1;
    }
  }
  return 0;
}

// Inserts the row with its diagram as a new position: the problem number,
// or -1 (the diagram is stored already, or a table step failed).
std::int32_t insert_problem_record(problem_run* r) {
  position_id id = DBA_GetId(r->t.a, r->diagram.code);
  char text[16];
  if (id >= 0) {
    // A problem's diagram must be a position that nothing else has.
    std::snprintf(text, sizeof text, "%08ld", static_cast<long>(id));
    std::memcpy(r->row + kPrDiagram, text, kPrDiagramWidth);
    return -1;
  }
  if (db_status != kRdbNotFound) return -1;  // a failed lookup is no "not stored"
  id = DBA_Add(r->t.a, r->diagram.code, 1);
  if (id < 0) return -1;
  std::snprintf(text, sizeof text, "%08ld", static_cast<long>(id));
  std::memcpy(r->row + kPrDiagram, text, kPrDiagramWidth);
  std::memcpy(r->row + kPrNumber, "999999", kPrNumberWidth);
  std::memset(r->row + kPrReserved, 0, kPrReservedWidth);
  std::int32_t n = -1;
  db_status = journal_insert(r->t.c, r->row, &n);
  if (db_status != kRdbOk) return -1;
  std::snprintf(text, sizeof text, "%06ld", static_cast<long>(n));
  std::memcpy(r->row + kPrNumber, text, kPrNumberWidth);
  db_status = journal_update(r->t.c, r->row, n);
  if (db_status != kRdbOk) return -1;
  return n;
}

// Stores the problem row, replacing the stored problem that the header
// names when it is the same problem. 0, or 1 after a message.
int register_problem(problem_run* r, bool* update) {
  *update = false;
  if (r->row[kPrNumber] != 0) {
    std::int32_t n =
        digits_to_long(reinterpret_cast<const char*>(r->row) + kPrNumber, kPrNumberWidth);
    std::uint8_t old[kProblemRowBytes];
    rdb_code st = rdb_read_record(r->t.c->index_set->rf, n, old);
    if (st != kRdbOk) {
      tool_err("詰将棋番号=%06ld のレコードは登録されていません(%d)。\n", static_cast<long>(n), st);
    } else if (std::memcmp(old + kPrRegistered, r->row + kPrRegistered, kPrRegisteredWidth) != 0) {
      // The number alone does not make the same problem: a number freed
      // and given again holds another problem, which must not be replaced.
      tool_err("詰将棋番号=%06ld は別の詰将棋です(登録日時が違います)。新規に登録します。\n",
               static_cast<long>(n));
    } else {
      position_id id = DBA_GetId(r->t.a, r->diagram.code);
      position_id old_id =
          digits_to_long(reinterpret_cast<const char*>(old) + kPrDiagram, kPrDiagramWidth);
      // A diagram that another problem or a game holds: the old problem
      // stays, and the insert below refuses the diagram.
      if (id < 0 || id == old_id) {
        if (delete_problem(r->t, old) != 0) return 1;
        *update = true;
      }
    }
  }
  std::int32_t number = insert_problem_record(r);
  if (number < 0) {
    tool_err("詰将棋DB登録エラー(盤面=%s)\n",
             header_field(r->row, kPrDiagram, kPrDiagramWidth).c_str());
    return 1;
  }
  move_store_number(&r->moves, number);
  return 0;
}

int store_problems(problem_run* r) {
  for (;;) {
    r->moves.pending.clear();
    csa_header_start(r->diagram);
    std::memset(r->row, 0, sizeof r->row);
    char stamp[16];
    registration_stamp(stamp);
    std::memcpy(r->row + kPrRegistered, stamp, kPrRegisteredWidth);
    bool have = false;
    // A header cut by an input that ended early (its line already said
    // why) is no problem to store.
    if (read_problem_header(r, &have) != 0 || csa_input_failed(r->in)) return 1;
    if (r->diagram.position_state != kCsaPosByStart && r->diagram.position_state != kCsaPosPlaced) {
      statement_error(kCsaPositionError, have ? r->in->statement : std::string());
      return 1;
    }
    moves_end end;
    bool update = false;
    {
      journal_scope scope;
      if (tool_unit_refused(scope.status())) return 1;
      DBD_Forget(nullptr);
      if (register_problem(r, &update) != 0) return 1;
      if (!r->moves.pending.empty()) {
        if (int st = write_move_comment(&r->moves, 0); st != 0) return st;
      }
      // The attacker moves first whatever the file says.
      if (int st = store_moves(&r->moves, r->in, r->diagram.code, 0, have, &end); st != 0) {
        return st;
      }
      scope.commit();
    }
    tool_out("出題図 %s (詰将棋番号=%s)を%s登録しました。\n",
             header_field(r->row, kPrDiagram, kPrDiagramWidth).c_str(), r->moves.number_text,
             update ? "更新" : "新規");
    (void)tool_flush();
    if (end == moves_end::input) return 0;
    if (end == moves_end::percent && !skip_to_separator(r->in)) return 0;
    if (tool_must_stop()) return 1;
  }
}

}  // namespace

int store_csa_problems() {
  problem_run run;
  run.in = g_input;
  run.moves.move_kind = kProblemMoveKind;
  run.moves.comment_kind = kProblemCommentKind;
  run.moves.times = false;
  const int result = tool_register_run(
      [&] {
        if (open_problem_tables(&run.t, true, true, true, true, true) != 0) return 1;
        run.moves.d = run.t.d;
        run.moves.f = run.t.f;
        return 0;
      },
      [&] { return store_problems(&run); });
  close_problem_tables(&run.t);
  return result;
}

}  // namespace mox::probtool
