// BOOKTOOL against the screenless book operations of bookbank: a book that
// the book operations registered lists through BOOKTOOL exactly as the one
// BOOKTOOL registered from a book file, row for row; and a position that the
// book holds as its mirror image is listed, and registered again, under the
// keys the book operations use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "core/board_ops.h"
#include "core/csa_statements.h"
#include "engine/table.h"
#include "game_oracle.h"
#include "tests/core/position_steps.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

std::string golden(const std::string& name) {
  return sj(read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/" + name));
}

// A position as bookbank's screen holds it: the board with its side to move.
using shown_position = position_steps::spot;
using position_steps::after;
using position_steps::even_start;
using position_steps::move_of;

struct book_db {
  scratch_db db;
  rdb_table* a = nullptr;
  rdb_table* e = nullptr;
  rdb_table* f = nullptr;
  void create() {
    for (rdb_table** t : {&a, &e, &f}) {
      const char* name = t == &a ? "MOXDB_A" : t == &e ? "MOXDB_E" : "MOXDB_F";
      *t = rdb_create_table(db.path(name).c_str());
      ASSERT_NE(*t, nullptr) << name;
    }
  }
  void close() { close_book_tables(a, e, f); }
  void open() {
    a = rdb_open_table(db.path("MOXDB_A").c_str());
    e = rdb_open_table(db.path("MOXDB_E").c_str());
    f = rdb_open_table(db.path("MOXDB_F").c_str());
    ASSERT_TRUE(a && e && f);
  }
  ~book_db() { close(); }
  tool_result run(std::vector<std::string> args) {
    tool_call c;
    c.args = std::move(args);
    c.env["MOXDB"] = db.dir;
    c.cwd = db.dir;
    return run_tool("BOOKTOOL", c);
  }
};

// One registration as bookbank makes it.
struct book_step {
  shown_position at;
  const char* move;
  std::int16_t value, attribute;
  const char* position_comment;
  const char* move_comment;
};

TEST(BooktoolBookOps, BookOfTheBookOperationsListsTheSame) {
  const shown_position even = even_start();
  const shown_position p76 = after(even, "+7776FU");
  const shown_position p7634 = after(p76, "-3334FU");
  const shown_position p22 = after(p7634, "+8822UM");
  const shown_position p26 = after(even, "+2726FU");
  const shown_position p2684 = after(p26, "-8384FU");
  // The registrations of the journey's book file, in its order.
  const book_step steps[] = {
      {even, "+7776FU", 110, 150, "平手の初形\n二行目\n", "角道を開ける\n第一感\n"},
      {p76, "-3334FU", 110, 120, nullptr, nullptr},
      {p7634, "+8822UM", 110, 100, nullptr, nullptr},
      {p22, "-3122GI", 110, 100, nullptr, nullptr},
      {p76, "-8384FU", 110, 90, nullptr, "居飛車\n"},
      {even, "+2726FU", 110, 100, nullptr, nullptr},
      {p26, "-8384FU", 110, 100, nullptr, nullptr},
      {p2684, "+2625FU", 110, 80, nullptr, nullptr},
      {p7634, "+2726FU", 95, 70, nullptr, nullptr},
  };
  book_db ops;
  ops.create();
  book_log log;
  std::string logged;
  log.write = [&](const char* text) { logged += text; };
  for (const book_step& s : steps) {
    const board_array b = s.at.board();
    const move_record m = move_of(s.at, s.move);
    ASSERT_EQ(register_book_move(log, ops.a, ops.e, ops.f, b, false, m, nullptr, s.value,
                                 s.attribute, s.position_comment, s.move_comment),
              0)
        << s.move << ": " << logged;
  }
  ops.close();

  book_db tool;
  write_text_file(tool.db.path("book.csa"), golden("booktool_book.csa"));
  ASSERT_EQ(tool.run({"wt", "book"}).code, 0);

  // The same rows in every table, at the same record numbers.
  for (const char* name : {"MOXDB_A", "MOXDB_E", "MOXDB_F"}) {
    EXPECT_EQ(table_rows_at(ops.db.path(name)), table_rows_at(tool.db.path(name))) << name;
  }
  write_text_file(ops.db.path("start.csa"), "PI\n");
  tool_result r = ops.run({"kf", "start", "-n", "3"});
  EXPECT_EQ(r.out, golden("booktool_kf_n3.txt"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// The book holds the position after 7六歩 (second player to move) as its
// mirror image, which the book operations registered first. BOOKTOOL lists
// it in the position's own orientation with the mirror's value, attribute
// and comments, and registering it again reaches the same row and comment
// keys.
TEST(BooktoolBookOps, PositionHeldAsItsMirror) {
  const shown_position p76 = after(even_start(), "+7776FU");
  shown_position mirror = p76;
  mirror_position_key(mirror.code);
  mirror.side = 0;
  book_db d;
  d.create();
  book_log log;
  log.write = [](const char*) {};
  // On the mirror, the first player's 7六歩 is the second player's 3四歩 on
  // the position itself.
  ASSERT_EQ(
      register_book_move(log, d.a, d.e, d.f, mirror.board(), false, move_of(mirror, "+7776FU"),
                         nullptr, 105, 130, "鏡の局面\n", "鏡の手\n"),
      0);
  d.close();

  const char* const p76_file =
      "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\nP2 * -HI *  *  *  *  * -KA * \n"
      "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\nP4 *  *  *  *  *  *  *  *  * \n"
      "P5 *  *  *  *  *  *  *  *  * \nP6 *  * +FU *  *  *  *  *  * \n"
      "P7+FU+FU * +FU+FU+FU+FU+FU+FU\nP8 * +KA *  *  *  *  * +HI * \n"
      "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n-\n";
  write_text_file(d.db.path("p.csa"), p76_file);
  tool_result r = d.run({"kf", "p"});
  const std::string tail =
      "手番:後手(相手)\n"
      "形勢評価値:105\n"
      "鏡の局面\n"
      "\n"
      "定跡 1:\n"
      "   1:後手３四歩   属性: 130(0082h) \n"
      "   1手目:鏡の手\n"
      "1手 検索しました。\n";
  ASSERT_GE(r.out.size(), tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.code, 0);

  // Registered again by BOOKTOOL on the position itself: one row, the
  // attribute and comments replaced under the mirror's keys.
  write_text_file(
      d.db.path("w.csa"),
      std::string(p76_file) + "'注釈:新しい局面注釈\n-3334FU\n'属性:140\n'注釈:書き換え\n");
  r = d.run({"wt", "w"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("更新しました。"), std::string::npos) << r.out;
  d.open();
  EXPECT_EQ(fixture::rows_of(d.e).size(), 1u);
  const std::unique_ptr<candidate_list> list =
      collect_book_moves(d.a, d.e, mirror.board(), false, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->moves[0].attribute, 140);
  position_id id = -1;
  move_code stored = kNoMove;
  std::string move_key, position_key;
  ASSERT_EQ(book_move_key(d.a, d.e, mirror.board(), false, move_of(mirror, "+7776FU"), id, stored,
                          &move_key),
            0);
  int turned = -1;
  ASSERT_EQ(book_position_key(d.a, d.e, mirror.board(), false, id, turned, &position_key), 0);
  char* text = DBF_Read(d.f, 2, move_key.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "書き換え\n");
  DBF_Free(text);
  text = DBF_Read(d.f, 1, position_key.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "新しい局面注釈\n");
  DBF_Free(text);
  EXPECT_EQ(fixture::rows_of(d.f).size(), 2u);
}

}  // namespace
}  // namespace mox::testing
