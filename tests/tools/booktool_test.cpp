// BOOKTOOL end to end: the real program registers a book file with branches,
// values, attributes and comments, lists it as text and as a book file,
// registers that listing again, deletes it, and refuses bad command lines and
// bad book files with the message that names the fault. The tables are read
// back after every step that changes them and checked for their invariants
// (use counts against the book's references, every table file sound).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game_oracle.h"
#include "journey_games.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

std::string golden(const std::string& name) {
  return sj(read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/" + name));
}

// The book file of the journey: the even start with two lines of book and a
// branch at every ply, and a second part at the position after 7六歩 3四歩
// with a value of its own and one more move.
std::string book_file() { return golden("booktool_book.csa"); }

struct book_tables {
  fixture::table_rows a, e, f;
};

// The positions of the even start, of the position after 7六歩 3四歩 (first
// player to move) and of a position that is not its own mirror image.
const char* const kStartFile = "PI\n";
const char* const kAfter7634 =
    "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\n"
    "P2 * -HI *  *  *  *  * -KA * \n"
    "P3-FU-FU-FU-FU-FU-FU * -FU-FU\n"
    "P4 *  *  *  *  *  * -FU *  * \n"
    "P5 *  *  *  *  *  *  *  *  * \n"
    "P6 *  * +FU *  *  *  *  *  * \n"
    "P7+FU+FU * +FU+FU+FU+FU+FU+FU\n"
    "P8 * +KA *  *  *  *  * +HI * \n"
    "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n";

class Booktool : public ::testing::Test {
 protected:
  scratch_db db;

  tool_result bt(std::vector<std::string> args, const scratch_db* where = nullptr) {
    tool_call c;
    c.args = std::move(args);
    c.env["MOXDB"] = (where != nullptr ? where : &db)->dir;
    c.cwd = (where != nullptr ? where : &db)->dir;
    return run_tool("BOOKTOOL", c);
  }
  std::string file(const std::string& name, const std::string& bytes,
                   const scratch_db* where = nullptr) {
    const scratch_db& d = where != nullptr ? *where : db;
    write_text_file(d.path(name), bytes);
    return d.path(name);
  }
  // The book tables read back, with the invariants of the whole database.
  book_tables tables(const scratch_db* where = nullptr) {
    const std::string dir = (where != nullptr ? where : &db)->dir;
    book_tables t;
    t.a = table_rows_at(dir + "/MOXDB_A");
    t.e = table_rows_at(dir + "/MOXDB_E");
    t.f = table_rows_at(dir + "/MOXDB_F");
    fixture::expect_database_invariants(t.a, {}, {}, t.e, t.f);
    return t;
  }
  // Book moves stored: used slots of every book row.
  static int stored_moves(const book_tables& t) { return book_moves_in(t.e); }
};

const char* const kRegistered =
    "局面(09199800,評価値=110)登録,定跡手 1手目: 先手７六歩(attr=150)を登録しました。\n"
    "局面(31449300,評価値=110)登録,定跡手 2手目: 後手３四歩(attr=120)を登録しました。\n"
    "局面(38002900,評価値=110)登録,定跡手 3手目: 先手２二角成(attr=100)を登録しました。\n"
    "局面(36296700,評価値=110)登録,定跡手 4手目: 後手同銀(attr=100)を登録しました。\n"
    "局面(31449300,評価値=110)更新,定跡手 2手目: 後手８四歩(attr=90)を登録しました。\n"
    "局面(09199800,評価値=110)更新,定跡手 1手目: 先手２六歩(attr=100)を登録しました。\n"
    "局面(09174200,評価値=110)登録,定跡手 2手目: 後手８四歩(attr=100)を登録しました。\n"
    "局面(09174300,評価値=110)登録,定跡手 3手目: 先手２五歩(attr=80)を登録しました。\n"
    "局面(38002900,評価値=95)更新,定跡手 1手目: 先手２六歩(attr=70)を登録しました。\n"
    "\n合計 9手 更新・登録しました。\n";

// What registering the same file again says: every position and move updated.
std::string updated(std::string lines) {
  for (const char* from : {"登録,", "を登録しました。"}) {
    const std::string f = from;
    const std::string to = f == "登録," ? "更新," : "を更新しました。";
    for (std::size_t at = lines.find(f); at != std::string::npos; at = lines.find(f, at)) {
      lines.replace(at, f.size(), to);
      at += to.size();
    }
  }
  return lines;
}

TEST_F(Booktool, RegisterListExportReregisterDelete) {
  file("book.csa", book_file());
  file("start.csa", kStartFile);

  tool_result r = bt({"wt", "book"});
  EXPECT_EQ(r.out, kRegistered);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  const book_tables first = tables();
  EXPECT_EQ(stored_moves(first), 9);

  // Three plies from the even start (the fourth, 同銀, stays out).
  const std::string listing = golden("booktool_kf_n3.txt");
  r = bt({"kf", "start", "-n", "3"});
  EXPECT_EQ(r.out, listing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);

  // The same three plies as a book file, registered into a fresh database,
  // list the same.
  r = bt({"kf", "-c", "start.csa", "-n", "3"});
  EXPECT_EQ(r.out, golden("booktool_kf_c_n3.csa"));
  EXPECT_EQ(r.code, 0);
  {
    scratch_db fresh;
    file("export.csa", r.out, &fresh);
    file("start.csa", kStartFile, &fresh);
    tool_result w = bt({"wt", "export.csa"}, &fresh);
    EXPECT_EQ(w.err, "");
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(stored_moves(tables(&fresh)), 8);
    tool_result again = bt({"kf", "start", "-n", "3"}, &fresh);
    EXPECT_EQ(again.out, listing);
    EXPECT_EQ(again.code, 0);
  }

  // The same file again updates every position and move and adds no row.
  r = bt({"wt", "book.csa"});
  EXPECT_EQ(r.out, updated(kRegistered));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  const book_tables second = tables();
  EXPECT_EQ(second.a, first.a);
  EXPECT_EQ(second.e, first.e);
  EXPECT_EQ(second.f.size(), first.f.size());

  // rm -f lists what it deletes; then nothing is left within three plies.
  r = bt({"rm", "-f", "start", "-n", "3"});
  std::string removed = listing;
  removed.replace(removed.rfind(sj(u8s(u8"8手 検索しました。"))), std::string::npos,
                  "8手 削除しました。\n");
  EXPECT_EQ(r.out, removed);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  r = bt({"kf", "start", "-n", "3"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 0);
  // Only the position after 2二角成 keeps its book move (同銀, at ply 4);
  // every comment went with its move or position.
  const book_tables left = tables();
  ASSERT_EQ(left.e.size(), 1u);
  EXPECT_EQ(left.e.begin()->second.substr(0, 9), "362967001");
  EXPECT_EQ(stored_moves(left), 1);
  EXPECT_TRUE(left.f.empty());
  ASSERT_EQ(left.a.size(), 1u);
  EXPECT_EQ(left.a.begin()->second.substr(0, 8), "36296700");
}

// The fourth ply is 同銀: the reply to 2二角成 names the square as 同.
TEST_F(Booktool, FourthPlyIsTheRecapture) {
  file("book.csa", book_file());
  file("start.csa", kStartFile);
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  tool_result r = bt({"kf", "start", "-n", "4"});
  EXPECT_NE(r.out.find(sj(
                u8s(u8"   3:先手２二角成 属性: 100(0064h)    4:後手同銀     属性: 100(0064h) \n"))),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(sj(u8s(u8"9手 検索しました。"))), std::string::npos);
}

// A position with pieces in hand: the hands in the diagram and in the CSA
// listing, and a drop as a move statement, read back by wt.
TEST_F(Booktool, HandsAndDrops) {
  file("h.csa", "PI\n+\n+7776FU\n-3334FU\n+8822UM\n-3122GI\n+0055KA\n");
  ASSERT_EQ(bt({"wt", "h"}).code, 0);
  const std::string position =
      "P1-KY-KE-GI-KI-OU-KI * -KE-KY\nP2 * -HI *  *  *  *  * -GI * \n"
      "P3-FU-FU-FU-FU-FU-FU * -FU-FU\nP4 *  *  *  *  *  * -FU *  * \n"
      "P5 *  *  *  *  *  *  *  *  * \nP6 *  * +FU *  *  *  *  *  * \n"
      "P7+FU+FU * +FU+FU+FU+FU+FU+FU\nP8 *  *  *  *  *  *  * +HI * \n"
      "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\nP+00KA\nP-00KA\n+\n";
  file("p.csa", position);
  tool_result r = bt({"kf", "p"});
  EXPECT_NE(r.out.find("後手持駒: 角 \n 9  8  7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n先手持駒: 角 \n手番:先手(自分)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   1:先手５五角   属性: 100(0064h) \n1手 検索しました。\n"),
            std::string::npos)
      << r.out;
  r = bt({"kf", "-c", "p"});
  EXPECT_EQ(r.out, "'============= 定跡局面 ============\n" + position +
                       "'形勢評価値:100\n'手数目:1\n+0055KA\n'属性:100\n");
  // Read back into a fresh book: the same listing.
  scratch_db fresh;
  file("x.csa", r.out, &fresh);
  file("p.csa", position, &fresh);
  ASSERT_EQ(bt({"wt", "x"}, &fresh).code, 0);
  EXPECT_EQ(bt({"kf", "-c", "p"}, &fresh).out, r.out);
}

// Two listed positions give the total line; the side of each is the file's.
TEST_F(Booktool, TwoPositionsGiveTheTotal) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  file("two.csa", std::string("PI\n+\n/\n") + kAfter7634 + "+\n");
  tool_result r = bt({"kf", "two"});
  EXPECT_EQ(r.code, 0);
  const std::string end = sj(u8s(u8"2手 検索しました。\n\n合計 2局面 4手 検索しました。\n"));
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  EXPECT_EQ(r.err, "");
}

// A position error in the file of kf ends the reading; what was listed
// before it stands and the verb ends normally.
TEST_F(Booktool, PositionErrorEndsTheListing) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  file("bad.csa", "PI\n+\n/\nP1-KY\n+\n/\nPI\n+\n");
  tool_result r = bt({"kf", "bad"});
  EXPECT_EQ(r.err, sj(u8s(u8"駒配置指定エラーです。(P1-KY)\n")));
  EXPECT_EQ(r.code, 0);
  const std::string end = sj(u8s(u8"\n2手 検索しました。\n"));
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  EXPECT_EQ(r.out.find(sj(u8s(u8"合計"))), std::string::npos);
}

