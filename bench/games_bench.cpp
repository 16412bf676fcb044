// Game registration benchmark: games of random legal moves (a comment on
// every tenth move) registered into an empty database and then loaded back
// (header, move blocks, comments), against SQLite holding the same header,
// position, move-block and comment rows in equivalent tables, in the same run.
//
//   bench_games [games] [moves]      (default 10000 games of 100 moves)
//   BENCH_KEEP=1 leaves the last round's database directory in place (to compare files).
//
// SQLite runs with one transaction per game, journal_mode=MEMORY (so that a
// failed game can still be rolled back, as ours can) and synchronous=OFF.
// Both sides make the move codes from the game's moves while they register
// (the read-back check compares them with the codes made at generation).
// Each line prints both times, the games per second and ends with the ratio
// ours / SQLite; each time is the side's fastest of several rounds
// (MOX_BENCH_ROUNDS, 3 when unset). Every game read back is compared with the game registered:
// its header fields, its move codes one by one and its comments.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/game_db.h"
#include "bench/random_games.h"
#include "core/board_ops.h"
#include "core/game_record.h"
#include "core/game_registration.h"
#include "core/game_tables.h"
#include "core/legal_moves.h"
#include "core/move_notation.h"
#include "core/rules.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/file_io.h"

namespace {

using namespace mox;

using bench::bench_game;
using bench::make_games;
using bench::now_seconds;

[[noreturn]] void die(const char* what, long code = 0) {
  std::fprintf(stderr, "bench_games: %s (%ld)\n", what, code);
  std::exit(1);
}

std::string make_dir() {
  char tmpl[] = "/tmp/moxbenchgXXXXXX";
  if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
  return tmpl;
}

struct timings {
  double store = 0;
  double load = 0;
  long matched = 0;  // games read back equal to the game registered
};

// A game's comments as one text: each as its move number "%03d", its text
// and a line feed, in move order.
std::string comments_of(const game_record& r) {
  std::string out;
  for (int i = 0; i < r.count; ++i) {
    if (r.moves[i].comment == nullptr) continue;
    char n[16];
    std::snprintf(n, sizeof n, "%03d", i + 1);
    out += n;
    out += r.moves[i].comment;
    out += '\n';
  }
  return out;
}

// Adds one comment chunk read back to `joined` (in the form of comments_of):
// key is the move's key text (game number, then move number), chunk 0 starts
// a comment.
void join_chunk(std::string& joined, const char* move_number, int chunk, const char* text,
               std::size_t max) {
  if (chunk == 0) {
    if (!joined.empty()) joined += '\n';
    joined += move_number;
  }
  joined.append(text, strnlen(text, max));
}

// The registered game's header fields that the store keeps as given.
bool same_header(const game_header& a, const game_header& b) {
  return std::memcmp(a.players, b.players, sizeof a.players) == 0 &&
         std::memcmp(a.date, b.date, sizeof a.date) == 0 &&
         std::memcmp(a.event, b.event, sizeof a.event) == 0;
}

bool same_game(const bench_game& g, const game_header& header, const std::vector<move_code>& codes,
               std::string joined) {
  if (!joined.empty()) joined += '\n';
  return same_header(g.record->header, header) && codes == g.codes && joined == comments_of(*g.record);
}

timings run_ours(std::vector<bench_game>& games, const std::string& dir) {
  {
    long code = 0;
    if (const char* failed = bench::create_game_tables(dir, code)) die(failed, code);
  }
  database_dir = dir;
  game_tables tables;
  message_sink quiet;
  quiet.write = [](const char*) {};
  if (open_game_tables(&quiet, tables) != 0) die("open tables");
  timings t;
  double start = now_seconds();
  std::vector<std::int32_t> numbers;
  for (bench_game& g : games) {
    std::int32_t number = -1;
    if (register_game(*g.record, names_from_header(g.record->header), number, false, &quiet,
                      tables) != 0)
      die("register_game", db_status);
    numbers.push_back(number);
  }
  t.store = now_seconds() - start;

  start = now_seconds();
  game_header header;
  std::vector<move_code> codes;
  std::vector<std::uint8_t> row(kCommentRowBytes);
  std::string joined;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::int32_t number = numbers[i];
    if (rdb_read_record(tables.b->index_set->rf, number, &header) != 0) die("header read");
    if (DBD_ReadAll(tables.d, 1, number, codes) != 0) die("move read");
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "3%06ld", static_cast<long>(number));
    joined.clear();
    for (rdb_code rc = rdb_prefix_first(tables.f, 0, prefix, row.data()); rc == kRdbEqual;
         rc = rdb_prefix_next(tables.f, row.data())) {
      const char* r = reinterpret_cast<const char*>(row.data());
      const std::string move_number(r + 7, strnlen(r + 7, 6));
      join_chunk(joined, move_number.c_str(), (r[13] - '0') * 10 + (r[14] - '0'), r + 15,
                kChunkBytes);
    }
    t.matched += same_game(games[i], header, codes, joined) ? 1 : 0;
  }
  t.load = now_seconds() - start;
  close_game_tables(tables);
  return t;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "bench_games: %s: %s\n", sql, err);
    std::exit(1);
  }
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) die(sql);
  return st;
}

