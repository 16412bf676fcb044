// The writers of stored games: a game registered into the game tables and
// written from them gives the same bytes as the same game written from
// memory, in both forms; random games survive CSA out and back in; a missing
// start position and a refused write are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/csa_reader.h"
#include "core/game_registration.h"
#include "core/record_writers.h"
#include "engine/record_file.h"
#include "tests/core/csa_test_support.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/game_fixture.h"

namespace mox {
namespace {

using namespace csa_test;

// The same page for stored and in-memory writes, since a different page length would move the form
// feeds.
constexpr page_settings kPage{60, 72};

// Adds registration to the database fixture: a test stores a game, gets its header row, and hands
// that row with the table handles to the writers.
class StoredWriters : public fixture::GameDb {
 protected:
  game_tables tables() { return {a_, b_, d_, f_}; }

  // Registers the game and returns its stored header row.
  game_header store(game_record& game) {
    // register_game fills this in; the header row is then read from the table by that number, so
    // the tests work with what was really stored.
    std::int32_t number = -1;
    std::string said;
    // Messages are gathered so that a failed registration shows its reason in the test output.
    message_sink window{[&](const char* t) { said += t; }, [] {}};
    EXPECT_EQ(register_game(game, names_from_header(game.header), number, false, &window, tables()),
              0)
        << said;
    game_header row{};
    EXPECT_EQ(rdb_read_record(b_->index_set->rf, number, &row), 0);
    return row;
  }
};

TEST_F(StoredWriters, TablesAndMemoryGiveTheSameBytes) {
  // Fixes the registration time, so the line expected in the CSA text is known. The override is
  // global and is cleared at the end of the test.
  registration_stamp_override = "20260102030405";
  for (const char* name :
       {"suite-even.csa", "suite-handicap.csa", "suite-multi.csa", "suite-setup.csa"}) {
    SCOPED_TRACE(name);
    text_stream in(read_file(std::string(MOX_FIXTURES_DIR) + "/csa/" + name));
    for (;;) {
      read_result r = read_next(in.file);
      // Any other status, the end of the file included, ends the loop, so a file with several
      // games has each one checked.
      if (r.status != kCsaGame) break;
      // Registration comes before both writes. The stored CSA text holds the game number and time,
      // and it can equal the text from memory only if the game in memory has them by then too.
      const game_header row = store(*r.game);
      for (int csa = 0; csa < 2; ++csa) {
        std::string said;
        const message_sink sink = string_sink(said);
        const std::string stored = written([&](std::FILE* out) {
          EXPECT_EQ(csa ? write_csa(&sink, a_, d_, f_, row, out, kPage)
                        : write_kifu(&sink, a_, d_, f_, row, out, kPage),
                    0);
        });
        const std::string memory = written([&](std::FILE* out) {
          EXPECT_EQ(
              csa ? write_csa_buffer(*r.game, out, kPage) : write_kifu_buffer(*r.game, out, kPage),
              0);
        });
        EXPECT_EQ(stored, memory) << (csa ? "CSA" : "standard");
        // A successful write says nothing to the message sink.
        EXPECT_EQ(said, "");
      }
      // The stored game carries its number and registration time in the CSA form.
      const std::string csa =
          written([&](std::FILE* out) { (void)write_csa(nullptr, a_, d_, f_, row, out, kPage); });
      EXPECT_NE(csa.find("'登録日時:20260102030405\n"), std::string::npos);
      EXPECT_NE(csa.find("'対局番号:" + header_text(row.number, 6) + "\n"), std::string::npos);
      game_free(r.game);
    }
  }
  // Left set, the fixed time would carry over into later tests of this program.
  registration_stamp_override.clear();
}

TEST_F(StoredWriters, MissingStartPositionIsReported) {
  game_record* game = game_new(nullptr, 0);
  game_header row = store(*game);
  // The header is valid except for this eight-byte id, which names no stored start position. It is
  // a fixed-width field, so no terminator is copied.
  std::memcpy(row.start_id, "00000001", 8);
  for (int csa = 0; csa < 2; ++csa) {
    std::string said;
    const message_sink sink = string_sink(said);
    int status = 0;
    const std::string text = written([&](std::FILE* out) {
      status = csa ? write_csa(&sink, a_, d_, f_, row, out, kPage)
                   : write_kifu(&sink, a_, d_, f_, row, out, kPage);
    });
    EXPECT_EQ(status, 10);
    // The message carries the same number as the returned status.
    EXPECT_EQ(said, "盤面DB 検索エラー(10)\n");
    // The start position is looked up before anything is written, so a failed lookup leaves no
    // half-made text.
    EXPECT_EQ(text, "");
  }
  game_free(game);
}

TEST_F(StoredWriters, RefusedWriteIsReportedNotTakenForOutput) {
  game_record* game = fixture::random_game(7, 30, 4);
  const game_header row = store(*game);
  for (int csa = 0; csa < 2; ++csa) {
    // Opened afresh for each form, so the error state of one stream cannot pass for a failure of
    // the next writer.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::string said;
    const message_sink sink = string_sink(said);
    const int status = csa ? write_csa(&sink, a_, d_, f_, row, full, kPage)
                           : write_kifu(&sink, a_, d_, f_, row, full, kPage);
    std::fclose(full);
    EXPECT_EQ(status, kWriteFailed);
    EXPECT_EQ(said, kWriteErrorMessage);
  }
  game_free(game);
}

// Moves compared as what they mean: a drop's hand slot is not part of it.
std::string move_meaning(const game_record& g) {
  // Joins the CSA moves with each move's earlier piece, captured piece and text. One string per
  // game makes a mismatch readable in the test output.
  std::string out = csa_moves(g);
  for (int i = 0; i < g.count; ++i) {
    const move_record& m = g.moves[i].move;
    out += "|" + std::to_string(m.piece_before) + "," + std::to_string(m.captured) + "," +
           g.moves[i].text;
  }
  return out;
}

TEST(CsaRoundTrip, RandomGamesWrittenAndReadBack) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    game_record* game = fixture::random_game(seed, 120, 3);
    // Times in some comments, as the reader writes them.
    for (int i = 0; i < game->count; i += 5) {
      char text[64];
      // The widths match the reader's padding, so the comment can come back byte for byte. For i =
      // 35 this gives 6 minutes and 36 seconds. As i is a multiple of 5, i % 60 is at most 55 and
      // the seconds stay below 60.
      std::snprintf(text, sizeof text, "%3d分%2d秒。%s", i / 7 + 1, i % 60 + 1,
                    game->moves[i].comment ? game->moves[i].comment : "");
      // Freed only after snprintf has copied the old comment into text; the game then owns the new
      // copy.
      std::free(game->moves[i].comment);
      game->moves[i].comment = game_text_copy(text);
    }
    const std::string text =
        written([&](std::FILE* out) { EXPECT_EQ(write_csa_buffer(*game, out, kPage), 0); });
    text_stream in(text);
    read_result r = read_next(in.file);
    // Stops before r.game is used if the text could not be read back.
    ASSERT_EQ(r.status, kCsaGame) << r.message;
    EXPECT_EQ(header_bytes(r.game->header), header_bytes(game->header));
    // The start positions are compared as bytes, apart from the moves, so a wrong start cannot
    // hide behind equal moves.
    EXPECT_EQ(bytes_of(start_code(*r.game)), bytes_of(start_code(*game)));
    EXPECT_EQ(move_meaning(*r.game), move_meaning(*game));
    EXPECT_EQ(comments(*r.game), comments(*game));
    game_free(r.game);
    game_free(game);
  }
}

}  // namespace
}  // namespace mox
