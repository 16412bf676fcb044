/*
 * Drives the position, game header, move and comment tables through their calls and compares the
 * results with the raw bytes of the stored rows, so both behaviour and row layout are pinned.
 * Adding or deleting a game also changes the use count of its start position, while moves and
 * comments are cut into numbered rows of 20 codes or 45 bytes. Expected ids and game numbers
 * follow from earlier calls in the same test, so the order of steps matters. Move reading and the
 * append cache live on between calls, and some tests interrupt them on purpose.
 */
#include "core/game_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/index_set.h"
#include "engine/table.h"
#include "platform/file_io.h"
#include "tests/core/game_db_fixture.h"

namespace mox {
namespace {

using fixture::GameDb;

position_code even_code() {
  position_code c;
  init_position_code(c, 1);
  return c;
}

// Codes that all hash alike: word 0 gains k, word 1 loses k.
position_code colliding_code(int k) {
  position_code c;
  // The two words add up to 200 for every k, so only the split tells the codes apart: k = 3 gives
  // bytes 3 and 197. k has to stay within 0 to 200 for both to fit a byte.
  std::memset(c.bytes, 0, sizeof c.bytes);
  c.bytes[0] = static_cast<std::uint8_t>(k);
  c.bytes[4] = static_cast<std::uint8_t>(200 - k);
  return c;
}

std::string row_text(const std::string& row, int offset, int width) {
  return row.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
}

using GameTables = GameDb;

TEST_F(GameTables, EvenStartGameRowsHaveTheirGoldenBytes) {
  game_header h{};
  set_header_text(h.players, 29, "A-B");
  std::memset(h.reserved, 0x55, sizeof h.reserved);  // the layer zeroes them
  std::int32_t n = DBB_Add(a_, b_, h, even_code(), 0);
  ASSERT_EQ(n, 0);
  const auto b = fixture::rows_of(b_);
  ASSERT_EQ(b.size(), 1u);
  const std::string& row = b.at(0);
  ASSERT_EQ(row.size(), 250u);
  EXPECT_EQ(row_text(row, 0, 4), std::string("A-B\0", 4));
  EXPECT_EQ(row_text(row, 227, 8), "09199800");
  EXPECT_EQ(row[235], '0');
  EXPECT_EQ(row_text(row, 236, 6), "000000");
  EXPECT_EQ(row_text(row, 242, 8), std::string(8, '\0'));
  // Comparing the struct with the row works only while game_header has exactly the row's 250-byte
  // layout, without padding between its fields.
  EXPECT_EQ(std::memcmp(&h, row.data(), 250), 0) << "the caller's header gets the same fields";

  const auto a = fixture::rows_of(a_);
  ASSERT_EQ(a.size(), 1u);
  const std::string& pos = a.begin()->second;
  // The parts lie back to back: the id in 8 digits, the code in 44 bytes, the use count in 4. Id
  // 09199800 is hash 91998 followed by serial 00, the same text the header row holds at offset
  // 227.
  EXPECT_EQ(row_text(pos, 0, 8), "09199800");
  position_code even = even_code();
  EXPECT_EQ(row_text(pos, 8, 44), std::string(reinterpret_cast<char*>(even.bytes), 44));
  EXPECT_EQ(row_text(pos, 52, 4), std::string("\1\0\0\0", 4)) << "use count 1, little-endian";

  // A second player's start side is '1'.
  game_header h2{};
  set_header_text(h2.players, 29, "C-D");
  // The last argument decides the side: 0 gave '0' above and 5 gives '1' here. Both games start
  // from the same position, so they share one position row, whose use count is 2 below.
  ASSERT_EQ(DBB_Add(a_, b_, h2, even_code(), 5), 1);
  EXPECT_EQ(h2.side, '1');
  EXPECT_EQ(std::string(h2.number, 6), "000001");
  position_row prow;
  ASSERT_EQ(DBA_Read(a_, 9199800, prow), 0);
  EXPECT_EQ(position_row_uses(prow), 2);
}

TEST_F(GameTables, MoveBlockRowOfGameTwelve) {
  for (int i = 0; i < 21; ++i) ASSERT_EQ(DBD_Append(d_, 1, 12, static_cast<move_code>(100 + i)), 0);
  const auto rows = fixture::rows_of(d_);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> sorted;
  for (const auto& [n, r] : rows) sorted.push_back(r);
  // Sorting by text makes the test independent of row numbers. The key comes first in a row: the
  // digit 1, the game number 12 right-aligned in six places, then two block digits, so block 00
  // sorts before 01.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(row_text(sorted[0], 0, 9), "1    1200");
  EXPECT_EQ(row_text(sorted[1], 0, 9), "1    1201");
  // Block 01: code 120 in slot 0, 19 free slots, 11 zero bytes.
  std::string expect("\x78\x00", 2);
  for (int s = 1; s < 20; ++s) expect += std::string("\xff\xff", 2);
  EXPECT_EQ(row_text(sorted[1], 9, 40), expect);
  EXPECT_EQ(row_text(sorted[1], 49, 11), std::string(11, '\0'));
  EXPECT_EQ(row_text(sorted[0], 9, 2), std::string("\x64\x00", 2));
}

TEST_F(GameTables, CollidingHashesTakeTheLowestFreeSerial) {
  const std::uint32_t hash = position_hash(colliding_code(0));
  for (int k = 1; k < 101; ++k) ASSERT_EQ(position_hash(colliding_code(k)), hash);
  // An id is the hash times 100 plus a serial from 0 to 99, which leaves room for 100 positions
  // per hash.
  const position_id base = static_cast<position_id>(hash) * 100;
  EXPECT_EQ(DBA_Add(a_, colliding_code(0), 0), base + 0);
  EXPECT_EQ(DBA_Add(a_, colliding_code(1), 0), base + 1);
  EXPECT_EQ(DBA_GetId(a_, colliding_code(1)), base + 1);
  // A position that is not stored is answered with the bitwise complement of its hash instead of
  // an id; db_status holds the reason.
  EXPECT_EQ(DBA_GetId(a_, colliding_code(2)), ~static_cast<position_id>(hash));
  EXPECT_EQ(db_status, kRdbNotFound);
  ASSERT_EQ(DBA_Delete(a_, base), 0);
  EXPECT_EQ(DBA_Add(a_, colliding_code(2), 0), base + 0) << "serial 00 is free again";
  // Code 1 still holds serial 1 and code 2 took serial 0, so code 3 gets serial 2 and code 100
  // gets 99, the last one.
  for (int k = 3; k < 101; ++k) ASSERT_EQ(DBA_Add(a_, colliding_code(k), 0), base + k - 1) << k;
  EXPECT_EQ(fixture::rows_of(a_).size(), 100u);
  EXPECT_EQ(DBA_Add(a_, colliding_code(0), 0), ~static_cast<position_id>(hash))
      << "the hundred-and-first position of one hash is refused";
  EXPECT_EQ(fixture::rows_of(a_).size(), 100u);
  for (int k : {1, 2, 50, 100}) EXPECT_GE(DBA_GetId(a_, colliding_code(k)), base) << k;
  expect_tables_sound();
}

TEST_F(GameTables, FirstAndLastHashGroupsOfTheIndexAreFound) {
  // Byte sums 0 and 999982 give the lowest and the highest hash.
  position_code low{}, high{};
  std::memset(low.bytes, 0, sizeof low.bytes);
  std::memset(high.bytes, 0, sizeof high.bytes);
  high.bytes[0] = 0x2E;  // 999982 = 0x000F422E
  high.bytes[1] = 0x42;
  high.bytes[2] = 0x0F;
  ASSERT_EQ(position_hash(low), 0u);
  ASSERT_EQ(position_hash(high), 999982u);
  // The hash of the even start, 91998, lies between the other two, so the low and high positions
  // form the first and last groups of the index.
  const position_id even = DBA_Add(a_, even_code(), 0);
  const position_id lo = DBA_Add(a_, low, 0);
  const position_id hi = DBA_Add(a_, high, 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 99998200);
  EXPECT_EQ(DBA_GetId(a_, low), lo);
  EXPECT_EQ(DBA_GetId(a_, high), hi);
  EXPECT_EQ(DBA_GetId(a_, even_code()), even);
  position_row row;
  ASSERT_EQ(DBA_Read(a_, 0, row), 0);
  EXPECT_EQ(DBA_Read(a_, 1, row), kRdbNotFound);
}

TEST_F(GameTables, DeletingTheLastGameOfAStartRemovesThePosition) {
  // One position row serves both games with a use count of 2. The first deletion lowers it to 1;
  // the second removes the row together with the last header.
  game_header h1{}, h2{};
  ASSERT_EQ(DBB_Add(a_, b_, h1, even_code(), 0), 0);
  ASSERT_EQ(DBB_Add(a_, b_, h2, even_code(), 0), 1);
  ASSERT_EQ(DBB_Delete(a_, b_, 0), 0);
  position_row row;
  ASSERT_EQ(DBA_Read(a_, 9199800, row), 0);
  EXPECT_EQ(position_row_uses(row), 1);
  ASSERT_EQ(DBB_Delete(a_, b_, 1), 0);
  EXPECT_TRUE(fixture::rows_of(a_).empty());
  EXPECT_TRUE(fixture::rows_of(b_).empty());
  EXPECT_EQ(DBB_Delete(a_, b_, 1), kRdbNotFound);
}

TEST_F(GameTables, DeleteWithoutItsStartRowStillDeletesTheHeader) {
  game_header h{};
  ASSERT_EQ(DBB_Add(a_, b_, h, even_code(), 0), 0);
  // Removing the position directly sets up the mismatch. DBB_Delete then reports kDbStartMissing
  // but has still removed the header, so a nonzero result there does not mean that nothing
  // changed.
  ASSERT_EQ(DBA_Delete(a_, 9199800), 0);
  EXPECT_EQ(DBB_Delete(a_, b_, 0), kDbStartMissing);
  EXPECT_TRUE(fixture::rows_of(b_).empty());
}

// Appends up to 2000 codes and truncates at block boundaries and inside
// blocks, against a vector model; the 2001st code is refused every time.
TEST_F(GameTables, MoveBlocksAppendAndTruncateAcrossBoundaries) {
  std::vector<move_code> model;
  // A failed ASSERT leaves only this lambda, not the test. The row count is the code count divided
  // by 20, rounded up: 21 codes need 2 rows and 0 codes need none, so a truncation must not leave
  // empty blocks behind.
  auto check = [&](const char* what) {
    std::vector<move_code> stored;
    ASSERT_EQ(DBD_ReadAll(d_, 1, 7, stored), 0) << what;
    ASSERT_EQ(stored, model) << what;
    ASSERT_EQ(fixture::rows_of(d_).size(), (model.size() + 19) / 20) << what;
  };
  for (int i = 0; i < kMaxStoredMoves; ++i) {
    model.push_back(static_cast<move_code>(i % 4000));
    ASSERT_EQ(DBD_Append(d_, 1, 7, model.back()), 0) << i;
  }
  check("2000 codes");
  EXPECT_EQ(DBD_Append(d_, 1, 7, 5), kDbFull);
  EXPECT_EQ(DBD_Append(d_, 1, 7, 5), kDbFull);
  DBD_Forget(nullptr);
  EXPECT_EQ(DBD_Append(d_, 1, 7, 5), kDbFull) << "also after a fresh lookup";
  check("refused appends store nothing");
  EXPECT_EQ(DBD_First(d_, 1, 7, 2000), model[1999]);
  EXPECT_EQ(DBD_Next(), kNoMove);
  // n is the first move removed, so n - 1 codes stay. Cutting at 1981 leaves 1980 codes, exactly
  // 99 full blocks, and regrowing opens a new one; cutting at 1980 leaves 1979, so the first new
  // code fills the last slot and the second crosses into the next block.
  for (int n : {1999, 1981, 1980, 1001, 41, 21, 20, 5, 1}) {
    ASSERT_EQ(DBD_Truncate(d_, 1, 7, n), 0) << n;
    model.resize(static_cast<std::size_t>(n - 1));
    check(("truncate at " + std::to_string(n)).c_str());
    // Growing again after a truncation continues right after the last code.
    for (int i = 0; i < 2 && n > 1; ++i) {
      model.push_back(static_cast<move_code>(3000 + i));
      ASSERT_EQ(DBD_Append(d_, 1, 7, model.back()), 0);
    }
    check(("regrow after " + std::to_string(n)).c_str());
  }
  EXPECT_EQ(DBD_Truncate(d_, 1, 7, 1), kRdbNotFound) << "nothing stored any more";
  for (int i = 0; i < 40; ++i) ASSERT_EQ(DBD_Append(d_, 1, 8, static_cast<move_code>(i)), 0);
  EXPECT_EQ(DBD_First(d_, 1, 8, 41), kNoMove);
  EXPECT_EQ(DBD_First(d_, 1, 8, 40), 39);
  EXPECT_EQ(DBD_Truncate(d_, 1, 8, 41), kRdbNotFound) << "move 41 would be in block 02";
  EXPECT_EQ(DBD_Truncate(d_, 1, 8, 40), 0);
  EXPECT_EQ(DBD_Next(), kNoMove) << "a truncation ends the reading";
  expect_tables_sound();
}

// Whole blocks at once make the same rows as appending code by code, also
// after a partly filled block; codes that do not fit store nothing.
TEST_F(GameTables, BlockAppendsMakeTheRowsOfSingleAppends) {
  std::vector<move_code> codes;
  for (int i = 0; i < 120; ++i) codes.push_back(static_cast<move_code>(i * 7 % 5000));
  // Seven codes in both games make the block append below begin inside block 00: 13 of its 113
  // codes fill that row and the other 100 make five more, six in all.
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(DBD_Append(d_, 1, 1, codes[static_cast<std::size_t>(i)]), 0);
    ASSERT_EQ(DBD_Append(d_, 1, 2, codes[static_cast<std::size_t>(i)]), 0);
  }
  for (int i = 7; i < 120; ++i)
    ASSERT_EQ(DBD_Append(d_, 1, 1, codes[static_cast<std::size_t>(i)]), 0);
  ASSERT_EQ(DBD_AppendBlocks(d_, 1, 2, codes.data() + 7, 113), 0);
  // Keyed by the block digits. The values start at offset 7 and so leave out the game number, the
  // part in which the two games must differ.
  std::map<std::string, std::string> one, two;
  for (const auto& [n, row] : fixture::rows_of(d_)) {
    (row.compare(0, 7, "1     1") == 0 ? one : two)[row.substr(7, 2)] = row.substr(7);
  }
  EXPECT_EQ(one.size(), 6u);
  EXPECT_EQ(one, two);
  const auto before = take();
  // 120 codes are stored, so 1881 more would make 2001 and the whole call is refused. After
  // pop_back, 1880 codes bring the game to exactly 2000.
  std::vector<move_code> many(kMaxStoredMoves - 119, 3);
  EXPECT_EQ(DBD_AppendBlocks(d_, 1, 2, many.data(), static_cast<int>(many.size())), kDbFull);
  EXPECT_EQ(take(), before);
  many.pop_back();
  EXPECT_EQ(DBD_AppendBlocks(d_, 1, 2, many.data(), static_cast<int>(many.size())), 0);
  EXPECT_EQ(DBD_Append(d_, 1, 2, 1), kDbFull);
}

TEST_F(GameTables, ReadingAndAppendingEndEachOther) {
  for (int i = 0; i < 25; ++i) ASSERT_EQ(DBD_Append(d_, 2, 3, static_cast<move_code>(i)), 0);
  EXPECT_EQ(DBD_First(d_, 2, 3, 19), 18);
  EXPECT_EQ(DBD_Next(), 19);
  EXPECT_EQ(DBD_Next(), 20) << "continues in the next block";
  ASSERT_EQ(DBD_Append(d_, 2, 3, 25), 0);
  EXPECT_EQ(DBD_Next(), kNoMove) << "an append ends the reading";
  std::vector<move_code> all;
  ASSERT_EQ(DBD_ReadAll(d_, 2, 3, all), 0);
  EXPECT_EQ(all.size(), 26u);
  EXPECT_EQ(all.back(), 25);
}

// The cached append row belongs to one open table: after the table is
// closed and a new one opened (possibly at the same address), the next
// append looks its block up again.
TEST_F(GameTables, AppendCacheIsClearedWhenItsTableCloses) {
  ASSERT_EQ(DBD_Append(d_, 1, 1, 10), 0);
  ASSERT_EQ(DBD_Append(d_, 1, 1, 11), 0);
  DBD_Forget(d_);
  (void)rdb_close_table(d_);
  // Without its old files the new table starts empty, so the last check can expect 12 alone; a 10
  // or 11 would be left over from the closed table.
  for (const char* ext : {".dat", ".bmp", ".ix0"})
    (void)file_remove((dir_ + "/MOXDB_D" + ext).c_str());
  rdb_table* fresh = rdb_create_table((dir_ + "/MOXDB_D").c_str());
  ASSERT_NE(fresh, nullptr);
  d_ = fresh;
  ASSERT_EQ(DBD_Append(d_, 1, 1, 12), 0);
  std::vector<move_code> all;
  ASSERT_EQ(DBD_ReadAll(d_, 1, 1, all), 0);
  EXPECT_EQ(all, std::vector<move_code>({12}));
}

TEST_F(GameTables, CommentChunkLengths) {
  // A chunk holds 45 bytes and a comment at most 100 chunks, so the lengths sit on both sides of
  // each limit. An empty text stores nothing and reports kRdbNotFound.
  const struct {
    int length;
    rdb_code status;
    std::size_t rows;
  } cases[] = {{0, kRdbNotFound, 0}, {1, 0, 1},      {45, 0, 1},
               {46, 0, 2},           {4500, 0, 100}, {4501, kRdbBadArgument, 0}};
  int key = 0;
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    const std::string k = "00000" + std::to_string(++key) + "000";
    const std::size_t before = fixture::rows_of(f_).size();
    EXPECT_EQ(DBF_Write(f_, 3, k.c_str(), text.c_str()), c.status) << c.length;
    EXPECT_EQ(fixture::rows_of(f_).size() - before, c.rows) << c.length;
    char* back = DBF_Read(f_, 3, k.c_str());
    if (c.rows == 0) {
      EXPECT_EQ(back, nullptr) << c.length;
    } else {
      ASSERT_NE(back, nullptr) << c.length;
      EXPECT_EQ(std::string(back), text);
      EXPECT_EQ(DBF_Write(f_, 3, k.c_str(), "again"), kRdbDuplicateKey);
    }
    DBF_Free(back);
  }
  // The 46-byte comment: chunk 00 full, chunk 01 one byte and a NUL.
  for (const auto& [n, row] : fixture::rows_of(f_)) {
    if (row.compare(0, 13, std::string("3000002000\0\0\0", 13)) != 0) continue;
    if (row.compare(13, 2, "01") == 0) {
      EXPECT_EQ(row_text(row, 15, 2), std::string("t\0", 2));
    }
  }
  EXPECT_EQ(DBF_Delete(f_, 3, "000004000"), 0);
  EXPECT_EQ(DBF_Delete(f_, 3, "000004000"), kRdbNotFound);
  expect_tables_sound();
}

