// The rules engine against an independent rules library (the npm package
// shogiops, installed by ./test.sh into tests/core/oracle): random games
// from the even start, from every handicap start and from a few set
// positions; at every node the engine's position must equal the oracle's,
// and the moves that chk_move accepts (tried over every source, destination,
// kind and promotion) must be exactly the oracle's legal moves plus the pawn
// drops that mate, which this engine leaves to the solver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/pcell.h"
#include "tests/core/rules_support.h"

namespace mox {
namespace {

const std::string kOracleDir = std::string(MOX_SOURCE_DIR) + "/tests/core/oracle";

bool oracle_installed() {
  struct stat st;
  return stat((kOracleDir + "/node_modules/shogiops/package.json").c_str(), &st) == 0;
}

// Runs the oracle script with arguments (each quoted) and returns its output.
std::string run_oracle(const std::vector<std::string>& args, int* status) {
  std::string cmd = "node '" + kOracleDir + "/oracle.mjs'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

std::set<std::string> split_set(const std::string& s) {
  std::set<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.insert(w);
  return out;
}

// Every move chk_move accepts, tried exhaustively.
std::set<std::string> accepted_moves(engine_position* pos) {
  std::set<std::string> out;
  for (int from = 21; from <= 109; ++from) {
    if (from % 10 == 0 || piece_on(pos, from) == 0) continue;
    for (int to = 21; to <= 109; ++to) {
      if (to % 10 == 0) continue;
      for (int promote = 0; promote < 2; ++promote) {
        if (chk_move(pos, from, to, 0, promote) == kRuleLegal)
          out.insert(test::usi_move(from, to, 0, promote));
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    for (int kind = 0; kind < 8; ++kind) {
      for (int to = 21; to <= 109; ++to) {
        if (to % 10 == 0) continue;
        for (int promote = 0; promote < 2; ++promote) {
          if (chk_move(pos, side, to, kind, promote) == kRuleLegal) {
            out.insert(test::usi_move(side, to, kind, promote));
          }
        }
      }
    }
  }
  return out;
}

std::string describe(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string s;
  for (const std::string& m : a) {
    if (!b.count(m)) s += " " + m;
  }
  return s;
}

// Plays the oracle's chosen move on the engine.
bool play_usi(engine_position* pos, const std::string& usi) {
  if (usi.size() >= 4 && usi[1] == '*') {
    return move(pos, side_to_move(pos), test::ban_from_usi(usi.c_str() + 2),
                test::sfen_kind(usi[0]), 0) == 0;
  }
  int from = test::ban_from_usi(usi.c_str());
  int to = test::ban_from_usi(usi.c_str() + 2);
  return move(pos, from, to, 0, usi.size() > 4 && usi[4] == '+') == 0;
}

TEST(Oracle, RandomGamesMatchTheOracleAtEveryNode) {
  if (!oracle_installed()) {
    GTEST_SKIP() << "shogiops is not installed in " << kOracleDir
                 << "/node_modules (./test.sh runs npm ci there); oracle comparison skipped";
  }
  int status = 0;
  std::string handicaps = run_oracle({"handicaps"}, &status);
  ASSERT_EQ(status, 0) << "node could not run the oracle";
  std::vector<std::string> starts = {test::kEvenSfen, test::kEvenSfen, test::kEvenSfen};
  std::istringstream hs(handicaps);
  for (std::string line; std::getline(hs, line);) {
    if (!line.empty()) starts.push_back(line);
  }
  ASSERT_GE(starts.size(), 13u);
  // Set positions: a pawn drop mates (first and second player), a pawn drop
  // checks but the king escapes, and a king in check with pinned defenders.
  starts.push_back("8k/9/6NG1/9/9/9/9/9/4K4 b P 1");
  starts.push_back("4k4/9/9/9/9/9/1gn6/9/K8 w p 1");
  starts.push_back("8k/9/7G1/9/9/9/9/9/4K4 b P 1");
  starts.push_back("4k4/4r4/9/9/4B4/9/4S4/3G5/4K4 b Pp 1");

  // A fixed seed keeps the run repeatable; MOX_ORACLE_SEED tries others.
  const char* seed = std::getenv("MOX_ORACLE_SEED");
  std::vector<std::string> args = {"playouts", seed != nullptr ? seed : "20261221", "150"};
  args.insert(args.end(), starts.begin(), starts.end());
  std::string out = run_oracle(args, &status);
  ASSERT_EQ(status, 0) << "the oracle's playouts failed";

  engine_position* pos = nullptr;
  board_array start{};
  int made = 0, nodes = 0, games = 0, failures = 0;
  long mating_drops = 0;
  auto finish_game = [&]() {
    if (pos == nullptr) return;
    for (; made > 0; --made) ASSERT_EQ(re_move(pos), 0);
    EXPECT_EQ(test::position_diff(pos, start), "")
        << "unmaking the whole game did not restore its start";
    free_ban(pos);
    pos = nullptr;
  };
  std::istringstream in(out);
  for (std::string line; std::getline(in, line) && failures < 5;) {
    if (line.rfind("G ", 0) == 0) {
      finish_game();
      ++games;
      start = test::board_from_sfen(line.substr(2));
      pos = new_ban();
      ASSERT_NE(pos, nullptr);
      ASSERT_EQ(load_ban(start, pos), 0) << line;
      continue;
    }
    ASSERT_EQ(line.rfind("N ", 0), 0u) << line;
    ASSERT_NE(pos, nullptr);
    std::vector<std::string> f;
    std::size_t at = 2;
    for (int i = 0; i < 3; ++i) {
      std::size_t bar = line.find('|', at);
      ASSERT_NE(bar, std::string::npos) << line;
      f.push_back(line.substr(at, bar - at));
      at = bar + 1;
    }
    f.push_back(line.substr(at));
    ++nodes;
    std::string diff = test::position_diff(pos, test::board_from_sfen(f[0]));
    EXPECT_EQ(diff, "") << "engine position differs from " << f[0];
    std::set<std::string> legal = split_set(f[1]);
    std::set<std::string> mates = split_set(f[2]);
    for (const std::string& m : mates) {
      EXPECT_EQ(m.substr(0, 2), "P*") << m;
      EXPECT_EQ(legal.count(m), 0u) << m;
    }
    mating_drops += static_cast<long>(mates.size());
    std::set<std::string> expected = legal;
    expected.insert(mates.begin(), mates.end());
    std::set<std::string> ours = accepted_moves(pos);
    if (ours != expected) {
      ++failures;
      ADD_FAILURE() << "at " << f[0] << "\n  accepted, not legal:" << describe(ours, expected)
                    << "\n  legal, not accepted:" << describe(expected, ours);
    }
    // The move listing used by perft finds the same moves.
    engine_move list[kMaxLegalMoves];
    int n = list_legal_moves(pos, list, kMaxLegalMoves);
    std::set<std::string> listed;
    for (int i = 0; i < n; ++i)
      listed.insert(test::usi_move(list[i].from, list[i].to, list[i].kind, list[i].promote));
    EXPECT_EQ(listed, ours) << "at " << f[0];
    if (f[3] != "-") {
      ASSERT_TRUE(play_usi(pos, f[3])) << f[3];
      ++made;
    }
  }
  finish_game();
  EXPECT_EQ(games, static_cast<int>(starts.size()));
  EXPECT_GT(nodes, 1000);
  // The set positions make sure that the exception was exercised.
  EXPECT_GE(mating_drops, 2);
  EXPECT_EQ(pool_users(), 0);
}

}  // namespace
}  // namespace mox
