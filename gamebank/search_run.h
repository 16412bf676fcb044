// One run of the game search: the condition of sqltext.mox selects game
// headers from MOXDB_B (sorted when it has an order-by part), every hit is
// shown in the game-list window and written to dbbno.mox. The right button
// (or ESC) stops a run; a stopped or failed run keeps the hits written so
// far.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/game_record.h"
#include "engine/schema.h"
#include "screen/window.h"

namespace mox {

// The position condition of a search, kept behind this interface so that
// the run does not depend on how the condition is stored and matched.
struct position_filter {
  virtual ~position_filter() = default;
  // The condition's mode; 0 when no position condition applies.
  [[nodiscard]] virtual int mode() = 0;
  // Tests one game: 1 and the move when it matches, 0 when not, 99 after
  // message 15 when its start position cannot be read.
  [[nodiscard]] virtual int match(const game_header& header, rdb_table* a, rdb_table* d,
                                  int& move) = 0;
};

// The filter the runs use; null: no position condition.
extern position_filter* gb_position_filter;

// One search run with its window, prompt and result file. 0 ok, else the
// run failed or was stopped.
int run_search();

// The two ways of running; count receives the hits written. 0 ok; 1 failed
// or stopped; from search_scan also 99 when a start position cannot be read.
[[nodiscard]] int search_sorted(std::int32_t& count, std::FILE* out, win_desc* list);
[[nodiscard]] int search_scan(std::int32_t& count, std::FILE* out, win_desc* list);

// Shows the game in the list window and writes its result line. 0, or 1
// after message 3.
[[nodiscard]] int write_result_line(win_desc* list, const game_header& header, std::FILE* out,
                                    int move);

// One poll: with the right button (or ESC) down, "Terminated by Break" is
// written into the window, the button waited for and 1 returned; else 0.
[[nodiscard]] int check_break(win_desc* list);

}  // namespace mox
