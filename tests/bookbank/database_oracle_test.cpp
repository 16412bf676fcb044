// The whole-database oracle with games and book together: games registered,
// updated and deleted, book moves registered at positions of those games and
// removed again, each step tried with a file failure at its first, second,
// ... call until it runs clean. A failed try leaves every table as it was;
// after every step the use counts equal the references of games and book,
// and no move or comment is left without its game.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "bookbank/book_ops.h"
#include "core/board_ops.h"
#include "core/game_registration.h"
#include "platform/file_io.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/game_fixture.h"

namespace mox {
namespace {

struct game_deleter {
  void operator()(game_record* g) const { game_free(g); }
};
using game_ptr = std::unique_ptr<game_record, game_deleter>;

class DatabaseOracle : public fixture::GameDb {};

TEST_F(DatabaseOracle, GamesAndBookWithAFailureAtEveryStep) {
  registration_stamp_override = "20260102030405";
  message_sink quiet;
  quiet.write = [](const char*) {};
  book_log log;
  log.write = [](const char*) {};
  const game_tables tables{a_, b_, d_, f_};
  std::mt19937 rng(99);
  std::map<std::int32_t, game_ptr> stored;
  struct book_entry {
    position_code code;
    move_code move;
    int side;
  };
  std::vector<book_entry> book;
  unsigned seed = 500;
  int failures = 0;
  int kinds[4] = {};
  for (int step = 0; step < 16; ++step) {
    int kind = static_cast<int>(rng() % 4);
    if (stored.empty()) kind = 0;
    if (kind == 3 && book.empty()) kind = 2;
    game_ptr g;
    std::int32_t victim = -1;
    board_array at{};
    move_record next{};
    std::size_t book_index = 0;
    if (kind == 0) {
      g.reset(fixture::random_game(++seed, 6 + static_cast<int>(rng() % 12), 3));
      set_header_text(g->header.players, 29, "A-B");
    } else if (kind == 1) {
      victim = std::next(stored.begin(), static_cast<long>(rng() % stored.size()))->first;
    } else if (kind == 2) {
      // A book move at a position of a stored game.
      game_record& src =
          *std::next(stored.begin(), static_cast<long>(rng() % stored.size()))->second;
      const int ply = static_cast<int>(rng() % src.count);
      goto_move(src, ply);
      at = src.board;
      next = src.moves[ply].move;
      goto_move(src, src.count);
    } else {
      book_index = rng() % book.size();
    }
    bool clean = false;
    for (long nth = 1; !clean && nth < 3000; ++nth) {
      const auto before = take();
      file_fault_inject(nth, EIO, false, fault_scope::any, step % 3 == 2);
      std::int32_t number = -1;
      int rc = 0;
      switch (kind) {
        case 0:
          rc = register_game(*g, names_from_header(g->header), number, false, &quiet, tables);
          break;
        case 1:
          rc = delete_stored_game(&quiet, tables, stored.at(victim)->header);
          break;
        case 2:
          rc = register_book_move(log, a_, e_, f_, at, false, next, nullptr, 100, 100, "p", "m");
          break;
        default:
          rc = remove_book_move(a_, e_, f_, book[book_index].code, book[book_index].move,
                                book[book_index].side);
          break;
      }
      clean = !file_fault_fired();
      file_fault_clear();
      if (rc != 0) {
        ++failures;
        ASSERT_FALSE(clean) << "step " << step << " failed without a fault";
        ASSERT_EQ(take(), before) << "step " << step << " kind " << kind << " fault " << nth;
        continue;
      }
      clean = true;
      ++kinds[kind];
      if (kind == 0) {
        stored[number] = std::move(g);
      } else if (kind == 1) {
        stored.erase(victim);
      } else if (kind == 2) {
        book_entry b{};
        ASSERT_EQ(pack_position(at, b.code), kCodeOk);
        b.move = pack_move_record(next, b.code);
        b.side = at.w[kSideToMoveWord];
        bool known = false;
        for (const book_entry& x : book)
          known = known || (std::memcmp(x.code.bytes, b.code.bytes, 44) == 0 && x.move == b.move);
        if (!known) book.push_back(b);
      } else {
        book.erase(book.begin() + static_cast<long>(book_index));
      }
    }
    ASSERT_TRUE(clean);
    expect_invariants();
    if (HasFailure()) break;
  }
  EXPECT_GT(failures, 50);
  for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[k], 0) << "step kind " << k << " never ran";
  expect_tables_sound();
  registration_stamp_override.clear();
}

}  // namespace
}  // namespace mox
