/*
 * Stores start positions, game headers, move blocks and comments as fixed-layout rows in the
 * engine's tables, and makes changes of several steps undoable. Row changes go through the
 * journal_ functions, which note how to reverse each one while a journal_scope is alive; a scope
 * that ends without commit plays the notes back from last to first. Adding or deleting a game
 * header also adjusts the use count of its position row. Moves are appended and read through one
 * shared cached block row, which a rollback drops. Journal, cache and db_status are plain globals
 * without a lock, so calls must not overlap between threads.
 */
#include "core/game_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/db_guard.h"
#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"

namespace mox {

// Holds the status left by the table functions below. Those that return an id, a move or a pointer
// report the reason for a miss only here, so it must be read before the next call overwrites it.
rdb_code db_status = 0;
// When not empty, its first 14 bytes replace the clock in registration_stamp, which gives
// repeatable stamps.
std::string registration_stamp_override;

namespace {

// ---- little-endian fields ----
std::int32_t get_le32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before the shift, so a high byte of 0x80 or more does not
  // shift into a sign bit, and the result does not depend on the byte order of the machine.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
void put_le32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
// The value passes through 16 unsigned bits before it becomes a move_code. Free slots must come
// back negative, because the slot searches below take a value of 0 or more as a stored move.
move_code get_le16(const std::uint8_t* p) {
  return static_cast<move_code>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}
void put_le16(std::uint8_t* p, move_code v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

// The cursor of index 0, which a successful find leaves on the entry found. The reference follows
// the cursor, so the entry must be used before another search or step on the same table moves it.
rdb_index_cursor& cursor0(rdb_table* t) { return *t->index_set->cursors[0]; }

// ---- undo journal ----
enum class step_kind { inserted, updated, written, deleted };
// One change that can be reversed. The image stays empty for an insert, since undoing that needs
// only the record number.
struct journal_step {
  rdb_table* table;
  step_kind kind;
  std::int32_t recno;
  std::vector<std::uint8_t> image;  // the row before the change
};
// Steps in the order they were made. They must be undone from the back: a later step may have
// changed or reused the record of an earlier one.
std::vector<journal_step> journal;
// The number of live journal_scope objects. At 0 the journal_ functions change the tables without
// keeping a step.
int journal_depth = 0;
std::vector<void (*)()> rollback_hooks;

bool journalling() { return journal_depth > 0; }

std::vector<std::uint8_t> row_buffer(rdb_table* t) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(t->index_set->length));
}

// Puts a deleted row back at its own record number: the record file gives
// the first free slot, so the free slots below it are filled with
// placeholders (no keys) until the row's own slot is the first free one.
rdb_code restore_at(rdb_table* t, const std::vector<std::uint8_t>& image, std::int32_t recno) {
  const rdb_recfile& rf = t->index_set->rf;
  std::vector<std::int32_t> placeholders;
  rdb_code rc = 0;
  for (;;) {
    std::int32_t n = -1;
    rc = rdb_insert_record(rf, image.data(), &n);
    if (rc != 0) break;
    if (n == recno) {
      // The slot has just been shown to be the first free one, so it is freed again for the full
      // insert below, which also makes the index entries. Example: with slots 3 and 5 free and row
      // 5 wanted, the first pass fills 3, the second gets 5 and releases it, and rdb_insert then
      // lands on 5.
      rc = rdb_delete_record(rf, n);
      break;
    }
    // Noted before the check for a slot that is too high, so that this record is removed by the
    // cleanup as well.
    placeholders.push_back(n);
    if (n > recno) {
      rc = kRdbCorrupt;  // the row's own slot is taken: cannot happen in reverse order
      break;
    }
  }
  if (rc == 0) {
    std::int32_t n = -1;
    rc = rdb_insert(t, image.data(), &n);
    if (rc == 0 && n != recno) rc = kRdbCorrupt;
  }
  // The fillers are removed on failure too. An earlier error is kept in preference to one from the
  // cleanup.
  for (std::int32_t n : placeholders) {
    rdb_code d = rdb_delete_record(rf, n);
    if (rc == 0) rc = d;
  }
  return rc;
}

// Reverses the steps from newest to oldest and goes on after a failure, so that as much as
// possible is put back; the first failure is returned.
rdb_code undo_all() {
  rdb_code first = 0;
  while (!journal.empty()) {
    // The step leaves the journal before it is undone, so a step that fails is not tried again and
    // the loop ends.
    journal_step s = std::move(journal.back());
    journal.pop_back();
    rdb_code rc = 0;
    switch (s.kind) {
      case step_kind::inserted: {
        std::vector<std::uint8_t> row = row_buffer(s.table);
        rc = rdb_delete(s.table, row.data(), s.recno);
        break;
      }
      case step_kind::updated:
        rc = rdb_update(s.table, s.image.data(), s.recno);
        break;
      // This step went to the record file without the table's indexes, so it is reversed the same
      // way.
      case step_kind::written:
        rc = rdb_write_record(s.table->index_set->rf, s.image.data(), s.recno);
        break;
      case step_kind::deleted:
        rc = restore_at(s.table, s.image, s.recno);
        break;
    }
    if (rc != 0 && first == 0) first = rc;
  }
  // The hooks run even when a step failed, because cached rows may no longer match the tables in
  // either case.
  for (auto hook : rollback_hooks) hook();
  return first;
}

// ---- the move-block state ----
struct block_state {
  // The block row that appending and reading share. At most one of write_slot and read_slot is
  // open: starting to append ends a reading and the other way round. A write_slot equal to
  // kBlockMoves means the row is full and the next code needs a new row.
  const rdb_table* table = nullptr;
  int kind = 0;
  std::int32_t number = 0;
  int block = 0;
  std::int32_t recno = -1;
  int write_slot = -1;  // -1: no open append row
  int read_slot = -1;   // -1: no reading
  move_block_row row{};
};
block_state blocks;

void end_reading() { blocks.read_slot = -1; }
void end_append() { blocks.write_slot = -1; }

// Only the table and the two slots are reset; with both slots at -1 the remaining fields are not
// used until they are filled again.
void forget_blocks() {
  blocks.table = nullptr;
  end_reading();
  end_append();
}

// The 9 key bytes of a block row as "%d%6ld%02d" gives them, written
// directly for a one-digit kind, a number of at most six digits and a block
// of two; false for anything else.
bool put_block_key(std::uint8_t* out, int kind, std::int32_t number, int block) {
  if (kind < 0 || kind > 9 || number < 0 || number > 999999 || block < 0 || block > 99) return false;
  out[0] = static_cast<std::uint8_t>('0' + kind);
  std::int32_t rest = number;
  for (int i = 6; i >= 1; --i) {
    // Leading places become blanks, but the last place gets a digit even for 0. Example: kind 1,
    // number 42, block 3 writes '2' and '4' from the right, then four blanks, giving "1    4203";
    // number 0 gives five blanks and a '0'.
    if (rest == 0 && i < 6) {
      out[i] = ' ';
    } else {
      out[i] = static_cast<std::uint8_t>('0' + rest % 10);
      rest /= 10;
    }
  }
  out[7] = static_cast<std::uint8_t>('0' + block / 10);
  out[8] = static_cast<std::uint8_t>('0' + block % 10);
  return true;
}

void make_block_row(move_block_row& row, int kind, std::int32_t number, int block) {
  std::memset(row.bytes, 0, sizeof row.bytes);
  if (!put_block_key(row.bytes, kind, number, block)) {
    // Values outside the fixed widths take the formatted key, of which only the first 9 bytes fit
    // in the row.
    std::string key = move_block_key(kind, number, block);
    std::memcpy(row.bytes, key.data(), 9);
  }
  // Free slots must be marked, since the zero bytes from the memset would read as stored moves of
  // code 0.
  for (int s = 0; s < kBlockMoves; ++s) put_le16(row.bytes + 9 + 2 * s, kNoMove);
}

move_code block_slot(const move_block_row& row, int slot) {
  return get_le16(row.bytes + 9 + 2 * slot);
}

// Finds block row `block` of a game: 0 (recno set, row read when wanted), 10, or a failure.
rdb_code find_block(rdb_table* d, int kind, std::int32_t number, int block, std::int32_t& recno,
                    move_block_row* row) {
  // The search goes by a row that carries only the key, so the caller's row is left alone unless
  // the block is found. With a null row the function only tests for existence and gives the record
  // number.
  move_block_row key;
  make_block_row(key, kind, number, block);
  rdb_code rc = rdb_find_key(d, 0, key.bytes);
  if (rc != 0) return rc;
  recno = cursor0(d).entry.recno;
  if (row != nullptr) rc = rdb_read_record(d->index_set->rf, recno, row->bytes);
  return rc;
}

// ---- comment rows ----
void make_comment_key(comment_row& row, int kind, const char* key, int chunk) {
  // Clearing the whole row matters when a caller reuses it for the next chunk: a short last chunk
  // would otherwise keep the tail of the one before. The layout is the kind digit, 12 key bytes
  // padded with zeros, two chunk digits, then the text from byte 15.
  std::memset(row.bytes, 0, sizeof row.bytes);
  row.bytes[0] = static_cast<std::uint8_t>('0' + kind);
  std::size_t n = std::strlen(key);
  if (n > 12) n = 12;
  std::memcpy(row.bytes + 1, key, n);
  if (chunk >= 0 && chunk <= 99) {
    row.bytes[13] = static_cast<std::uint8_t>('0' + chunk / 10);
    row.bytes[14] = static_cast<std::uint8_t>('0' + chunk % 10);
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", chunk);
    std::memcpy(row.bytes + 13, digits, 2);
  }
}

// Gives the leading part of a position key. An id is the hash times 100 plus a serial: hash 1234
// with serial 5 is id 123405, stored as "00123405", and the prefix "001234" selects every serial
// of that hash. The output buffer must hold 16 bytes.
void hash_prefix(std::uint32_t hash, char* out) {
  std::snprintf(out, 16, "%06lu", static_cast<unsigned long>(hash));
}

void id_text(position_id id, char* out) { std::snprintf(out, 16, "%08ld", static_cast<long>(id)); }

// Finds the position row with the given id: 0 (recno), 10, or a failure.
rdb_code find_position(rdb_table* a, position_id id, std::int32_t& recno) {
  position_row key{};
  char text[16];
  id_text(id, text);
  std::memcpy(key.bytes, text, 8);
  rdb_code rc = rdb_find_key(a, 0, key.bytes);
  if (rc == 0) recno = cursor0(a).entry.recno;
  return rc;
}

}  // namespace

