// POSIX implementation of the narrow file interface, with the test-only
// fault injector wrapped around every counted call.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace mox {
namespace {

// Does positioned reads, writes, truncation, mapping and locking on POSIX descriptors, with two
// hooks in the path of the calls. fault_hits counts calls against the one fault armed in g_fault
// and can fail a call or end the process. observer_refuses asks the registered observer before a
// write, truncate or create goes ahead. The observer needs a name, so file_open stores it in
// g_paths under the descriptor and file_close drops it. Failed writes and truncates pass through
// write_failed, which keeps the errno for file_last_write_error. All of this state is shared by
// the whole process.
struct fault_state {
  long calls = 0;
  long nth = 0;  // 0: no fault armed
  int err = 0;
  bool persistent = false;
  bool short_transfer = false;
  fault_scope scope = fault_scope::any;
  bool fired = false;
};

fault_state g_fault;
long g_kill_at = -1;  // -1: not read yet; 0: off

// The names of descriptors opened for writing, for the change observer.
std::vector<std::string> g_paths;
file_change_observer g_observer = nullptr;
int g_write_error = 0;
bool g_in_observer = false;

// Null for a descriptor without a stored name, such as one opened read-only; observer_refuses then
// lets the call through without asking.
const char* path_of(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= g_paths.size()) return nullptr;
  const std::string& p = g_paths[static_cast<std::size_t>(fd)];
  return p.empty() ? nullptr : p.c_str();
}

// The vector is indexed by descriptor and grows to fit: descriptor 7 needs 8 entries, and the gaps
// hold empty strings, which path_of treats as no name.
void remember_path(int fd, const char* path) {
  if (fd < 0) return;
  try {
    if (static_cast<std::size_t>(fd) >= g_paths.size()) g_paths.resize(static_cast<std::size_t>(fd) + 1);
    g_paths[static_cast<std::size_t>(fd)] = path;
  } catch (...) {
    // Without its name the descriptor is not observed.
  }
}

void forget_path(int fd) {
  if (fd >= 0 && static_cast<std::size_t>(fd) < g_paths.size()) g_paths[static_cast<std::size_t>(fd)].clear();
}

// True when the observer refuses the change (errno set).
bool observer_refuses(int fd, const char* path, file_change kind, std::int64_t offset,
                      std::int64_t n, const void* bytes = nullptr) {
  // The g_in_observer flag prevents recursion: a write made by the observer itself, say to a
  // journal, goes through without asking it again.
  if (g_observer == nullptr || g_in_observer || path == nullptr) return false;
  g_in_observer = true;
  int r = g_observer(fd, path, kind, offset, n, bytes);
  g_in_observer = false;
  if (r == 0) return false;
  errno = EIO;
  return true;
}

enum class call_kind { other, read, write };

// Counts the call; true when it must fail (errno already set).
bool fault_hits(call_kind kind) {
  // Counted before the scope is checked, so nth is a position among all counted calls: with nth 3
  // and scope writes, a one-time fault fires only if the third call is a write.
  ++g_fault.calls;
  if (g_kill_at != 0) {
    if (g_kill_at < 0) {
      const char* v = std::getenv("MOXKILLAT");
      g_kill_at = v != nullptr ? std::atol(v) : 0;
      if (g_kill_at < 0) g_kill_at = 0;
      // The current call is already in the count, hence the minus 1: at call 1 with MOXKILLAT=5
      // the mark is 5 + 1 - 1 = 5, and the process dies before the fifth call does its work.
      g_kill_at = g_kill_at == 0 ? 0 : g_kill_at + g_fault.calls - 1;
    }
    if (g_kill_at != 0 && g_fault.calls >= g_kill_at) ::kill(::getpid(), SIGKILL);
  }
  if (g_fault.nth == 0) return false;
  if (g_fault.scope == fault_scope::reads && kind != call_kind::read) return false;
  if (g_fault.scope == fault_scope::writes && kind != call_kind::write) return false;
  bool hit = g_fault.persistent ? g_fault.calls >= g_fault.nth : g_fault.calls == g_fault.nth;
  if (!hit) return false;
  g_fault.fired = true;
  errno = g_fault.err;
  return true;
}

// After a failed write or truncate: its errno kept, the observer told.
void write_failed(int fd) {
  // Saved first because the observer's own calls, or the EIO set on a nonzero result, would
  // replace the errno the caller must see.
  const int err = errno;
  g_write_error = err;
  (void)observer_refuses(fd, path_of(fd), file_change::failed, 0, 0);
  errno = err;
}

}  // namespace

