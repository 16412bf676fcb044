// bookbank's position scan over the stored games: the position or its
// mirror with the side to move exchanged, after 0 to 59 moves.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "bookbank/screens/bookbank_screens.h"
#include "engine/decimal_field.h"
#include "gamebank/search_run.h"
#include "tests/bookbank_screens/bookbank_fixture.h"

namespace mox {
namespace {

using bookbank_fixture::even_start;
using bookbank_fixture::spot;
using gamebank_fixture::game_db;

struct search_tables {
  rdb_table *a = nullptr, *b = nullptr, *d = nullptr;
  explicit search_tables(const std::string& dir) {
    gamebank_fixture::use_db(dir);  // kyinfo.mox goes there too
    a = rdb_open_table((dir + "/MOXDB_A").c_str());
    b = rdb_open_table((dir + "/MOXDB_B").c_str());
    d = rdb_open_table((dir + "/MOXDB_D").c_str());
  }
  ~search_tables() {
    for (rdb_table* t : {a, b, d}) {
      DBD_Forget(t);
      (void)rdb_close_table(t);
    }
  }
};

// Game number -> matched move for every stored game the scan takes.
std::map<std::int32_t, int> hits(const search_tables& t, const board_array& board) {
  position_filter* filter = book_search_filter(board);
  EXPECT_EQ(filter->mode(), 1);  // as a run starts: the condition is read
  std::map<std::int32_t, int> found;
  for (const auto& [n, row] : fixture::rows_of(t.b)) {
    game_header h;
    std::memcpy(&h, row.data(), sizeof h);
    int move = -1;
    if (filter->match(h, t.a, t.d, move) == 1) found[n] = move;
  }
  return found;
}

// The position of stored game `number` after `moves` moves.
spot game_position(const search_tables& t, std::int32_t number, int moves) {
  game_header h{};
  for (const auto& [n, row] : fixture::rows_of(t.b))
    if (n == number) std::memcpy(&h, row.data(), sizeof h);
  position_row row{};
  EXPECT_EQ(DBA_Read(t.a, digits_to_long(h.start_id, 8), row), kRdbOk);
  spot p;
  position_row_code(row, p.code);
  p.side = h.side == '1' ? 1 : 0;
  std::vector<move_code> codes;
  EXPECT_EQ(DBD_ReadAll(t.d, 1, number, codes), kRdbOk);
  for (int i = 0; i < moves; ++i) {
    EXPECT_EQ(apply_move_code(p.code, codes[static_cast<std::size_t>(i)]), kCodeOk);
    p.side ^= 1;
  }
  return p;
}

spot mirrored(spot p, bool exchange_side) {
  mirror_position_key(p.code);
  if (exchange_side) p.side ^= 1;
  return p;
}

TEST(BookSearch, EvenStartFindsTheEvenGamesAtTheirStartAlsoTurned) {
  game_db db(gamebank_fixture::suite_paths());
  search_tables t(db.dir);
  // The games that start from the even position, first player to move.
  std::map<std::int32_t, int> even_games;
  const position_id even = DBA_GetId(t.a, even_start().code);
  for (const auto& [n, row] : fixture::rows_of(t.b)) {
    game_header h;
    std::memcpy(&h, row.data(), sizeof h);
    if (digits_to_long(h.start_id, 8) == even && h.side == '0') even_games[n] = 0;
  }
  ASSERT_FALSE(even_games.empty());
  EXPECT_EQ(hits(t, even_start().board()), even_games);
  // The even start with the second player to move is the mirror of the even
  // start with the first player to move: the turned form finds the same.
  spot second = even_start();
  second.side = 1;
  EXPECT_EQ(hits(t, second.board()), even_games);
}

TEST(BookSearch, APositionOfAGameWithinTheFirst60PositionsAndNotBeyond) {
  game_db db(gamebank_fixture::suite_paths());
  search_tables t(db.dir);
  const spot after1 = game_position(t, 0, 1);
  EXPECT_EQ(hits(t, after1.board())[0], 1);
  // Decision: the turned search exchanges the side to move as well.
  EXPECT_EQ(hits(t, mirrored(after1, true).board())[0], 1);
  EXPECT_EQ(hits(t, mirrored(after1, false).board()).count(0), 0u);
  EXPECT_EQ(hits(t, game_position(t, 0, 59).board())[0], 59);
  EXPECT_EQ(hits(t, game_position(t, 0, 60).board()).count(0), 0u);
}

}  // namespace
}  // namespace mox