// ---- journal ----------------------------------------------------------------

rdb_code journal_insert(rdb_table* t, const void* row, std::int32_t* out_n) {
  std::int32_t n = -1;
  rdb_code rc = rdb_insert(t, row, &n);
  // A step is noted only after the engine reports success, so a failed insert leaves nothing in
  // the journal to undo.
  if (rc == 0) {
    if (out_n != nullptr) *out_n = n;
    if (journalling()) journal.push_back({t, step_kind::inserted, n, {}});
  }
  return rc;
}

// Inserts several rows with one engine call, then journals them one by one in row order, so that
// an undo removes the last row first. A failed call journals none of them.
rdb_code journal_insert_rows(rdb_table* t, const void* rows, int count, int* failed_at) {
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(count > 0 ? count : 0));
  rdb_code rc = rdb_insert_rows(t, rows, count, numbers.data(), failed_at);
  if (rc == 0 && journalling()) {
    for (std::int32_t n : numbers) journal.push_back({t, step_kind::inserted, n, {}});
  }
  return rc;
}

rdb_code journal_update(rdb_table* t, const void* row, std::int32_t n) {
  std::vector<std::uint8_t> old;
  if (journalling()) {
    old = row_buffer(t);
    // The old row has to be fetched before the update overwrites it. If it can't be read, the
    // update is not tried, because it could not be undone.
    rdb_code rc = rdb_read_record(t->index_set->rf, n, old.data());
    if (rc != 0) return rc;
  }
  rdb_code rc = rdb_update(t, row, n);
  if (rc == 0 && journalling()) journal.push_back({t, step_kind::updated, n, std::move(old)});
  return rc;
}

