// The search condition: reading sqltext.mox and building the clause and the
// statement.
#include "gamebank/search_condition.h"

#include <cstdio>

#include "engine/parser.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"

namespace mox {

search_query gb_search;

std::string join_condition_lines(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  const std::size_t end =
      bytes.find('\x1a') == std::string::npos ? bytes.size() : bytes.find('\x1a');
  while (at < end) {
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos || nl > end) nl = end;
    std::string line = bytes.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool had_end = nl < end;
    if (line.empty() || line[0] != '#') {
      out += line;
      if (had_end) out += '\n';
    }
    at = nl + 1;
  }
  return out;
}

std::string condition_clause(const std::string& joined, bool& has_order) {
  // Blank lines before the condition count as blanks too, so that a file
  // holding only empty lines selects every game like an empty file.
  std::size_t start = joined.find_first_not_of(" \t\r\n");
  const std::string text = start == std::string::npos ? std::string() : joined.substr(start);
  const char* order = rdb_keyword_find(text.c_str(), kKwOrder);
  has_order = order != nullptr;
  if (text.empty() || order == text.c_str()) return text;
  return "where " + text;
}

std::string sqltext_path() { return work_file_path("sqltext.mox"); }

int load_search_condition(bool& has_order) {
  const std::string path = sqltext_path();
  std::string bytes;
  int read = read_file_bytes(path, bytes);
  if (read == 1) {
    // A missing file is created empty.
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (f != nullptr) std::fclose(f);
    read = f != nullptr ? 0 : 1;
  }
  if (read != 0) {
    (void)gamebank_message(read == 1 ? kMsgConditionOpen : kMsgConditionRead);
    return 1;
  }
  gb_search.clause = condition_clause(join_condition_lines(bytes), has_order);
  gb_search.has_order = has_order;
  return 0;
}

int build_select(bool with_clause) {
  gb_search.statement = "select * from " + gb.table_b;
  if (with_clause) gb_search.statement += " " + gb_search.clause;
  return 0;
}

}  // namespace mox
