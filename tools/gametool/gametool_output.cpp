// GAMETOOL kf and kf -c: every selected game written whole to standard
// output, in the standard text form or in CSA form.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/game_tables.h"
#include "core/move_notation.h"
#include "core/record_writers.h"
#include "engine/decimal_field.h"
#include "engine/memory_block.h"
#include "engine/table.h"
#include "tools/frame/tool_board.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"
#include "tools/gametool/header_text.h"
#include "tools/tables/tool_print.h"

namespace mox {
namespace {

// Writes the selected games to standard output, one after another, as readable text or as CSA.
// output_games opens the tables once and walks the selected rows; print_one picks the form for
// each row. The header comes from the row itself, while the start position, moves and comments are
// fetched from the other tables, the last two by game number. Comment 0 belongs to the whole game
// and comment k to its k-th move. The text form prints the move list first and the remarks after
// it, whereas CSA puts time and remarks directly behind each move.
constexpr int kGameKind = 1;
constexpr int kCommentKind = 3;

// Opened and closed by output_games and shared by all games of a run; the printing functions use
// the handles without owning them.
struct output_tables {
  rdb_table* a = nullptr;
  rdb_table* d = nullptr;
  rdb_table* f = nullptr;
};

// The comment of move k of game n; empty when there is none.
std::string read_comment(rdb_table* f, std::int32_t n, int k) {
  std::string s;
  (void)read_stored_comment(f, kCommentKind, n, k, &s);
  return s;
}

// Unlike read_comment, this lets the caller tell a missing comment from an empty one, which
// decides whether a line is printed at all.
bool comment_present(rdb_table* f, std::int32_t n, int k, std::string* out) {
  return read_stored_comment(f, kCommentKind, n, k, out);
}

// The start position of a row: 0 and code, or the status after the message.
int start_position(const output_tables& t, const std::uint8_t* row, position_code* code) {
  return read_stored_position(t.a, row + kHdrStartId, code);
}

// The comment after its time (the writers' reading of a move comment).
std::string comment_rest(const comment_time& ct) { return ct.rest != nullptr ? ct.rest : ""; }

// ---- standard text form ----------------------------------------------------

std::string pair_field(const std::uint8_t* row, int offset, int width) {
  // "%2s:%2s:%2s" of the field's three pairs, empty when its first byte is 0.
  if (row[offset] == 0) return std::string();
  std::string f = header_field(row, offset, width);
  char buf[32];
  std::string p[3];
  // "013000" becomes "01:30:00". A pair that lies beyond a short value becomes two spaces; the
  // size test also keeps substr from being called past the end.
  for (int i = 0; i < 3; ++i)
    p[i] = f.size() > static_cast<std::size_t>(2 * i) ? f.substr(2 * i, 2) : "";
  std::snprintf(buf, sizeof buf, "%2s:%2s:%2s", p[0].c_str(), p[1].c_str(), p[2].c_str());
  return buf;
}

std::string date_text(const std::uint8_t* row) {
  if (row[kHdrDate] == 0) return std::string();
  // Copies the full width, NUL bytes included, so the substr offsets are valid even for a short
  // date. "19950312" gives "95/03/12"; a bare year gives "95/" when printed, because output stops
  // at the first NUL.
  std::string d(reinterpret_cast<const char*>(row) + kHdrDate, kHdrDateWidth);
  return d.substr(2, 2) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2);
}

// Side 1's hand goes above the board and side 0's below it, matching files that run from 9 on the
// left to 1.
void print_board_diagram(const position_code& code) {
  board_array b = tool_board_of(code, 0);
  tool_out("後手持駒:");
  tool_print_hand(b, 1);
  tool_out("\n  9  8  7  6  5  4  3  2  1\n");
  for (int rank = 1; rank <= 9; ++rank) {
    tool_print_board_rank(b, rank);
    tool_out("\n");
  }
  tool_out("先手持駒:");
  tool_print_hand(b, 0);
  tool_out("\n");
}

// Prints just the text behind the time, since the move list has already shown the head of the
// comment.
void print_move_comment(const output_tables& t, std::int32_t n, int k) {
  std::string c;
  if (!comment_present(t.f, n, k, &c)) return;
  comment_time ct = split_comment_time(c.c_str());
  print_comment_lines(k, comment_rest(ct));
}

int print_game_text(const output_tables& t, const std::uint8_t* row) {
  std::int32_t n = digits_to_long(reinterpret_cast<const char*>(row) + kHdrNumber, kHdrNumberWidth);
  std::string players = header_field(row, kHdrPlayers, kHdrPlayersWidth);
  // The first dash separates the players, so "A-B-C" gives "A" and "B-C", and a field without one
  // is all first player. A byte search is sound in Shift JIS, where the second byte of a character
  // is never as low as '-'.
  std::size_t dash = players.find('-');
  std::string first = dash == std::string::npos ? players : players.substr(0, dash);
  std::string second = dash == std::string::npos ? std::string() : players.substr(dash + 1);
  std::string moves = header_field(row, kHdrMoves, kHdrMovesWidth);
  if (moves.empty()) moves = "?";
  std::string number = header_field(row, kHdrNumber, kHdrNumberWidth);
  tool_out("------ 対局番号: %s   登録日時: %17s -----\n", number.c_str(),
           stamp_text(row, kHdrRegistered).c_str());
  tool_out("対局日: %8s   棋戦名: %s\n", date_text(row).c_str(),
           header_field(row, kHdrEvent, kHdrEventWidth).c_str());
  tool_out("先手: %s %s\n", first.c_str(), header_field(row, kHdrRank1, kHdrRankWidth).c_str());
  tool_out("後手: %s %s\n", second.c_str(), header_field(row, kHdrRank2, kHdrRankWidth).c_str());
  tool_out("手合: %-6s   持時間: %8s   秒読: %2s秒\n",
           header_field(row, kHdrHandicap, kHdrHandicapWidth).c_str(),
           pair_field(row, kHdrTimeLimit, kHdrTimeWidth).c_str(),
           header_field(row, kHdrByoyomi, kHdrByoyomiWidth).c_str());
  tool_out("手数: %s手  %s\n", moves.c_str(),
           header_field(row, kHdrResult, kHdrResultWidth).c_str());
  tool_out("先手残時間: %8s   後手残時間 %8s\n",
           pair_field(row, kHdrTimeLeft1, kHdrTimeWidth).c_str(),
           pair_field(row, kHdrTimeLeft2, kHdrTimeWidth).c_str());
  tool_out("戦型: %s\n", header_field(row, kHdrOpening, kHdrOpeningWidth).c_str());
  tool_out("対局場所: %s\n", header_field(row, kHdrPlace, kHdrPlaceWidth).c_str());
  std::string comment;
  if (comment_present(t.f, n, 0, &comment)) tool_out("\n%s\n", comment.c_str());
  position_code code;
  // The status is returned after the header has been printed, so a game whose position cannot be
  // read still leaves its header lines in the output.
  if (int st = start_position(t, row, &code); st != 0) return st;
  // Compares the first two double-byte characters of the raw field, which need not end in a NUL.
  // Other handicaps get no diagram.
  if (std::memcmp(row + kHdrHandicap, "指定", 4) == 0) {
    tool_out("開始局面\n");
    print_board_diagram(code);
    tool_out("\n");
  }
  int side = row[kHdrSide] == '1' ? 1 : 0;
  // A piece left in the box means that the game began with material missing, which selects the 下手
  // and 上手 labels. label1 belongs to the side that moves first: with a boxed piece and side 1 it
  // is 上手, and label2 is 下手.
  bool marks = has_boxed_piece(code) != 0;
  const char* labels[2][2] = {{"先手", "後手"}, {"下手", "上手"}};
  const char* label1 = labels[marks][side];
  const char* label2 = labels[marks][side ^ 1];
  int k = print_move_list(t.d, kGameKind, n, code, side, marks ? 1 : 0, label1, label2,
                          [&](int i, const std::string& text) {
                            std::string shown = text;
                            // Pads short moves to 8 bytes so that the times line up; a longer text
                            // is left whole.
                            if (shown.size() < 8) shown.resize(8, ' ');
                            std::string comment = read_comment(t.f, n, i);
                            comment_time ct = split_comment_time(comment.c_str());
                            return shown + "  " +
                                   comment.substr(0, static_cast<std::size_t>(ct.minutes_length));
                          });
  // The remarks need a second pass because the list has to be finished first. It starts at 1, as
  // comment 0 was printed above the moves.
  for (int i = 1; i <= k; ++i) print_move_comment(t, n, i);
  return 0;
}

// ---- CSA form ------------------------------------------------------------------

void print_csa_move_comment(const output_tables& t, std::int32_t n, int k) {
  // tool_print_csa_move leaves its line open, and each path here must end it exactly once. The
  // time goes on the same line behind a comma, which csa_next_statement splits off again as a T
  // statement.
  std::string c;
  if (!comment_present(t.f, n, k, &c)) {
    tool_out("\n");
    return;
  }
  comment_time ct = split_comment_time(c.c_str());
  if (ct.has_time) {
    tool_out(",T%d\n", ct.seconds);
  } else {
    tool_out("\n");
  }
  // Remarks come after the line end so that they do not run into the move.
  print_csa_notes(comment_rest(ct));
}

int print_game_csa(const output_tables& t, const std::uint8_t* row) {
  std::int32_t n = digits_to_long(reinterpret_cast<const char*>(row) + kHdrNumber, kHdrNumberWidth);
  tool_out("'----------------------------------------\n");
  // Stops before the last keyword of the table. Fields without a value produce no line, and the
  // others take the form that csa_header_comment reads back.
  for (int i = 0; i < kCsaHeaderKeywords - 1; ++i) {
    const csa_header_keyword& k = csa_header_keywords[i];
    std::string v = header_field(row, k.offset, k.width);
    if (!v.empty()) tool_out("'%s%s\n", k.keyword, v.c_str());
  }
  std::string comment;
  if (comment_present(t.f, n, 0, &comment)) {
    print_csa_notes(comment);
  }
  std::string players = header_field(row, kHdrPlayers, kHdrPlayersWidth);
  std::size_t dash = players.find('-');
  std::string first = dash == std::string::npos ? players : players.substr(0, dash);
  std::string second = dash == std::string::npos ? std::string() : players.substr(dash + 1);
  // A missing name is left out instead of being written as an empty statement; on registration
  // csa_position_line then fills in its placeholder.
  if (!first.empty()) tool_out("N+%s\n", first.c_str());
  if (!second.empty()) tool_out("N-%s\n", second.c_str());
  position_code code;
  if (int st = start_position(t, row, &code); st != 0) return st;
  position_code even;
  init_position_code(even, 1);
  // The even start has the short form "PI"; a position that differs in even one byte is written
  // out piece by piece.
  if (std::memcmp(code.bytes, even.bytes, kPositionCodeBytes) == 0) {
    tool_out("PI\n");
  } else {
    tool_print_csa_position(code);
  }
  tool_out(row[kHdrSide] == '0' ? "+\n" : "-\n");
  int k = 0;
  // DBD_Next takes no arguments and continues the scan that DBD_First began, so a second move scan
  // must not be started inside this loop.
  for (move_code mc = DBD_First(t.d, kGameKind, n, 1); mc != kNoMove; mc = DBD_Next()) {
    ++k;
    move_record rec;
    // The move has to be unpacked against the position before it is played; applying it afterwards
    // readies the code for the next one. A move that does not unpack ends the list, and the game
    // still returns 0.
    if (unpack_move_code(code, mc, rec) != kCodeOk) break;
    tool_print_csa_move(rec);
    print_csa_move_comment(t, n, k);
    (void)apply_move_code(code, mc);
  }
  return 0;
}

int print_one(const output_tables& t, const std::uint8_t* row, bool csa, bool first) {
  if (csa) {
    // "/" separates games in a CSA file, so it precedes every game but the first.
    if (!first) tool_out("/\n");
    return print_game_csa(t, row);
  }
  return print_game_text(t, row);
}

}  // namespace

int output_games() {
  if (check_main_table() != 0) return 1;
  char* select = tool_build_select(g_tool.order_by ? 1 : 0);
  if (select == nullptr) return 1;
  output_tables t;
  int result = 0;
  // The chain stops at the first table that fails to open and leaves the remaining handles null.
  // Control still reaches the closing calls and dos_free below, so the select text is released on
  // failure too.
  if ((t.a = open_tool_table(kGameTableA)) == nullptr ||
      (t.d = open_tool_table(kGameTableD)) == nullptr ||
      (t.f = open_tool_table(kGameTableF)) == nullptr) {
    result = 1;
  }
  bool csa = g_tool.option == kToolOptCsa;
  if (result == 0) {
    result = walk_selected_rows(
        select, g_tool.order_by, kExportPolls,
        [&](const std::uint8_t* row, long index) { return print_one(t, row, csa, index == 0); });
  }
  close_tool_table(t.a);
  close_tool_table(t.d);
  close_tool_table(t.f);
  dos_free(select);
  return result;
}

}  // namespace mox
