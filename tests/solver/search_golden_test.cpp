// The search and its generators pinned to recorded digests: over the shared
// mate problems and a few hundred random mate-problem positions, the status,
// depth and node count of each search, a digest of its proof tree, of the
// root moves the progress callback heard (with their node counts), and of
// the generators' lists and attack tests on the position and one ply and two
// plies into it. Any change of a list order, a node count or an answer shows
// up as a line that differs from tests/solver/golden/search_digests.txt.
//
// The golden file was written by this test from the search as it stood
// before its representation was reworked: with MOX_WRITE_SEARCH_GOLDEN set
// to a path the test writes its lines there instead of comparing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solver/mate_search.h"
#include "solver/move_gen.h"
#include "solver/solver_cells.h"
#include "tests/solver/solver_support.h"

namespace mox {
namespace {

struct digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  void add_list(const move_cell* c) {
    int n = 0;
    for (; c != nullptr; c = c->next, ++n) {
      add(c->from | c->to << 8 | c->piece << 16 | static_cast<std::uint64_t>(c->captured) << 24);
    }
    add(0xfffff000u + static_cast<unsigned>(n));
  }
};

// The proof tree in preorder: every cell's move and value, and where each
// child list ends.
void add_tree(digest& d, const move_cell* c) {
  for (; c != nullptr; c = c->next) {
    d.add(c->from | c->to << 8 | c->piece << 16 | static_cast<std::uint64_t>(c->captured) << 24 |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(c->value)) << 32);
    add_tree(d, c->child);
    d.add(0xeeee);
  }
}

// The attacker nodes a search may visit before the interrupt callback
// stops it (the interval is 0, so it is asked at each of them).
constexpr int kNodeCap = 3000;
int g_asked = 0;
int stop_at_cap() { return ++g_asked > kNodeCap ? 1 : 0; }

digest g_progress;
void hear_progress(engine_position*, move_cell* c, int depth, std::int64_t nodes) {
  g_progress.add(c->from | c->to << 8 | c->piece << 16 | static_cast<std::uint64_t>(depth) << 24);
  g_progress.add(static_cast<std::uint64_t>(nodes));
}

int king_square(const engine_position* e, int side) { return e->piece[e->king[side]].square; }

// The attack tests and the generators on one position, attacker to move.
void add_attack_tests(digest& d, engine_position* e, int attacker) {
  int defender = other_side(attacker);
  int king = king_square(e, defender);
  for (int sq = 21; sq <= 109; ++sq) {
    if (!is_board_square(sq)) continue;
    for (int side = 0; side < 2; ++side) {
      std::uint8_t ids[kMaxAttackers];
      int n = attackers_of(e, side, sq, ids);
      d.add(static_cast<std::uint64_t>(attack_count(e, side, sq)) << 8 | n);
      for (int i = 0; i < n; ++i) d.add(ids[i]);
    }
  }
  std::uint8_t near[kMailboxCells];
  attacked_near(e, attacker, king, near);
  for (int step : {0, -11, -10, -9, -1, 1, 9, 10, 11}) d.add(near[king + step]);
  check_line lines[10];
  check_lines(e, king, attacker, lines);
  for (const check_line& l : lines) {
    d.add(l.checker | l.sliding << 8 | l.pinned << 16 |
          static_cast<std::uint64_t>(static_cast<std::uint16_t>(l.pin_step)) << 24);
  }
  d.add(static_cast<std::uint64_t>(attacked_neighbours(e, king, attacker)));
}

bool in_check(engine_position* e, int side) {
  return attack_count(e, other_side(side), king_square(e, side)) != 0;
}

