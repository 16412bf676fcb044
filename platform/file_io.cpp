// POSIX implementation of the narrow file interface, with the test-only
// fault injector wrapped around every counted call.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace mox {
namespace {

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

enum class call_kind { other, read, write };

// Counts the call; true when it must fail (errno already set).
bool fault_hits(call_kind kind) {
  ++g_fault.calls;
  if (g_fault.nth == 0) return false;
  if (g_fault.scope == fault_scope::reads && kind != call_kind::read) return false;
  if (g_fault.scope == fault_scope::writes && kind != call_kind::write) return false;
  bool hit = g_fault.persistent ? g_fault.calls >= g_fault.nth : g_fault.calls == g_fault.nth;
  if (!hit) return false;
  g_fault.fired = true;
  errno = g_fault.err;
  return true;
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
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int file_replace_whole(const char* path, const void* bytes, std::size_t n) {
  std::string temp = std::string(path) + ".XXXXXX";
  if (fault_hits(call_kind::other)) return -1;
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat old;
  bool ok = true;
  if (::stat(path, &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && file_write_at(fd, 0, bytes, n) == static_cast<std::int64_t>(n);
  ok = ok && ::fsync(fd) == 0;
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
  if (fault_hits(call_kind::other)) {
    ::close(fd);  // the descriptor is gone either way
    return -1;
  }
  return ::close(fd) == 0 ? 0 : -1;
}

std::int64_t file_read_at(int fd, std::int64_t offset, void* buf, std::size_t n) {
  if (fault_hits(call_kind::read)) {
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

std::int64_t file_write_at(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  std::size_t limit = n;
  if (fault_hits(call_kind::write)) {
    if (!g_fault.short_transfer) return -1;
    limit = n / 2;
  }
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < limit) {
    ssize_t r = ::pwrite(fd, p + done, limit - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(r);
  }
  if (done < n) {
    errno = ENOSPC;
    return static_cast<std::int64_t>(done);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t file_size(int fd) {
  if (fault_hits(call_kind::other)) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int file_truncate(int fd, std::int64_t length) {
  if (fault_hits(call_kind::write)) return -1;
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

bool file_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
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

void file_fault_inject(long nth, int err, bool persistent, fault_scope scope,
                       bool short_transfer) {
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
