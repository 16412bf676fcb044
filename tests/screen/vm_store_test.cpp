// The VM store in both of its modes: round trips of areas around the page
// and piece sizes, the temporary files it makes and removes, the EMS pages
// it takes and gives back, and its set-up being tried again after a failure.
#include "screen/vm_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/pc98.h"

namespace mox {
namespace {

// A pattern that differs at every offset of a 64 KB area and from run to run.
std::vector<std::uint8_t> pattern(std::uint32_t size, int seed) {
  std::vector<std::uint8_t> v(size);
  for (std::uint32_t i = 0; i < size; ++i)
    v[i] = static_cast<std::uint8_t>((i * 131 + (i >> 8) * 7 + static_cast<std::uint32_t>(seed)) ^
                                     (i >> 16));
  return v;
}

// The "vmm" files in a directory.
std::vector<std::string> vmm_files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.rfind("vmm", 0) == 0) out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

class VmStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vmtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = getenv("TMP");
    had_tmp_ = old != nullptr;
    if (had_tmp_) old_tmp_ = old;
    setenv("TMP", dir_.c_str(), 1);
    vm_set_ems_ops(nullptr);
  }
  void TearDown() override {
    vm_set_ems_ops(nullptr);
    vm_set_mode(3);
    while (vm_open_handles() > 0) (void)win_vm_close(0);
    vm_release();
    for (const std::string& f : vmm_files(dir_)) unlink((dir_ + "/" + f).c_str());
    rmdir(dir_.c_str());
    if (had_tmp_)
      setenv("TMP", old_tmp_.c_str(), 1);
    else
      unsetenv("TMP");
  }
  // A fresh machine, with or without an EMS driver, and the store set to ask
  // for `mode` at its next set-up.
  static void machine(bool ems, int mode) {
    pc98_config c;
    c.ems_pages = ems ? 256 : 0;
    pc98_reset_headless(c);
    vm_set_mode(mode);
  }
  std::string dir_;
  bool had_tmp_ = false;
  std::string old_tmp_;
};

struct round_trip_case {
  bool ems;
  std::uint32_t size;
};

class VmRoundTrip : public VmStore, public ::testing::WithParamInterface<round_trip_case> {};

TEST_P(VmRoundTrip, WhatIsWrittenComesBackWhole) {
  const round_trip_case c = GetParam();
  machine(c.ems, 3);
  const vm_handle a = win_vm_open(c.size);
  const vm_handle b = win_vm_open(c.size);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(vm_store_mode(), c.ems ? kVmModeEms : kVmModeFiles);
  const std::vector<std::uint8_t> pa = pattern(c.size, 1), pb = pattern(c.size, 2);
  ASSERT_EQ(vm_write(a, pa.data(), c.size), 0);
  ASSERT_EQ(vm_write(b, pb.data(), c.size), 0);
  // A second write replaces the first whole.
  const std::vector<std::uint8_t> pa2 = pattern(c.size, 3);
  ASSERT_EQ(vm_write(a, pa2.data(), c.size), 0);
  std::vector<std::uint8_t> back(c.size + 1, 0xEE);
  ASSERT_EQ(vm_read(b, back.data(), c.size), 0);
  EXPECT_TRUE(std::equal(pb.begin(), pb.end(), back.begin()));
  EXPECT_EQ(back[c.size], 0xEE) << "read past the area";
  ASSERT_EQ(vm_read(a, back.data(), c.size), 0);
  EXPECT_TRUE(std::equal(pa2.begin(), pa2.end(), back.begin()));
  if (!c.ems) {
    EXPECT_EQ(vmm_files(dir_).size(), 2u);
  }
  EXPECT_EQ(win_vm_close(a), 0);
  EXPECT_EQ(win_vm_close(b), 0);
  EXPECT_EQ(vm_store_mode(), kVmModeNone);
  EXPECT_TRUE(vmm_files(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VmRoundTrip,
    ::testing::Values(round_trip_case{true, 40000}, round_trip_case{true, 65534},
                      round_trip_case{true, 65535}, round_trip_case{false, 40000},
                      round_trip_case{false, 65534}, round_trip_case{false, 65535}));

// Counts the EMS calls of a run and can make one of them fail.
struct ems_probe {
  static inline int fail_at = 0;  // 1-based call number, 0 never
  static inline int calls = 0;
  static inline int allocated_pages = 0;
  static bool fail() { return ++calls == fail_at; }
  static int status() { return fail() ? 0x80 : vm_machine_ems_ops().status(); }
  static int count(int& n) { return fail() ? 0x80 : vm_machine_ems_ops().mappable_count(n); }
  static int array(ems_mappable_page* a, int& n) {
    return fail() ? 0x80 : vm_machine_ems_ops().mappable_array(a, n);
  }
  static int allocate(int pages, int& h) {
    allocated_pages = pages;
    return fail() ? 0x88 : vm_machine_ems_ops().allocate(pages, h);
  }
  static int map(int h, int logical, int physical) {
    return fail() ? 0x8A : vm_machine_ems_ops().map(h, logical, physical);
  }
  static int release(int h) { return fail() ? 0x83 : vm_machine_ems_ops().release(h); }
  static std::uint8_t* frame(std::uint16_t s) { return vm_machine_ems_ops().frame(s); }
  static constexpr vm_ems_ops ops = {status, count, array, allocate, map, release, frame};
};

TEST_F(VmStore, FortyThousandBytesTakeThreeEmsPagesAndTheLastCopyIsShort) {
  machine(true, 3);
  ems_probe::fail_at = 0;
  ems_probe::calls = 0;
  vm_set_ems_ops(&ems_probe::ops);
  const vm_handle h = win_vm_open(40000);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ems_probe::allocated_pages, 3);
  std::vector<std::uint8_t> p = pattern(40000, 5);
  ASSERT_EQ(vm_write(h, p.data(), 40000), 0);
  // The third page holds 40000 - 2 * 16384 = 7232 bytes of the area; the rest
  // of that page is what the page held before (zeros of a new page).
  ASSERT_EQ(ems_map(h, 2, 0), 0);
  const std::uint8_t* frame = ems_frame(kEmsFrameSegment);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[7231], p[2 * 16384 + 7231]);
  EXPECT_EQ(frame[7232], 0);
  ASSERT_EQ(ems_map(h, 0xFFFF, 0), 0);
  (void)win_vm_close(h);
}

