// The table tools' printing of positions, moves and comments.
#include "tools/tables/tool_board.h"

#include <cstdio>
#include <cstring>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/move_notation.h"
#include "engine/decimal_field.h"
#include "tools/frame/tool_frame.h"

namespace mox {

// Prints positions as Japanese diagrams or CSA lines, and stored moves and comments in both forms.
// board_of expands a position code into the board array that the board and hand printers read.
// print_move_list steps through the stored moves, expanding the position again before each one and
// then applying the move to its own copy of the code. The names here are indexed by piece kind,
// then by promotion.
const char* const kKanjiNames[8][2] = {
    {"玉", "玉"}, {"飛", "龍"}, {"角", "馬"}, {"金", "金"},
    {"銀", "全"}, {"桂", "圭"}, {"香", "杏"}, {"歩", "と"},
};

board_array board_of(const position_code& code, int side) {
  board_array b;
  board_clear(b);
  (void)unpack_position(code, b);
  // Set after the unpacking, so the side the caller names is the one that stands.
  b.w[kSideToMoveWord] = static_cast<board_word>(side);
  return b;
}

// A slot has one digit for its count, so pawns may be spread over several slots; they are summed
// and printed once, after the other pieces. Pawn slots of 9 and 3 give 歩12. A single piece is
// printed without a number.
void print_hand(const board_array& b, int side) {
  int pawns = 0;
  for (int slot = 1; slot <= 9; ++slot) {
    board_word e = b.w[kHandBase[side] + slot];
    // A negative word is an empty slot. Otherwise the units digit is the count and the tens digit
    // the kind: a word ending in 32 is two pieces of kind 3.
    if (e < 0) continue;
    int kind = e / 10 % 10;
    int count = e % 10;
    if (kind == kPawn) {
      pawns += count;
      continue;
    }
    if (count == 1) {
      tool_out("%s ", kKanjiNames[kind][0]);
    } else {
      tool_out("%s%d ", kKanjiNames[kind][0], count);
    }
  }
  if (pawns == 1) {
    tool_out("%s ", "歩");
  } else if (pawns > 1) {
    tool_out("%s%d ", "歩", pawns);
  }
}

void print_board_rank(const board_array& b, int rank) {
  tool_out("%d", rank);
  // Files run from 9 down to 1, as a diagram is read from the left; file 7 on rank 6 is word 76.
  // No line end is written, so the caller finishes the line.
  for (int file = 9; file >= 1; --file) {
    board_word p = b.w[file * 10 + rank];
    if (p < 0) {
      tool_out(" %s", "・");
    } else {
      tool_out("%c%s", piece_side(p) == 1 ? 'v' : ' ',
               kKanjiNames[piece_kind_of(p)][piece_promoted(p)]);
    }
  }
}

void print_csa_ranks(const board_array& b) {
  for (int rank = 1; rank <= 9; ++rank) {
    tool_out("P%d", rank);
    for (int file = 9; file >= 1; --file) {
      board_word p = b.w[file * 10 + rank];
      if (p < 0) {
        // Three characters, as wide as a sign and a two-letter piece name, so the files stay
        // aligned.
        tool_out(" * ");
      } else {
        tool_out("%c%s", piece_side(p) == 0 ? '+' : '-',
                 csa_piece_names[piece_kind_of(p)][piece_promoted(p)]);
      }
    }
    tool_out("\n");
  }
}

// Writes one line for each occupied slot and repeats the piece instead of giving a count: three
// pawns of side 0 become P+00FU00FU00FU.
void print_csa_hand(const board_array& b, int side) {
  for (int slot = 1; slot <= 9; ++slot) {
    board_word e = b.w[kHandBase[side] + slot];
    if (e < 0) continue;
    tool_out("%s", side == 0 ? "P+" : "P-");
    for (int i = 0; i < e % 10; ++i) tool_out("00%s", csa_piece_names[e / 10 % 10][0]);
    tool_out("\n");
  }
}

void print_csa_move(const move_record& rec) {
  int from = 0;
  // A from of 770 is square 77. Any other last digit means the piece did not come from a square;
  // from then stays 0 and prints as 00, the CSA form of a drop.
  if (rec.from % 10 == 0) from = rec.from / 10;  // a square: file * 10 + rank
  int to = rec.to / 10;
  tool_out("%c%02d%02d%s", piece_side(rec.piece_after) == 0 ? '+' : '-', from, to,
           csa_piece_names[piece_kind_of(rec.piece_after)][piece_promoted(rec.piece_after)]);
}

void each_line(const std::string& text, const std::function<void(const std::string&)>& fn) {
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t nl = text.find('\n', i);
    // The last line may lack a newline. Taking the end of the text as its end also puts i past the
    // size, which ends the loop.
    if (nl == std::string::npos) nl = text.size();
    if (nl > i) fn(text.substr(i, nl - i));
    i = nl + 1;
  }
}

void print_csa_notes(const std::string& text) {
  each_line(text, [](const std::string& line) { tool_out("'注釈:%s\n", line.c_str()); });
}

bool read_stored_comment(rdb_table* f, int kind, std::int32_t n, int k, std::string* out) {
  // Six digits of number and three of move: number 12, move 3 gives 000012003.
  char key[32];
  std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(n), k);
  char* text = DBF_Read(f, kind, key);
  if (text == nullptr) return false;
  *out = text;
  // The text was copied into out first, because it is gone after this call.
  DBF_Free(text);
  return true;
}

void print_comment_lines(int k, const std::string& text) {
  bool first = true;
  each_line(text, [&](const std::string& line) {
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
  // On failure code is left untouched, so the caller must test the status before using it.
  if (st != kRdbOk) {
    tool_err("盤面DB 検索エラー(%d)\n", st);
    return st;
  }
  position_row_code(prow, *code);
  return 0;
}

// code is passed by value, so the caller's position does not move. DBD_Next takes no argument and
// the place in the walk is kept outside this function; cell must therefore not start another walk
// of moves.
int print_move_list(rdb_table* d, int kind, std::int32_t n, position_code code, int side,
                    int marks, const char* first_label, const char* second_label,
                    const std::function<std::string(int k, const std::string& text)>& cell) {
  int k = 0;
  move_record previous{};
  for (move_code mc = DBD_First(d, kind, n, 1); mc != kNoMove; mc = DBD_Next()) {
    if (k == 0) tool_out("%4s%-15s %-5s %4s%s\n", " ", first_label, " ", " ", second_label);
    ++k;
    // Expanded before the move is applied below, since move_text is given the position the move is
    // played from.
    board_array before = board_of(code, side);
    move_record rec;
    char text[kMoveTextBytes] = "";
    if (unpack_move_code(code, mc, rec) == kCodeOk) {
      (void)move_text(before, rec, k > 1 ? &previous : nullptr, text, 0, marks);
    }
    // The first four bytes of the move text are dropped. The length test keeps a shorter text,
    // such as the empty one left when the code does not unpack, from being read past its end.
    std::string shown = std::strlen(text) >= 4 ? std::string(text + 4) : std::string();
    std::string c = cell(k, shown);
    if (k % 2 == 1) {
      tool_out("%3d %-21s ", k, c.c_str());
    } else {
      tool_out("%3d %s\n", k, c.c_str());
    }
    if (k % 20 == 0) tool_out("\n");
    (void)apply_move_code(code, mc);
    previous = rec;
    side ^= 1;
  }
  // After an odd count the left column is still open, so the first newline closes it and the
  // second leaves a blank line. Without moves there is no column line, just one newline.
  tool_out(k % 2 == 1 ? "\n\n" : "\n");
  return k;
}

}  // namespace mox
