// The game tables and their access layer: positions (MOXDB_A), game headers
// (MOXDB_B), move codes in blocks (MOXDB_D) and comments in chunks
// (MOXDB_F). Positions and comments are shared with the opening book and the
// mate problems. Every operation works through index 0 of its table and
// leaves the status of its last table operation in db_status.
//
// position_row, MOXDB_A, 56 bytes:
//   0  8   position id "%08ld" (hash*100 + serial 00..99), key of index 0
//   8  44  position code
//   52 4   use count, signed 32-bit little-endian
// move_block_row, MOXDB_D, 60 bytes:
//   0  1   kind '1' game, '2' mate problem
//   1  6   number "%6ld" (blank-padded)
//   7  2   block "%02d" 00..99           (bytes 0..8: key of index 0)
//   9  40  20 move codes, little-endian, -1 = free slot
//   49 11  zero bytes
//   Move n (from 1) is slot (n-1) % 20 of block (n-1) / 20: 2000 moves at most.
// comment_row, MOXDB_F, 60 bytes:
//   0  1   kind '1' book position, '2' book move, '3' game, '4' mate problem
//   1  12  key text, NUL-terminated when shorter
//   13 2   chunk "%02d" 00..99            (bytes 0..14: key of index 0)
//   15 45  the chunk's text; the last chunk ends with a NUL when shorter
//   A comment holds at most 100 chunks (4500 bytes).
//
// Partial writes are undone. Every change made by this layer and by the
// layers on it (registration, book) goes through the undo journal: an
// operation that opens a journal_scope and fails before commit puts every
// table back as it was when the scope opened (rows, their record numbers
// and keys), so no half-stored game or position is left behind.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/game_record.h"
#include "core/position_code.h"
#include "engine/rdb_code.h"
#include "engine/schema.h"