int file_open(const char* path, open_mode mode) {
  if (fault_hits(call_kind::other)) return -1;
  int flags = O_CLOEXEC;
  switch (mode) {
    case open_mode::read_only: flags |= O_RDONLY; break;
    case open_mode::read_write: flags |= O_RDWR; break;
    case open_mode::create_new: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case open_mode::create_trunc: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // Asked before open, since O_TRUNC would already have emptied an existing file. For create_trunc
  // the observer is told `create` whether or not the file exists.
  if ((mode == open_mode::create_new || mode == open_mode::create_trunc) &&
      observer_refuses(-1, path, file_change::create, 0, 0)) {
    return -1;
  }
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (mode != open_mode::read_only) remember_path(fd, path);
  return fd;
}

int file_replace_whole(const char* path, const void* bytes, std::size_t n) {
  // The temporary name extends the full path, which puts the file in the same directory; rename
  // cannot cross file systems.
  std::string temp = std::string(path) + ".XXXXXX";
  if (fault_hits(call_kind::other)) return -1;
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat old;
  bool ok = true;
  // mkostemp creates the file with mode 0600, so the old file's mode has to be copied before the
  // rename puts the new one in its place.
  if (::stat(path, &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  // A short count is a failure too; file_write_at has then set ENOSPC.
  ok = ok && file_write_at(fd, 0, bytes, n) == static_cast<std::int64_t>(n);
  ok = ok && ::fsync(fd) == 0;
  // Taken before close, which may change errno. A close error replaces it only if every earlier
  // step succeeded, so the first failure is the one reported.
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path) == 0) return 0;
  if (ok) saved = errno;
  ::unlink(temp.c_str());
  errno = saved;
  return -1;
}

int file_close(int fd) {
  if (fd < 0) return 0;
  // Dropped before the close because the system may hand the same number to the next open; a
  // read-only one stores no name and would inherit this one.
  forget_path(fd);
  if (fault_hits(call_kind::other)) {
    ::close(fd);  // the descriptor is gone either way
    return -1;
  }
  return ::close(fd) == 0 ? 0 : -1;
}

std::int64_t file_read_at(int fd, std::int64_t offset, void* buf, std::size_t n) {
  if (fault_hits(call_kind::read)) {
    // A short transfer looks like end of file to the caller: asked for 100 bytes, it gets at most
    // 50 and no -1.
    if (!g_fault.short_transfer) return -1;
    n /= 2;
  }
  auto* p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(done);
}

namespace {

std::int64_t write_observed(int fd, std::int64_t offset, const void* buf, std::size_t n,
                            file_change kind) {
  std::size_t limit = n;
  // The observer comes before the fault counter, so a refused write is not counted and does not
  // reach write_failed.
  if (observer_refuses(fd, path_of(fd), kind, offset, static_cast<std::int64_t>(n), buf)) {
    return -1;
  }
  if (fault_hits(call_kind::write)) {
    if (!g_fault.short_transfer) {
      write_failed(fd);
      return -1;
    }
    limit = n / 2;
  }
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < limit) {
    ssize_t r = ::pwrite(fd, p + done, limit - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      write_failed(fd);
      return -1;
    }
    done += static_cast<std::size_t>(r);
  }
  // Only an injected short transfer gets here with done below n: for n 100 the limit is 50, so 50
  // bytes reach the file and the caller sees 50 with errno ENOSPC.
  if (done < n) {
    errno = ENOSPC;
    write_failed(fd);
    return static_cast<std::int64_t>(done);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::int64_t file_write_at(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  return write_observed(fd, offset, buf, n, file_change::write);
}

std::int64_t file_write_free_at(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  return write_observed(fd, offset, buf, n, file_change::write_free);
}

int file_note_freed(int fd, std::int64_t offset, std::size_t n) {
  return observer_refuses(fd, path_of(fd), file_change::write, offset, static_cast<std::int64_t>(n))
             ? -1
             : 0;
}

std::int64_t file_size(int fd) {
  if (fault_hits(call_kind::other)) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int file_truncate(int fd, std::int64_t length) {
  if (observer_refuses(fd, path_of(fd), file_change::truncate, length, 0)) return -1;
  // An injected fault skips ftruncate through the short-circuit, so the file keeps its length
  // while the failure is reported as a real one would be.
  if (fault_hits(call_kind::write) || ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    write_failed(fd);
    return -1;
  }
  return 0;
}

bool file_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

bool file_is_regular(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_real_path(const char* path, std::string* out) {
  char* r = ::realpath(path, nullptr);
  if (r == nullptr) return false;
  // The assignment can throw, and the buffer that realpath allocated has to be freed on that path
  // as well.
  try {
    *out = r;
  } catch (...) {
    std::free(r);
    return false;
  }
  std::free(r);
  return true;
}

int file_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

int file_free_space(int fd, std::uint64_t* free_clusters, std::uint64_t* cluster_size) {
  if (fault_hits(call_kind::other)) return -1;
  struct statvfs vfs;
  if (::fstatvfs(fd, &vfs) != 0) return -1;
  *cluster_size = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  *free_clusters = vfs.f_bavail;
  return 0;
}

int file_identity(int fd, std::uint64_t* device, std::uint64_t* inode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int file_last_write_error() { return g_write_error; }

void file_clear_write_error() { g_write_error = 0; }

bool file_identity_at(const char* path, std::uint64_t* device, std::uint64_t* inode) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

void file_set_change_observer(file_change_observer observer) { g_observer = observer; }

void* file_map_shared(int fd, std::size_t n) {
  // Checked ahead of fault_hits, so a request for zero bytes is not counted.
  if (n == 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (fault_hits(call_kind::write)) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0) return nullptr;
  // A shorter file grows with its blocks reserved first: a store into a
  // hole would need a block then, and a full disk would kill the program
  // instead of failing a call.
  int err = static_cast<std::size_t>(st.st_size) >= n ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(n));
  if (err == EINVAL || err == EOPNOTSUPP) {
    // A file system that cannot reserve: the bytes written instead.
    static const char kZeros[4096] = {};
    err = 0;
    // Appends zeros from the old end in pieces: from 1000 to 6000 bytes it writes 4096, then 904.
    // A partial write advances by what was written, and an interrupted one is retried.
    for (std::int64_t at = st.st_size; err == 0 && at < static_cast<std::int64_t>(n);) {
      std::size_t part = std::min<std::size_t>(sizeof kZeros, n - static_cast<std::size_t>(at));
      ssize_t w = ::pwrite(fd, kZeros, part, static_cast<off_t>(at));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) at += w;
    }
  }
  // posix_fallocate returns its error instead of setting errno, so errno is set here. The error is
  // stored directly, without write_failed, so the observer is not told.
  if (err != 0) {
    g_write_error = err;
    errno = err;
    return nullptr;
  }
  void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// n must be the length given to file_map_shared. Closing the descriptor does not end the mapping.
void file_unmap(void* p, std::size_t n) {
  if (p != nullptr) ::munmap(p, n);
}

int file_lock(int fd, lock_kind kind, long wait_ms, int byte) {
  // Zeroed because the F_OFD_ commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = kind == lock_kind::unlock ? F_UNLCK : kind == lock_kind::shared ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  long waited = 0;
  long pause_ms = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return -1;
    // Checked after an attempt, so a wait of 0 still tries once. With wait_ms 10 the pauses are 1,
    // 2, 4 and 4 ms; waited is then 11, and the fifth attempt is the last.
    if (waited >= wait_ms) {
      errno = EAGAIN;
      return -1;
    }
    // Short pauses first, so that a lock held for one unit is taken soon
    // after it goes; longer ones in a long wait.
    struct timespec ts {0, pause_ms * 1000000L};
    ::nanosleep(&ts, nullptr);
    waited += pause_ms;
    if (pause_ms < 4) pause_ms *= 2;
  }
}

bool file_lock_taken(int fd, int byte) {
  struct flock fl {};
  // Probing for a write lock finds shared holders as well as exclusive ones, and takes no lock.
  // The system sets l_type to F_UNLCK when nothing conflicts; locks held through fd's own open
  // file do not conflict.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void file_fault_inject(long nth, int err, bool persistent, fault_scope scope,
                       bool short_transfer) {
  // Clears the call count, so nth is counted from here. Values below 1 become 1, since 0 means
  // that no fault is armed.
  g_fault = fault_state{};
  g_fault.nth = nth < 1 ? 1 : nth;
  g_fault.err = err;
  g_fault.persistent = persistent;
  g_fault.scope = scope;
  g_fault.short_transfer = short_transfer;
}

void file_fault_clear() { g_fault = fault_state{}; }

bool file_fault_fired() { return g_fault.fired; }

long file_call_count() { return g_fault.calls; }

}  // namespace mox
