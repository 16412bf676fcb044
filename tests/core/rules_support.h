// Test helpers for the rules engine: board arrays from SFEN text, squares
// and moves as USI text, and perft over the engine's own interfaces.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "core/board_array.h"
#include "core/legal_moves.h"
#include "core/rules.h"

namespace mox::test {

// Kind of an SFEN letter (either case), or -1.
inline int sfen_kind(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'K':
      return kKing;
    case 'R':
      return kRook;
    case 'B':
      return kBishop;
    case 'G':
      return kGold;
    case 'S':
      return kSilver;
    case 'N':
      return kKnight;
    case 'L':
      return kLance;
    case 'P':
      return kPawn;
    default:
      return -1;
  }
}

inline char sfen_letter(int kind, int side) {
  const char* up = "KRBGSNLP";
  char c = up[kind];
  return side ? static_cast<char>(std::tolower(c)) : c;
}

// Adds pieces to a hand in the canonical layout: slot 1 kings, slots 2 and 3
// pawns (nine each), slots 4..9 the other kinds in kind order.
inline void hand_put(board_array& b, int side, int kind, int count) {
  board_word* h = &b.w[kHandBase[side]];
  for (int i = 0; i < count; ++i) {
    if (kind == kKing) {
      h[1] = h[1] < 0 ? make_piece(side, 0, 1) : static_cast<board_word>(h[1] + 1);
    } else if (kind == kPawn) {
      int slot = (h[2] >= 0 && h[2] % 10 == 9) ? 3 : 2;
      h[slot] = h[slot] < 0 ? make_piece(side, kPawn, 1) : static_cast<board_word>(h[slot] + 1);
    } else {
      int slot = 4;
      while (h[slot] >= 0 && h[slot] / 10 % 10 < kind) ++slot;
      if (h[slot] >= 0 && h[slot] / 10 % 10 == kind) {
        ++h[slot];
      } else {
        for (int s = 9; s > slot; --s) h[s] = h[s - 1];
        h[slot] = make_piece(side, kind, 1);
      }
    }
  }
}

inline board_array empty_board(int side_to_move = 0) {
  board_array b;
  for (auto& w : b.w) w = -1;
  b.w[kSideToMoveWord] = static_cast<board_word>(side_to_move);
  return b;
}

// A board array from "board side hands" SFEN text (the move number, when
// present, is ignored). Uppercase is the first player; a side of "-" leaves
// the side to move not set.
inline board_array board_from_sfen(const std::string& sfen) {
  board_array b = empty_board();
  std::size_t i = 0;
  int rank = 1, file = 9;
  for (; i < sfen.size() && sfen[i] != ' '; ++i) {
    char c = sfen[i];
    if (c == '/') {
      ++rank;
      file = 9;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      file -= c - '0';
    } else {
      int promoted = 0;
      if (c == '+') {
        promoted = 1;
        c = sfen[++i];
      }
      int side = std::islower(static_cast<unsigned char>(c)) ? 1 : 0;
      b.w[file * 10 + rank] = make_piece(side, sfen_kind(c), promoted);
      --file;
    }
  }
  ++i;
  if (i < sfen.size()) b.w[kSideToMoveWord] = sfen[i] == 'w' ? 1 : sfen[i] == '-' ? -1 : 0;
  i += 2;
  int count = 0;
  for (; i < sfen.size() && sfen[i] != ' '; ++i) {
    char c = sfen[i];
    if (c == '-') break;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      count = count * 10 + (c - '0');
      continue;
    }
    hand_put(b, std::islower(static_cast<unsigned char>(c)) ? 1 : 0, sfen_kind(c),
             count ? count : 1);
    count = 0;
  }
  return b;
}

inline const char* kEvenSfen = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";

// USI text of a ban square ("7g") and of a move.
inline std::string usi_square(int sq) {
  std::string s;
  s += static_cast<char>('0' + sq % 10);
  s += static_cast<char>('a' + sq / 10 - 2);
  return s;
}

inline std::string usi_move(int from, int to, int kind, int promote) {
  if (from <= 1) return std::string(1, sfen_letter(kind, 0)) + "*" + usi_square(to);
  return usi_square(from) + usi_square(to) + (promote ? "+" : "");
}

// Ban square of USI text at s[0..1].
inline int ban_from_usi(const char* s) { return (s[1] - 'a' + 1) * 10 + (s[0] - '0') + 10; }

// Differences between the engine position and a board array, as text.
inline std::string position_diff(const engine_position* pos, const board_array& b) {
  std::string diff;
  for (int file = 1; file <= 9; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      int sq = rank * 10 + file + 10;
      int id = piece_on(pos, sq);
      int have = id == 0 ? -1
                         : make_piece(piece_side(pos, id), piece_kind_of(pos, id),
                                      piece_promoted(pos, id));
      if (id != 0 && piece_square(pos, id) != sq)
        diff += " map/square mismatch at " + usi_square(sq);
      if (have != b.w[file * 10 + rank]) diff += " square " + usi_square(sq);
    }
  }
  for (int side = 0; side < 2; ++side) {
    int want[8] = {};
    for (int slot = 1; slot <= 9; ++slot) {
      board_word e = b.w[kHandBase[side] + slot];
      if (e >= 0) want[e / 10 % 10] += e % 10;
    }
    for (int kind = 0; kind < 8; ++kind) {
      if (pos->hand[side][kind] != want[kind]) {
        diff += " hand " + std::to_string(side) + "/" + std::to_string(kind);
      }
    }
  }
  if (side_to_move(pos) != b.w[kSideToMoveWord]) diff += " side to move";
  return diff;
}

// Perft through list_legal_moves (chk_move), move and re_move.
inline long perft(engine_position* pos, int depth) {
  engine_move moves[kMaxLegalMoves];
  int n = list_legal_moves(pos, moves, kMaxLegalMoves);
  if (depth <= 1) return depth == 1 ? n : 1;
  long total = 0;
  for (int i = 0; i < n; ++i) {
    const engine_move& m = moves[i];
    if (move(pos, m.from, m.to, m.kind, m.promote) != 0) return -1;
    total += perft(pos, depth - 1);
    if (re_move(pos) != 0) return -1;
  }
  return total;
}

}  // namespace mox::test
