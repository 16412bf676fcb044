/*
 * Finds, walks and edits the rows that hold a position's value and moves, treating a position and
 * its mirror as one entry. Lookups turn a code into an id through the positions table, then open a
 * prefix scan over the rows keyed by that id and side. The open scan, the current row, its record
 * number and the walk are shared by the whole program, so one operation runs at a time and a step
 * continues from the last successful find. Most edits look up the first row, follow the scan to
 * the wanted one, and write inside a journal scope that counts only once committed.
 */
#include "bookbank/book_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"

namespace mox {

namespace {

// The bytes are joined as unsigned and then cast, so FF FF comes back as -1, the mark of an empty
// slot.
std::int16_t get_le16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}
void put_le16(std::uint8_t* p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

// The layer's state, one for the program.
rdb_table* scan_table = nullptr;  // the table of the open prefix scan
// Shared by the move edits, DBE_SetValue and the walk. It must stay paired with current_recno,
// because rewrites put these bytes back at that record number.
book_record current{};            // the current book row
std::int32_t current_recno = -1;  // its record number
bool walk_active = false;         // a DBE_FirstBplay walk is under way
// The slot last handed out by the walk, or -1 before the first slot of a row.
int walk_slot = -1;
bool walk_turned = false;
position_code walk_code{};         // the caller's code of the walk
position_code walk_turned_code{};  // its mirror

void end_walk() {
  walk_active = false;
  walk_slot = -1;
}

// After a rollback the scan and the record number may refer to rows that were undone, so both are
// dropped. A walk in progress ends too, and the next DBE_NextBplay answers kRdbNotFound.
void forget_book_state() {
  scan_table = nullptr;
  current_recno = -1;
  end_walk();
}

// The constructor of this one static object registers the callback during program start-up, so no
// explicit initialisation call is needed.
struct register_hook {
  register_hook() { journal_on_rollback(forget_book_state); }
} hook;

// Reads the cursor of index 0, so it needs an open scan standing on a row. Call it right after a
// successful find or next, before another index operation moves the cursor.
std::int32_t scan_recno() { return scan_table->index_set->cursors[0]->entry.recno; }

// A board place is reflected through the centre: 27 becomes 83, 55 stays 55, and applying it twice
// gives the place back. The two hands change places, and other values pass through unchanged.
int turn_place(int place) {
  if (place >= 11 && place <= 99) return 110 - place;
  if (place == kPlaceFirstHand) return kPlaceSecondHand;
  if (place == kPlaceSecondHand) return kPlaceFirstHand;
  return place;
}

bool slot_used(const book_record& row, int slot) { return book_slot_attribute(row, slot) != -1; }

int first_free_slot(const book_record& row) {
  for (int s = 0; s < kBookSlots; ++s)
    if (!slot_used(row, s)) return s;
  return -1;
}

bool any_used(const book_record& row) {
  for (int s = 0; s < kBookSlots; ++s)
    if (slot_used(row, s)) return true;
  return false;
}

}  // namespace

// ---- rows ----------------------------------------------------------------------

position_id book_row_id(const book_record& row) {
  return digits_to_long(reinterpret_cast<const char*>(row.bytes), 8);
}
int book_row_side(const book_record& row) { return row.bytes[8] == '1' ? 1 : 0; }
std::int16_t book_row_value(const book_record& row) { return get_le16(row.bytes + 9); }
void set_book_row_value(book_record& row, std::int16_t value) { put_le16(row.bytes + 9, value); }
// Slots are four bytes apart, attribute first: slot 3 has its attribute at byte 23 and its move at
// byte 25. Slot 9 ends at byte 50, before the closing zero byte. The slot number is not
// range-checked.
std::int16_t book_slot_attribute(const book_record& row, int slot) {
  return get_le16(row.bytes + 11 + 4 * slot);
}
move_code book_slot_move(const book_record& row, int slot) {
  return get_le16(row.bytes + 13 + 4 * slot);
}
void set_book_slot(book_record& row, int slot, std::int16_t attribute, move_code move) {
  put_le16(row.bytes + 11 + 4 * slot, attribute);
  put_le16(row.bytes + 13 + 4 * slot, move);
}
// Id 123 with side 1 gives the key text "000001231". Exactly nine characters are copied, so the id
// must fit in eight digits for the side to land in byte 8.
void make_book_row(book_record& row, position_id id, int side, std::int16_t value) {
  std::memset(row.bytes, 0, sizeof row.bytes);
  char text[24];
  std::snprintf(text, sizeof text, "%08ld%1d", static_cast<long>(id), side != 0 ? 1 : 0);
  std::memcpy(row.bytes, text, 9);
  set_book_row_value(row, value);
  for (int s = 0; s < kBookSlots; ++s) set_book_slot(row, s, -1, 0);
}

// Returns a reference to the shared row, not a copy, so its contents change with the next
// operation that loads or edits it.
const book_record& DBE_CurrentRow() { return current; }

// ---- scans ---------------------------------------------------------------------

rdb_code DBE_FindRecord(rdb_table* e, position_id id, int side, book_record& row) {
  scan_table = e;
  char key[24];
  std::snprintf(key, sizeof key, "%08ld%1d", static_cast<long>(id), side != 0 ? 1 : 0);
  rdb_code rc = rdb_prefix_first(e, 0, key, row.bytes);
  db_status = rc;
  if (rc == kRdbEqual) return 0;
  scan_table = nullptr;
  return rc == kRdbBelow ? kRdbNotFound : rc;  // no row with the key is "not found"
}

rdb_code DBE_NextRecord(book_record& row) {
  if (scan_table == nullptr) return kRdbNotFound;
  // The engine reads straight into the caller's buffer, so the old row is restored when there is
  // no next one. DBE_WriteBplay depends on this: it builds a further row from the last one read.
  const book_record saved = row;
  rdb_code rc = rdb_prefix_next(scan_table, row.bytes);
  db_status = rc;
  if (rc == kRdbEqual) return 0;
  scan_table = nullptr;
  row = saved;
  return rc;
}

rdb_code DBE_FindPosition(rdb_table* a, rdb_table* e, const position_code& code, int side,
                          position_id& id, position_id& turned_id, position_code& turned_code,
                          book_record& row) {
  rdb_code rc = kRdbNotFound;
  id = DBA_GetId(a, code);
  if (id >= 0) {
    rc = DBE_FindRecord(e, id, side, row);
  } else if (db_status != kRdbNotFound) {
    turned_id = -1;
    return db_status;  // a failed lookup is not "not in the book"
  }
  if (rc != kRdbNotFound) {
    // Covers both a hit and an engine error in the unturned lookup. Callers take turned_id >= 0 to
    // mean the row is in mirror orientation, so it must be negative here.
    turned_id = -1;
    return rc;
  }
  turned_code = code;
  mirror_position_key(turned_code);
  turned_id = DBA_GetId(a, turned_code);
  // The mirror exchanges the sides, so its row is keyed with the opposite side to move.
  if (turned_id >= 0) return DBE_FindRecord(e, turned_id, side != 0 ? 0 : 1, row);
  if (db_status != kRdbNotFound) return db_status;
  return kRdbNotFound;
}

rdb_code DBE_FindPositionId(rdb_table* a, rdb_table* e, const position_code& code, int side,
                            position_id& id, position_id& turned_id, position_code& turned_code) {
  book_record row;
  return DBE_FindPosition(a, e, code, side, id, turned_id, turned_code, row);
}

// ---- changes ---------------------------------------------------------------------
// A book row whose key stays is rewritten in place (journal_write_record): a
// keyed update would take its entry out of the run of equal keys and put it
// back at the end, so the rows of a position would change their order.

rdb_code DBE_AddPosition(rdb_table* a, rdb_table* e, const position_code& code, int side,
                         std::int16_t value, position_id& id_out, int& turned_out) {
  // Both outputs keep -1 on failure; they are filled after the commit or when the position is
  // already held.
  id_out = -1;
  turned_out = -1;
  journal_scope scope;
  book_record row;
  position_id id = -1, turned_id = -1;
  position_code turned;
  rdb_code rc = DBE_FindPosition(a, e, code, side, id, turned_id, turned, row);
  if (rc == 0) {
    // Reported as held: the row found, turned or not.
    id_out = turned_id >= 0 ? turned_id : id;
    turned_out = turned_id >= 0 ? 1 : 0;
    scope.commit();
    return kRdbDuplicateKey;
  }
  if (rc != kRdbNotFound) return rc;
  int turned_flag = 0;
  if (id < 0 && turned_id < 0) {
    id = DBA_Add(a, code, 0);
    // A negative id with db_status 0 would look like success if passed on, so it is reported as a
    // duplicate key.
    if (id < 0) return db_status != 0 ? db_status : kRdbDuplicateKey;
  } else if (id < 0) {
    // Only the mirror exists in the positions table, so its id is reused, with the side exchanged,
    // instead of adding a second row for the same entry.
    id = turned_id;
    side = side != 0 ? 0 : 1;
    turned_flag = 1;
  }
  make_book_row(row, id, side, value);
  rc = journal_insert(e, row.bytes, nullptr);
  if (rc != 0) return db_status = rc;
  // The use count goes up once per book position, not per book row. Further rows made by
  // DBE_WriteBplay leave it alone, and DBE_DeletePosition takes off one after removing all rows.
  rc = DBA_ChangeUses(a, id, +1);
  if (rc != 0) return rc;
  scope.commit();
  id_out = id;
  turned_out = turned_flag;
  return db_status = 0;
}

// Makes the first book row of the position that `move` is played in the
// current row, and turns `move` into that row's orientation when the row
// found is the turned position's.
rdb_code find_row_of_move(rdb_table* a, rdb_table* e, const position_code& code, move_code& move) {
  const int side = (move >> 14) & 1;
  position_id id = -1, turned_id = -1;
  position_code turned;
  rdb_code rc = DBE_FindPosition(a, e, code, side, id, turned_id, turned, current);
  if (rc != 0) return rc;
  current_recno = scan_recno();
  if (turned_id >= 0) move = mirror_move_code(code, move, turned);
  return 0;
}

rdb_code DBE_WriteBplay(rdb_table* a, rdb_table* e, const position_code& code, move_code move,
                        std::int16_t attribute) {
  db_status = 0;
  end_walk();
  // A negative attribute is refused because -1 marks a slot as empty, and the move would be lost.
  if (attribute < 0) return kRdbBadArgument;
  journal_scope scope;
  rdb_code rc = find_row_of_move(a, e, code, move);
  if (rc != 0) return rc;
  // The rows are tried in scan order and the first gap is filled. With ten moves in a single full
  // row, the eleventh goes to slot 0 of a new row that keeps the same id, side and value.
  int slot = first_free_slot(current);
  while (slot < 0) {
    rc = DBE_NextRecord(current);
    if (rc == kRdbNotFound) {
      // A further row of the position: a copy of the last one, emptied.
      for (int s = 0; s < kBookSlots; ++s) set_book_slot(current, s, -1, 0);
      set_book_slot(current, 0, attribute, move);
      rc = journal_insert(e, current.bytes, &current_recno);
      if (rc != 0) return db_status = rc;
      scope.commit();
      return db_status = 0;
    }
    if (rc != 0) return rc;
    current_recno = scan_recno();
    slot = first_free_slot(current);
  }
  set_book_slot(current, slot, attribute, move);
  rc = journal_write_record(e, current.bytes, current_recno);
  if (rc != 0) return db_status = rc;
  scope.commit();
  return db_status = 0;
}

rdb_code DBE_DeleteBplay(rdb_table* a, rdb_table* e, const position_code& code, move_code move) {
  end_walk();
  journal_scope scope;
  rdb_code rc = find_row_of_move(a, e, code, move);
  if (rc != 0) return rc;
  int rows = 1;
  int slot = -1;
  for (;;) {
    // The slot_used test matters because emptied slots hold move code 0, which must not match as a
    // stored move.
    for (int s = 0; s < kBookSlots && slot < 0; ++s)
      if (slot_used(current, s) && book_slot_move(current, s) == move) slot = s;
    if (slot >= 0) break;
    rc = DBE_NextRecord(current);
    if (rc != 0) return rc;
    current_recno = scan_recno();
    // A count above 1 proves that an earlier row exists, so an emptied row can be deleted without
    // losing the position.
    ++rows;
  }
  set_book_slot(current, slot, -1, 0);
  if (any_used(current)) {
    rc = journal_write_record(e, current.bytes, current_recno);
  } else if (rows > 1) {
    rc = journal_delete(e, current_recno);
  } else {
    const std::int32_t first = current_recno;
    // Looks for a second row through a copy, so current keeps the emptied first row in case it has
    // to be written back.
    book_record next = current;
    rc = DBE_NextRecord(next);
    if (rc == 0) {
      rc = journal_delete(e, first);
    } else if (rc == kRdbNotFound) {
      // The position's last row stays, empty, with its value.
      rc = journal_write_record(e, current.bytes, first);
    }
  }
  if (rc != 0) return db_status = rc;
  scope.commit();
  return db_status = 0;
}

rdb_code DBE_DeletePosition(rdb_table* a, rdb_table* e, const position_code& code, int side) {
  end_walk();
  journal_scope scope;
  book_record row;
  position_id id = -1, turned_id = -1;
  position_code turned;
  rdb_code rc = DBE_FindPosition(a, e, code, side, id, turned_id, turned, row);
  if (rc != 0) return rc;
  const position_id entry = turned_id >= 0 ? turned_id : id;
  rc = journal_delete(e, scan_recno());
  // The row under the cursor is gone, so the scan cannot be continued. The remaining rows are
  // found afresh by key, using the bytes still in row, until kRdbNotFound signals that none are
  // left.
  scan_table = nullptr;
  while (rc == 0) {
    rc = rdb_find_key(e, 0, row.bytes);
    if (rc == 0) rc = journal_delete(e, e->index_set->cursors[0]->entry.recno);
  }
  if (rc != kRdbNotFound) return db_status = rc;
  rc = DBA_ChangeUses(a, entry, -1);
  if (rc != 0) return rc;
  scope.commit();
  return db_status = 0;
}

// ---- the walk ---------------------------------------------------------------------

rdb_code DBE_FirstBplay(rdb_table* a, rdb_table* e, const position_code& code, int side,
                        std::int16_t& value, move_code& move, std::int16_t& attribute) {
  end_walk();
  position_id id = -1, turned_id = -1;
  rdb_code rc = DBE_FindPosition(a, e, code, side, id, turned_id, walk_turned_code, current);
  if (rc != 0) return rc;
  current_recno = scan_recno();
  walk_turned = turned_id >= 0;
  walk_code = code;
  walk_active = true;
  // DBE_NextBplay advances before it reads, so -1 makes it begin at slot 0. A position whose rows
  // are all empty gives kRdbNotFound, just like one that is not in the book.
  walk_slot = -1;
  return DBE_NextBplay(value, move, attribute);
}

// Each step relies on current and the open scan from the previous one, so another book lookup must
// not come between steps. Empty slots are skipped, rows are changed as needed, and the walk closes
// itself at the end or on an error.
rdb_code DBE_NextBplay(std::int16_t& value, move_code& move, std::int16_t& attribute) {
  if (!walk_active) return kRdbNotFound;
  for (;;) {
    ++walk_slot;
    while (walk_slot < kBookSlots && !slot_used(current, walk_slot)) ++walk_slot;
    if (walk_slot < kBookSlots) break;
    rdb_code rc = DBE_NextRecord(current);
    walk_slot = -1;
    if (rc != 0) {
      end_walk();
      return rc;
    }
    current_recno = scan_recno();
  }
  value = book_row_value(current);
  attribute = book_slot_attribute(current, walk_slot);
  move = book_slot_move(current, walk_slot);
  // Stored moves refer to the mirror's piece slots, so they are converted back from the mirror to
  // the caller's code.
  if (walk_turned) move = mirror_move_code(walk_turned_code, move, walk_code);
  return 0;
}

rdb_code DBE_SetValue(rdb_table* a, rdb_table* e, const position_code& code, int side,
                      std::int16_t value) {
  end_walk();
  journal_scope scope;
  position_id id = -1, turned_id = -1;
  position_code turned;
  rdb_code rc = DBE_FindPosition(a, e, code, side, id, turned_id, turned, current);
  if (rc != 0) return rc;
  // Every row of the position carries its own copy of the value, so all are rewritten. A failure
  // midway returns before the commit, so the rows cannot end up with differing values.
  for (;;) {
    current_recno = scan_recno();
    set_book_row_value(current, value);
    rc = journal_write_record(e, current.bytes, current_recno);
    if (rc != 0) return db_status = rc;
    rc = DBE_NextRecord(current);
    if (rc == kRdbNotFound) break;
    if (rc != 0) return rc;
  }
  scope.commit();
  return db_status = 0;
}

rdb_code DBE_SetAttribute(rdb_table* a, rdb_table* e, const position_code& code, int side,
                          move_code move, std::int16_t attribute) {
  if (attribute < 0) return kRdbBadArgument;
  std::int16_t value = 0, attr = 0;
  move_code found = kNoMove;
  rdb_code rc = DBE_FirstBplay(a, e, code, side, value, found, attr);
  while (rc == 0 && found != move) rc = DBE_NextBplay(value, found, attr);
  if (rc != 0) return rc;
  // The move is taken from the row rather than from the argument, which is in the caller's
  // orientation and would be wrong in a turned row. The walk stays open on this slot afterwards.
  set_book_slot(current, walk_slot, attribute, book_slot_move(current, walk_slot));
  rc = journal_write_record(e, current.bytes, current_recno);
  return db_status = rc;
}

rdb_code DBE_HSCheck(rdb_table* a, const position_code& code, position_id& id,
                     position_id& turned_id) {
  // The ids come from the orientation in which the walk found its row: one is looked up and the
  // other is -1. When the row was not turned, code must be the one the walk was started with.
  if (!walk_active) return kDbFull;
  if (walk_turned) {
    turned_id = DBA_GetId(a, walk_turned_code);
    id = -1;
  } else {
    id = DBA_GetId(a, code);
    turned_id = -1;
  }
  return id == -1 && turned_id == -1 ? kRdbNotFound : 0;
}

// ---- mirror images -----------------------------------------------------------------

void mirror_position_key(position_code& code) {
  for (int s = 0; s < kPieceSlots; ++s) {
    const int place = code.bytes[s] & 0x7F;
    if (place >= 11 && place <= 99) {
      // On the board the top bit is flipped along with the place: 0x1B (27, bit clear) becomes
      // 0xD3 (83, bit set). Hand places take the other branch, which leaves that bit clear.
      code.bytes[s] = static_cast<std::uint8_t>((110 - place) | ((code.bytes[s] & 0x80) ^ 0x80));
    } else {
      code.bytes[s] = static_cast<std::uint8_t>(turn_place(place));
    }
  }
  auto by_place = [](std::uint8_t x, std::uint8_t y) { return (x & 0x7F) < (y & 0x7F); };
  for (int k = 0; k < 8; ++k) {
    // Turning reverses the order of places: 27, 77 becomes 83, 33 and must be sorted to 33, 83.
    // The first c slots of a kind are sorted apart from the rest, so no piece crosses that
    // boundary.
    const int c = std::min(code_kind_count(code, k), kGroupSize[k]);
    std::uint8_t* first = code.bytes + kGroupFirst[k];
    std::stable_sort(first, first + c, by_place);
    std::stable_sort(first + c, first + kGroupSize[k], by_place);
  }
}

// A move names its piece by slot (bits 0 to 5), and sorting the mirror may have moved that piece.
// It is therefore searched for by its turned place among the slots of the same kind; the first
// match is taken, and no match gives kNoMove.
move_code mirror_move_code(const position_code& code, move_code move, const position_code& turned) {
  const int s = move & 0x3F;
  if (move < 0 || s >= kPieceSlots) return kNoMove;
  const int origin = turn_place(code.bytes[s] & 0x7F);
  const int destination = turn_place((move >> 6) & 0x7F);
  const int k = slot_kind(s);
  int j = 0;
  while (j < kGroupSize[k] && (turned.bytes[kGroupFirst[k] + j] & 0x7F) != origin) ++j;
  if (j == kGroupSize[k]) return kNoMove;
  // Bit 13 is kept, the side in bit 14 is inverted, and the turned destination goes into bits 6 to
  // 12. For side 0 moving to 76, those fields change from 0x1300 to 0x4880: side 1, destination
  // 34.
  return static_cast<move_code>((move & 0xA000) | (~move & 0x4000) | (destination << 6) |
                                (kGroupFirst[k] + j));
}

}  // namespace mox