namespace mox {

inline constexpr int kPositionRowBytes = 56;
inline constexpr int kMoveBlockRowBytes = 60;
inline constexpr int kCommentRowBytes = 60;
inline constexpr int kBlockMoves = 20;
inline constexpr int kMaxBlocks = 100;
inline constexpr int kMaxStoredMoves = kBlockMoves * kMaxBlocks;  // 2000
inline constexpr int kChunkBytes = 45;
inline constexpr int kMaxChunks = 100;
inline constexpr int kMaxCommentBytes = kChunkBytes * kMaxChunks;  // 4500
inline constexpr int kMaxSerials = 100;

// Extra results of the layer (beside the engine's codes).
inline constexpr rdb_code kDbFull = 99;  // DBD_Append: 2000 codes already stored
// DBB_Delete: the header was deleted but its start position row is missing.
inline constexpr rdb_code kDbStartMissing = 12;

using position_id = std::int32_t;

struct position_row {
  std::uint8_t bytes[kPositionRowBytes];
};
struct move_block_row {
  std::uint8_t bytes[kMoveBlockRowBytes];
};
struct comment_row {
  std::uint8_t bytes[kCommentRowBytes];
};

// The status of the last table operation of the layer (0 ok, 10 not found or
// end, 2 no memory, 11 key refused, other engine codes).
extern rdb_code db_status;

// ---- rows ----------------------------------------------------------------
[[nodiscard]] position_id position_row_id(const position_row& row);
[[nodiscard]] std::int32_t position_row_uses(const position_row& row);
void set_position_row_uses(position_row& row, std::int32_t uses);
void position_row_code(const position_row& row, position_code& code);
void make_position_row(position_row& row, position_id id, const position_code& code,
                       std::int32_t uses);

// ---- positions ------------------------------------------------------------
// The id of the stored position (its row left in row), or ~hash when it is
// not stored; then db_status is 10, or the failed operation's status.
[[nodiscard]] position_id DBA_Find(rdb_table* a, const position_code& code, position_row& row);
// DBA_Find with a row buffer of its own.
[[nodiscard]] position_id DBA_GetId(rdb_table* a, const position_code& code);
// 0 found (row filled), 10 not found, else the engine status.
rdb_code DBA_Read(rdb_table* a, position_id id, position_row& row);
// Inserts the position under the lowest free serial of its hash: its id, or
// ~hash when the serials 00..99 are taken or the insert fails.
[[nodiscard]] position_id DBA_Add(rdb_table* a, const position_code& code, std::int32_t uses);
// Rewrites the row with the row's own id.
rdb_code DBA_Update(rdb_table* a, const position_row& row);
rdb_code DBA_Delete(rdb_table* a, position_id id);
// Adds delta to the use count of position id; at 0 or below the row is
// deleted. 0, or the failing status.
rdb_code DBA_ChangeUses(rdb_table* a, position_id id, int delta);

// ---- games ---------------------------------------------------------------
// Stores the header (start id at 227, side at 235, game number at 236, zero
// reserved bytes) and counts one use of the start position, which is added
// with use count 0 when new. The game number, or -1 with nothing stored.
[[nodiscard]] std::int32_t DBB_Add(rdb_table* a, rdb_table* b, game_header& header,
                                   const position_code& start, int side);
// Deletes header row `number` and one use of its start position. 0; 2 no
// memory; kDbStartMissing when the header was deleted but its start row was
// not there; else the failing status with nothing changed.
rdb_code DBB_Delete(rdb_table* a, rdb_table* b, std::int32_t number);

// ---- moves ---------------------------------------------------------------
// The number field of a move-block key: "%6ld".
[[nodiscard]] std::string move_block_key(int kind, std::int32_t number, int block);
// Appends one code after the last stored code of the game or problem. 0;
// kDbFull when 2000 codes are stored; else the engine status.
rdb_code DBD_Append(rdb_table* d, int kind, std::int32_t number, move_code code);
// Appends n codes as DBD_Append does one by one, writing each block row
// once. All or nothing: kDbFull (nothing stored) when they do not fit in
// 2000; on a failure *failed_at (when given) is the index of the first code
// of the block that failed.
rdb_code DBD_AppendBlocks(rdb_table* d, int kind, std::int32_t number, const move_code* codes,
                          int n, int* failed_at = nullptr);
// Removes the codes from move n (from 1) on. 0 (also when nothing followed),
// 10 when the block row of move n does not exist, else the engine status.
rdb_code DBD_Truncate(rdb_table* d, int kind, std::int32_t number, int n);
// The code of move n (n >= 1), starting sequential reading after it; -1
// when there is none.
[[nodiscard]] move_code DBD_First(rdb_table* d, int kind, std::int32_t number, int n);
[[nodiscard]] move_code DBD_Next();
// Every stored code of a game or problem (sequential reading), or the
// failing status; 10 only on a read failure, never for an empty game.
rdb_code DBD_ReadAll(rdb_table* d, int kind, std::int32_t number, std::vector<move_code>& out);
// Forgets the open block row and the reading (when table is null or the
// table they belong to). Called when a table closes and at each registration.
void DBD_Forget(const rdb_table* table);
// True while an open append row or a reading belongs to table (the pointer
// is only compared).
[[nodiscard]] bool DBD_Holds(const rdb_table* table);

// ---- comments ------------------------------------------------------------
// Stores a comment. 0; 11 when one with that kind and key exists; 10 for an
// empty text; 4 for a text over 4500 bytes (nothing written); else the
// status of the failed insert (nothing left).
rdb_code DBF_Write(rdb_table* f, int kind, const char* key, const char* text);
// Stores count comments of one kind as DBF_Write would one after another
// (same rows, record numbers and keys; same status), with the rows of the
// comments before the first empty text written in one engine operation.
// All or nothing; *failed_at (when given) is the index of the comment that
// failed.
rdb_code DBF_WriteMany(rdb_table* f, int kind, const char* const* keys, const char* const* texts,
                       int count, int* failed_at = nullptr);
// Deletes every chunk. 0 something deleted, 10 nothing there, else the status.
rdb_code DBF_Delete(rdb_table* f, int kind, const char* key);
// Deletes every comment of `kind` whose key text begins with prefix (chunks
// of any key). 0 (also when there was none), else the failing status.
rdb_code DBF_DeletePrefix(rdb_table* f, int kind, const char* prefix);
// The joined comment (std::malloc'd, released with DBF_Free), or null when
// absent or on a failure (db_status 2 out of memory).
[[nodiscard]] char* DBF_Read(rdb_table* f, int kind, const char* key);
// DBF_Read without newline characters; null also when that leaves it empty.
[[nodiscard]] char* DBF_ReadFlat(rdb_table* f, int kind, const char* key);
void DBF_Free(char* text);

// Local date and time, "%04d%02d%02d%02d%02d%02d" (15 bytes with the NUL).
void registration_stamp(char* out);
// The same for a given broken-down time.
void format_stamp(const std::tm& t, char* out);
// The test hook of registration_stamp: a fixed stamp when not empty.
extern std::string registration_stamp_override;

// ---- undo journal ------------------------------------------------------------
// Table changes of the layers. Outside any scope they are the engine's row
// operations; inside one they are also journalled.
rdb_code journal_insert(rdb_table* t, const void* row, std::int32_t* out_n);
// Several rows in one engine operation (rdb_insert_rows): all or nothing;
// *failed_at (when given) is the index of the row whose step failed.
rdb_code journal_insert_rows(rdb_table* t, const void* rows, int count, int* failed_at = nullptr);
rdb_code journal_update(rdb_table* t, const void* row, std::int32_t n);
rdb_code journal_delete(rdb_table* t, std::int32_t n);
// An in-place rewrite of a used record whose keys do not change.
rdb_code journal_write_record(rdb_table* t, const void* row, std::int32_t n);

// Opens a journal unless one is open (then the scope is a part of it, and
// only the outermost scope commits or rolls back). Leaving an outermost scope
// without commit() undoes every journalled change, newest first, and forgets
// the layers' cached rows.
//
// The outermost scope is also one unit of the database directories
// (engine/db_guard.h): it holds their exclusive lock until it ends, and the
// old bytes of every table file it changes go to the journal file first, so
// that a unit whose process dies is rolled back by the next program. When
// the lock could not be had, status() is kRdbBusy and every table write of
// the scope fails.
class journal_scope {
 public:
  journal_scope();
  ~journal_scope();
  journal_scope(const journal_scope&) = delete;
  journal_scope& operator=(const journal_scope&) = delete;
  void commit();
  // Undoes now (outermost scope only) and returns 0, or the first status of
  // an undo step that failed and of the journal's restore.
  rdb_code rollback();
  // 0, or why the unit could not begin (kRdbBusy: another program kept the
  // database past the wait).
  [[nodiscard]] rdb_code status() const { return status_; }

 private:
  bool outer_;
  bool done_ = false;
  rdb_code status_ = 0;
};

// The line of a unit that did not get the database's lock in time.
inline constexpr const char* kDatabaseBusyLine =
    "他のプログラムがデータベースを使用中です。しばらくしてからやり直してください。\n";

// Called by a rollback so that the layers above drop their cached rows.
void journal_on_rollback(void (*hook)());

}  // namespace mox