// The generators on the position, after each check, and after each evasion
// of the first three checks; the futile-interposition lists on the squares
// the evasions drop onto.
void add_generators(digest& d, engine_position* e, int attacker) {
  int defender = other_side(attacker);
  mate_context ctx;
  ctx.attacker = attacker;
  ctx.defender = defender;
  ctx.defender_king = e->king[defender];
  ctx.attacker_king = e->king[attacker];
  add_attack_tests(d, e, attacker);
  move_cell* checks = gen_checks(e, attacker, king_square(e, defender));
  d.add_list(checks);
  int searched = 0;
  for (move_cell* c = checks; c != nullptr; c = c->next) {
    make_id(e, c);
    if (ctx.attacker_king != 0 && in_check(e, attacker)) {
      d.add(0xdead);
    } else {
      move_cell* evasions = gen_evasions(e, king_square(e, defender));
      d.add_list(evasions);
      d.add(static_cast<std::uint64_t>(estimate_node(e, c, ctx)));
      for (move_cell* v = evasions; v != nullptr; v = v->next) {
        if (v->from < 21) {
          move_cell* to_square = checking_moves_to(e, v->to, king_square(e, defender), attacker);
          d.add_list(to_square);
          free_cell_tree(to_square);
        }
        if (searched >= 3) continue;
        make_id(e, v);
        d.add(static_cast<std::uint64_t>(no_mate_test(e, ctx)));
        add_attack_tests(d, e, attacker);
        move_cell* again = gen_checks(e, attacker, king_square(e, defender));
        d.add_list(again);
        free_cell_tree(again);
        EXPECT_EQ(re_move_id(e, v), 0);
      }
      ++searched;
      free_cell_tree(evasions);
    }
    EXPECT_EQ(re_move_id(e, c), 0);
  }
  free_cell_tree(checks);
  EXPECT_EQ(solver_fault(), kFaultNone);
}

// One line of the golden file for a position.
std::string digest_line(const std::string& name, const board_array& b, int attacker) {
  auto e = test::load_engine(b);
  if (!e) return name + " unloadable\n";
  digest gen;
  add_generators(gen, e.get(), attacker);
  g_asked = 0;
  g_progress = digest{};
  set_interrupt(e.get(), 0, stop_at_cap);
  set_progress(e.get(), hear_progress);
  mate_outcome out;
  int status = search_mate(e.get(), kMateDepthLimit, &out);
  digest tree;
  add_tree(tree, out.tree);
  free_cell_tree(out.tree);
  char text[200];
  std::snprintf(
      text, sizeof text, "%s %d %d %llu %016llx %016llx %016llx\n", name.c_str(), status, out.depth,
      static_cast<unsigned long long>(out.nodes), static_cast<unsigned long long>(tree.h),
      static_cast<unsigned long long>(g_progress.h), static_cast<unsigned long long>(gen.h));
  return text;
}

// A random mate problem: the defender's king near its home edge, a few
// pieces of both sides around it (some promoted), now and then one far
// away and an attacker's king, a few pieces in the attacker's hand and the
// rest of the set in the defender's. Positions where a side to move's
// opponent is in check, or that the rules engine refuses, are drawn again.
struct problem_maker {
  std::mt19937 rng{20261227};
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  board_array draw(int attacker) {
    static constexpr int kSet[8] = {2, 2, 2, 4, 4, 4, 4, 18};
    static constexpr int kKinds[12] = {1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 7, 7};
    int defender = 1 - attacker;
    board_array b = test::empty_board(attacker);
    int used[8] = {};
    auto rank_of = [&](int r) { return defender == 1 ? r : 10 - r; };
    int kfile = 1 + below(9);
    int krank = rank_of(1 + below(3));
    b.w[kfile * 10 + krank] = make_piece(defender, kKing, 0);
    used[kKing] = 1;
    if (below(5) < 2) {
      int f = 1 + below(9);
      int r = rank_of(7 + below(3));
      if (b.w[f * 10 + r] < 0) {
        b.w[f * 10 + r] = make_piece(attacker, kKing, 0);
        ++used[kKing];
      }
    }
    int pieces = 2 + below(8);
    for (int i = 0; i < pieces; ++i) {
      int kind = kKinds[below(12)];
      if (used[kind] >= kSet[kind]) continue;
      int side = below(10) < 6 ? attacker : defender;
      int promoted = kind != kGold && below(4) == 0 ? 1 : 0;
      int f, r;
      if (below(10) < 7) {
        f = kfile - 3 + below(7);
        r = krank - 3 + below(7);
      } else {
        f = 1 + below(9);
        r = 1 + below(9);
      }
      if (f < 1 || f > 9 || r < 1 || r > 9 || b.w[f * 10 + r] >= 0) continue;
      if (kind == kPawn && !promoted) {
        bool twice = false;
        for (int rr = 1; rr <= 9; ++rr)
          twice = twice || b.w[f * 10 + rr] == make_piece(side, kPawn, 0);
        if (twice) continue;
      }
      b.w[f * 10 + r] = make_piece(side, kind, promoted);
      ++used[kind];
    }
    int in_hand = below(4);
    for (int i = 0; i < in_hand; ++i) {
      int kind = kKinds[below(12)];
      if (used[kind] >= kSet[kind]) continue;
      test::hand_put(b, attacker, kind, 1);
      ++used[kind];
    }
    for (int k = 1; k < 8; ++k) {
      if (kSet[k] > used[k]) test::hand_put(b, defender, k, kSet[k] - used[k]);
    }
    return b;
  }

