// The narrow file interface through which all table and data-file I/O goes.
//
// Handles are POSIX descriptors (-1 = closed); offsets are 64-bit; reads and
// writes are positioned and loop over partial transfers, so a short result
// means end of file (read) or a real failure (write). Every call counts
// towards an optional injected fault, so that tests can make the N-th call
// fail and check that the caller reports it and leaves its files consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mox {

enum class open_mode {
  read_only,      // existing file, reading only
  read_write,     // existing file, reading and writing
  create_new,     // new file for reading and writing; fails when it exists
  create_trunc,   // new or emptied file for reading and writing
};

// A descriptor, or -1 with errno set.
[[nodiscard]] int file_open(const char* path, open_mode mode);
// 0, or -1 with errno set. Closing -1 is a no-op returning 0.
int file_close(int fd);
// Bytes read (fewer than n only at end of file), or -1 on failure.
[[nodiscard]] std::int64_t file_read_at(int fd, std::int64_t offset, void* buf, std::size_t n);
// Bytes written (always n on success), or -1 on failure (ENOSPC, EIO, ...).
[[nodiscard]] std::int64_t file_write_at(int fd, std::int64_t offset, const void* buf,
                                         std::size_t n);
// file_write_at for bytes that go over space the caller knows to be free
// (a record slot not in use): the change observer is told so (kind
// write_free), as the old bytes there matter to nobody.
[[nodiscard]] std::int64_t file_write_free_at(int fd, std::int64_t offset, const void* buf,
                                              std::size_t n);
// Tells the change observer, as before a write, that n bytes at offset are
// about to become free space (a record slot given up), so that a journal
// keeps them before file_write_free_at may overwrite them. Writes nothing.
// 0, or -1 (errno EIO) when the observer refuses.
[[nodiscard]] int file_note_freed(int fd, std::int64_t offset, std::size_t n);
// Size in bytes, or -1.
[[nodiscard]] std::int64_t file_size(int fd);
// 0, or -1: sets the file's length.
[[nodiscard]] int file_truncate(int fd, std::int64_t length);
// True when a file (or anything) exists at path.
[[nodiscard]] bool file_exists(const char* path);
// True when path names a regular file (symbolic links followed).
[[nodiscard]] bool file_is_regular(const char* path);
// The absolute path of an existing file or directory, with every symbolic
// link and "." or ".." resolved. False when it cannot be resolved.
[[nodiscard]] bool file_real_path(const char* path, std::string* out);
// 0, or -1: removes the file.
int file_remove(const char* path);

// Writes a whole file anew: the bytes go to a new file beside it, which is
// flushed to disk and then renamed over `path`, so that the file holds
// either its old bytes or all the new ones, never a part. An existing
// file's permission bits are kept. 0, or -1 with errno set (the old file is
// then untouched and no new file is left behind).
[[nodiscard]] int file_replace_whole(const char* path, const void* bytes, std::size_t n);

// Free space of the file system holding fd, in clusters (allocation units)
// and the cluster size in bytes. 0, or -1 when the query fails.
[[nodiscard]] int file_free_space(int fd, std::uint64_t* free_clusters,
                                  std::uint64_t* cluster_size);

// Device and inode of an open file, so that one file opened twice can be
// recognised. 0, or -1.
[[nodiscard]] int file_identity(int fd, std::uint64_t* device, std::uint64_t* inode);
// The same for the file a path names now; false when there is none.
[[nodiscard]] bool file_identity_at(const char* path, std::uint64_t* device, std::uint64_t* inode);

// The errno of the last write or truncate that failed (0: none since the
// last clear), so that a program can name the system's reason (a full disk)
// after the layers above turned it into their own codes.
[[nodiscard]] int file_last_write_error();
void file_clear_write_error();

// ---- Change observer -------------------------------------------------------
// What is about to happen to a file opened for writing.
enum class file_change { write, write_free, truncate, create, failed };

// Called before every write (offset, count n, and the bytes about to be
// written: nullptr for file_note_freed) and truncate (new length, 0) of
// a descriptor opened for writing, and before a file is created by
// file_open (fd -1); path is the name the file was opened by. A nonzero
// result makes the call fail with errno EIO without touching the file. A
// write or truncate that then fails is told as `failed` (its result is
// ignored). The observer's own file calls are not observed. nullptr
// removes it.
using file_change_observer = int (*)(int fd, const char* path, file_change kind,
                                     std::int64_t offset, std::int64_t n, const void* bytes);
void file_set_change_observer(file_change_observer observer);

// ---- Shared mappings -------------------------------------------------------
// Maps the first n bytes of fd (open for reading and writing) into memory,
// shared with the file: a store there is in the file at once, for every
// other program, and outlives the death of this one, as a write does (and,
// like a write, is not yet on the disk). A shorter file grows to n bytes,
// its blocks reserved first, so that a full disk fails this call rather
// than a later store (a file that is long enough is not changed). A counted call (writes). nullptr with errno
// set on failure.
[[nodiscard]] void* file_map_shared(int fd, std::size_t n);
void file_unmap(void* p, std::size_t n);

// ---- Advisory locks ------------------------------------------------------
enum class lock_kind { unlock, shared, exclusive };
// Sets an advisory lock on byte `byte` of file fd, owned by this open file
// (two opens of one file in one process conflict like two processes). Waits
// up to wait_ms milliseconds for a conflicting lock to go (0: no wait); a
// held lock changes kind at once when nothing conflicts. 0, or -1 with
// errno (EAGAIN when the wait ran out).
[[nodiscard]] int file_lock(int fd, lock_kind kind, long wait_ms, int byte = 0);
// True when another open file holds a lock on byte `byte` of fd's file
// (false also when that cannot be asked).
[[nodiscard]] bool file_lock_taken(int fd, int byte);

// ---- Fault injection for tests ------------------------------------------

// Which calls an injected fault applies to.
enum class fault_scope { any, reads, writes };

// From the call numbered `nth` (1 = the next counted call) on, calls in scope
// fail with errno `err` (EIO, ENOSPC, ...): only that call when persistent is
// false, every later one too when true. A short read or write can be asked
// for instead of a failure with short = true (half the bytes are moved).
void file_fault_inject(long nth, int err, bool persistent, fault_scope scope = fault_scope::any,
                       bool short_transfer = false);
// Removes any injected fault and resets the call counter.
void file_fault_clear();
// True once an injected fault has fired since the last inject or clear.
[[nodiscard]] bool file_fault_fired();
// Calls counted since the last clear (for sizing a fail-at-N loop).
[[nodiscard]] long file_call_count();
// For tests that kill a real program at a chosen moment: with the
// environment variable MOXKILLAT=N the process kills itself (SIGKILL) just
// before its N-th counted file call. Read once, at the first counted call.

}  // namespace mox
