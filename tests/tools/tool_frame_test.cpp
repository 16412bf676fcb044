// The table tools' frame in-process: database directory and table paths,
// the -K clause, GAMETOOL's argument grammar, the Ctrl-C flag and the text
// conversions of the console.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/break_signal.h"
#include "platform/console_text.h"
#include "tools/frame/tool_frame.h"
#include "tools/gametool/gametool.h"
#include "tool_run.h"

namespace mox {
namespace {

using mox::testing::u8s;

struct dir_case {
  const char* moxdb;  // nullptr: unset
  const char* games_path;
};

TEST(ToolFrame, DatabaseDirectoryAndDefaultPaths) {
  const dir_case cases[] = {
      {nullptr, "MOXDB_B"},            // unset: the current directory
      {"", "MOXDB_B"},                 // empty: the current directory too
      {"/db", "/db/MOXDB_B"},          // a separator is added
      {"/db/", "/db/MOXDB_B"},         // kept as it is
      {"c:\\db\\", "c:\\db\\MOXDB_B"}, // a DOS separator counts as one
      {"rel/dir", "rel/dir/MOXDB_B"},
  };
  for (const dir_case& c : cases) {
    if (c.moxdb == nullptr) {
      unsetenv("MOXDB");
    } else {
      setenv("MOXDB", c.moxdb, 1);
    }
    tool_frame f;
    ASSERT_EQ(get_db_directory(&f), 0);
    ASSERT_EQ(tool_table_path(&f, 1, "MOXDB_B"), 0);
    EXPECT_STREQ(f.table_paths[1], c.games_path) << (c.moxdb ? c.moxdb : "(unset)");
    // A second call replaces the block (no leak, same text).
    ASSERT_EQ(tool_table_path(&f, 1, "MOXDB_B"), 0);
    EXPECT_STREQ(f.table_paths[1], c.games_path);
    tool_frame_release(&f);
  }
  unsetenv("MOXDB");
}

struct clause_case {
  std::string text;
  std::string clause;
  bool order_by;
};

TEST(ToolFrame, ConditionClause) {
  const std::string by_date = std::string("order by 対局日");
  const std::string cmp = std::string("対局日 >= \"19950101\" order by 対局日");
  const std::string plain = std::string("棋戦名 matches \"名人\"");
  const std::string literal = std::string("棋戦名 = \"order by\"");
  const clause_case cases[] = {
      // leading blanks go; a text that begins with order by has no where
      {("  " + by_date), by_date, true},
      {("\t" + by_date), by_date, true},
      {cmp, ("where " + cmp), true},
      {plain, ("where " + plain), false},
      {"ORDER BY x", "ORDER BY x", true},
      // mixed case is not recognised (the engine then refuses the clause)
      {"Order By x", "where Order By x", false},
      // a literal that spells the words is no order by
      {literal, ("where " + literal), false},
      {"x = \"1\" order  by x desc", "where x = \"1\" order  by x desc", true},
  };
  for (const clause_case& c : cases) {
    tool_frame f;
    ASSERT_EQ(build_condition_clause(&f, c.text.c_str()), 0);
    EXPECT_EQ(std::string(tool_clause(&f)), c.clause) << c.text;
    EXPECT_EQ(f.order_by, c.order_by) << c.text;
    tool_frame_release(&f);
  }
}

struct args_case {
  std::vector<const char*> argv;  // after the program name
  int result;                     // 0 valid, 1 usage
  int verb;
  int option;
};

TEST(ToolFrame, GametoolArguments) {
  const args_case cases[] = {
      {{}, 1, -1, 0},
      {{"xx"}, 1, -1, 0},
      {{"LS"}, 1, -1, 0},
      {{"ls"}, 0, kVerbLs, 0},
      {{"ls", "-n"}, 0, kVerbLs, 'n'},
      {{"ls", "-c"}, 1, -1, 0},
      {{"kf", "-n"}, 1, -1, 0},
      {{"kf"}, 0, kVerbKf, 0},
      {{"kf", "-c"}, 0, kVerbKf, 'c'},
      {{"rm"}, 1, -1, 0},
      {{"rm", "-f"}, 0, kVerbRm, 'f'},
      {{"rm", "-f", "-f"}, 1, -1, 0},
      {{"ls", "-nx"}, 1, -1, 0},
      {{"wt", "-c"}, 1, -1, 0},
      {{"wt", "g.csa"}, 0, kVerbWt, 0},
      {{"-n", "ls"}, 1, -1, 0},          // the verb comes first
      {{"ls", "-x"}, 1, -1, 0},
      {{"ls", "-"}, 1, -1, 0},
      {{"ls", "-A"}, 0, kVerbLs, 0},     // a path option at the end is ignored
      {{"ls", "-K"}, 1, -1, 0},          // a condition without its text
      {{"rm", "-f", "-K"}, 1, -1, 0},    // never "delete everything"
      {{"rm", "-f", "-K", ""}, 1, -1, 0},
      {{"rm", "-f", "-K", " \t "}, 1, -1, 0},
      {{"rm", "-f", "-K", "x = \"1\""}, 0, kVerbRm, 'f'},
      {{"wt", "a.csa", "b.csa"}, 1, -1, 0},  // a second file word
      {{"wt", "a.csa", "-A", "p", "b.csa"}, 1, -1, 0},
      {{"ls", "stray"}, 0, kVerbLs, 0},  // one free word is ignored by ls
  };
  for (const args_case& c : cases) {
    std::string line;
    std::vector<char*> argv = testing::in_process_argv("GAMETOOL", c.argv, &line);
    tool_frame f;
    int r = parse_tool_args(&f, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(r, c.result) << line;
    if (r == 0) {
      EXPECT_EQ(f.verb, c.verb) << line;
      EXPECT_EQ(f.option, c.option) << line;
    }
    tool_frame_release(&f);
  }
}

TEST(ToolFrame, PathOptionsTakeTheWordWhole) {
  setenv("MOXDB", "/somewhere", 1);
  tool_frame f;
  ASSERT_EQ(get_db_directory(&f), 0);
  const char* names[] = {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"};
  for (int t = 0; t < 4; ++t) ASSERT_EQ(tool_table_path(&f, t, names[t]), 0);
  std::vector<const char*> argv{"GAMETOOL", "kf", "-Axyz", "d:\\data\\games", "-F",
                                "rel/comments", "-c"};
  ASSERT_EQ(parse_tool_args(&f, static_cast<int>(argv.size()), const_cast<char**>(argv.data())),
            0);
  EXPECT_STREQ(f.table_paths[0], "d:\\data\\games");  // not joined to MOXDB
  EXPECT_STREQ(f.table_paths[1], "/somewhere/MOXDB_B");
  EXPECT_STREQ(f.table_paths[2], "/somewhere/MOXDB_D");
  EXPECT_STREQ(f.table_paths[3], "rel/comments");
  EXPECT_EQ(f.option, 'c');
  EXPECT_STREQ(f.file_argument, nullptr);
  tool_frame_release(&f);
  unsetenv("MOXDB");
}

TEST(ToolFrame, FileWordIsTheFirstFreeWord) {
  std::vector<const char*> argv{"GAMETOOL", "wt", "-B", "games", "in.csa"};
  tool_frame f;
  ASSERT_EQ(parse_tool_args(&f, 5, const_cast<char**>(argv.data())), 0);
  EXPECT_STREQ(f.file_argument, "in.csa");
  EXPECT_STREQ(f.table_paths[1], "games");
  tool_frame_release(&f);
}

TEST(ToolFrame, TablePathsThatWouldChangeAStatement) {
  EXPECT_FALSE(table_path_unsafe("/db/MOXDB_B"));
  EXPECT_FALSE(table_path_unsafe("c:\\db\\MOXDB_B"));
  for (const char* p : {"/my db/MOXDB_B", "a,b", "a\tb", "a\nb", "x where y"}) {
    EXPECT_TRUE(table_path_unsafe(p)) << p;
  }
}

int g_outer_signals = 0;
void outer_handler(int) { ++g_outer_signals; }

TEST(ToolFrame, CtrlCOnlyRaisesTheFlag) {
  struct sigaction outer{};
  outer.sa_handler = outer_handler;
  sigemptyset(&outer.sa_mask);
  struct sigaction before{};
  ASSERT_EQ(sigaction(SIGINT, &outer, &before), 0);

  restore_break_handler();  // nothing installed: nothing happens
  EXPECT_EQ(break_pending(), 0);
  install_break_handler();
  install_break_handler();  // a second install keeps the first saved handler
  raise(SIGINT);            // the process goes on
  EXPECT_EQ(break_pending(), 1);
  EXPECT_EQ(break_pending(), 0);  // read and cleared
  EXPECT_EQ(g_outer_signals, 0);
  restore_break_handler();
  EXPECT_FALSE(break_signal_installed());
  raise(SIGINT);  // the handler found at the start is back
  EXPECT_EQ(g_outer_signals, 1);
  EXPECT_EQ(break_pending(), 0);
  sigaction(SIGINT, &before, nullptr);
}

struct lines_case {
  const char* text;
  bool keep_empty;
  std::vector<std::string> lines;
};

TEST(ToolFrame, CommentLines) {
  const lines_case cases[] = {
      {"", true, {}},
      {"one", false, {"one"}},
      {"one\n", true, {"one"}},  // a last newline ends the text
      {"one\n\ntwo", true, {"one", "", "two"}},
      {"one\n\ntwo", false, {"one", "two"}},
      {"\n\n", true, {"", ""}},
      {"\n\n", false, {}},
  };
  for (const lines_case& c : cases) {
    std::vector<std::string> got;
    each_text_line(c.text, c.keep_empty, [&](const std::string& l) { got.push_back(l); });
    EXPECT_EQ(got, c.lines) << "\"" << c.text << "\" keep_empty=" << c.keep_empty;
  }
}

TEST(ToolFrame, TextConversions) {
  std::string u;
  ASSERT_TRUE(text_cp932_to_utf8("棋戦名", 6, &u));
  EXPECT_EQ(u, u8s(u8"棋戦名"));
  std::string s;
  const std::string date = u8s(u8"対局日");
  ASSERT_TRUE(text_utf8_to_cp932(date.data(), date.size(), &s));
  EXPECT_EQ(s, "対局日");
  // A trail byte 0x5C survives both ways (表 is 0x95 0x5C).
  const std::string hyo = u8s(u8"表");
  ASSERT_TRUE(text_utf8_to_cp932(hyo.data(), hyo.size(), &s));
  EXPECT_EQ(s, "\x95\x5c");
  ASSERT_TRUE(text_cp932_to_utf8(s.data(), s.size(), &u));
  EXPECT_EQ(u, hyo);
  EXPECT_FALSE(text_cp932_to_utf8("\x81", 1, &u));  // a lead byte alone
}

TEST(ToolFrame, ConditionWordsFollowTheLocale) {
  const std::string utf8 = u8s(u8"棋戦名 = \"名人戦\"");
  const std::string sjis = "棋戦名 = \"名人戦\"";
  setenv("LC_ALL", "C.UTF-8", 1);
  console_setup();
  EXPECT_TRUE(console_locale_utf8());
  EXPECT_EQ(console_argument_text(utf8.c_str()), sjis);
  // A word that is Shift-JIS already (not valid UTF-8) is kept as it is.
  EXPECT_EQ(console_argument_text(sjis.c_str()), sjis);
  setenv("LC_ALL", "C", 1);
  console_setup();
  EXPECT_FALSE(console_locale_utf8());
  EXPECT_EQ(console_argument_text(utf8.c_str()), utf8);
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace mox
