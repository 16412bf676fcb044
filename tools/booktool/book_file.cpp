// The book file reader of BOOKTOOL: statements with the one in hand, the key
// statements, the comment buffer and the position part; and the tables.
#include <cstring>
#include <utility>

#include "bookbank/book_table.h"
#include "core/csa_message.h"
#include "core/csa_statements.h"
#include "engine/memory_block.h"
#include "engine/table.h"
#include "tools/booktool/booktool.h"
#include "tools/booktool/booktool_verbs.h"

namespace mox {

namespace {

// Comment buffers grow in multiples of this many bytes, so that a run of short lines does not
// allocate for each one.
constexpr std::size_t kCommentStep = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The result is also kept in have, so that code running after a read loop can tell a statement
// still in hand from the end of input.
bool book_reader::next() {
  have = read_csa_statement(&in);
  return have;
}

// Only the shape is tested: +7776FU passes, and so would any two characters after the four digits.
// The size test comes first and keeps the indexing in range.
bool is_book_move(const std::string& s) {
  if (s.size() != 7 || (s[0] != '+' && s[0] != '-')) return false;
  for (int i = 1; i <= 4; ++i) {
    if (!is_digit(s[static_cast<std::size_t>(i)])) return false;
  }
  return true;
}

// The result points into s and holds only while s is unchanged. With the key 注釈: the statement
// '注釈:abc gives abc; a key with nothing after it gives an empty string, not null.
const char* book_key_argument(const std::string& s, const char* key) {
  const std::size_t n = std::strlen(key);
  if (s.size() < 1 + n || s[0] != '\'' || s.compare(1, n, key) != 0) return nullptr;
  return s.c_str() + 1 + n;
}

// On failure *out is left alone, so a default stored there beforehand survives. Text without
// digits succeeds as 0, and "12 34" gives 12.
bool book_number(const char* text, std::int16_t* out) {
  long v = 0;
  bool digits = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (digits) break;  // the number ends at the blank after it
      continue;
    }
    if (!is_digit(*p)) return false;
    digits = true;
    v = v * 10 + (*p - '0');
    // Tested at each digit, before v can overflow: 32768 is refused when its last digit turns 3276
    // into 32768.
    if (v > INT16_MAX) return false;
  }
  // Whatever follows the number's blank must be blanks and digits too.
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && !is_digit(*p)) return false;
  }
  *out = static_cast<std::int16_t>(v);
  return true;
}

// ---- comment buffer --------------------------------------------------------------

comment_buffer::~comment_buffer() { dos_free(block_); }

int comment_buffer::append_line(const char* text) {
  const std::size_t n = std::strlen(text);
  // The 2 covers the newline and the terminator: a first line of 1022 bytes fits in 1024, one of
  // 1023 needs 2048.
  if (block_ == nullptr || length_ + n + 2 > size_) {
    std::size_t size = size_ == 0 ? kCommentStep : size_;
    while (length_ + n + 2 > size) size += kCommentStep;
    char* block = static_cast<char*>(dos_alloc(size));
    if (block == nullptr) {
      tool_err("%s", kToolNoMemory);
      return 1;
    }
    // The old text is copied before its block is freed, and a failed allocation above leaves it
    // intact. The terminator is not copied, since it is written anew below.
    if (length_ > 0) std::memcpy(block, block_, length_);
    dos_free(block_);
    block_ = block;
    size_ = size;
  }
  std::memcpy(block_ + length_, text, n);
  length_ += n;
  block_[length_++] = '\n';
  block_[length_] = '\0';
  return 0;
}

// Exchanges ownership without copying text, so each block still has one owner to free it.
void comment_buffer::swap(comment_buffer& other) {
  std::swap(block_, other.block_);
  std::swap(size_, other.size_);
  std::swap(length_, other.length_);
}

// ---- position part ---------------------------------------------------------------

int read_book_position(book_reader* r, std::int16_t default_value, book_position* p) {
  // Each pass reads one part and starts from fresh defaults, so nothing carries over from a part
  // that had no position.
  for (;;) {
    csa_header_state st;
    csa_header_start(st);
    p->side = -1;
    p->value = default_value;
    p->comment.clear();
    bool placed = false;
    std::string last_line;
    while (r->next()) {
      const std::string& s = r->current();
      // The stopping statement stays in hand. After a move the caller must skip to the "/" itself,
      // as the next call would otherwise meet the remaining moves without a position.
      if (s == "/" || is_book_move(s)) break;
      if (s == "+" || s == "-") {
        p->side = s == "+" ? 0 : 1;
      } else if (s[0] == 'P') {
        if (csa_position_statement(st, s.c_str(), kCsaRegistrationRules) != nullptr) {
          statement_error(kCsaPositionError, s);
          return -1;
        }
        placed = true;
        // Kept for the message below, because the reader has moved past this line by the time
        // unfinished ranks are noticed.
        last_line = s;
      } else if (const char* v = book_key_argument(s, "形勢評価値:")) {
        if (!book_number(v, &p->value)) {
          statement_error("形勢評価値の指定が間違っています(%s)。\n", s);
        }
      } else if (const char* c = book_key_argument(s, "注釈:")) {
        if (p->comment.append_line(c) != 0) return -1;
      }
    }
    // An input that ended early (its line already said why) ends the run.
    if (r->failed()) return -1;
    // Tested before the end of input, so a last position without a closing "/" is still returned.
    if (placed) {
      // Ranks begun but not finished are no position.
      if (st.position_state == kCsaPosRanks) {
        statement_error(kCsaPositionError, last_line);
        return -1;
      }
      p->code = st.code;
      return 0;
    }
    if (!r->have) return 1;
    if (r->current() == "/") continue;
    // Moves with no position to play them on.
    statement_error(kCsaPositionError, r->current());
    return -1;
  }
}

// ---- tables ------------------------------------------------------------------------

int open_book_tool_tables(rdb_table* (&tables)[3], bool create) {
  // All slots are cleared first because a failed open closes the whole array, including slots not
  // yet reached.
  for (rdb_table*& t : tables) t = nullptr;
  for (int i = 0; i < kBookTables; ++i) {
    tables[i] = open_tool_table(i, create);
    if (tables[i] == nullptr) {
      close_book_tool_tables(tables);
      return 1;
    }
  }
  return 0;
}

void close_book_tool_tables(rdb_table* (&tables)[3]) {
  for (rdb_table*& t : tables) close_tool_table(t);
}

}  // namespace mox
