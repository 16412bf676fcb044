// Games of random legal moves for the benchmarks (a comment on every tenth
// move), each with the move codes the database stores for it. The same seed
// gives the same games in every benchmark.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/board_ops.h"
#include "core/game_record.h"
#include "core/legal_moves.h"
#include "core/move_notation.h"
#include "core/position_code.h"
#include "core/rules.h"

namespace mox::bench {

// One generated game and the rows both stores get.
struct bench_game {
  game_record* record = nullptr;
  std::vector<move_code> codes;
};

inline std::vector<bench_game> make_games(int count, int plies) {
  std::vector<bench_game> games;
  std::mt19937 rng(2026);
  // Holding one engine position keeps the rules engine's cell pool alive
  // between the move listings.
  engine_position* keep = new_ban();
  static move_record moves[kMaxLegalMoves];
  for (int g = 0; g < count; ++g) {
    bench_game out;
    out.record = game_new(nullptr, plies);
    if (out.record == nullptr) {
      std::fprintf(stderr, "bench: no memory\n");
      std::exit(1);
    }
    game_record& r = *out.record;
    char players[32];
    std::snprintf(players, sizeof players, "P%05d-Q%05d", g % 977, g % 613);
    set_header_text(r.header.players, sizeof r.header.players, players);
    set_header_text(r.header.date, sizeof r.header.date, "19960203");
    set_header_text(r.header.event, sizeof r.header.event, "bench event");
    position_code code;
    init_position_code(code, 1);
    for (int ply = 0; ply < plies; ++ply) {
      int n = legal_move_records(r.board, moves, kMaxLegalMoves);
      if (n <= 0) break;
      move_entry& e = r.moves[r.count];
      e.move = moves[std::uniform_int_distribution<int>(0, n - 1)(rng)];
      (void)move_text(r.board, e.move, r.count > 0 ? &r.moves[r.count - 1].move : nullptr, e.text,
                      0, 0);
      const move_code mc = pack_move_record(e.move, code);
      (void)apply_move_code(code, mc);
      out.codes.push_back(mc);
      (void)board_apply_move(r.board, e.move);
      r.board.w[kSideToMoveWord] = static_cast<board_word>(r.board.w[kSideToMoveWord] ^ 1);
      ++r.count;
      ++r.current;
      if (r.count % 10 == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%d手目の注釈: a comment of about forty bytes", r.count);
        e.comment = game_text_copy(text);
      }
    }
    games.push_back(std::move(out));
  }
  free_ban(keep);
  return games;
}

}  // namespace mox::bench
