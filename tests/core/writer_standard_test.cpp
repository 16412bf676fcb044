// The standard game text: golden listings (an empty game, 21 and 40 moves, a
// handicap game whose second player moves first, a page break inside the
// start diagram), the parts of a move comment that the writers use, and the
// wrapping of long texts. Golden files are UTF-8; the writer's Shift-JIS is
// converted before the comparison. MOX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/csa_reader.h"
#include "core/record_writers.h"
#include "platform/console_text.h"
#include "tests/core/csa_test_support.h"

namespace mox {
namespace {

using namespace csa_test;

// Both directories are compile-time definitions from the build, so the tests do not depend on the
// directory they are started in.
const std::string kFixtures = std::string(MOX_FIXTURES_DIR) + "/csa/";
const std::string kGolden = std::string(MOX_SOURCE_DIR) + "/tests/core/golden/";

// A failed conversion is recorded as a test failure, but the caller still gets whatever reached
// out.
std::string to_utf8(const std::string& sjis) {
  std::string out;
  EXPECT_TRUE(text_cp932_to_utf8(sjis.data(), sjis.size(), &out)) << "not Shift-JIS";
  return out;
}

// An update run writes the file and then still compares against what it reads back, so it also
// proves that the write arrived. The ASSERT leaves only this helper; the calling test goes on. The
// file is opened in binary mode to keep newlines and form feeds byte for byte.
void expect_golden(const std::string& name, const std::string& sjis) {
  const std::string text = to_utf8(sjis);
  const std::string path = kGolden + name;
  if (const char* u = std::getenv("MOX_UPDATE_GOLDEN"); u && std::strcmp(u, "1") == 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(text, read_file(path)) << name;
}

// Reads only the first game of the file. The caller owns the result and releases it with
// game_free.
game_record* read_fixture(const char* name) {
  text_stream in(read_file(kFixtures + name));
  read_result r = read_next(in.file);
  EXPECT_EQ(r.status, kCsaGame) << name << r.message;
  return r.game;
}

// The game cut after n moves.
void keep_moves(game_record& game, int n) {
  // truncate_moves takes no count: it cuts at the current move, so the game must stand on move n
  // first. It is then wound back to the start for the writers.
  goto_move(game, n);
  (void)truncate_moves(&game);
  goto_move(game, 0);
}

std::string kifu(const game_record& game, page_settings page) {
  return written([&](std::FILE* out) { EXPECT_EQ(write_kifu_buffer(game, out, page), 0); });
}

TEST(StandardText, EmptyGame) {
  game_record* game = game_new(nullptr, 0);
  const std::string text = kifu(*game, {60, 72});
  expect_golden("kifu-empty.txt", text);
  // Nine header lines, one empty line, a form feed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  // The three bytes are the end of the last header line, the empty line and the form feed.
  EXPECT_EQ(text.substr(text.size() - 3), "\n\n\f");
  game_free(game);
}

// The listing puts two moves on a row, so 21 moves leave the last row half filled while 40 fill
// every row.
TEST(StandardText, TwentyOneAndFortyMoves) {
  for (int n : {21, 40}) {
    game_record* game = read_fixture("suite-even.csa");
    keep_moves(*game, n);
    // Stops here if the fixture is shorter than n, before a wrong listing could be compared or
    // written as golden.
    ASSERT_EQ(game->count, n);
    expect_golden("kifu-" + std::to_string(n) + ".txt", kifu(*game, {60, 72}));
    game_free(game);
  }
}

TEST(StandardText, HandicapSecondPlayerFirst) {
  game_record* game = read_fixture("suite-handicap.csa");
  const std::string text = kifu(*game, {60, 72});
  expect_golden("kifu-handicap.txt", text);
  EXPECT_NE(text.find("    上手                      下手\n"), std::string::npos);
  const std::string csa = written([&](std::FILE* out) {
    (void)write_csa_buffer(*game, out, {60, 72});
  });
  // The second player's back rank is complete and the rank before it is empty: the rook and the
  // bishop are the pieces given away.
  EXPECT_NE(csa.find("P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\nP2 *  *  *  *  *  *  *  *  * \n"),
            std::string::npos);
  // The lone "-" names the side to move, and the first move carries the same sign.
  EXPECT_NE(csa.find("\n-\n-4132KI\n"), std::string::npos);
  game_free(game);
}

TEST(StandardText, PageBreakInsideTheDiagram) {
  game_record* game = read_fixture("suite-setup.csa");
  const std::string text = kifu(*game, {16, 72});
  expect_golden("kifu-page-break.txt", text);
  // The 16th line, the fifth rank of the diagram, is followed by a form feed.
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) at = text.find('\n', at) + 1;
  EXPECT_EQ(text[at], '\f');
  game_free(game);
}

TEST(CommentTime, Table) {
  struct row {
    const char* comment;
    // Counted in bytes of the two-byte encoding, padding included: "  1分" is three bytes and one
    // character of two, so 5. It is 0 when the comment has no minutes.
    int minutes_length;
    // Minutes and seconds together, as in 1 * 60 + 15 = 75; -1 means that the comment does not
    // begin with a time.
    int seconds;
    // The text after the time mark. Null here demands a null pointer, so an empty string would not
    // pass.
    const char* rest;
  } rows[] = {
      {"  1分15秒。good", 5, 75, "good"},
      {"  1分。", 5, 60, nullptr},
      {" 12分。x", 5, 720, "x"},
      {" 5秒。", 0, 5, nullptr},
      {"59秒。あ", 0, 59, "あ"},
      {"1分15秒。x", 3, 75, "x"},  // minutes without the reader's padding
      {"plain text", 0, -1, "plain text"},
      {"", 0, -1, nullptr},
      {nullptr, 0, -1, nullptr},
      {"123456789分。", 0, -1, "123456789分。"},  // the mark ends past the 11th byte
      {"1234567あ分。", 0, -1, "1234567あ分。"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.comment ? r.comment : "(null)");
    const comment_time t = split_comment_time(r.comment);
    EXPECT_EQ(t.minutes_length, r.minutes_length);
    EXPECT_EQ(t.seconds, r.seconds);
    if (r.rest) {
      EXPECT_STREQ(t.rest, r.rest);
    } else {
      EXPECT_EQ(t.rest, nullptr);
    }
  }
}

TEST(CommentTime, ShownInTheListingAndAsCsaTime) {
  game_record* game = game_new(nullptr, 4);
  text_stream in("N+a\nN-b\nPI\n+\n+7776FU,T75\n'注釈:short\n-3334FU,T5\n");
  // The reader is handed an existing game, and only r.game is freed at the end.
  read_result r = read_next(in.file, game);
  ASSERT_EQ(r.status, kCsaGame);
  const std::string text = kifu(*r.game, {60, 72});
  // 75 seconds show as one whole minute in the listing; the 5 seconds of the second move leave its
  // time column blank.
  EXPECT_NE(text.find("  1 ７六歩      1分         2 ３四歩    \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  1手目: short\n"), std::string::npos);
  // The second move has a time but no words, so it gets no comment line.
  EXPECT_EQ(text.find("  2手目"), std::string::npos);
  const std::string csa = written([&](std::FILE* out) {
    (void)write_csa_buffer(*r.game, out, {60, 72});
  });
  // The CSA form gives back the exact seconds, which the listing has dropped.
  EXPECT_NE(csa.find("+7776FU,T75\n'注釈:short\n-3334FU,T5\n"), std::string::npos) << csa;
  game_free(r.game);
}

TEST(WriteWrapped, LinesNeverSplitACharacter) {
  // The odd leading byte shifts every two-byte character off even offsets. The 201 bytes wrap as
  // 71, 72 and 58.
  std::string text = "a";
  for (int i = 0; i < 100; ++i) text += "あ";
  const std::string out =
      written([&](std::FILE* f) { write_wrapped(text.c_str(), 72, "", f, nullptr, 0); });
  std::size_t at = 0, total = 0;
  while (at < out.size()) {
    const std::size_t nl = out.find('\n', at);
    const std::string line = out.substr(at, nl - at);
    EXPECT_LE(line.size(), 72u);
    EXPECT_EQ(line.size() % 2, total == 0 ? 1u : 0u);  // 'a' then whole characters
    total += line.size();
    at = nl + 1;
  }
  // Together the lines hold every byte of the text, so wrapping drops and repeats nothing.
  EXPECT_EQ(total, text.size());
  const std::string first = out.substr(0, out.find('\n'));
  EXPECT_EQ(first.size(), 71u);  // 72 would halve a character
}

TEST(WriteWrapped, PrefixOnContinuationLines) {
  // The prefix takes 6 of the 10 bytes, leaving four letters a line. The first line brings its own
  // prefix inside the text.
  const std::string out = written(
      [&](std::FILE* f) { write_wrapped("'注釈:abcdefghij", 10, "'注釈:", f, nullptr, 0); });
  EXPECT_EQ(out, std::string("'注釈:abcd\n'注釈:efgh\n'注釈:ij\n"));
}

TEST(WriteWrapped, WidthAtOrBelowThePrefixStillMakesProgress) {
  for (int width : {7, 6, 3, 0, -5}) {
    SCOPED_TRACE(width);
    const std::string out =
        written([&](std::FILE* f) { write_wrapped("xyあい", width, "'注釈:", f, nullptr, 0); });
    // The whole text is 6 bytes, so it fits on the first line, which gets no prefix.
    if (width >= 6) {
      EXPECT_EQ(out, std::string("xyあい\n"));
    } else if (width == 3) {
      // "xyあ" would need 4 bytes. On later lines the prefix alone exceeds the width, and one
      // character is written all the same, or the loop would not end.
      EXPECT_EQ(out, std::string("xy\n'注釈:あ\n'注釈:い\n"));
    } else {
      EXPECT_EQ(out, std::string("x\n'注釈:y\n'注釈:あ\n'注釈:い\n"));
    }
  }
}

TEST(WriteWrapped, CountsLinesAndBreaksPages) {
  // One line is already on the page, so two more fill the page of three. The form feed restarts
  // the count, and "ef" makes it 1.
  int counter = 1;
  const std::string out =
      written([&](std::FILE* f) { write_wrapped("abcdef", 2, "", f, &counter, 3); });
  EXPECT_EQ(out, "ab\ncd\n\fef\n");
  EXPECT_EQ(counter, 1);
}

TEST(WriteDiagram, HandsWithCountsAndPawnsLast) {
  const position_code code = code_of("+59OU -51OU +00FU +00KI +00KI +00FU +00HI -00FU");
  const std::string out = written([&](std::FILE* f) { write_diagram(code, f); });
  EXPECT_EQ(out.substr(0, out.find('\n')), "後手持駒:歩 ");
  // The pawns were given first but come last, and a single piece is shown without a count.
  EXPECT_EQ(out.substr(out.rfind("先手")), "先手持駒:飛 金2 歩2 \n");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12);
  // Only two kings and six pieces in hand are in use, so the rest of the set is in neither place;
  // the even position uses them all.
  EXPECT_EQ(has_boxed_piece(code), 1);
  position_code even;
  init_position_code(even, 1);
  EXPECT_EQ(has_boxed_piece(even), 0);
}

TEST(WriteCsaPosition, HandEntriesOneLineEach) {
  board_array board;
  board_clear(board);
  // Board indices are file * 10 + rank: 59 is file 5, rank 9. Files are written from 9 down to 1,
  // so file 5 is the middle column.
  board.w[59] = make_piece(0, kKing, 0);
  board.w[51] = make_piece(1, kKing, 0);
  board.w[55] = make_piece(1, kBishop, 1);
  // Two entries of the same kind are not merged: nine pawns and one pawn give two P+ lines.
  board.w[kHandBase[0] + 2] = 179;  // nine pawns
  board.w[kHandBase[0] + 3] = 171;  // and one more
  board.w[kHandBase[0] + 4] = 32;   // two golds
  board.w[kHandBase[1] + 4] = 141;  // one silver
  const std::string out = written([&](std::FILE* f) { write_csa_position(board, f); });
  EXPECT_EQ(out,
            "P1 *  *  *  * -OU *  *  *  * \n"
            "P2 *  *  *  *  *  *  *  *  * \n"
            "P3 *  *  *  *  *  *  *  *  * \n"
            "P4 *  *  *  *  *  *  *  *  * \n"
            "P5 *  *  *  * -UM *  *  *  * \n"
            "P6 *  *  *  *  *  *  *  *  * \n"
            "P7 *  *  *  *  *  *  *  *  * \n"
            "P8 *  *  *  *  *  *  *  *  * \n"
            "P9 *  *  *  * +OU *  *  *  * \n"
            "P+00FU00FU00FU00FU00FU00FU00FU00FU00FU\n"
            "P+00FU\n"
            "P+00KI00KI\n"
            "P-00GI\n");
}

TEST(WriterErrors, RefusedWritesAreReported) {
  game_record* game = read_fixture("suite-even.csa");
  for (int csa = 0; csa < 2; ++csa) {
    // Every write to /dev/full fails for lack of space. As stdio buffers output, the error may
    // show only at a flush, so the writer has to check before it returns.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const int status =
        csa ? write_csa_buffer(*game, full, {60, 72}) : write_kifu_buffer(*game, full, {60, 72});
    EXPECT_EQ(status, kWriteFailed);
    std::fclose(full);
  }
  game_free(game);
}

}  // namespace
}  // namespace mox
