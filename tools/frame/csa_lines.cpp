// CSA statements of whole lines for the registration verbs.
#include "tools/frame/csa_lines.h"

#include "core/csa_statements.h"

namespace mox {
namespace {

constexpr char kCtrlZ = 0x1A;

// Reads the next whole line; false at the end of the input.
bool read_line(csa_statement_reader* r) {
  if (r->ended) return false;
  r->line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(r->file)) != EOF) {
    if (c == kCtrlZ) {
      r->ended = true;
      break;
    }
    any = true;
    if (c == '\n') break;
    r->line.push_back(static_cast<char>(c));
  }
  if (c == EOF) r->ended = true;
  if (!r->line.empty() && r->line.back() == '\r') r->line.pop_back();
  return any || !r->line.empty();
}

}  // namespace

bool read_csa_statement(csa_statement_reader* r) {
  for (;;) {
    // The rest of the current line: its next statement.
    std::size_t start, end;
    if (csa_split_statement(r->line.data(), r->line.size(), r->next, start, end)) {
      r->statement.assign(r->line, start, end - start);
      return true;
    }
    if (!read_line(r)) return false;
    r->next = 0;
    if (csa_whole_line(r->line.c_str())) {
      r->statement = r->line;
      r->next = r->line.size();
      return true;
    }
  }
}

}  // namespace mox