// Without a side line: the symmetric even start is listed for the first
// player only, any other position for both sides.
TEST_F(Booktool, PositionWithoutSideIsListedForBothSidesUnlessSymmetric) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  file("start.csa", kStartFile);
  tool_result r = bt({"kf", "start"});
  EXPECT_NE(r.out.find(sj(u8s(u8"手番:先手(自分)"))), std::string::npos);
  EXPECT_EQ(r.out.find(sj(u8s(u8"手番:後手(相手)"))), std::string::npos);
  // The position after 7六歩 3四歩 has book moves for the first player;
  // after 7六歩 alone (not symmetric) for the second.
  const std::string after76 =
      "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\nP2 * -HI *  *  *  *  * -KA * \n"
      "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\nP4 *  *  *  *  *  *  *  *  * \n"
      "P5 *  *  *  *  *  *  *  *  * \nP6 *  * +FU *  *  *  *  *  * \n"
      "P7+FU+FU * +FU+FU+FU+FU+FU+FU\nP8 * +KA *  *  *  *  * +HI * \n"
      "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n";
  file("a.csa", after76);
  r = bt({"kf", "a"});
  EXPECT_NE(r.out.find(sj(u8s(u8"手番:後手(相手)"))), std::string::npos);
  EXPECT_NE(r.out.find(sj(u8s(u8"2手 検索しました。"))), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

// A line that comes back to an earlier position lists it once.
TEST_F(Booktool, LineReturningToItsStartIsNotDescendedAgain) {
  file("loop.csa", "PI\n+\n+2838HI\n-8272HI\n+3828HI\n-7282HI\n");
  ASSERT_EQ(bt({"wt", "loop"}).code, 0);
  file("start.csa", kStartFile);
  tool_result r = bt({"kf", "start", "-n", "8"});
  EXPECT_NE(r.out.find(sj(u8s(u8"\n4手 検索しました。\n"))), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
}

// -n with wt: only the first ply and the branches at ply 1.
TEST_F(Booktool, RangeOfOneRegistersOnlyTheFirstPly) {
  file("book.csa", book_file());
  tool_result r = bt({"wt", "book", "-n", "1"});
  EXPECT_EQ(
      r.out,
      sj(u8s(u8"局面(09199800,評価値=110)登録,定跡手 1手目: 先手７六歩(attr=150)を登録しました。\n"
             u8"局面(09199800,評価値=110)更新,定跡手 1手目: 先手２六歩(attr=100)を登録しました。\n"
             u8"局面(38002900,評価値=95)登録,定跡手 1手目: 先手２六歩(attr=70)を登録しました。\n"
             u8"\n合計 3手 更新・登録しました。\n")));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(stored_moves(tables()), 3);
}

// -e and -a give the value and attribute of what the file leaves open.
TEST_F(Booktool, ValueAndAttributeOptions) {
  file("b.csa", "PI\n+\n+7776FU\n'属性:7\n-3334FU\n");
  tool_result r = bt({"wt", "b", "-e", "90", "-a", "300"});
  EXPECT_EQ(
      r.out,
      sj(u8s(u8"局面(09199800,評価値=90)登録,定跡手 1手目: 先手７六歩(attr=7)を登録しました。\n"
             u8"局面(31449300,評価値=90)登録,定跡手 2手目: 後手３四歩(attr=300)を登録しました。\n"
             u8"\n合計 2手 更新・登録しました。\n")));
  EXPECT_EQ(r.code, 0);
}

struct usage_case {
  std::vector<std::string> args;
  const char8_t* err;  // standard error besides the usage
};

TEST_F(Booktool, UsageErrors) {
  file("start.csa", kStartFile);
  const std::string usage = golden("booktool_usage.txt");
  const usage_case cases[] = {
      {{}, u8""},
      {{"kf"}, u8""},
      {{"kf", "-n", "2"}, u8""},
      {{"ls", "start"}, u8""},
      {{"rm", "start"}, u8""},
      {{"wt", "start", "-c"}, u8""},
      {{"kf", "-c", "-f", "start"}, u8""},
      {{"kf", "-cc", "start"}, u8""},
      {{"kf", "start", "-x"}, u8""},
      {{"kf", "start", "-n", "0"}, u8""},
      {{"kf", "start", "-n", "abc"}, u8""},
      {{"kf", "start.csa", "-n", "301"}, u8"-n オプションは 300 までです。\n\n"},
      {{"kf", "start", "-n", "99999999999999999999"}, u8"-n オプションは 300 までです。\n\n"},
      {{"wt", "start", "-e", "12x"}, u8""},
      // Above what a 16-bit value holds: refused, not wrapped.
      {{"wt", "start", "-e", "32768"}, u8""},
      {{"wt", "start", "-a", "65636"}, u8""},
  };
  for (const usage_case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    tool_result r = bt(c.args);
    EXPECT_EQ(r.out, usage) << shown;
    EXPECT_EQ(r.err, sj(u8s(c.err))) << shown;
    EXPECT_EQ(r.code, 0) << shown;
  }
  // Nothing was created by a usage error.
  EXPECT_FALSE(std::filesystem::exists(db.path("MOXDB_E.dat")));
}

TEST_F(Booktool, OptionsAtTheEndAreIgnoredAndTheNameGetsItsExtension) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book.csa"}).code, 0);
  file("start.csa", kStartFile);
  // kf start reads start.csa and lists one ply; -n and -e as the last word
  // are ignored.
  tool_result r = bt({"kf", "start", "-n"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(sj(u8s(u8"\n2手 検索しました。\n"))), std::string::npos) << r.out;
  r = bt({"kf", "start", "-e"});
  EXPECT_NE(r.out.find(sj(u8s(u8"\n2手 検索しました。\n"))), std::string::npos);
  // A negative range passes and lists nothing.
  r = bt({"kf", "start", "-n", "-2"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 0);
  // A name that holds ".csa" anywhere is taken as it is.
  file("start.csa.bak", kStartFile);
  r = bt({"kf", "start.csa.bak"});
  EXPECT_NE(r.out.find(sj(u8s(u8"\n2手 検索しました。\n"))), std::string::npos);
  r = bt({"kf", "missing"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "BOOKTOOL: No such file or directory\n");
  EXPECT_EQ(r.code, 1);
}

struct bad_book_case {
  const char* name;
  std::string body;  // after "PI\n+\n"
  const char8_t* err;
  int code;
  int stored;  // book moves in the tables afterwards
  const char* passed_over = nullptr;  // the -n value, nullptr for none
};

// Faults in a book file: the run stops at the statement that is wrong and
// says so on standard error; a bad value or attribute is reported and the
// default is used.
TEST_F(Booktool, BadBookFiles) {
  const bad_book_case cases[] = {
      {"wrong side", "+7776FU\n+3334FU\n", u8"定跡手の手番が間違っています。(+3334FU)\n", 1, 1},
      {"no such piece name", "+7776XX\n", u8"定跡手の駒指定が間違っています。(+7776XX)\n", 1, 0},
      // A move that cannot be formed stops the run instead of registering
      // the next move on the unchanged position for the other side.
      {"nothing on the origin", "+7776FU\n-4434FU\n-8384FU\n+2726FU\n",
       u8"定跡手の駒指定が間違っています。(-4434FU)\n", 1, 1},
      {"another piece on the origin", "+7776KI\n", u8"定跡手の駒指定が間違っています。(+7776KI)\n",
       1, 0},
      {"promoted drop", "+7776FU\n-3334FU\n+0055TO\n",
       u8"定跡手の駒指定が間違っています。(+0055TO)\n", 1, 2},
      {"branch below 1", "+7776FU\n'手数目:0\n-3334FU\n",
       u8"手数目の指定が間違っています('手数目:0)。\n", 1, 0},
      // A branch beyond the ply reached would skip the rest of the part.
      {"branch beyond the line", "+7776FU\n-3334FU\n'手数目:3\n-8384FU\n",
       u8"手数目の指定が間違っています('手数目:3)。\n", 1, 1},
      {"branch beyond the range", "+7776FU\n-3334FU\n+2726FU\n'手数目:5\n-8384FU\n",
       u8"手数目の指定が間違っています('手数目:5)。\n", 1, 2, "2"},
      {"attribute not a number", "+7776FU\n'属性:abc\n",
       u8"属性値の指定が間違っています('属性:abc)。\n", 0, 1},
      {"attribute over 32767", "+7776FU\n'属性:32768\n",
       u8"属性値の指定が間違っています('属性:32768)。\n", 0, 1},
  };
  for (const bad_book_case& c : cases) {
    scratch_db d;
    file("b.csa", std::string("PI\n+\n") + c.body, &d);
    // With -n the 手数目 may lie in the part that is passed over.
    std::vector<std::string> args = {"wt", "b"};
    if (c.passed_over != nullptr) args = {"wt", "b", "-n", c.passed_over};
    tool_result r = bt(args, &d);
    EXPECT_EQ(r.err, sj(u8s(c.err))) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(stored_moves(tables(&d)), c.stored) << c.name;
  }
}

TEST_F(Booktool, BadPositionParts) {
  struct position_case {
    const char* name;
    std::string text;
    const char8_t* err;
  };
  const position_case cases[] = {
      {"no side", "PI\n+7776FU\n", u8"手番指定がありません\n"},
      {"bad position line", "P1-KY-KE\n+\n+7776FU\n", u8"駒配置指定エラーです。(P1-KY-KE)\n"},
      {"ranks not finished", "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\n+\n+9998KY\n",
       u8"駒配置指定エラーです。(P1-KY-KE-GI-KI-OU-KI-GI-KE-KY)\n"},
      {"moves without a position", "+\n+7776FU\n", u8"駒配置指定エラーです。(+7776FU)\n"},
  };
  for (const position_case& c : cases) {
    scratch_db d;
    file("b.csa", c.text, &d);
    tool_result r = bt({"wt", "b"}, &d);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, sj(u8s(c.err))) << c.name;
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(stored_moves(tables(&d)), 0) << c.name;
  }
  // A value over 32767 is reported and the default kept.
  file("v.csa", "PI\n+\n'形勢評価値:40000\n+7776FU\n");
  tool_result r = bt({"wt", "v"});
  EXPECT_EQ(r.err, sj(u8s(u8"形勢評価値の指定が間違っています('形勢評価値:40000)。\n")));
  EXPECT_EQ(
      r.out,
      sj(u8s(
          u8"局面(09199800,評価値=100)登録,定跡手 1手目: 先手７六歩(attr=100)を登録しました。\n")));
  EXPECT_EQ(r.code, 0);
}

// A comment that no memory block can hold stops the run: the failure is
// never taken for a branch to ply 1 (which would register the move and go
// on).
TEST_F(Booktool, CommentBeyondMemoryStopsTheRun) {
  std::string body = "PI\n+\n+7776FU\n";
  const std::string line = "'注釈:" + std::string(1000, 'x') + "\n";
  for (int i = 0; i < 70; ++i) body += line;
  body += "-3334FU\n";
  file("b.csa", body);
  tool_result r = bt({"wt", "b"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, sj(u8s(u8"メモリが足りません。\n")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(stored_moves(tables()), 0);
}

// A move whose comment the comment table refuses (over 4500 bytes) is not
// registered at all: the position that its registration added is taken back
// with it.
TEST_F(Booktool, FailedRegistrationIsUndoneWhole) {
  file("ok.csa", "PI\n+\n+7776FU\n");
  ASSERT_EQ(bt({"wt", "ok"}).code, 0);
  const book_tables before = tables();
  std::string body = "PI\n+\n+2726FU\n-8384FU\n";
  for (int i = 0; i < 6; ++i) body += "'注釈:" + std::string(1000, 'y') + "\n";
  file("b.csa", body);
  tool_result r = bt({"wt", "b"});
  EXPECT_EQ(r.err, sj(u8s(u8"注釈文の登録に失敗しました。(DBF_Write=4)\n")));
  EXPECT_EQ(r.code, 1);
  // 2六歩 was registered; 8四歩 and the position it is played in were not.
  const book_tables after = tables();
  EXPECT_EQ(stored_moves(after), 2);
  EXPECT_EQ(after.a.size(), before.a.size());
  EXPECT_EQ(after.e.size(), before.e.size());
}

// The open-error line (the test's plain literals are Shift-JIS like the
// program's).
std::string open_error(const char* table, const std::string& path) {
  return std::string(table) + "(" + path + ") オープンエラー\n";
}

// Tables are made only when none of their files is there; an existing table
// that does not open is reported and left as it is.
TEST_F(Booktool, TablesCreatedOnlyWhenAbsent) {
  file("start.csa", kStartFile);
  tool_result r = bt({"kf", "start"});
  EXPECT_EQ(r.err, open_error("MOXDB_A", db.path("MOXDB_A")));
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(db.path("MOXDB_A.dat")));

  file("b.csa", "PI\n+\n+7776FU\n");
  const std::string broken = "not a table";
  file("MOXDB_E.dat", broken);
  r = bt({"wt", "b"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, open_error("MOXDB_E", db.path("MOXDB_E")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read_text_file(db.path("MOXDB_E.dat")), broken);

  // A table of another layout given by option is refused, not written.
  std::filesystem::remove(db.path("MOXDB_E.dat"));
  ASSERT_EQ(bt({"wt", "b"}).code, 0);
  const std::string games = db.path("MOXDB_B");
  ASSERT_EQ(run_tool("GAMETOOL",
                     [&] {
                       tool_call c;
                       c.args = {"wt", file("g.csa", "N+A\nN-B\nPI\n+\n+7776FU\n")};
                       c.env["MOXDB"] = db.dir;
                       return c;
                     }())
                .code,
            0);
  const std::string games_dat = read_text_file(games + ".dat");
  r = bt({"wt", "b", "-E", games});
  EXPECT_EQ(r.err, open_error("MOXDB_E", games));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read_text_file(games + ".dat"), games_dat);
}

TEST_F(Booktool, OutputThatCannotBeWrittenIsAFailure) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  file("start.csa", kStartFile);
  tool_call c;
  c.args = {"kf", "start", "-n", "3"};
  c.env["MOXDB"] = db.dir;
  c.cwd = db.dir;
  c.broken_stdout = true;
  tool_result r = run_tool("BOOKTOOL", c);
  EXPECT_EQ(r.err, "BOOKTOOL: Broken pipe\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Booktool, CtrlCStopsTheListing) {
  file("book.csa", book_file());
  ASSERT_EQ(bt({"wt", "book"}).code, 0);
  file("start.csa", kStartFile);
  tool_call c;
  c.args = {"kf", "start", "-n", "3"};
  c.env["MOXDB"] = db.dir;
  c.env["MOXBREAK"] = "3";
  c.cwd = db.dir;
  tool_result r = run_tool("BOOKTOOL", c);
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find(sj(u8s(u8"検索しました"))), std::string::npos);
}

TEST_F(Booktool, CtrlCStopsTheRegistration) {
  file("book.csa", book_file());
  tool_call c;
  c.args = {"wt", "book"};
  c.env["MOXDB"] = db.dir;
  c.env["MOXBREAK"] = "3";
  c.cwd = db.dir;
  tool_result r = run_tool("BOOKTOOL", c);
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  // The moves at plies 1 and 2 were registered before the third poll.
  EXPECT_EQ(stored_moves(tables()), 2);
}

}  // namespace
}  // namespace mox::testing