TEST_F(GameTables, FlatReadDropsNewlines) {
  ASSERT_EQ(DBF_Write(f_, 4, "000001000", "\n\n\n"), 0);
  // A text with nothing left once its newlines are gone comes back as null, not as an empty
  // string.
  EXPECT_EQ(DBF_ReadFlat(f_, 4, "000001000"), nullptr);
  ASSERT_EQ(DBF_Write(f_, 4, "000001001", "a\nb\n"), 0);
  char* flat = DBF_ReadFlat(f_, 4, "000001001");
  ASSERT_NE(flat, nullptr);
  EXPECT_STREQ(flat, "ab");
  DBF_Free(flat);
}

TEST_F(GameTables, PrefixDeleteTakesEveryCommentOfOneNumber) {
  // The first six digits are the number that the prefix selects. 000120000 also contains 12, but
  // its first six digits are 000120, so it must stay. Fifty characters take two rows, so the
  // deletion has to remove every chunk of a comment.
  for (const char* k : {"000012000", "000012001", "000012999", "000120000", "000011000"})
    ASSERT_EQ(DBF_Write(f_, 3, k, std::string(50, 'x').c_str()), 0) << k;
  ASSERT_EQ(DBF_Write(f_, 4, "000012000", "problem"), 0);
  ASSERT_EQ(DBF_DeletePrefix(f_, 3, "000012"), 0);
  for (const char* k : {"000012000", "000012001", "000012999"}) {
    char* t = DBF_Read(f_, 3, k);
    EXPECT_EQ(t, nullptr) << k;
    DBF_Free(t);
  }
  for (const char* k : {"000120000", "000011000"}) {
    char* t = DBF_Read(f_, 3, k);
    EXPECT_NE(t, nullptr) << k;
    DBF_Free(t);
  }
  char* p = DBF_Read(f_, 4, "000012000");
  EXPECT_NE(p, nullptr) << "another kind is kept";
  DBF_Free(p);
}

