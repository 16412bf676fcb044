// Position search benchmark: games of random legal moves (as bench_games
// makes them) are registered into an empty database, then the position
// search of gamebank runs over every stored game through the filter the
// search screen uses (start position read by id, move codes read block by
// block, each position tested), for modes 1 and 2 with the turned pattern
// off and on. The reference is the in-memory bound measured in the same
// run: the same move codes replayed from memory and each position tested
// with the same matcher.
//
//   bench_position [games] [moves]      (default 87000 games of 110 moves)
//
// A record file holds at most 524,280 rows (65535 bitmap bytes), and a game
// of 101 to 120 moves takes 6 move-block rows, so one database holds at most
// 87,380 such games: the default stays below that. The games are stored
// without their comments, which the search does not read.
//
// One line per case:
//   position-search MODE REVERSED positions/s N ratio R
// N counts the positions tested per second of the database search; R is
// its time over the in-memory time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/game_db.h"
#include "bench/random_games.h"
#include "core/game_registration.h"
#include "core/game_tables.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/position_condition.h"
#include "gamebank/search_run.h"
#include "platform/file_io.h"

namespace {

using namespace mox;

[[noreturn]] void die(const char* what, long code = 0) {
  std::fprintf(stderr, "bench_position: %s (%ld)\n", what, code);
  std::exit(1);
}

// A pattern that random games seldom reach, so that nearly every position
// of every game is tested: both kings on the middle file, the first one on
// 5五, with a silver of the first player on 4四.
position_condition condition(int mode, int reversed) {
  position_condition c = default_position_condition();
  c.mode = static_cast<std::int16_t>(mode);
  c.reversed = static_cast<std::int16_t>(reversed);
  c.pattern.w[55] = 0;
  c.pattern.w[44] = 40;
  c.pattern.w[51] = 100;
  return c;
}

struct result {
  double seconds = 0;
  long positions = 0;
  long hits = 0;
};

// The positions a scan tests for a game of n moves (start 0, range 999):
// up to the match, else every one but the final position (the start alone
// for a game without moves).
long tested(int n, int hit, int move) {
  if (hit != 0) return move + 1;
  return n > 0 ? n : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 87000;
  const int plies = argc > 2 ? std::atoi(argv[2]) : 110;
  if (count <= 0 || plies <= 0 || plies > kMaxStoredMoves)
    die("usage: bench_position [games] [moves]");
  registration_stamp_override = "20260102030405";
  std::vector<bench::bench_game> games = bench::make_games(count, plies);
  for (bench::bench_game& g : games)
    for (int i = 0; i < g.record->count; ++i) {
      std::free(g.record->moves[i].comment);
      g.record->moves[i].comment = nullptr;
    }

  char tmpl[] = "/tmp/moxbenchpXXXXXX";
  if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
  const std::string dir = tmpl;
  {
    long code = 0;
    if (const char* failed = bench::create_game_tables(dir, code)) die(failed, code);
  }
  database_dir = dir;
  gamebank_set_work_dir(dir);
  if (rebuild_table_paths() != 0) die("table paths");
  {
    game_tables tables;
    message_sink quiet;
    quiet.write = [](const char*) {};
    if (open_game_tables(&quiet, tables) != 0) die("open tables");
    for (bench::bench_game& g : games) {
      std::int32_t number = -1;
      if (register_game(*g.record, names_from_header(g.record->header), number, false, &quiet,
                        tables) != 0)
        die("register_game", db_status);
    }
    close_game_tables(tables);
  }
  long moves = 0;
  for (const bench::bench_game& g : games) moves += static_cast<long>(g.codes.size());
  std::printf("games %d, moves %ld\n", count, moves);

  rdb_table* a = rdb_open_table(gb.table_a.c_str());
  rdb_table* b = rdb_open_table(gb.table_b.c_str());
  rdb_table* d = rdb_open_table(gb.table_d.c_str());
  if (a == nullptr || b == nullptr || d == nullptr) die("open tables");
  position_filter* filter = kyinfo_position_filter();
  std::vector<game_header> headers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (rdb_read_record(b->index_set->rf, i, &headers[static_cast<std::size_t>(i)]) != 0)
      die("header read", i);

  for (int mode : {1, 2}) {
    for (int reversed : {0, 1}) {
      const position_condition c = condition(mode, reversed);
      if (kyinfo_write(c) != 0) die("kyinfo write");
      // The database search, as a run of the search screen makes it.
      result db;
      double start = bench::now_seconds();
      if (filter->mode() != mode) die("condition not read back");
      for (int i = 0; i < count; ++i) {
        int move = 0;
        const int hit = filter->match(headers[static_cast<std::size_t>(i)], a, d, move);
        if (hit == 99) die("start position", i);
        db.hits += hit;
        db.positions +=
            tested(static_cast<int>(games[static_cast<std::size_t>(i)].codes.size()), hit, move);
      }
      db.seconds = bench::now_seconds() - start;

      // The in-memory bound: the same codes and the same matcher.
      result mem;
      const board_array turned = turned_pattern(c.pattern);
      position_code even_code;
      init_position_code(even_code, 1);
      board_array even_board;
      if (!start_board(even_code, '0', even_board)) die("start board");
      start = bench::now_seconds();
      for (const bench::bench_game& g : games) {
        std::size_t at = 0;
        const int found = replay_and_test(
            even_code, even_board, c.start, c.range,
            [&] { return at < g.codes.size() ? g.codes[at++] : kNoMove; },
            [&](const board_array& pos) {
              return match_position(c.mode, c.reversed, pos, c.pattern, turned);
            });
        mem.hits += found >= 0 ? 1 : 0;
        mem.positions += tested(static_cast<int>(g.codes.size()), found >= 0, found);
      }
      mem.seconds = bench::now_seconds() - start;
      if (db.hits != mem.hits || db.positions != mem.positions)
        die("the two searches disagree", db.hits - mem.hits);
      std::printf(
          "position-search %d %d positions/s %.0f ratio %.2f  (hits %ld, positions %ld, "
          "%.3f s, in memory %.3f s)\n",
          mode, reversed, static_cast<double>(db.positions) / db.seconds, db.seconds / mem.seconds,
          db.hits, db.positions, db.seconds, mem.seconds);
    }
  }
  (void)rdb_close_table(a);
  (void)rdb_close_table(b);
  (void)rdb_close_table(d);
  for (const char* n : {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"})
    for (const char* ext : {".scm", ".dat", ".bmp", ".ix0", ".ix1", ".ix2"})
      (void)file_remove((dir + "/" + n + ext).c_str());
  (void)file_remove((dir + "/kyinfo.mox").c_str());
  rmdir(dir.c_str());
  for (bench::bench_game& g : games) game_free(g.record);
  return 0;
}