  // A position the search can start from, or false.
  bool fit(const board_array& b, int attacker) {
    auto e = test::load_engine(b);
    if (!e) return false;
    if (in_check(e.get(), other_side(attacker))) return false;
    if (e->king[attacker] != 0 && in_check(e.get(), attacker)) return false;
    return true;
  }
};

constexpr int kRandomProblems = 400;

std::vector<std::string> compute_lines() {
  std::vector<std::string> lines;
  for (const test::tsume_problem& p : test::tsume_problems()) {
    lines.push_back(digest_line(p.name, test::board_from_sfen(p.sfen), 0));
  }
  problem_maker maker;
  for (int i = 0; i < kRandomProblems;) {
    int attacker = i % 3 == 2 ? 1 : 0;
    board_array b = maker.draw(attacker);
    if (!maker.fit(b, attacker)) continue;
    lines.push_back(digest_line("random-" + std::to_string(i), b, attacker));
    ++i;
  }
  return lines;
}

// Computed once for both tests.
const std::vector<std::string>& all_lines() {
  static const std::vector<std::string> lines = compute_lines();
  return lines;
}

std::string golden_path() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "golden/search_digests.txt";
}

TEST(SearchGolden, SearchesAndListsMatchTheRecordedDigests) {
  const std::vector<std::string>& lines = all_lines();
  ASSERT_GE(lines.size(), 18u + kRandomProblems);
  if (const char* out = std::getenv("MOX_WRITE_SEARCH_GOLDEN")) {
    std::ofstream f(out, std::ios::binary);
    for (const std::string& l : lines) f << l;
    GTEST_SKIP() << "golden written to " << out;
  }
  std::ifstream in(golden_path(), std::ios::binary);
  ASSERT_TRUE(in) << golden_path();
  std::vector<std::string> want;
  std::string line;
  while (std::getline(in, line)) want.push_back(line + "\n");
  ASSERT_EQ(want.size(), lines.size());
  int differ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
    if (lines[i] != want[i]) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

// The random problems are not all trivial: some are mated, some refuted
// and some stopped at the node cap, so the digests cover every outcome.
TEST(SearchGolden, RandomProblemsReachEveryOutcome) {
  const std::vector<std::string>& lines = all_lines();
  int found = 0, not_found = 0, stopped = 0, deep = 0;
  for (const std::string& l : lines) {
    std::istringstream ls(l);
    std::string name;
    int status = 0, depth = 0;
    ls >> name >> status >> depth;
    if (name.rfind("random-", 0) != 0) continue;
    found += status == kMateFound;
    not_found += status == kMateNotFound;
    stopped += status == kMateStopped;
    deep += status == kMateFound && depth >= 5;
  }
  EXPECT_GT(found, 15);
  EXPECT_GT(not_found, 20);
  EXPECT_GT(stopped, 5);
  EXPECT_GT(deep, 5);
}

}  // namespace
}  // namespace mox
