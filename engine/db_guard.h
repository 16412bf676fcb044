// Sharing a database directory between programs, and surviving a killed
// process.
//
// Every directory that holds an open table has a lock file of our own,
// "MOXDB.LCK" (no table pattern matches it). It carries advisory locks
// (byte 0 the database, byte 1 a turnstile that keeps a writer that comes
// straight back from overtaking a waiting one) and, in its first 8 bytes, a
// change counter that every changing unit bumps.
//
// - A reading program holds the shared lock from its first table open to
//   its last close.
// - A changing unit (rdb_unit_begin .. rdb_unit_end) holds the exclusive
//   lock of every directory with an open table. From the first unit on, a
//   program holds no lock between its units, so that writers take turns.
// - Whoever takes a lock compares the change counter with the one it saw
//   last and, when another program changed the files, drops every cache
//   (bitmaps, the record cache, the B-tree nodes and headers, and the caches
//   of the layers above, through rdb_guard_on_reload).
// - Inside a unit, the first change of every block of a table file is
//   preceded by its old bytes in the journal "MOXDB.JNL" beside the tables
//   (and a file's old length, and the files the unit creates). The journal
//   ends with the unit (its header zeroed; the file itself is removed by the
//   last program that leaves the directory); a journal found by whoever
//   takes a lock next belongs to a unit that died, and is rolled back
//   first, under the exclusive lock. Bytes of record slots not in use are
//   not kept (file_write_free_at).
//
// Waits for a lock are bounded: MOXDB_WAIT seconds (default 30), then
// kRdbBusy. Nothing is synced to the disk (see the README on power loss).
#pragma once

#include "engine/rdb_code.h"

namespace mox {

inline constexpr const char* kLockFileName = "MOXDB.LCK";
inline constexpr const char* kJournalFileName = "MOXDB.JNL";

// Before a table of table_path opens: the directory is attached (its lock
// file opened, a journal rolled back) and, outside a unit, the shared lock
// taken. 0, kRdbBusy, or the failure of a roll-back (the table must not be
// opened then).
[[nodiscard]] rdb_code rdb_guard_enter(const char* table_path);
// After the open (opened: whether the table is now open). A program that has
// run a unit lets the shared lock go again.
void rdb_guard_leave(const char* table_path, bool opened);
// After a table of table_path closed: the last close of a directory lets
// its lock go.
void rdb_guard_closed(const char* table_path);

// Begins a changing unit (units nest; only the outermost one locks). 0, or
// kRdbBusy after the bounded wait, or the failure of a roll-back; then no
// unit is open and every table write fails until one is.
[[nodiscard]] rdb_code rdb_unit_begin();
// Ends the outermost unit. With restore, the journal's old bytes are put
// back first (and every cache dropped); otherwise the unit's changes stay.
// 0, or the failure of the restore (the journal then stays for the next
// program to roll back).
rdb_code rdb_unit_end(bool restore);
// True inside a unit.
[[nodiscard]] bool rdb_unit_active();

// Registers a function that drops a layer's cached rows; called whenever
// the engine's caches are dropped.
void rdb_guard_on_reload(void (*hook)());

// For a program that runs units back to back (GAMETOOL wt): at a unit's
// end the exclusive lock is kept while no other program waits for the
// database (one is seen at the next unit's start or end, and then the lock
// goes), so that the next unit needs no new lock. Off by default.
void rdb_guard_keep_between_units(bool keep);

// Holds the exclusive lock across several units (GAMETOOL rm walks a query
// while it deletes). 0 or kRdbBusy.
[[nodiscard]] rdb_code rdb_guard_hold_begin();
void rdb_guard_hold_end();

}  // namespace mox
