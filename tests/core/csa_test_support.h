// Helpers of the CSA reader and writer tests: reading a game from a text,
// describing what was read in a few comparable strings, and writing a game
// into a string.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/game_record.h"
#include "core/position_code.h"

namespace mox::csa_test {

// An in-memory stream over a copy of text, for reading.
struct text_stream {
  std::string bytes;
  std::FILE* file = nullptr;
  explicit text_stream(std::string text) : bytes(std::move(text)) {
    file = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "r");
    if (bytes.empty()) std::fgetc(file);  // an empty text: at the end at once
  }
  ~text_stream() {
    if (file) std::fclose(file);
  }
  text_stream(const text_stream&) = delete;
  text_stream& operator=(const text_stream&) = delete;
};

// What one read_csa call gave.
struct read_result {
  int status = 99;
  game_record* game = nullptr;
  std::string message;
};

inline read_result read_next(std::FILE* file, game_record* old = nullptr) {
  read_result r;
  const message_sink sink = string_sink(r.message);
  r.game = read_csa(&sink, file, old, r.status);
  return r;
}

// A square or hand place of a move record as the two CSA digits.
inline int csa_place(board_word place) {
  int a, b, where;
  split_place(place, a, b, where);
  return where == 0 ? a * 10 + b : 0;
}

// The moves as CSA statements, joined by ",".
inline std::string csa_moves(const game_record& game) {
  std::string out;
  for (int i = 0; i < game.count; ++i) {
    const move_record& m = game.moves[i].move;
    char text[16];
    const board_word p = m.piece_after;
    std::snprintf(text, sizeof text, "%c%02d%02d%s", piece_side(p) == 0 ? '+' : '-',
                  csa_place(m.from), csa_place(m.to),
                  csa_piece_names[piece_kind_of(p)][piece_promoted(p)]);
    if (!out.empty()) out += ',';
    out += text;
  }
  return out;
}

// The game comment and the move comments: "game|n:text|...".
inline std::string comments(const game_record& game) {
  std::string out = game.comment ? game.comment : "";
  for (int i = 0; i < game.count; ++i) {
    if (game.moves[i].comment) {
      out += "|" + std::to_string(i + 1) + ":" + game.moves[i].comment;
    }
  }
  return out;
}

// The packed start position of a game.
inline position_code start_code(const game_record& game) {
  position_code code;
  int side = 0;
  (void)start_position_code(game, code, side);
  return code;
}

// A position code from placements "+59OU -51OU +00KI ..." (a sign, a square
// or 00 for that side's hand, a CSA name), or "even" with "-SQ" removals.
inline position_code code_of(const std::string& spec) {
  position_code code;
  board_array board;
  board_clear(board);
  if (spec.rfind("even", 0) == 0) {
    init_position_code(code, 1);
    (void)unpack_position(code, board);
    for (std::size_t i = 4; i + 2 < spec.size() + 1; i += 3) {
      if (spec[i] != '-') break;
      board.w[(spec[i + 1] - '0') * 10 + (spec[i + 2] - '0')] = kNoPiece;
    }
  } else {
    for (std::size_t i = 0; i + 5 <= spec.size(); i += 6) {
      const int side = spec[i] == '+' ? 0 : 1;
      const int sq = (spec[i + 1] - '0') * 10 + (spec[i + 2] - '0');
      int kind = -1, promoted = 0;
      for (int k = 0; k < 8; ++k) {
        for (int p = 0; p < 2; ++p) {
          if (std::strncmp(csa_piece_names[k][p], spec.c_str() + i + 3, 2) == 0 &&
              csa_piece_names[k][p][0]) {
            kind = k;
            promoted = p;
          }
        }
      }
      if (sq == 0) {
        (void)hand_add(board, make_piece(side, kind, 0), 0, side);
      } else {
        board.w[sq] = make_piece(side, kind, promoted);
      }
    }
  }
  (void)pack_position(board, code);
  return code;
}

inline std::string bytes_of(const position_code& code) {
  return std::string(reinterpret_cast<const char*>(code.bytes), kPositionCodeBytes);
}

inline std::string header_bytes(const game_header& h) {
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// Runs body on a writable stream and returns what was written.
template <typename F>
std::string written(F body) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  body(out);
  std::fclose(out);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

inline std::string read_file(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

}  // namespace mox::csa_test
