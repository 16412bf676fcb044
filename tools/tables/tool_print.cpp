// The games and problems tools' printing of stored moves and comments.
#include "tools/tables/tool_print.h"

#include <cstdio>
#include <cstring>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/move_notation.h"
#include "engine/decimal_field.h"
#include "tools/frame/tool_board.h"
#include "tools/frame/tool_frame.h"

namespace mox {

// Prints stored comments and moves, and reads the comments and positions that go with them. The
// readers hand back a success flag or a status, and the printers write straight to the tool's
// output. print_move_list advances its own copy of the position move by move and asks the caller's
// cell function for the text of each entry. The tables passed in must already be open.
void print_csa_notes(const std::string& text) {
  each_text_line(text, false,
                 [](const std::string& line) { tool_out("'注釈:%s\n", line.c_str()); });
}

bool read_stored_comment(rdb_table* f, int kind, std::int32_t n, int k, std::string* out) {
  char key[32];
  // Number 12 with move 3 gives the key 000012003, and k 0 gives 000012000.
  std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(n), k);
  return tool_read_comment(f, kind, key, out);
}

void print_comment_lines(int k, const std::string& text) {
  // A flag, not a line number, decides the label, so it goes to the first line that is delivered;
  // when none is, nothing is printed.
  bool first = true;
  each_text_line(text, false, [&](const std::string& line) {
    if (first) {
      tool_out("%3d手目: %s\n", k, line.c_str());
      first = false;
    } else {
      tool_out("%9s%s\n", " ", line.c_str());
    }
  });
}

int read_stored_position(rdb_table* a, const std::uint8_t* id_field, position_code* code) {
  position_id id = digits_to_long(reinterpret_cast<const char*>(id_field), 8);
  position_row prow;
  rdb_code st = DBA_Read(a, id, prow);
  // The code is filled in only on success, so a caller must not use it after a non-zero status.
  if (st != kRdbOk) {
    tool_err("盤面DB 検索エラー(%d)\n", st);
    return st;
  }
  position_row_code(prow, *code);
  return 0;
}

int print_move_list(rdb_table* d, int kind, std::int32_t n, position_code code, int side, int marks,
                    const char* first_label, const char* second_label,
                    const std::function<std::string(int k, const std::string& text)>& cell) {
  int k = 0;
  move_record previous{};
  for (move_code mc = DBD_First(d, kind, n, 1); mc != kNoMove; mc = DBD_Next()) {
    if (k == 0) tool_out("%4s%-15s %-5s %4s%s\n", " ", first_label, " ", " ", second_label);
    ++k;
    board_array before = tool_board_of(code, side);
    move_record rec;
    // Starts empty, so a move code that does not unpack still takes its numbered place in the
    // list, with an empty text for cell.
    char text[kMoveTextBytes] = "";
    if (unpack_move_code(code, mc, rec) == kCodeOk) {
      (void)move_text(before, rec, k > 1 ? &previous : nullptr, text, 0, marks);
    }
    std::string shown = std::strlen(text) >= 4 ? std::string(text + 4) : std::string();
    std::string c = cell(k, shown);
    if (k % 2 == 1) {
      tool_out("%3d %-21s ", k, c.c_str());
    } else {
      tool_out("%3d %s\n", k, c.c_str());
    }
    // 20 is even, so the row is already closed and this adds a blank line.
    if (k % 20 == 0) tool_out("\n");
    (void)apply_move_code(code, mc);
    previous = rec;
    // Sides alternate strictly from the side passed in; the stored codes are not asked whose move
    // it is.
    side ^= 1;
  }
  tool_out(k % 2 == 1 ? "\n\n" : "\n");
  return k;
}

}  // namespace mox
