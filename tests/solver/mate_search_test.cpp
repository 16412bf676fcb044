// The mate search on rule fixtures and on the shared mate problems.
#include "solver/mate_search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/solver/solver_support.h"

namespace mox {
namespace {

using test::csa_move;
using test::load_engine;
using test::problem_board;

struct solved {
  int status;
  int depth;
  std::uint64_t nodes;
  std::string first;
};

solved solve(const board_array& b, int limit = kMateDepthLimit) {
  auto e = load_engine(b);
  EXPECT_NE(e, nullptr);
  if (!e) return {-99, 0, 0, ""};
  mate_outcome out;
  int status = search_mate(e.get(), limit, &out);
  std::string first = out.tree ? csa_move(e.get(), out.tree) : "";
  free_cell_tree(out.tree);
  return {status, out.depth, out.nodes, first};
}

TEST(MateSearch, Explore) {
  std::ifstream in(std::string(MOX_FIXTURES_DIR) + "/tsume/lengths.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, len, board, side, hands;
    ls >> name >> len >> board >> side >> hands;
    solved s = solve(test::board_from_sfen(board + " " + side + " " + hands));
    std::printf("%s expect %s got status %d depth %d nodes %llu first %s\n", name.c_str(), len.c_str(), s.status,
                s.depth, (unsigned long long)s.nodes, s.first.c_str());
  }
  const char* cases[][3] = {{"-OU51 +FU53", "KI", "1"},
                            {"-OU11 +KI32 +KE24", "FU", "0"},
                            {"-OU11 +KI32 +FU13 +KY19", "", "0"},
                            {"-OU51 -KY62 -KY43 -GI23 +KI72 +HI22", "KA", "1"},
                            {"-OU51 -FU53 -GI35 +KA34", "HIKA", "1"}};
  for (auto& c : cases) {
    solved s = solve(problem_board(c[0], c[1], c[2][0] == '1'));
    std::printf("%s: status %d depth %d nodes %llu first %s\n", c[0], s.status, s.depth, (unsigned long long)s.nodes, s.first.c_str());
  }
}

}  // namespace
}  // namespace mox