// Writes through the record file alone, so no index entry follows the change; the key fields of
// the row must stay as they are.
rdb_code journal_write_record(rdb_table* t, const void* row, std::int32_t n) {
  // The record file does not put a record back after a failed or short
  // write, so the old image is kept to do it here.
  std::vector<std::uint8_t> old = row_buffer(t);
  rdb_code rc = rdb_read_record(t->index_set->rf, n, old.data());
  if (rc != 0) return rc;
  rc = rdb_write_record(t->index_set->rf, row, n);
  if (rc != 0) {
    (void)rdb_write_record(t->index_set->rf, old.data(), n);
    return rc;
  }
  if (journalling()) journal.push_back({t, step_kind::written, n, std::move(old)});
  return rc;
}

// The stored row is read first for two uses: the engine's delete takes it, and the journal keeps
// it so that restore_at can bring the row back under the same number.
rdb_code journal_delete(rdb_table* t, std::int32_t n) {
  std::vector<std::uint8_t> old = row_buffer(t);
  rdb_code rc = rdb_read_record(t->index_set->rf, n, old.data());
  if (rc != 0) return rc;
  rc = rdb_delete(t, old.data(), n);
  if (rc == 0 && journalling()) journal.push_back({t, step_kind::deleted, n, std::move(old)});
  return rc;
}

// Whether this scope is the outermost is settled before the depth is raised. Only the outermost
// one begins the engine's unit, so functions that open a scope can call each other freely.
journal_scope::journal_scope() : outer_(journal_depth == 0) {
  ++journal_depth;
  if (outer_) status_ = rdb_unit_begin();
}

// An early return without commit lands here and rolls back, which is why the functions below can
// simply return on an error.
journal_scope::~journal_scope() {
  if (!done_) (void)rollback();
  --journal_depth;
}

void journal_scope::commit() {
  if (done_) return;
  done_ = true;
  // An inner commit leaves its steps in the journal, so the outer scope can still undo them if a
  // later step fails.
  if (!outer_) return;
  journal.clear();
  (void)rdb_unit_end(false);
}

rdb_code journal_scope::rollback() {
  if (done_) return 0;
  done_ = true;
  // An inner rollback undoes nothing by itself. Its steps stay until the outermost scope ends, so
  // a caller that sees an inner failure must not commit its own scope.
  if (!outer_) return 0;
  rdb_code rc = undo_all();
  // When a step could not be undone, the file journal's old bytes are put
  // back instead (and stay for the next program when even that fails).
  rdb_code restored = rdb_unit_end(rc != 0);
  // Returns 0 when the steps were undone one by one; otherwise the result of putting back the old
  // bytes decides.
  return rc != 0 ? restored : 0;
}

// Registers a function that drops cached table data. A hook given twice is kept once, and it is
// also passed to the guard to be run on a reload.
void journal_on_rollback(void (*hook)()) {
  for (auto h : rollback_hooks)
    if (h == hook) return;
  rollback_hooks.push_back(hook);
  rdb_guard_on_reload(hook);
}

namespace {
// Registers forget_blocks during start-up. This object must stay below rollback_hooks in the file,
// since globals of one file are constructed in order and the list has to exist first.
struct register_block_hook {
  register_block_hook() { journal_on_rollback(forget_blocks); }
} block_hook;
}  // namespace

// ---- rows ---------------------------------------------------------------------

position_id position_row_id(const position_row& row) {
  // The layout of a position row is 8 id digits, then the position code from byte 8, then the use
  // count as four bytes from byte 52. The accessors here and make_position_row must agree on it.
  return digits_to_long(reinterpret_cast<const char*>(row.bytes), 8);
}
std::int32_t position_row_uses(const position_row& row) { return get_le32(row.bytes + 52); }
void set_position_row_uses(position_row& row, std::int32_t uses) { put_le32(row.bytes + 52, uses); }
void position_row_code(const position_row& row, position_code& code) {
  std::memcpy(code.bytes, row.bytes + 8, kPositionCodeBytes);
}
void make_position_row(position_row& row, position_id id, const position_code& code,
                       std::int32_t uses) {
  char text[16];
  id_text(id, text);
  std::memcpy(row.bytes, text, 8);
  std::memcpy(row.bytes + 8, code.bytes, kPositionCodeBytes);
  put_le32(row.bytes + 52, uses);
}

// ---- positions ---------------------------------------------------------------

