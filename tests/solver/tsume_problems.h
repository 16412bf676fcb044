// The shared mate problems as the fixtures' tsume/lengths.txt lists them:
// one line a problem, its file name, its length in plies and its position
// as SFEN (board, side to move, hands). Read by the solver tests and the
// solver benchmark.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mox::test {

struct tsume_problem {
  std::string name;
  int length = 0;
  std::string sfen;
};

// The problems of `fixtures`/tsume/lengths.txt in its order; lines that do
// not hold all five words are skipped.
inline std::vector<tsume_problem> tsume_problems(const std::string& fixtures) {
  std::vector<tsume_problem> out;
  std::ifstream in(fixtures + "/tsume/lengths.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    tsume_problem p;
    std::string board, side, hands;
    ls >> p.name >> p.length >> board >> side >> hands;
    if (!ls) continue;
    p.sfen = board + " " + side + " " + hands;
    out.push_back(p);
  }
  return out;
}

#ifdef MOX_FIXTURES_DIR
// The problems of the shared fixtures.
inline std::vector<tsume_problem> tsume_problems() { return tsume_problems(MOX_FIXTURES_DIR); }
#endif

}  // namespace mox::test