TEST(RegistrationStamp, EveryPartHasLeadingZeros) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 1 is printed as 02.
  t.tm_year = 1996 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  char out[15];
  format_stamp(t, out);
  EXPECT_STREQ(out, "19960203090507");
  char now[15];
  registration_stamp(now);
  EXPECT_EQ(std::strlen(now), 14u);
}

// A failure injected at every file call of a multi-row operation: either it
// reports success with its whole result, or every table is as it was.
TEST_F(GameTables, FailedOperationsLeaveTheTablesAsTheyWere) {
  game_header h{};
  ASSERT_EQ(DBB_Add(a_, b_, h, even_code(), 0), 0);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(DBD_Append(d_, 1, 0, static_cast<move_code>(i)), 0);
  ASSERT_EQ(DBF_Write(f_, 3, "000000001", std::string(200, 'c').c_str()), 0);
  save_files();
  const std::string long_text(4000, 'q');
  struct op {
    const char* name;
    std::function<bool()> run;  // true: reported success
  };
  // The lambdas reach the tables through this, so each run uses the handles the fixture holds at
  // that moment, not copies taken here.
  const op ops[] = {
      {"DBB_Add",
       [&] {
         game_header g{};
         return DBB_Add(a_, b_, g, colliding_code(3), 1) >= 0;
       }},
      {"DBB_Delete", [&] { return DBB_Delete(a_, b_, 0) == 0; }},
      {"DBF_Write", [&] { return DBF_Write(f_, 3, "000000000", long_text.c_str()) == 0; }},
      {"DBF_Delete", [&] { return DBF_Delete(f_, 3, "000000001") == 0; }},
      {"DBD_Truncate", [&] { return DBD_Truncate(d_, 1, 0, 5) == 0; }},
      {"DBD_Append", [&] { return DBD_Append(d_, 1, 0, 77) == 0; }},
  };
  for (const op& o : ops) {
    // Each operation starts from the saved files and first runs without faults to learn its
    // finished state. Before and after are then the two states a faulty run is measured against.
    restore_files();
    const auto before = take();
    ASSERT_TRUE(o.run()) << o.name;
    const auto after = take();
    fault_every_call(o.run, before, after, 500, o.name, [&](bool) { expect_tables_sound(); });
  }
}

}  // namespace
}  // namespace mox
