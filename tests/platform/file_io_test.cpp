// The file interface: positioned I/O, creation modes and the fault injector.
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <string>

namespace mox {
namespace {

// Exercises the positioned file calls on one file in a fresh temporary directory per test, then
// makes chosen calls fail through the fault injector. The injector's state is global to the
// process: arming it starts a new count, and it stays armed until it fires or is cleared. Failures
// show as -1 with errno set, or as a short count.
class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxfioXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/f.dat";
  }
  void TearDown() override {
    // Comes first so that a persistent fault left by a failed test cannot reach the cleanup; rmdir
    // then needs the file gone.
    file_fault_clear();
    file_remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(FileIo, CreateNewRefusesAnExistingFile) {
  int fd = file_open(path_.c_str(), open_mode::create_new);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file_close(fd), 0);
  EXPECT_EQ(file_open(path_.c_str(), open_mode::create_new), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(FileIo, PositionedWritesAndShortReadAtEnd) {
  int fd = file_open(path_.c_str(), open_mode::create_trunc);
  ASSERT_GE(fd, 0);
  // Writing at offset 4 of an empty file leaves a gap of 4 bytes, hence size 8; the read at 6
  // finds only 2 of the 8 bytes asked for.
  EXPECT_EQ(file_write_at(fd, 4, "abcd", 4), 4);
  EXPECT_EQ(file_size(fd), 8);
  char buf[8] = {};
  EXPECT_EQ(file_read_at(fd, 6, buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "cd");
  file_close(fd);
}

TEST_F(FileIo, InjectedFaultHitsOnlyTheNthCallInScope) {
  int fd = file_open(path_.c_str(), open_mode::create_trunc);
  ASSERT_GE(fd, 0);
  file_fault_inject(2, ENOSPC, false, fault_scope::writes);
  EXPECT_EQ(file_write_at(fd, 0, "x", 1), 1);   // call 1
  char c;
  EXPECT_EQ(file_read_at(fd, 0, &c, 1), 1);     // call 2, a read: out of scope
  EXPECT_FALSE(file_fault_fired());
  // Arming again restarts the count, so the very next write is number 1 and fails.
  file_fault_inject(1, ENOSPC, false, fault_scope::writes);
  EXPECT_EQ(file_write_at(fd, 1, "y", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(file_fault_fired());
  EXPECT_EQ(file_write_at(fd, 1, "y", 1), 1);   // transient: the next call works
  file_fault_inject(1, EIO, true);
  EXPECT_EQ(file_write_at(fd, 2, "z", 1), -1);
  EXPECT_EQ(file_size(fd), -1);                 // persistent: everything fails
  file_fault_clear();
  // Only "x" and "y" were stored; the failed "z" added nothing.
  EXPECT_EQ(file_size(fd), 2);
  file_close(fd);
}

TEST_F(FileIo, ShortWriteReportsFewerBytes) {
  int fd = file_open(path_.c_str(), open_mode::create_trunc);
  ASSERT_GE(fd, 0);
  // The last argument asks for a partial write: 2 of 4 bytes are stored and returned instead of
  // -1.
  file_fault_inject(1, ENOSPC, false, fault_scope::writes, true);
  EXPECT_EQ(file_write_at(fd, 0, "abcd", 4), 2);
  file_fault_clear();
  EXPECT_EQ(file_size(fd), 2);
  file_close(fd);
}

}  // namespace
}  // namespace mox
