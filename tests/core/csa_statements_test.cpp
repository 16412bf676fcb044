// The header statements shared by the CSA reader and the registration tool:
// where their rules differ, each side takes the statement its own way. What
// a taken statement did is compared with what the reader makes of plain
// statements that mean the same.
#include "core/csa_statements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/csa_message.h"

namespace mox {
namespace {

struct rules_case {
  const char* name;
  std::vector<std::string> statements;  // the last one is the one looked at
  bool registration;                    // kCsaRegistrationRules, else kCsaReaderRules
  const char* error;                    // of the last statement; null: taken
  std::vector<std::string> same_as;     // taken: the reader's state after these
};

const rules_case kCases[] = {
    {"reader: a PI item sends whatever stands on its square",
     {"PI82KA"},
     false,
     nullptr,
     {"PI82HI"}},
    {"tool: a PI item must name the piece on its square", {"PI82KA"}, true, kCsaPositionError, {}},
    {"tool: PI items naming their pieces", {"PI82HI22KA"}, true, nullptr, {"PI82HI22KA"}},
    {"reader: a promoted name goes into the hand unpromoted",
     {"P+59OU", "P+00TO"},
     false,
     nullptr,
     {"P+59OU", "P+00FU"}},
    {"tool: a promoted name into a hand is refused",
     {"P+59OU", "P+00TO"},
     true,
     kCsaPositionError,
     {}},
    {"tool: a promoted name on a square is taken",
     {"P+59OU", "P+55TO"},
     true,
     nullptr,
     {"P+59OU55TO"}},
    {"reader: a separator in the header is skipped", {"N+a", "/"}, false, nullptr, {"N+a"}},
    {"tool: a separator in the header is a grammar error",
     {"N+a", "/"},
     true,
     kCsaGrammarError,
     {}},
};

// The state after the statements; the error of the last one.
const char* run(const std::vector<std::string>& statements, const csa_rules& rules,
                csa_header_state& state) {
  csa_header_start(state);
  const char* error = nullptr;
  for (const std::string& s : statements) {
    const char* note = nullptr;
    error = csa_header_statement(state, s, rules, &note);
    if (error != nullptr) break;
  }
  return error;
}

TEST(CsaStatements, RulesOfTheReaderAndTheTool) {
  for (const rules_case& c : kCases) {
    SCOPED_TRACE(c.name);
    const csa_rules& rules = c.registration ? kCsaRegistrationRules : kCsaReaderRules;
    csa_header_state state;
    const char* error = run(c.statements, rules, state);
    if (c.error != nullptr) {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, c.error);
      continue;
    }
    ASSERT_EQ(error, nullptr);
    csa_header_state expected;
    ASSERT_EQ(run(c.same_as, kCsaReaderRules, expected), nullptr);
    EXPECT_EQ(std::memcmp(state.code.bytes, expected.code.bytes, kPositionCodeBytes), 0);
    EXPECT_EQ(state.position_state, expected.position_state);
    EXPECT_EQ(std::memcmp(&state.header, &expected.header, sizeof state.header), 0);
  }
}

// The side is the whole statement as its reader gives it: a statement that
// holds more bytes after a NUL is not a side statement, though its handlers
// read it as a C string.
TEST(CsaStatements, TheSideIsTheWholeStatement) {
  for (const csa_rules* rules : {&kCsaReaderRules, &kCsaRegistrationRules}) {
    csa_header_state state;
    csa_header_start(state);
    const char* note = nullptr;
    const std::string longer("+\0x", 3);
    EXPECT_STREQ(csa_header_statement(state, longer, *rules, &note), kCsaGrammarError);
    EXPECT_FALSE(state.side_given);
    EXPECT_EQ(csa_header_statement(state, "-", *rules, &note), nullptr);
    EXPECT_TRUE(state.side_given);
    EXPECT_EQ(state.header.side, '1');
    EXPECT_STREQ(csa_header_statement(state, "+", *rules, &note), kCsaSideError);
  }
}

}  // namespace
}  // namespace mox
