// The shared CSA files: those in this suite's own form read and write back
// unchanged; those written by other programs stop at their first statement
// that this dialect does not accept, with exactly that message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/csa_reader.h"
#include "core/record_writers.h"
#include "tests/core/csa_test_support.h"

namespace mox {
namespace {

using namespace csa_test;

const std::string kDir = std::string(MOX_FIXTURES_DIR) + "/csa/";
constexpr page_settings kPage{60, 72};

std::string without_cr(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Every game of a file, read one after the other.
std::vector<game_record*> read_all(const std::string& text, std::string& messages) {
  std::vector<game_record*> games;
  text_stream in(text);
  for (;;) {
    read_result r = read_next(in.file);
    messages += r.message;
    if (r.status != kCsaGame) break;
    games.push_back(r.game);
  }
  return games;
}

// The records' fields as one comparable text.
std::string fields(const game_record& g) {
  return header_bytes(g.header) + "|" + bytes_of(start_code(g)) + "|" + csa_moves(g) + "|" +
         comments(g) + "|" + std::to_string(g.board.w[kSideToMoveWord]);
}

struct suite_file {
  const char* name;
  // The file is laid out exactly as the writer lays it out. Not so: a
  // handicap start given by "PI" items (written back as nine ranks), header
  // lines out of table order or a value longer than its field.
  bool writer_form;
};

class SuiteFile : public ::testing::TestWithParam<suite_file> {};

TEST_P(SuiteFile, ReadsAndWritesBackTheSameFields) {
  const std::string original = read_file(kDir + GetParam().name);
  ASSERT_FALSE(original.empty());
  std::string messages;
  std::vector<game_record*> games = read_all(original, messages);
  EXPECT_EQ(messages, "");
  ASSERT_FALSE(games.empty());
  // Written back with "/" between games as the output screen does.
  const std::string text = written([&](std::FILE* out) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      if (i > 0) std::fputs("/\n", out);
      EXPECT_EQ(write_csa_buffer(*games[i], out, kPage), 0);
    }
  });
  std::string again_messages;
  std::vector<game_record*> again = read_all(text, again_messages);
  EXPECT_EQ(again_messages, "");
  ASSERT_EQ(again.size(), games.size());
  for (std::size_t i = 0; i < games.size(); ++i) {
    EXPECT_EQ(fields(*again[i]), fields(*games[i])) << "game " << i + 1;
    for (int m = 0; m < games[i]->count; ++m) {
      EXPECT_STREQ(again[i]->moves[m].text, games[i]->moves[m].text);
    }
  }
  // Files whose start is written as the writer writes it come back byte for byte.
  if (GetParam().writer_form) {
    EXPECT_EQ(text, without_cr(original));
  }
  for (game_record* g : games) game_free(g);
  for (game_record* g : again) game_free(g);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SuiteFile,
                         ::testing::Values(suite_file{"suite-even.csa", true},
                                           suite_file{"suite-handicap.csa", false},
                                           suite_file{"suite-multi.csa", true},
                                           suite_file{"suite-setup.csa", false}));

TEST(OtherFiles, StopAtTheirFirstForeignStatement) {
  struct row {
    const char* file;
    const char* message;
  } rows[] = {
      {"other-floodgate.csa", "文法エラーです。(V2)\n"},
      {"other-v22.csa", "文法エラーです。(V2.2)\n"},
      {"other-v30.csa", "文法エラーです。(V3.0)\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string text = read_file(kDir + r.file);
    ASSERT_FALSE(text.empty());
    text_stream in(text);
    game_record* old = game_new(nullptr, 1);
    read_result got = read_next(in.file, old);
    EXPECT_EQ(got.status, kCsaError);
    EXPECT_EQ(got.message, r.message);
    EXPECT_EQ(got.game, old);
    game_free(got.game);
  }
}

}  // namespace
}  // namespace mox
