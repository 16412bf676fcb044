// The mate problems of the PROBTOOL tests: the shared fixtures joined into
// one file, and a problem with every header field, a comment of two lines,
// its solution moves with comments and a time line (which a problem does
// not keep). Registration times are given where an export is compared
// byte for byte.
#pragma once

#include <string>
#include <vector>

#include "journey_games.h"
#include "tool_run.h"

namespace mox::testing {

inline std::string tsume_path(const std::string& name) {
  return std::string(MOX_FIXTURES_DIR) + "/tsume/" + name;
}

// The fixture names with their mate lengths, from lengths.txt.
inline std::vector<std::pair<std::string, int>> tsume_fixtures() {
  std::vector<std::pair<std::string, int>> list;
  std::string text = read_text_file(tsume_path("lengths.txt"));
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    i = nl + 1;
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    list.emplace_back(line.substr(0, sp), std::stoi(line.substr(sp + 1)));
  }
  return list;
}

// Every fixture, joined with "/".
inline std::string joined_tsume() {
  std::string all;
  for (const auto& [name, length] : tsume_fixtures()) {
    if (!all.empty()) all += "/\r\n";
    all += read_text_file(tsume_path(name));
  }
  return all;
}

inline const std::vector<std::string>& t08_diagram() {
  static const std::vector<std::string> lines = {
      "P1 *  *  *  *  * -KI * -KE-KY", "P2 *  *  *  * -KI * -GI-OU * ",
      "P3 *  *  *  * -FU-FU-FU-FU-FU", "P4 *  *  *  *  *  *  *  *  * ",
      "P5 *  *  *  * +KA *  *  *  * ", "P6 *  *  *  *  *  *  *  *  * ",
      "P7 *  *  *  *  *  *  *  *  * ", "P8 *  *  *  *  *  *  *  *  * ",
      "P9 *  *  *  *  *  *  *  *  * ", "P+00KI00KE",
      "P-00AL"};
  return lines;
}

inline std::vector<std::string> with(std::vector<std::string> head,
                                     const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A mate in three with every field, comments and a time line.
inline std::string full_problem() {
  return csa_lines(with(with({"'----------------------------------------", "'作者:山田太郎",
                               "'詰手数:3", "'ヒント:桂から", "'難易度:初級",
                               "'表題:桂と金の詰み", "'登録日時:20240501100000",
                               "'注釈:問題の注釈一行目", "'注釈:二行目"},
                              t08_diagram()),
                         {"+", "+0034KE", "'注釈:まず桂打ち", "T10", "-2212OU", "+0022KI",
                          "'注釈:金で詰み", "'注釈:二行目の注釈"}));
}

// The mate in one of t01 with a title and one move.
inline std::string one_move_problem() {
  return csa_lines({"'表題:一手詰", "'登録日時:20240501110000", "P1-OU *  *  *  *  *  *  *  * ",
                    "P2 *  *  *  *  *  *  *  *  * ", "P3+OU *  *  *  *  *  *  *  * ",
                    "P4 *  *  *  *  *  *  *  *  * ", "P5 *  *  *  *  *  *  *  *  * ",
                    "P6 *  *  *  *  *  *  *  *  * ", "P7 *  *  *  *  *  *  *  *  * ",
                    "P8 *  *  *  *  *  *  *  *  * ", "P9 *  *  *  *  *  *  *  *  * ",
                    "P+00KI", "P-00AL", "+0092KI"});
}

}  // namespace mox::testing