// A failure at any EMS call of set-up, open or write is reported as a
// failed open (no handle, or a failed write), leaves no pages or handles
// behind, and the next open starts over and succeeds.
TEST_F(VmStore, AnEmsFailureAtEachCallIsReportedAndTheNextOpenStartsOver) {
  machine(true, 3);
  vm_set_ems_ops(&ems_probe::ops);
  // Calls of one clean open + write + close: status, count, array, allocate,
  // map x 3, unmap, release.
  ems_probe::fail_at = 0;
  ems_probe::calls = 0;
  std::vector<std::uint8_t> p = pattern(40000, 9);
  vm_handle h = win_vm_open(40000);
  ASSERT_NE(h, 0);
  ASSERT_EQ(vm_write(h, p.data(), 40000), 0);
  (void)win_vm_close(h);
  const int clean_calls = ems_probe::calls;
  ASSERT_EQ(clean_calls, 9);

  for (int n = 1; n < clean_calls; ++n) {
    SCOPED_TRACE(n);
    ems_probe::fail_at = n;
    ems_probe::calls = 0;
    h = win_vm_open(40000);
    int r = h == 0 ? -1 : vm_write(h, p.data(), 40000);
    if (n == 1) {
      // A failing status call means no working EMS: temporary files instead.
      ASSERT_NE(h, 0);
      EXPECT_EQ(vm_store_mode(), kVmModeFiles);
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_TRUE(h == 0 || r != 0);
    }
    if (h != 0) (void)win_vm_close(h);
    EXPECT_EQ(vm_open_handles(), 0);
    EXPECT_EQ(vm_store_mode(), kVmModeNone);
    EXPECT_TRUE(vmm_files(dir_).empty());

    // The next open probes again and works.
    ems_probe::fail_at = 0;
    h = win_vm_open(40000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(vm_store_mode(), kVmModeEms);
    std::vector<std::uint8_t> back(40000);
    ASSERT_EQ(vm_write(h, p.data(), 40000), 0);
    ASSERT_EQ(vm_read(h, back.data(), 40000), 0);
    EXPECT_EQ(back, p);
    (void)win_vm_close(h);
  }
}

TEST_F(VmStore, WithoutEmsTheFilesAreMadeInTmpAndRemovedOnClose) {
  machine(false, 3);
  const vm_handle a = win_vm_open(1000);
  ASSERT_NE(a, 0);
  EXPECT_EQ(vm_store_mode(), kVmModeFiles);
  const vm_handle b = win_vm_open(1000);
  ASSERT_NE(b, 0);
  std::vector<std::string> files = vmm_files(dir_);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) EXPECT_EQ(f.size(), 9u) << f;  // "vmm" + six
  // Each file is private to its owner.
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/" + files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  (void)win_vm_close(a);
  EXPECT_EQ(vmm_files(dir_).size(), 1u);
  (void)win_vm_close(b);
  EXPECT_TRUE(vmm_files(dir_).empty());
}