position_id DBA_Find(rdb_table* a, const position_code& code, position_row& row) {
  const std::uint32_t hash = position_hash(code);
  // The complement of the hash is negative even for hash 0, so the sign tells a miss from an id,
  // and the hash can be recovered from it: 1234 gives -1235.
  const position_id miss = ~static_cast<position_id>(hash);
  char prefix[16];
  hash_prefix(hash, prefix);
  rdb_code rc = rdb_ix_find_ge(a->index_set, 0, prefix);
  // No key begins with the prefix, so no position with this hash is stored.
  if (rc == kRdbGeGreater || rc == kRdbGeNone) {
    db_status = kRdbNotFound;
    return miss;
  }
  if (rc != 0 && rc != kRdbGePrefix) {
    db_status = rc;
    return miss;
  }
  // Different positions can share a hash, so the rows of the group are walked in key order and the
  // full codes compared. The caller's row is overwritten on the way and is meaningful only when an
  // id is returned.
  for (;;) {
    const rdb_btree_entry& e = cursor0(a).entry;
    if (std::strncmp(e.key, prefix, 6) != 0) break;
    rc = rdb_read_record(a->index_set->rf, e.recno, row.bytes);
    if (rc != 0) {
      db_status = rc;
      return miss;
    }
    if (std::memcmp(row.bytes + 8, code.bytes, kPositionCodeBytes) == 0) {
      db_status = 0;
      // Puts the id together from the hash and the two serial digits of the row: hash 1234 with
      // "05" gives 123405.
      return static_cast<position_id>(hash) * 100 + (row.bytes[6] - '0') * 10 +
             (row.bytes[7] - '0');
    }
    rc = rdb_ix_next(a->index_set, 0);
    if (rc == kRdbNotFound) break;
    if (rc != 0) {
      db_status = rc;
      return miss;
    }
  }
  db_status = kRdbNotFound;
  return miss;
}

position_id DBA_GetId(rdb_table* a, const position_code& code) {
  position_row row;
  return DBA_Find(a, code, row);
}

rdb_code DBA_Read(rdb_table* a, position_id id, position_row& row) {
  std::int32_t recno = -1;
  rdb_code rc = find_position(a, id, recno);
  if (rc == 0) rc = rdb_read_record(a->index_set->rf, recno, row.bytes);
  return db_status = rc;
}

// Stores the position without checking whether the same code is already there, so the caller must
// look it up first, as DBB_Add does. A serial freed by a deletion can be given out again, so an id
// is valid only while its row exists.
position_id DBA_Add(rdb_table* a, const position_code& code, std::int32_t uses) {
  const std::uint32_t hash = position_hash(code);
  const position_id miss = ~static_cast<position_id>(hash);
  char prefix[16];
  hash_prefix(hash, prefix);
  // The lowest free serial: the first gap in the run 00, 01, ... of the group.
  int serial = 0;
  rdb_code rc = rdb_ix_find_ge(a->index_set, 0, prefix);
  if (rc != 0 && rc != kRdbGePrefix && rc != kRdbGeGreater && rc != kRdbGeNone) {
    db_status = rc;
    return miss;
  }
  if (rc == 0 || rc == kRdbGePrefix) {
    for (;;) {
      const rdb_btree_entry& e = cursor0(a).entry;
      if (std::strncmp(e.key, prefix, 6) != 0) break;
      int s = (e.key[6] - '0') * 10 + (e.key[7] - '0');
      // Keys come in rising order, so the first serial that differs from the count marks a gap.
      // With 00, 01 and 03 stored, the third row gives 3 against a count of 2, and 02 is used.
      if (s != serial) break;
      ++serial;
      rc = rdb_ix_next(a->index_set, 0);
      if (rc == kRdbNotFound) break;
      if (rc != 0) {
        db_status = rc;
        return miss;
      }
    }
  }
  // A group without a free serial is reported as a duplicate key, before anything is written.
  if (serial >= kMaxSerials) {
    db_status = kRdbDuplicateKey;
    return miss;
  }
  const position_id id = static_cast<position_id>(hash) * 100 + serial;
  position_row row;
  make_position_row(row, id, code, uses);
  rc = journal_insert(a, row.bytes, nullptr);
  db_status = rc;
  return rc == 0 ? id : miss;
}

// The row to replace is found through the id inside the new row, so this can change the other
// fields but not the id.
rdb_code DBA_Update(rdb_table* a, const position_row& row) {
  std::int32_t recno = -1;
  rdb_code rc = find_position(a, position_row_id(row), recno);
  if (rc == 0) rc = journal_update(a, row.bytes, recno);
  return db_status = rc;
}

// Removes the row whatever its use count; callers that must respect other games go through the
// count first.
rdb_code DBA_Delete(rdb_table* a, position_id id) {
  std::int32_t recno = -1;
  rdb_code rc = find_position(a, id, recno);
  if (rc == 0) rc = journal_delete(a, recno);
  return db_status = rc;
}

rdb_code DBA_ChangeUses(rdb_table* a, position_id id, int delta) {
  position_row row;
  rdb_code rc = DBA_Read(a, id, row);
  if (rc != 0) return rc;
  std::int32_t uses = position_row_uses(row) + delta;
  // A position that no game uses any more is deleted instead of being kept at 0: a count of 1 with
  // delta -1 removes the row, a count of 3 leaves 2.
  if (uses <= 0) return DBA_Delete(a, id);
  set_position_row_uses(row, uses);
  return DBA_Update(a, row);
}

// ---- games ---------------------------------------------------------------------

