// The statements of a CSA file as the registration verbs read them: whole
// lines of any length (CR LF and ^Z accepted), split into statements by the
// rule they share with the CSA reader (core/csa_statements.h). The CSA
// reader itself reads lines in pieces of 2047 bytes; the tools read a line
// whole, so a long line of moves is never cut inside a statement.
#pragma once

#include <cstdio>
#include <string>

namespace mox {

// Statements of a CSA file, one at a time.
struct csa_statement_reader {
  std::FILE* file = nullptr;
  std::string line;       // the current line without its line end
  std::size_t next = 0;   // where the next statement of the line starts
  bool ended = false;     // end of the input (end of file or ^Z)
  std::string statement;  // the statement last returned
  // Why the input ended early: a line longer than kMaxCsaLineBytes, or a
  // read error (errno in read_errno). Both already said on standard error.
  bool too_long = false;
  int read_errno = 0;
};

// The longest line the registration verbs take (without its line end).
inline constexpr std::size_t kMaxCsaLineBytes = 65536;
// The most bytes of a statement that an error message repeats.
inline constexpr std::size_t kEchoBytes = 200;

// The next statement into r->statement; false at the end of the input. A
// line beginning with "'" is one statement, commas included; any other line
// is split at commas, empty pieces skipped. A CR before the line end is
// dropped and a ^Z byte ends the input, as DOS text mode read files.
// A longer line or a failing read ends the input with a line on standard
// error (too_long, read_errno).
[[nodiscard]] bool read_csa_statement(csa_statement_reader* r);

// True when the input ended early (a line too long or a read error).
[[nodiscard]] inline bool csa_input_failed(const csa_statement_reader* r) {
  return r->too_long || r->read_errno != 0;
}

// A statement as an error message repeats it: at most kEchoBytes bytes, cut
// between characters and marked with "..." when cut.
[[nodiscard]] std::string statement_echo(const std::string& statement);

// An error line about a statement on standard error: format holds one "%s",
// which takes the statement's echo.
void statement_error(const char* format, const std::string& statement);

// The end of a registering verb's body: a run that read its whole input
// (rc 0) but stored nothing fails, after "FILE: " and nothing_text (the
// tool's sentence, "登録できる対局がありません。" for games) on standard
// error. rc otherwise.
[[nodiscard]] int nothing_stored_check(int rc, long stored, const char* nothing_text);

}  // namespace mox