TEST_F(VmStore, CloseReturnsZeroInBothModesAndAReleasedFileIsNotClosedAgain) {
  for (bool ems : {true, false}) {
    SCOPED_TRACE(ems);
    machine(ems, 3);
    ASSERT_EQ(vm_init(vm_get_mode()), 0);
    vm_handle h = 0;
    ASSERT_EQ(vm_open(100, h), 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(vm_close(h), 0);
    // The handle is gone: a second release reports it and touches nothing.
    EXPECT_NE(vm_close(h), 0);
    vm_release();
  }
}

// A 65535-byte area goes to its file as a piece of 65534 bytes and one of 1
// byte; a piece that does not transfer fails the whole copy.
TEST_F(VmStore, FileCopiesMoveAtMost65534BytesAPiece) {
  machine(false, 3);
  const vm_handle h = win_vm_open(65535);
  ASSERT_NE(h, 0);
  const std::vector<std::uint8_t> p = pattern(65535, 4);
  file_fault_clear();
  ASSERT_EQ(vm_write(h, p.data(), 65535), 0);
  EXPECT_EQ(file_call_count(), 2);
  file_fault_clear();
  ASSERT_EQ(vm_write(h, p.data(), 65534), 0);
  EXPECT_EQ(file_call_count(), 1);

  file_fault_inject(2, EIO, false, fault_scope::writes);
  EXPECT_NE(vm_write(h, p.data(), 65535), 0);
  file_fault_inject(1, EIO, false, fault_scope::writes, true);
  EXPECT_NE(vm_write(h, p.data(), 100), 0);  // a short write
  file_fault_inject(1, EIO, false, fault_scope::reads);
  std::vector<std::uint8_t> back(65535);
  EXPECT_NE(vm_read(h, back.data(), 65535), 0);
  file_fault_clear();
  ASSERT_EQ(vm_write(h, p.data(), 65535), 0);
  ASSERT_EQ(vm_read(h, back.data(), 65535), 0);
  EXPECT_EQ(back, p);
  (void)win_vm_close(h);
}

TEST_F(VmStore, TheRequestedModeDecides) {
  machine(true, 1);
  vm_handle h = win_vm_open(100);
  ASSERT_NE(h, 0);
  EXPECT_EQ(vm_store_mode(), kVmModeFiles);  // files although EMS is there
  (void)win_vm_close(h);
  vm_set_mode(0);
  EXPECT_EQ(win_vm_open(100), 0);  // mode 0: no store
  EXPECT_EQ(vm_open_handles(), 0);
  vm_set_mode(2);
  h = win_vm_open(100);
  ASSERT_NE(h, 0);
  EXPECT_EQ(vm_store_mode(), kVmModeEms);
  (void)win_vm_close(h);
  // A store already set up is left as it is.
  ASSERT_EQ(vm_init(1), 0);
  EXPECT_EQ(vm_init(2), 0);
  EXPECT_EQ(vm_store_mode(), kVmModeFiles);
  vm_release();
  EXPECT_EQ(vm_store_mode(), kVmModeNone);
}

TEST_F(VmStore, AFileThatCannotBeMadeGivesNoHandle) {
  machine(false, 3);
  setenv("TMP", (dir_ + "/missing").c_str(), 1);  // falls back to /tmp
  vm_handle h = win_vm_open(10);
  ASSERT_NE(h, 0);
  (void)win_vm_close(h);
  chmod(dir_.c_str(), 0500);
  setenv("TMP", dir_.c_str(), 1);
  h = win_vm_open(10);
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(h, 0);
    EXPECT_EQ(vm_store_mode(), kVmModeNone);
  }
  if (h != 0) (void)win_vm_close(h);
  chmod(dir_.c_str(), 0700);
}

}  // namespace
}  // namespace mox