std::int32_t DBB_Add(rdb_table* a, rdb_table* b, game_header& header, const position_code& start,
                     int side) {
  // Covers the position row, the header and the use count together. A new position goes in with
  // count 0 and is raised to 1 only after the header is stored; on an early return the scope takes
  // all of it back.
  journal_scope scope;
  position_id id = DBA_GetId(a, start);
  if (id < 0) {
    if (db_status != kRdbNotFound) return -1;  // a failed lookup is no "not stored"
    id = DBA_Add(a, start, 0);
    if (id < 0) return -1;
  }
  // The work is done on a copy, so the caller's header keeps its contents unless the whole
  // registration succeeds.
  game_header row = header;
  char text[16];
  id_text(id, text);
  std::memcpy(row.start_id, text, 8);
  row.side = side != 0 ? '1' : '0';
  std::memset(row.reserved, 0, sizeof row.reserved);
  // The number is the record number the insert will give, so the row is
  // written once, whole; should the insert give another one, the row is
  // rewritten with it.
  const std::int32_t expected = b->nindexes == 0 ? rdb_next_free_slot(b->index_set->rf) : -1;
  if (expected >= 0 && expected <= 999999) {
    std::snprintf(text, sizeof text, "%06ld", static_cast<long>(expected));
    std::memcpy(row.number, text, 6);
  } else {
    std::memcpy(row.number, "999999", 6);
  }
  std::int32_t n = -1;
  rdb_code rc = journal_insert(b, &row, &n);
  if (rc != 0) {
    db_status = rc;
    return -1;
  }
  // For a table with indexes the expected number is -1, so this branch replaces the placeholder by
  // the number the insert gave, for example "000042" for record 42.
  if (n != expected) {
    std::snprintf(text, sizeof text, "%06ld", static_cast<long>(n));
    std::memcpy(row.number, text, 6);
    rc = journal_update(b, &row, n);
    if (rc != 0) {
      db_status = rc;
      return -1;
    }
  }
  if (DBA_ChangeUses(a, id, +1) != 0) return -1;
  scope.commit();
  header = row;
  db_status = 0;
  return n;
}

// Takes the record number of the header. The header is read first because it holds the id of the
// start position, and the position is read before the deletion so that a read error stops the call
// with nothing changed.
rdb_code DBB_Delete(rdb_table* a, rdb_table* b, std::int32_t number) {
  journal_scope scope;
  game_header row;
  rdb_code rc = rdb_read_record(b->index_set->rf, number, &row);
  if (rc != 0) return db_status = rc;
  const position_id id = digits_to_long(row.start_id, 8);
  position_row prow;
  rc = DBA_Read(a, id, prow);
  const bool missing = rc == kRdbNotFound;
  if (rc != 0 && !missing) return rc;
  rc = journal_delete(b, number);
  if (rc != 0) return db_status = rc;
  if (!missing) {
    std::int32_t uses = position_row_uses(prow) - 1;
    if (uses <= 0) {
      rc = DBA_Delete(a, id);
    } else {
      set_position_row_uses(prow, uses);
      rc = DBA_Update(a, prow);
    }
    if (rc != 0) return rc;
  }
  scope.commit();
  // A missing start position is reported with a nonzero status although the deletion has been
  // committed. Callers must not take kDbStartMissing to mean that the game is still stored.
  return db_status = missing ? kDbStartMissing : 0;
}

// ---- moves ---------------------------------------------------------------------

std::string move_block_key(int kind, std::int32_t number, int block) {
  // Must give the same bytes as put_block_key for values within its ranges; otherwise rows written
  // with one would not be found with the other.
  char text[32];
  std::snprintf(text, sizeof text, "%d%6ld%02d", kind, static_cast<long>(number), block);
  return text;
}

// A null table drops the cached block whatever table it belongs to. The cache recognises a table
// by its address alone, so it has to be dropped before a handle is closed and its address possibly
// used again.
void DBD_Forget(const rdb_table* table) {
  if (table == nullptr || blocks.table == table) forget_blocks();
}

bool DBD_Holds(const rdb_table* table) {
  return blocks.table == table && (blocks.write_slot >= 0 || blocks.read_slot >= 0);
}

// Adds one code at the end of a game's moves. Repeated calls for the same table, kind and number
// go on from the cached row without searching; other calls first find the last block row and its
// first free slot.
rdb_code DBD_Append(rdb_table* d, int kind, std::int32_t number, move_code code) {
  end_reading();
  const bool cached =
      blocks.table == d && blocks.kind == kind && blocks.number == number && blocks.write_slot >= 0;
  // The identity fields are set before the search, but write_slot stays -1 until a usable row is
  // known, so a failure in between can't pass for a cached row later.
  if (!cached) {
    end_append();
    blocks.table = d;
    blocks.kind = kind;
    blocks.number = number;
    std::int32_t recno = -1;
    int block = 0;
    rdb_code rc = 0;
    for (; block < kMaxBlocks; ++block) {
      rc = find_block(d, kind, number, block, recno, nullptr);
      if (rc != 0) break;
    }
    if (rc != 0 && rc != kRdbNotFound) return db_status = rc;
    if (block == 0) {
      // A new game: block 00 is made with the code in slot 0.
      make_block_row(blocks.row, kind, number, 0);
      put_le16(blocks.row.bytes + 9, code);
      rc = journal_insert(d, blocks.row.bytes, &recno);
      if (rc != 0) return db_status = rc;
      blocks.block = 0;
      blocks.recno = recno;
      blocks.write_slot = 1;
      return db_status = 0;
    }
    // The search stopped at the first missing block, so the last stored one is just before it:
    // with 00 to 02 stored, block is 3 and row 02 is loaded.
    blocks.block = block - 1;
    rc = find_block(d, kind, number, blocks.block, blocks.recno, &blocks.row);
    if (rc != 0) return db_status = rc;
    int slot = 0;
    while (slot < kBlockMoves && block_slot(blocks.row, slot) >= 0) ++slot;
    blocks.write_slot = slot;
  }
  // The row is full, so the code opens the next block in slot 0. That row is built aside and
  // replaces the cached one only after the insert succeeds, which leaves the cache usable after a
  // failure.
  if (blocks.write_slot >= kBlockMoves) {
    if (blocks.block + 1 >= kMaxBlocks) return kDbFull;
    move_block_row next;
    make_block_row(next, kind, number, blocks.block + 1);
    put_le16(next.bytes + 9, code);
    std::int32_t recno = -1;
    rdb_code rc = journal_insert(d, next.bytes, &recno);
    if (rc != 0) return db_status = rc;
    blocks.row = next;
    blocks.block += 1;
    blocks.recno = recno;
    blocks.write_slot = 1;
    return db_status = 0;
  }
  // The change is made in a copy, so the cached row never holds a code that the table did not
  // accept.
  move_block_row row = blocks.row;
  put_le16(row.bytes + 9 + 2 * blocks.write_slot, code);
  rdb_code rc = journal_update(d, row.bytes, blocks.recno);
  if (rc != 0) {
    // After a failed update the next append has to read the last row from the table again.
    end_append();
    return db_status = rc;
  }
  blocks.row = row;
  ++blocks.write_slot;
  return db_status = 0;
}

