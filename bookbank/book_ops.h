// The book operations of bookbank that need no screen: the candidate list of
// a position, registering a position with a book move, its value, attribute
// and comments, removing a book move, and the keys of the book comments.
//
// Boards and move records are given as shown: with `reversed` set they are
// turned back first. The side to move is word 120 of the board.
//
// Book comments (MOXDB_F) are keyed from the book row actually found, so
// that every program finds what another wrote:
//   kind 1  "%08ld%d"   the row's id and side
//   kind 2  "%08ld%04x" the row's id and the move code as stored in its slot
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bookbank/book_table.h"
#include "core/board_array.h"
#include "core/game_registration.h"
#include "core/move_notation.h"

namespace mox {

inline constexpr int kMaxCandidates = 200;

struct candidate_move {
  std::int16_t value_after;  // value of the position the move leads to; 100 when not in the book
  std::int16_t attribute;
  char text[kMoveTextBytes];
  move_code move;  // on the position, not turned
};

struct candidate_list {
  std::int16_t value;  // the position's value (set when count > 0)
  std::int16_t count;
  candidate_move moves[kMaxCandidates];
};

// Where register_book_move writes its lines: mode 0 the console line (one
// registration reads as one line), mode 1 a log window.
struct book_log {
  int mode = 0;
  std::function<void(const char* text)> write;
};

[[nodiscard]] std::string book_position_comment_key(position_id id, int side);
// The move code is formatted as an unsigned 16-bit number.
[[nodiscard]] std::string book_move_comment_key(position_id id, move_code move);

// Opens MOXDB_A, MOXDB_E and MOXDB_F from database_dir. 0, or 1 after
// "MOXDB_x(path) オープンエラー\n" (tables opened before stay open).
int open_book_tables(const message_sink* window, rdb_table*& a, rdb_table*& e, rdb_table*& f);
void close_book_tables(rdb_table*& a, rdb_table*& e, rdb_table*& f);

// The book moves of the shown position, sorted by value after the move
// (signed, descending), then attribute (descending); at most 200. Null on a
// failure.
[[nodiscard]] std::unique_ptr<candidate_list> collect_book_moves(rdb_table* a, rdb_table* e,
                                                                 const board_array& board,
                                                                 bool reversed,
                                                                 const move_record* previous);

// Puts the position (with value), the move (with attribute) and the given
// comments into the book. A move comment that is null or empty: with
// keep_move_comment the stored one stays (registering games into the book),
// otherwise an updated move loses its stored comment. 0, or the failing
// status after a log line, with every table as it was.
rdb_code register_book_move(const book_log& log, rdb_table* a, rdb_table* e, rdb_table* f,
                            const board_array& board, bool reversed, const move_record& move,
                            const move_record* previous, std::int16_t value, std::int16_t attribute,
                            const char* position_comment, const char* move_comment,
                            bool keep_move_comment = false);

// What store_book_move tells its caller, step by step, for the caller's own
// lines: the position added (added true) or its value updated, the move
// added or its attribute updated, and every failure as one finished error
// sentence ending in a newline. Any of them may be empty.
struct book_store_report {
  std::function<void(position_id id, std::int16_t value, bool added)> position;
  std::function<void(bool added)> move;
  std::function<void(const char* text)> failure;
};

// Puts the position with its value, the move with its attribute and the
// given comments into the book, as one undoable unit: code and side are the
// position before the move, move is on code. A position already in the book
// gets the value; a move already there gets the attribute. A non-empty
// position comment replaces the stored one; the move comment as
// register_book_move says. 0, or the failing status after the failure line,
// with every table as it was (kRdbBusy after kDatabaseBusyLine when another
// program kept the database past the wait).
rdb_code store_book_move(const book_store_report& report, rdb_table* a, rdb_table* e, rdb_table* f,
                         const position_code& code, int side, move_code move, std::int16_t value,
                         std::int16_t attribute, const char* position_comment,
                         const char* move_comment, bool keep_move_comment);

// Deletes the book move, then its comment, and the position with its comment
// when no book move is left. 0, or the failing status (tables as they were;
// kRdbBusy when another program kept the database past the wait);
// *position_failed (when given) tells whether the failure came from removing
// the position rather than the move.
rdb_code remove_book_move(rdb_table* a, rdb_table* e, rdb_table* f, const position_code& code,
                          move_code move, int side, bool* position_failed = nullptr);

// The id under which the book holds the shown position (turned 1 when held
// as its mirror) and its kind-1 comment key. 0 or the lookup's status.
rdb_code book_position_key(rdb_table* a, rdb_table* e, const board_array& board, bool reversed,
                           position_id& id, int& turned, std::string* key = nullptr);
// The id and the move code as the book holds them, and the kind-2 key.
rdb_code book_move_key(rdb_table* a, rdb_table* e, const board_array& board, bool reversed,
                       const move_record& move, position_id& id, move_code& stored,
                       std::string* key = nullptr);

}  // namespace mox