void step_done(sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) die("sqlite step");
  sqlite3_reset(st);
}

timings run_sqlite(const std::vector<bench_game>& games, const std::string& dir) {
  sqlite3* db = nullptr;
  if (sqlite3_open((dir + "/games.sqlite").c_str(), &db) != SQLITE_OK) die("sqlite open");
  exec(db, "PRAGMA journal_mode=MEMORY");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE positions(id INTEGER PRIMARY KEY, code BLOB, uses INTEGER)");
  exec(db, "CREATE TABLE games(number INTEGER PRIMARY KEY, header BLOB)");
  exec(db,
       "CREATE TABLE moves(kind INTEGER, number INTEGER, block INTEGER, codes BLOB, "
       "PRIMARY KEY(kind, number, block))");
  exec(db,
       "CREATE TABLE comments(kind INTEGER, key TEXT, chunk INTEGER, text BLOB, "
       "PRIMARY KEY(kind, key, chunk))");
  sqlite3_stmt* find_pos = prepare(db, "SELECT uses FROM positions WHERE id=?");
  sqlite3_stmt* add_pos = prepare(db, "INSERT INTO positions VALUES(?, ?, 1)");
  sqlite3_stmt* use_pos = prepare(db, "UPDATE positions SET uses=uses+1 WHERE id=?");
  sqlite3_stmt* add_game = prepare(db, "INSERT INTO games VALUES(NULL, ?)");
  sqlite3_stmt* add_block = prepare(db, "INSERT INTO moves VALUES(1, ?, ?, ?)");
  sqlite3_stmt* add_chunk = prepare(db, "INSERT INTO comments VALUES(3, ?, ?, ?)");
  timings t;
  double start = now_seconds();
  std::vector<sqlite3_int64> numbers;
  std::vector<move_code> codes;
  for (const bench_game& g : games) {
    exec(db, "BEGIN");
    position_code start_code;
    int side = 0;
    (void)start_position_code(*g.record, start_code, side);
    const sqlite3_int64 id = static_cast<sqlite3_int64>(position_hash(start_code)) * 100;
    sqlite3_bind_int64(find_pos, 1, id);
    const bool known = sqlite3_step(find_pos) == SQLITE_ROW;
    sqlite3_reset(find_pos);
    if (known) {
      sqlite3_bind_int64(use_pos, 1, id);
      step_done(use_pos);
    } else {
      sqlite3_bind_int64(add_pos, 1, id);
      sqlite3_bind_blob(add_pos, 2, start_code.bytes, kPositionCodeBytes, SQLITE_STATIC);
      step_done(add_pos);
    }
    game_header header = g.record->header;
    std::memcpy(header.registered, "20260102030405", 14);
    sqlite3_bind_blob(add_game, 1, &header, sizeof header, SQLITE_STATIC);
    step_done(add_game);
    const sqlite3_int64 number = sqlite3_last_insert_rowid(db);
    numbers.push_back(number);
    // The move codes made from the game's moves, as the registration makes
    // them (both stores do that work).
    codes.clear();
    position_code code = start_code;
    for (int i = 0; i < g.record->count; ++i) {
      const move_code mc = pack_move_record(g.record->moves[i].move, code);
      if (mc < 0 || apply_move_code(code, mc) != kCodeOk) die("move code");
      codes.push_back(mc);
    }
    const int n = static_cast<int>(codes.size());
    for (int block = 0; block * kBlockMoves < n; ++block) {
      std::uint8_t bytes[2 * kBlockMoves];
      std::memset(bytes, 0xFF, sizeof bytes);
      for (int s = 0; s < kBlockMoves && block * kBlockMoves + s < n; ++s) {
        const auto c =
            static_cast<std::uint16_t>(codes[static_cast<std::size_t>(block * kBlockMoves + s)]);
        bytes[2 * s] = static_cast<std::uint8_t>(c);
        bytes[2 * s + 1] = static_cast<std::uint8_t>(c >> 8);
      }
      sqlite3_bind_int64(add_block, 1, number);
      sqlite3_bind_int(add_block, 2, block);
      sqlite3_bind_blob(add_block, 3, bytes, sizeof bytes, SQLITE_TRANSIENT);
      step_done(add_block);
    }
    for (int i = 0; i < g.record->count; ++i) {
      const char* text = g.record->moves[i].comment;
      if (text == nullptr) continue;
      char key[24];
      std::snprintf(key, sizeof key, "%06lld%03d", static_cast<long long>(number), i + 1);
      const std::size_t len = std::strlen(text);
      for (std::size_t at = 0, chunk = 0; at < len; at += kChunkBytes, ++chunk) {
        sqlite3_bind_text(add_chunk, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(add_chunk, 2, static_cast<int>(chunk));
        const std::size_t part = len - at < kChunkBytes ? len - at : kChunkBytes;
        sqlite3_bind_blob(add_chunk, 3, text + at, static_cast<int>(part), SQLITE_TRANSIENT);
        step_done(add_chunk);
      }
    }
    exec(db, "COMMIT");
  }
  t.store = now_seconds() - start;

  sqlite3_stmt* get_game = prepare(db, "SELECT header FROM games WHERE number=?");
  sqlite3_stmt* get_moves =
      prepare(db, "SELECT codes FROM moves WHERE kind=1 AND number=? ORDER BY block");
  sqlite3_stmt* get_comments = prepare(
      db, "SELECT key, chunk, text FROM comments WHERE kind=3 AND key>=? AND key<? ORDER BY key, chunk");
  start = now_seconds();
  game_header header;
  std::string joined;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const sqlite3_int64 number = numbers[i];
    sqlite3_bind_int64(get_game, 1, number);
    if (sqlite3_step(get_game) != SQLITE_ROW) die("sqlite header");
    if (sqlite3_column_bytes(get_game, 0) != sizeof header) die("sqlite header size");
    std::memcpy(&header, sqlite3_column_blob(get_game, 0), sizeof header);
    sqlite3_reset(get_game);
    sqlite3_bind_int64(get_moves, 1, number);
    codes.clear();
    while (sqlite3_step(get_moves) == SQLITE_ROW) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(get_moves, 0));
      for (int s = 0; s < kBlockMoves && p[2 * s + 1] != 0xFF; ++s)
        codes.push_back(static_cast<move_code>(p[2 * s] | p[2 * s + 1] << 8));
    }
    sqlite3_reset(get_moves);
    char lo[24], hi[24];
    std::snprintf(lo, sizeof lo, "%06lld", static_cast<long long>(number));
    std::snprintf(hi, sizeof hi, "%06lld", static_cast<long long>(number + 1));
    sqlite3_bind_text(get_comments, 1, lo, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(get_comments, 2, hi, -1, SQLITE_TRANSIENT);
    joined.clear();
    while (sqlite3_step(get_comments) == SQLITE_ROW) {
      const char* key = reinterpret_cast<const char*>(sqlite3_column_text(get_comments, 0));
      join_chunk(joined, key + 6, sqlite3_column_int(get_comments, 1),
                static_cast<const char*>(sqlite3_column_blob(get_comments, 2)),
                static_cast<std::size_t>(sqlite3_column_bytes(get_comments, 2)));
    }
    sqlite3_reset(get_comments);
    t.matched += same_game(games[i], header, codes, joined) ? 1 : 0;
  }
  t.load = now_seconds() - start;
  for (sqlite3_stmt* st : {find_pos, add_pos, use_pos, add_game, add_block, add_chunk, get_game,
                           get_moves, get_comments})
    sqlite3_finalize(st);
  sqlite3_close(db);
  return t;
}