// Appends n codes as one unit: first into the free slots of the last block row, then as new rows.
// The cached state is dropped at the start because the last row may change underneath it. With n
// of 0 or less it succeeds and writes nothing.
rdb_code DBD_AppendBlocks(rdb_table* d, int kind, std::int32_t number, const move_code* codes,
                          int n, int* failed_at) {
  end_reading();
  end_append();
  if (failed_at != nullptr) *failed_at = 0;
  if (n <= 0) return db_status = 0;
  journal_scope scope;
  int block = 0;
  std::int32_t recno = -1;
  rdb_code rc = 0;
  for (; block < kMaxBlocks; ++block) {
    rc = find_block(d, kind, number, block, recno, nullptr);
    if (rc != 0) break;
  }
  if (rc != 0 && rc != kRdbNotFound) return db_status = rc;
  int done = 0;
  if (block > 0) {
    // Fill the free slots of the last block row first.
    move_block_row row;
    rc = find_block(d, kind, number, block - 1, recno, &row);
    if (rc != 0) return db_status = rc;
    int slot = 0;
    while (slot < kBlockMoves && block_slot(row, slot) >= 0) ++slot;
    if (slot < kBlockMoves) {
      // If two slots are free and five codes are given, codes 0 and 1 go here, and done is 2 where
      // the new rows begin.
      for (; slot < kBlockMoves && done < n; ++slot, ++done) {
        put_le16(row.bytes + 9 + 2 * slot, codes[done]);
      }
      rc = journal_update(d, row.bytes, recno);
      if (rc != 0) return db_status = rc;
    }
  }
  // The new block rows go in with one engine operation.
  const int first_new = done;
  std::vector<move_block_row> rows;
  // The division rounds up, so a partly filled last row is counted; when nothing is left it gives
  // 0.
  rows.reserve(static_cast<std::size_t>((n - done + kBlockMoves - 1) / kBlockMoves));
  // The block number continues from the first missing one found above. Running out of numbers
  // returns without commit, which also takes back the codes filled into the old last row.
  for (; done < n; ++block) {
    if (block >= kMaxBlocks) return kDbFull;
    move_block_row& row = rows.emplace_back();
    make_block_row(row, kind, number, block);
    for (int slot = 0; slot < kBlockMoves && done < n; ++slot, ++done) {
      put_le16(row.bytes + 9 + 2 * slot, codes[done]);
    }
  }
  if (!rows.empty()) {
    int failed = 0;
    rc = journal_insert_rows(d, rows.data(), static_cast<int>(rows.size()), &failed);
    if (rc != 0) {
      // Turns the index of the failing row into the index of its first code. With first_new 2, a
      // failure at row 1 gives 2 + kBlockMoves.
      if (failed_at != nullptr) *failed_at = first_new + failed * kBlockMoves;
      return db_status = rc;
    }
  }
  scope.commit();
  return db_status = 0;
}

// Removes move n, counted from 1, and the moves after it. Since counting starts at 1, n =
// kBlockMoves is the last slot of block 0 and n = kBlockMoves + 1 is slot 0 of block 1.
rdb_code DBD_Truncate(rdb_table* d, int kind, std::int32_t number, int n) {
  end_reading();
  end_append();
  if (n < 1) return db_status = kRdbBadArgument;
  const int block = (n - 1) / kBlockMoves;
  const int slot = (n - 1) % kBlockMoves;
  if (block >= kMaxBlocks) return db_status = kRdbNotFound;
  journal_scope scope;
  move_block_row row;
  std::int32_t recno = -1;
  rdb_code rc = find_block(d, kind, number, block, recno, &row);
  if (rc != 0) return db_status = rc;
  // When the cut falls on slot 0 no move would remain in the row, so it is deleted instead of
  // being left empty.
  if (slot == 0) {
    rc = journal_delete(d, recno);
  } else {
    for (int s = slot; s < kBlockMoves; ++s) put_le16(row.bytes + 9 + 2 * s, kNoMove);
    rc = journal_update(d, row.bytes, recno);
  }
  if (rc != 0) return db_status = rc;
  // Later rows have to go as well; left in place, they would be read again as part of the game
  // once this block had filled up.
  for (int next = block + 1; next < kMaxBlocks; ++next) {
    rc = find_block(d, kind, number, next, recno, nullptr);
    if (rc == kRdbNotFound) break;
    if (rc == 0) rc = journal_delete(d, recno);
    if (rc != 0) return db_status = rc;
  }
  scope.commit();
  return db_status = 0;
}

