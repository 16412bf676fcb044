// CSA statements of whole lines for the registration verbs.
#include "tools/frame/csa_lines.h"

#include <cerrno>
#include <cstring>

#include "core/csa_statements.h"
#include "platform/sjis.h"
#include "tools/frame/tool_frame.h"

namespace mox {
namespace {

// Turns a CSA file into single statements and words the errors about them. read_csa_statement
// first takes what is left of the current line and calls read_line only when nothing remains, so
// line and next in the reader must stay untouched between calls. An overlong line or failed read
// sets its own field, which lets the caller tell it from a normal end.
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
    if (r->line.size() > kMaxCsaLineBytes) {
      // One CR more than the limit may still end the line.
      tool_err("CSAファイルの行が長すぎます(%zuバイトを超えています)。\n", kMaxCsaLineBytes);
      r->too_long = true;
      r->ended = true;
      r->line.clear();
      return false;
    }
    r->line.push_back(static_cast<char>(c));
  }
  if (c == EOF) {
    r->ended = true;
    if (std::ferror(r->file)) {
      // A stream can fail without setting errno; EIO then keeps read_errno nonzero, which
      // csa_input_failed relies on.
      r->read_errno = errno != 0 ? errno : EIO;
      tool_err("%s: %s\n", g_tool.program, std::strerror(r->read_errno));
      r->line.clear();
      return false;
    }
  }
  if (!r->line.empty() && r->line.back() == '\r') r->line.pop_back();
  // A blank line counts as a line because its newline set any; only an input with no bytes left
  // returns false.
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
      // Puts next at the end of the line, so the following call finds nothing to split and reads
      // on.
      r->next = r->line.size();
      return true;
    }
  }
}

std::string statement_echo(const std::string& statement) {
  if (statement.size() <= kEchoBytes) return statement;
  std::size_t cut = 0;
  while (cut < kEchoBytes) {
    std::size_t step = sjis_lead(static_cast<unsigned char>(statement[cut])) ? 2 : 1;
    // With 199 bytes taken and a lead byte next, 201 exceeds 200, so the echo is those 199 bytes
    // and the dots.
    if (cut + step > kEchoBytes) break;
    cut += step;
  }
  return statement.substr(0, cut) + "...";
}

void statement_error(const char* format, const std::string& statement) {
  tool_err(format, statement_echo(statement).c_str());
}

int nothing_stored_check(int rc, long stored, const char* nothing_text) {
  // A failed run keeps its own code and gets no second message, even when nothing was stored.
  if (rc != 0 || stored > 0) return rc;
  tool_err("%s: %s\n", g_tool.file_argument, nothing_text);
  return 1;
}

}  // namespace mox