void remove_dir(const std::string& dir) {
  std::string cmd_free_names[] = {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"};
  for (const std::string& n : cmd_free_names) {
    for (const char* ext : {".scm", ".dat", ".bmp", ".ix0", ".ix1", ".ix2"})
      (void)file_remove((dir + "/" + n + ext).c_str());
  }
  (void)file_remove((dir + "/games.sqlite").c_str());
  rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int plies = argc > 2 ? std::atoi(argv[2]) : 100;
  if (count <= 0 || plies <= 0 || plies > kMaxStoredMoves)
    die("usage: bench_games [games] [moves]");
  registration_stamp_override = "20260102030405";
  std::vector<bench_game> games = make_games(count, plies);
  long moves = 0, comments = 0;
  for (const bench_game& g : games) {
    moves += g.record->count;
    comments += g.record->count / 10;
  }
  std::printf("games %d, moves %ld, comments %ld\n", count, moves, comments);
  // Each side's fastest round, the sides taking turns to go first; every
  // round starts from an empty database and checks what it read back.
  timings ours, lite;
  const int rounds = bench::rounds();
  for (int round = 0; round < rounds; ++round) {
    const std::string dir = make_dir();
    auto keep = [&](timings& best, const timings& t) {
      bench::keep_fastest(best.store, t.store, round);
      bench::keep_fastest(best.load, t.load, round);
      if (round == 0 || t.matched < best.matched) best.matched = t.matched;
    };
    bench::in_turn(
        round, [&] { keep(ours, run_ours(games, dir)); },
        [&] { keep(lite, run_sqlite(games, dir)); });
    if (std::getenv("BENCH_KEEP") && round == rounds - 1)
      std::printf("kept %s\n", dir.c_str());
    else
      remove_dir(dir);
  }
  std::printf("each time the fastest of %d rounds\n", rounds);
  auto line = [&](const char* what, double a, double b) {
    std::printf("%-10s ours %8.3f s (%9.0f games/s)  sqlite %8.3f s (%9.0f games/s)  ratio %.2f\n",
                what, a, count / a, b, count / b, a / b);
  };
  line("register", ours.store, lite.store);
  line("load", ours.load, lite.load);
  line("both", ours.store + ours.load, lite.store + lite.load);
  if (ours.matched != count || lite.matched != count) {
    std::printf("MISMATCH: games read back equal to those registered: ours %ld, sqlite %ld of %d\n",
                ours.matched, lite.matched, count);
    return 1;
  }
  for (bench_game& g : games) game_free(g.record);
  return 0;
}
