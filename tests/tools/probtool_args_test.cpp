// PROBTOOL's command line in-process (the verb, the option, the CSA file
// and the condition), and its usage text from the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/frame/tool_frame.h"
#include "tools/probtool/probtool.h"

namespace mox {
namespace {

// One command line and what the parser should make of it. When result is 1 the remaining fields
// are filler such as -1 and nullptr, because Grammar compares them only after a parse that
// returned 0.
struct args_case {
  std::vector<const char*> argv;
  int result;
  int verb;
  // The option letter without its dash, as a character code; 0 when no option was given.
  int option;
  const char* file;  // the file argument, nullptr for none
  bool clause;       // a condition clause was taken
};

TEST(ProbtoolArgs, Grammar) {
  using namespace probtool;
  // The rows omit the program name, but the index remarks count it as 0: in "kf a b", a has index
  // 2 and b index 3. A plain name is expected back with ".csa" added, while "prob.csa.bak" stays
  // as it is.
  const args_case cases[] = {
      {{}, 1, -1, 0, nullptr, false},
      {{"ls"}, 0, kVerbLs, 0, nullptr, false},
      {{"ls", "-n"}, 0, kVerbLs, 'n', nullptr, false},
      {{"kf", "-c"}, 0, kVerbKf, 'c', nullptr, false},
      {{"kf", "-n"}, 1, -1, 0, nullptr, false},
      {{"rm"}, 1, -1, 0, nullptr, false},
      {{"rm", "-f", "prob"}, 0, kVerbRm, 'f', "prob.csa", false},
      {{"ls", "prob"}, 0, kVerbLs, 0, "prob.csa", false},
      {{"ls", "prob.csa.bak"}, 0, kVerbLs, 0, "prob.csa.bak", false},
      {{"kf", "a", "b"}, 0, kVerbKf, 0, "b.csa", false},          // index 3 replaces index 2
      {{"kf", "-c", "a", "b"}, 0, kVerbKf, 'c', "a.csa", false},  // index 4 is skipped
      {{"wt"}, 1, -1, 0, nullptr, false},                        // wt needs its file
      {{"wt", "-c", "p"}, 1, -1, 0, nullptr, false},
      {{"wt", "p"}, 0, kVerbWt, 0, "p.csa", false},
      {{"ls", "prob", "-K", "作者 = \"x\""}, 1, -1, 0, nullptr, false},  // file, then -K
      {{"ls", "-K", "作者 = \"x\"", "prob"}, 0, kVerbLs, 0, nullptr, true},  // index 4: skipped
      {{"ls", "-A", "x", "prob"}, 0, kVerbLs, 0, nullptr, false},
      {{"ls", "-K"}, 1, -1, 0, nullptr, false},  // a condition without its text
      {{"rm", "-f", "-K", " "}, 1, -1, 0, nullptr, false},
      {{"ls", "-B", "x"}, 1, -1, 0, nullptr, false},  // no games table here
      {{"ls", "-E", "x"}, 1, -1, 0, nullptr, false},
      {{"-n", "ls"}, 1, -1, 0, nullptr, false},
  };
  for (const args_case& c : cases) {
    std::string line;
    std::vector<char*> argv = testing::in_process_argv("PROBTOOL", c.argv, &line);
    // A new frame for each row, so nothing parsed earlier can satisfy a later check.
    tool_frame f;
    int r = parse_tool_args(&f, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(r, c.result) << line;
    if (r == 0) {
      EXPECT_EQ(f.verb, c.verb) << line;
      EXPECT_EQ(f.option, c.option) << line;
      if (c.file == nullptr) {
        EXPECT_EQ(f.file_argument, nullptr) << line;
      } else {
        EXPECT_STREQ(f.file_argument, c.file) << line;
      }
      EXPECT_EQ(f.clause != nullptr, c.clause) << line;
    }
    // Outside the condition, so that a frame from a refused command line is released too, and
    // after the last read of its fields.
    tool_frame_release(&f);
  }
}

TEST(ProbtoolArgs, PathOptionsNameTheFourTables) {
  tool_frame f;
  // These are string literals and the cast below only fits the parameter type, so the parser must
  // not write into its arguments.
  std::vector<const char*> argv{"PROBTOOL", "ls", "-A", "a", "-C", "c", "-D", "d", "-F", "f"};
  ASSERT_EQ(probtool::parse_tool_args(&f, static_cast<int>(argv.size()),
                                      const_cast<char**>(argv.data())),
            0);
  // Each value follows its option letter: t = 0 reads argv[3], "a", and t = 3 reads argv[9], "f".
  for (int t = 0; t < 4; ++t) EXPECT_STREQ(f.table_paths[t], argv[3 + 2 * t]);
  tool_frame_release(&f);
}

// The parser returns 1 for such command lines, yet the program exits with 0 and prints the usage
// on standard output, leaving standard error empty.
TEST(ProbtoolArgs, UsageErrorsPrintTheUsageAndExitZero) {
  const std::string usage =
      testing::sj(testing::read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/probtool_usage.txt"));
  // The first element spells out its type because the bare braces after it give the compiler
  // nothing to deduce the list's element type from.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"wt"}, {"ls", "-K"}, {"ls", "x", "-K", "a"}, {"rm"}}) {
    testing::tool_call c;
    c.args = args;
    testing::tool_result r = testing::run_tool("PROBTOOL", c);
    EXPECT_EQ(r.out, usage) << args.size();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

}  // namespace
}  // namespace mox
