// The opening book in MOXDB_E: for a position and the side to move, its
// value and its book moves with an attribute each. The position itself is a
// row of the shared positions table MOXDB_A, named by its position id.
//
// book_record, MOXDB_E, 52 bytes:
//   0  8   position id "%08ld"
//   8  1   side to move '0' / '1'            (bytes 0..8: key of index 0,
//                                             duplicates allowed)
//   9  2   value of the position, signed 16-bit little-endian (100 even)
//   11 40  ten slots: attribute (signed 16-bit LE, -1 empty), move code (16-bit LE)
//   51 1   zero byte
// A position with more than ten book moves has further rows with the same
// id, side and value.
//
// A position and its mirror (turned by 180 degrees, sides exchanged) are one
// book entry: a lookup tries the position first and then its mirror, and
// the move codes of a row found turned are turned on the way in and out.
//
// Every changing operation is one undoable unit (journal_scope): on failure
// the tables are as they were.
#pragma once

#include <cstdint>

#include "core/game_tables.h"
#include "core/position_code.h"
#include "engine/rdb_code.h"
#include "engine/schema.h"

namespace mox {

inline constexpr int kBookRowBytes = 52;
inline constexpr int kBookSlots = 10;

struct book_record {
  std::uint8_t bytes[kBookRowBytes];
};

// Fields of a book row.
[[nodiscard]] position_id book_row_id(const book_record& row);
[[nodiscard]] int book_row_side(const book_record& row);
[[nodiscard]] std::int16_t book_row_value(const book_record& row);
void set_book_row_value(book_record& row, std::int16_t value);
[[nodiscard]] std::int16_t book_slot_attribute(const book_record& row, int slot);
[[nodiscard]] move_code book_slot_move(const book_record& row, int slot);
void set_book_slot(book_record& row, int slot, std::int16_t attribute, move_code move);
void make_book_row(book_record& row, position_id id, int side, std::int16_t value);

// The prefix scan over the rows of one id and side.
rdb_code DBE_FindRecord(rdb_table* e, position_id id, int side, book_record& row);
rdb_code DBE_NextRecord(book_record& row);

// Looks the position up unturned, then turned. 0 found (row in the buffer;
// found turned exactly when turned_id >= 0), 10 not in the book.
rdb_code DBE_FindPosition(rdb_table* a, rdb_table* e, const position_code& code, int side,
                          position_id& id, position_id& turned_id, position_code& turned_code,
                          book_record& row);
rdb_code DBE_FindPositionId(rdb_table* a, rdb_table* e, const position_code& code, int side,
                            position_id& id, position_id& turned_id, position_code& turned_code);

// Puts the position into the book. 0 added, 11 already there (id and turned
// set in both cases), else the failing status with nothing changed.
rdb_code DBE_AddPosition(rdb_table* a, rdb_table* e, const position_code& code, int side,
                         std::int16_t value, position_id& id, int& turned);
// Adds a book move (the side is bit 14 of the move code). 0, 4, 10, status.
rdb_code DBE_WriteBplay(rdb_table* a, rdb_table* e, const position_code& code, move_code move,
                        std::int16_t attribute);
rdb_code DBE_DeleteBplay(rdb_table* a, rdb_table* e, const position_code& code, move_code move);
rdb_code DBE_DeletePosition(rdb_table* a, rdb_table* e, const position_code& code, int side);
// The walk over a position's book moves (move codes on the caller's code).
rdb_code DBE_FirstBplay(rdb_table* a, rdb_table* e, const position_code& code, int side,
                        std::int16_t& value, move_code& move, std::int16_t& attribute);
rdb_code DBE_NextBplay(std::int16_t& value, move_code& move, std::int16_t& attribute);
rdb_code DBE_SetValue(rdb_table* a, rdb_table* e, const position_code& code, int side,
                      std::int16_t value);
rdb_code DBE_SetAttribute(rdb_table* a, rdb_table* e, const position_code& code, int side,
                          move_code move, std::int16_t attribute);
// The positions-table ids of the position being walked. 0, 10, 99 no walk.
rdb_code DBE_HSCheck(rdb_table* a, const position_code& code, position_id& id,
                     position_id& turned_id);

// The row under which the last successful DBE_FindPosition found the
// position (the current book row's id and side).
[[nodiscard]] const book_record& DBE_CurrentRow();

// Turns a code by 180 degrees with the sides exchanged, in place.
void mirror_position_key(position_code& code);
// The move `move` on `code` expressed on `turned` (the mirror of code).
[[nodiscard]] move_code mirror_move_code(const position_code& code, move_code move,
                                         const position_code& turned);

}  // namespace mox