// Starts a reading at move n, counted from 1, by going straight to its block. DBD_Next then
// continues from the shared state, so an append, a truncation or another DBD_First in between ends
// or replaces this reading.
move_code DBD_First(rdb_table* d, int kind, std::int32_t number, int n) {
  end_append();
  end_reading();
  if (n < 1 || (n - 1) / kBlockMoves >= kMaxBlocks) return kNoMove;
  blocks.table = d;
  blocks.kind = kind;
  blocks.number = number;
  blocks.block = (n - 1) / kBlockMoves;
  db_status = find_block(d, kind, number, blocks.block, blocks.recno, &blocks.row);
  if (db_status != 0) return kNoMove;
  const int slot = (n - 1) % kBlockMoves;
  move_code c = block_slot(blocks.row, slot);
  // The slot may now equal kBlockMoves, which tells DBD_Next to load the following block. A free
  // slot starts no reading.
  if (c >= 0) blocks.read_slot = slot + 1;
  return c < 0 ? kNoMove : c;
}

move_code DBD_Next() {
  if (blocks.read_slot < 0 || blocks.table == nullptr) return kNoMove;
  // The reading is closed before the next block is looked up, so it stays closed if that row is
  // missing or can't be read.
  if (blocks.read_slot >= kBlockMoves) {
    end_reading();
    if (blocks.block + 1 >= kMaxBlocks) return kNoMove;
    // The state keeps a const pointer, but DBD_First received the table as non-const, so the cast
    // only restores what was given.
    auto* d = const_cast<rdb_table*>(blocks.table);
    db_status =
        find_block(d, blocks.kind, blocks.number, blocks.block + 1, blocks.recno, &blocks.row);
    if (db_status != 0) return kNoMove;
    ++blocks.block;
    blocks.read_slot = 0;
  }
  move_code c = block_slot(blocks.row, blocks.read_slot);
  if (c < 0) {
    end_reading();
    return kNoMove;
  }
  ++blocks.read_slot;
  return c;
}

// A game without block rows gives 0 and an empty list. On a failure the codes read before it
// remain in the list, so the status has to be checked before they are used.
rdb_code DBD_ReadAll(rdb_table* d, int kind, std::int32_t number, std::vector<move_code>& out) {
  out.clear();
  for (move_code c = DBD_First(d, kind, number, 1); c >= 0; c = DBD_Next()) out.push_back(c);
  // A reading ends at the first free slot or missing row (10); anything else failed.
  if (db_status != 0 && db_status != kRdbNotFound) return db_status;
  return 0;
}

// ---- comments ----------------------------------------------------------------

rdb_code DBF_Write(rdb_table* f, int kind, const char* key, const char* text) {
  const std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(kMaxCommentBytes)) return db_status = kRdbBadArgument;
  comment_row row;
  // An empty text stores nothing. The status says whether a comment exists under this key:
  // duplicate key if it does, not found if it does not.
  if (n == 0) {
    make_comment_key(row, kind, key, 0);
    rdb_code rc = rdb_find_key(f, 0, row.bytes);
    if (rc == 0) return db_status = kRdbDuplicateKey;
    if (rc != kRdbNotFound) return db_status = rc;
    return db_status = kRdbNotFound;
  }
  // An existing comment is found by the insert of chunk 00 itself: the
  // unique index refuses it (11) and nothing is written.
  journal_scope scope;
  rdb_code rc = 0;
  for (std::size_t done = 0, chunk = 0; done < n; done += kChunkBytes, ++chunk) {
    make_comment_key(row, kind, key, static_cast<int>(chunk));
    // The last chunk may be short: kChunkBytes + 1 bytes of text make two rows, the second with
    // one byte and zeros after it. No terminator is stored, since reading adds one.
    const std::size_t part = n - done < kChunkBytes ? n - done : kChunkBytes;
    std::memcpy(row.bytes + 15, text + done, part);
    rc = journal_insert(f, row.bytes, nullptr);
    if (rc != 0) return db_status = rc;  // the scope removes the chunks written
  }
  scope.commit();
  return db_status = 0;
}

// Writes several comments as one unit. The leading ones of valid length go in with a single
// insert; from the first empty or overlong text on, DBF_Write handles them one at a time and
// supplies the status. A failure takes back the whole call, and failed_at names the comment.
rdb_code DBF_WriteMany(rdb_table* f, int kind, const char* const* keys, const char* const* texts,
                       int count, int* failed_at) {
  if (failed_at != nullptr) *failed_at = 0;
  journal_scope scope;
  std::vector<comment_row> rows;
  // Needed because the engine reports a failing row, not a comment. If comment 0 has two chunks
  // and comment 1 has one, the owners are 0, 0, 1, and a failure at row 2 is reported as comment
  // 1.
  std::vector<int> owner;  // the comment of each row
  int i = 0;
  for (; i < count; ++i) {
    const std::size_t n = std::strlen(texts[i]);
    if (n == 0 || n > static_cast<std::size_t>(kMaxCommentBytes)) break;  // DBF_Write answers it
    for (std::size_t done = 0, chunk = 0; done < n; done += kChunkBytes, ++chunk) {
      comment_row& row = rows.emplace_back();
      make_comment_key(row, kind, keys[i], static_cast<int>(chunk));
      const std::size_t part = n - done < kChunkBytes ? n - done : kChunkBytes;
      std::memcpy(row.bytes + 15, texts[i] + done, part);
      owner.push_back(i);
    }
  }
  // The collected rows go in before the remaining texts are tried, so a comment that already
  // exists is reported ahead of a bad text later in the list.
  if (!rows.empty()) {
    int failed = 0;
    rdb_code rc = journal_insert_rows(f, rows.data(), static_cast<int>(rows.size()), &failed);
    if (rc != 0) {
      if (failed_at != nullptr) *failed_at = owner[static_cast<std::size_t>(failed)];
      return db_status = rc;
    }
  }
  for (; i < count; ++i) {
    rdb_code rc = DBF_Write(f, kind, keys[i], texts[i]);
    if (rc != 0) {
      if (failed_at != nullptr) *failed_at = i;
      return rc;
    }
  }
  scope.commit();
  return db_status = 0;
}

