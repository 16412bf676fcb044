// BOOKTOOL's verbs and the book file reader they share (internal to
// tools/booktool/).
//
// A book file is a CSA file of one or more parts, each ended by a statement
// "/": a position part (position lines, "+" or "-" for the side to move,
// '形勢評価値:' with the position's value, '注釈:' lines of its comment),
// then for wt the move part: move statements of 7 characters, each followed
// by its '属性:', '注釈:' lines and a '手数目:N' that makes the next move an
// alternative at ply N of the line instead of the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/position_code.h"
#include "engine/schema.h"
#include "tools/frame/csa_lines.h"

namespace mox {

// The statements of a book file, with the one in hand.
struct book_reader {
  csa_statement_reader in;
  bool have = false;  // a current statement (false at the end of the input)
  [[nodiscard]] const std::string& current() const { return in.statement; }
  // Reads the next statement into current(); false (and have false) at the end.
  bool next();
  [[nodiscard]] bool at_separator() const { return have && in.statement == "/"; }
  // True when the input ended early: a line too long or a failing read.
  [[nodiscard]] bool failed() const { return csa_input_failed(&in); }
};

// A move statement: 7 characters, '+' or '-', four digits, a piece name.
[[nodiscard]] bool is_book_move(const std::string& statement);

// The text after "'" and the key (one of "手数目:", "形勢評価値:", "属性:",
// "注釈:"), or null when the statement is not that key statement.
[[nodiscard]] const char* book_key_argument(const std::string& statement, const char* key);

// The number of a value or attribute statement: digits, blanks and tabs
// only, and at most 32767 (a larger number is refused, not wrapped). false
// when the text is no such number.
[[nodiscard]] bool book_number(const char* text, std::int16_t* out);

// A growing comment text in memory blocks: 1024 bytes at first and 1024
// more each time it is short.
class comment_buffer {
 public:
  comment_buffer() = default;
  ~comment_buffer();
  comment_buffer(const comment_buffer&) = delete;
  comment_buffer& operator=(const comment_buffer&) = delete;
  [[nodiscard]] bool empty() const { return length_ == 0; }
  [[nodiscard]] const char* text() const { return length_ == 0 ? "" : block_; }
  void clear() { length_ = 0; }
  // Appends the text and a newline. 0, or 1 after "メモリが足りません。"
  // with the buffer as it was.
  [[nodiscard]] int append_line(const char* text);
  void swap(comment_buffer& other);

 private:
  char* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;
};

// One position part as read.
struct book_position {
  position_code code;
  int side = -1;  // -1 when no "+" or "-" line was given
  std::int16_t value = 0;
  comment_buffer comment;
};

// Reads the next position part up to its first move statement (left in
// hand), its "/" or the end of the input. A part without position lines that
// ends with "/" is passed over. 0 when a position was read; 1 at the end of
// the input; -1 after a message (a position error, no memory). The value is
// default_value unless the part gives one.
[[nodiscard]] int read_book_position(book_reader* r, std::int16_t default_value, book_position* p);

// kf, kf -c, rm -f: 0, or 1 on a failure, Ctrl-C or a failed output.
[[nodiscard]] int book_list_verb(std::FILE* in);
// wt: 0, or 1.
[[nodiscard]] int book_write_verb(std::FILE* in);

// Opens the three book tables: 0, or 1 after the open-error line (nothing
// left open). With create, a table whose files are all absent is made.
[[nodiscard]] int open_book_tool_tables(rdb_table* (&tables)[3], bool create);
void close_book_tool_tables(rdb_table* (&tables)[3]);

}  // namespace mox
