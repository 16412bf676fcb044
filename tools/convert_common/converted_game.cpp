// Moves, result and output of a converted game.
#include "tools/convert_common/converted_game.h"

#include <cstdio>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "platform/console_text.h"

namespace mox {
namespace {

// Plays moves on a board to turn squares into CSA move lines, then completes a collected game with
// its move count, result and header. converted_board_start sets up the board whose side to move
// play_converted_move reads and switches after each accepted move. At the end write_converted_game
// runs count_moves, txt_result and txt_output in that order: the result depends on the count, and
// txt_result may rewrite the last line before it is printed.
constexpr int kPlaceBoard = 0;
constexpr int kPlaceBoxWhere = 2;

bool can_promote(board_word piece) {
  int kind = piece_kind_of(piece);
  return piece_promoted(piece) == 0 && kind != kKing && kind != kGold;
}

}  // namespace

void converted_board_start(board_array& board) {
  even_game_board(board);
  board.w[kSideToMoveWord] = 0;
}

bool play_converted_move(board_array& board, int from, int to, bool promote, int drop_kind,
                         std::string* csa) {
  int side = board.w[kSideToMoveWord] == 0 ? 0 : 1;
  board_word target = board.w[to];
  board_word before, after;
  move_record rec;
  if (from == 0) {
    if (target != kNoPiece || drop_kind < 0 || drop_kind > kPawn) return false;
    // The piece taken from the box is made for side 0 whoever drops it; only the piece placed on
    // the board carries the mover's side.
    before = make_piece(0, drop_kind, 0);
    after = make_piece(side, drop_kind, 0);
    make_move_record(rec, 0, 0, kPlaceBoxWhere, before, to / 10, to % 10, kPlaceBoard, after, kNoPiece);
  } else {
    before = board.w[from];
    if (before == kNoPiece || piece_side(before) != side) return false;
    if (target != kNoPiece && piece_side(target) == side) return false;
    if (promote && !can_promote(before)) return false;
    // can_promote has already shown the promoted flag to be clear, so adding 1 sets it and leaves
    // kind and side alone.
    after = static_cast<board_word>(before + (promote ? 1 : 0));
    make_move_record(rec, from / 10, from % 10, kPlaceBoard, before, to / 10, to % 10,
                     kPlaceBoard, after, kNoPiece);
  }
  // Without the captured piece in the record the destination is simply
  // overwritten: the hands are never read.
  board_array work = board;
  work.w[to] = kNoPiece;
  if (board_apply_move(work, rec) != kBoardOk) return false;
  // The move was tried on a copy, so a refusal by board_apply_move leaves the caller's board as it
  // was.
  board = work;
  char text[16];
  // The name comes from the piece after the move, so a bishop promoting from 88 to 22 gives
  // "+8822UM"; a drop prints its origin 0 as "00".
  std::snprintf(text, sizeof text, "%s%02d%02d%s", side == 0 ? "+" : "-", from, to,
                csa_piece_names[piece_kind_of(after)][piece_promoted(after)]);
  *csa = text;
  board.w[kSideToMoveWord] = static_cast<board_word>(side ^ 1);
  return true;
}

int count_moves(const line_list& list) {
  int n = 0;
  for (const std::string& line : list.lines) {
    // The length test keeps a lone "+" or "-" side-to-move line out of the count.
    if ((line[0] == '+' || line[0] == '-') && line.size() > 4) ++n;
  }
  return n;
}

std::string txt_result(line_list* list, int moves) {
  if (list->lines.empty()) return "";
  std::string& last = list->lines.back();
  // The side to move resigns: after 111 moves that is the second player, so the first wins; with 0
  // moves the second player wins.
  if (last == "%TORYO") return moves % 2 == 1 ? "先手勝" : "後手勝";
  if (last == "%CHUDAN") return "中断";
  if (last != "%JISHOGI") return "";
  bool repetition = false;
  for (const std::string& line : list->lines) {
    if (starts_with(line, "'棋戦名:") && sjis_find(line, "千日手") != std::string::npos) {
      repetition = true;
    }
  }
  // The size test keeps the index of the line before the last in range.
  if (!repetition && list->lines.size() >= 2) {
    const std::string& before = list->lines[list->lines.size() - 2];
    repetition = starts_with(before, "'注釈:") && sjis_find(before, "千日手") != std::string::npos;
  }
  if (!repetition) return "持将棋";
  last = "%SENNICHITE";
  return "千日手";
}

void txt_output(const line_list& list, const std::string& date, int moves,
                const std::string& result) {
  bool headed = false;
  for (const std::string& line : list.lines) {
    // A list without an "N+" line is written with no computed header at all.
    if (!headed && starts_with(line, "N+")) {
      headed = true;
      if (!date.empty()) console_printf(console_stream::out, "'対局日:%s\n", date.c_str());
      console_printf(console_stream::out, "'手数:%d\n", moves);
      if (!result.empty()) console_printf(console_stream::out, "'試合結果:%s\n", result.c_str());
    }
    console_write(console_stream::out, line.data(), line.size());
    console_write(console_stream::out, "\n", 1);
  }
}

void write_converted_game(line_list* list, const std::string& date, bool* first) {
  int moves = count_moves(*list);
  std::string result = txt_result(list, moves);
  if (!*first) console_write(console_stream::out, "/\n", 2);
  *first = false;
  txt_output(*list, date, moves, result);
  line_list_free(list);
}

}  // namespace mox