// Deletes the chunks from 00 up to the first missing one, so it relies on chunk numbers without
// gaps. Not found means that there was no chunk 00.
rdb_code DBF_Delete(rdb_table* f, int kind, const char* key) {
  journal_scope scope;
  bool any = false;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    comment_row row;
    make_comment_key(row, kind, key, chunk);
    rdb_code rc = rdb_find_key(f, 0, row.bytes);
    if (rc == kRdbNotFound) break;
    if (rc == 0) rc = journal_delete(f, cursor0(f).entry.recno);
    if (rc != 0) return db_status = rc;
    any = true;
  }
  scope.commit();
  return db_status = any ? 0 : kRdbNotFound;
}

// Deletes the comments of one kind whose key begins with the prefix: kind 3 with "000042" searches
// for "3000042". An empty prefix matches the whole kind. Unlike DBF_Delete, it returns 0 when
// nothing matched.
rdb_code DBF_DeletePrefix(rdb_table* f, int kind, const char* prefix) {
  journal_scope scope;
  std::string start(1, static_cast<char>('0' + kind));
  start += prefix;
  // The search starts afresh after each deletion because the index has changed under the cursor;
  // each round removes one row, so the loop ends.
  for (;;) {
    rdb_code rc = rdb_ix_find_ge(f->index_set, 0, start.c_str());
    if (rc == kRdbGeGreater || rc == kRdbGeNone) break;
    if (rc != 0 && rc != kRdbGePrefix) return db_status = rc;
    const rdb_btree_entry& e = cursor0(f).entry;
    if (std::strncmp(e.key, start.c_str(), start.size()) != 0) break;
    rc = journal_delete(f, e.recno);
    if (rc != 0) return db_status = rc;
  }
  scope.commit();
  return db_status = 0;
}

// Joins the chunks of a comment into newly allocated text that the caller releases with DBF_Free.
// A null result means not found or a failure, told apart by db_status.
char* DBF_Read(rdb_table* f, int kind, const char* key) {
  std::string text;
  int chunks = 0;
  for (; chunks < kMaxChunks; ++chunks) {
    comment_row row;
    make_comment_key(row, kind, key, chunks);
    rdb_code rc = rdb_fetch_key(f, 0, row.bytes);
    if (rc == kRdbNotFound) break;
    if (rc != 0) {
      db_status = rc;
      return nullptr;
    }
    // The whole chunk is taken, padding included; the zeros after a short last chunk end the
    // string.
    text.append(reinterpret_cast<const char*>(row.bytes + 15), kChunkBytes);
  }
  if (chunks == 0) {
    db_status = kRdbNotFound;
    return nullptr;
  }
  // The extra zeroed byte ends the text even when the last chunk is completely full.
  auto* out = static_cast<char*>(std::calloc(text.size() + 1, 1));
  if (out == nullptr) {
    db_status = kRdbNoMemory;
    return nullptr;
  }
  std::memcpy(out, text.data(), text.size());
  db_status = 0;
  return out;
}

// Returns the comment without its line feeds, to be released in the same way. Nothing is put in
// their place, so "a\nb" becomes "ab". A comment made only of line feeds gives null although
// db_status is 0.
char* DBF_ReadFlat(rdb_table* f, int kind, const char* key) {
  char* text = DBF_Read(f, kind, key);
  if (text == nullptr) return nullptr;
  // The text is shortened in place; the write position never passes the read position, so no
  // unread character is overwritten.
  char* w = text;
  for (const char* r = text; *r != '\0'; ++r)
    if (*r != '\n') *w++ = *r;
  *w = '\0';
  if (text[0] == '\0') {
    std::free(text);
    return nullptr;
  }
  return text;
}

void DBF_Free(char* text) { std::free(text); }

// Writes 14 digits, year to second, and a terminator, so the buffer needs 15 bytes. The tm fields
// count years from 1900 and months from 0: tm_year 99 and tm_mon 0 begin the stamp with "199901".
void format_stamp(const std::tm& t, char* out) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", (t.tm_year + 1900) % 10000,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(out, text, 14);
  out[14] = '\0';
}

// Fills a buffer of 15 bytes with the current local time, or with the override. A shorter override
// is padded with zero bytes and a longer one is cut at 14, so the text is terminated either way.
void registration_stamp(char* out) {
  if (!registration_stamp_override.empty()) {
    std::memset(out, 0, 15);
    std::memcpy(out, registration_stamp_override.data(),
                registration_stamp_override.size() < 14 ? registration_stamp_override.size() : 14);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  format_stamp(local, out);
}

}  // namespace mox
