// Record files: slot choice, growth, limits and failures, checked against a
// plain model of slots and against the bytes of the files themselves.
#include "engine/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"

namespace mox {
namespace {

// The RecordFile tests drive the rdb_ calls on a fresh pair of files and then read those files
// back raw, so that handle state and stored bytes are checked separately. The .bmp holds the
// record length and the number of bitmap bytes B, two bytes each with the low byte first, then B
// bytes with one bit per slot, the highest bit being the lowest slot. The .dat holds 8 * B
// records. Error paths are reached by arming a fault before a call, and the fault is cleared
// before the files are read here. A file that cannot be opened comes back as an empty vector.
std::vector<std::uint8_t> file_bytes(const std::string& name) {
  std::vector<std::uint8_t> out;
  int fd = file_open(name.c_str(), open_mode::read_only);
  if (fd < 0) return out;
  std::int64_t size = file_size(fd);
  out.resize(static_cast<std::size_t>(size));
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_EQ(file_read_at(fd, 0, out.data(), out.size()), size);
  file_close(fd);
  return out;
}

class RecordFile : public ::testing::Test {
 protected:
  // Gives each test a directory of its own. mkdtemp replaces the X's in place, so the template has
  // to be a writable array and is copied to dir_ only afterwards.
  void SetUp() override {
    char tmpl[] = "/tmp/moxrfXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/T";
  }
  // A test that stops at a failed ASSERT can leave a fault armed, so it is cleared before anything
  // else. Both files must be gone before rmdir, which removes only empty directories.
  void TearDown() override {
    file_fault_clear();
    file_remove((path_ + ".bmp").c_str());
    file_remove((path_ + ".dat").c_str());
    rmdir(dir_.c_str());
  }
  std::vector<std::uint8_t> bmp() const { return file_bytes(path_ + ".bmp"); }
  std::vector<std::uint8_t> dat() const { return file_bytes(path_ + ".dat"); }

  // path_ is the base name without a suffix, as the rdb_ calls take it; the tests add ".bmp" or
  // ".dat" to reach one file directly.
  std::string dir_, path_;
};

// Fills a record with consecutive byte values that start at seed * 31 + 1 and wrap at 256: row(10,
// 8) starts at 249, reaches 255 and goes on with 0, 1, 2. As 31 is odd, rows differ unless their
// seeds are a multiple of 256 apart.
std::vector<std::uint8_t> row(int length, int seed) {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 31 + i + 1);
  return r;
}

TEST_F(RecordFile, NewFileAndFirstGrowth) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 10, &rf), 0);
  // Length 10, one bitmap byte, and that byte is 0 because no slot is in use yet.
  EXPECT_EQ(bmp(), (std::vector<std::uint8_t>{10, 0, 1, 0, 0}));
  // The first group of eight slots exists from the start: 8 * 10 bytes, all zero.
  EXPECT_EQ(dat(), std::vector<std::uint8_t>(80, 0));
  std::int32_t n = -1;
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(rdb_insert_record(rf, row(10, i).data(), &n), 0);
    EXPECT_EQ(n, i);
  }
  // The ninth insert grew both files by one group of eight.
  EXPECT_EQ(bmp(), (std::vector<std::uint8_t>{10, 0, 2, 0, 0xFF, 0x80}));
  // Two groups of eight slots at 10 bytes each. The file grows by whole groups, although only one
  // slot of the second is in use.
  EXPECT_EQ(dat().size(), 160u);
  std::vector<std::uint8_t> buf(10);
  ASSERT_EQ(rdb_read_record(rf, 8, buf.data()), 0);
  EXPECT_EQ(buf, row(10, 8));
  EXPECT_EQ(rdb_count_records(rf), 9);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
  // Closing resets both descriptors to -1, so the structure no longer refers to an open file.
  EXPECT_EQ(rf.bmp, -1);
  EXPECT_EQ(rf.dat, -1);
}

TEST_F(RecordFile, CreateRefusesExistingFilesAndKeepsThem) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), 0);
  std::int32_t n;
  ASSERT_EQ(rdb_insert_record(rf, "abcd", &n), 0);
  ASSERT_EQ(rdb_recfile_close(&rf), 0);
  // Snapshots are taken after the close, so they hold the final contents that the refused creates
  // must not touch.
  std::vector<std::uint8_t> before_bmp = bmp(), before_dat = dat();
  EXPECT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), kRdbOpenFailed);
  EXPECT_EQ(bmp(), before_bmp);
  EXPECT_EQ(dat(), before_dat);
  // Only the .dat left over: still refused, and the .bmp it made is gone.
  file_remove((path_ + ".bmp").c_str());
  EXPECT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), kRdbOpenFailed);
  EXPECT_FALSE(file_exists((path_ + ".bmp").c_str()));
  EXPECT_EQ(dat(), before_dat);
}

TEST_F(RecordFile, DeletedSlotIsReusedFirst) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 3, &rf), 0);
  std::int32_t n;
  // Twelve records fill slots 0 to 11 of two groups, which leaves 12 to 15 free at the end.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(rdb_insert_record(rf, "xyz", &n), 0);
  ASSERT_EQ(rdb_delete_record(rf, 3), 0);
  ASSERT_EQ(rdb_insert_record(rf, "new", &n), 0);
  // Insert takes the lowest free slot, so the hole at 3 wins over 12.
  EXPECT_EQ(n, 3);
  // Append looks only at the last byte: slot 12 of the second group.
  ASSERT_EQ(rdb_delete_record(rf, 5), 0);
  ASSERT_EQ(rdb_append_record(rf, "app", &n), 0);
  // Slot 5 is free and lower, but append does not go back for it.
  EXPECT_EQ(n, 12);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
}

TEST_F(RecordFile, FreeAndOutOfRangeSlots) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 2, &rf), 0);
  std::int32_t n;
  ASSERT_EQ(rdb_insert_record(rf, "ab", &n), 0);
  char buf[2];
  // With one record stored, B is 1: slots 1 to 7 exist but are free, and 8 is the first number
  // past the bitmap. Both kinds give the same code.
  EXPECT_EQ(rdb_read_record(rf, 1, buf), kRdbNotFound);   // free
  EXPECT_EQ(rdb_read_record(rf, 8, buf), kRdbNotFound);   // beyond 8*B
  EXPECT_EQ(rdb_write_record(rf, "zz", 1), kRdbNotFound);
  EXPECT_EQ(rdb_write_record(rf, "zz", 8), kRdbNotFound);
  std::vector<std::uint8_t> before = bmp();
  // Unlike read and write, delete treats a free slot or one past the end as success and leaves the
  // bitmap as it was.
  EXPECT_EQ(rdb_delete_record(rf, 1), 0);
  EXPECT_EQ(rdb_delete_record(rf, 100), 0);
  EXPECT_EQ(bmp(), before);
  // Negative numbers are refused rather than turned into a slot.
  EXPECT_EQ(rdb_read_record(rf, -1, buf), kRdbBadArgument);
  // -8 matters beside -1 because it divides evenly: -8 / 8 is -1, which would index the byte
  // before the bitmap.
  EXPECT_EQ(rdb_write_record(rf, "zz", -8), kRdbBadArgument);
  EXPECT_EQ(rdb_delete_record(rf, -1), kRdbBadArgument);
  EXPECT_EQ(rdb_read_next_used(rf, -3, buf, &n), kRdbBadArgument);
  EXPECT_EQ(bmp(), before);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
  // After the close every call is refused, even for slot 0, which held a record.
  EXPECT_EQ(rdb_read_record(rf, 0, buf), kRdbNotOpen);
  EXPECT_EQ(rdb_insert_record(rf, "ab", &n), kRdbNotOpen);
  EXPECT_EQ(rdb_delete_record(rf, 0), kRdbNotOpen);
  // The count has no separate error result, so a closed file shows as -1, which cannot be mistaken
  // for an empty file.
  EXPECT_EQ(rdb_count_records(rf), -1);
  EXPECT_EQ(rdb_recfile_close(&rf), kRdbNotOpen);
}

TEST_F(RecordFile, ReadNextUsedStartsInsideAByte) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 1, &rf), 0);
  std::int32_t n;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(rdb_insert_record(rf, "a", &n), 0);
  // Leaves slots 0, 4, 17, 18 and 19 in use.
  for (int i : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) ASSERT_EQ(rdb_delete_record(rf, i), 0);
  char c;
  // The search starts at the second bit of byte 0. Slot 0 in the same byte is in use but lies
  // before the start, so it must be masked out.
  ASSERT_EQ(rdb_read_next_used(rf, 1, &c, &n), 0);
  EXPECT_EQ(n, 4);
  // Crosses the empty rest of byte 0 and the wholly empty byte 1, then finds slot 17 as the second
  // bit of byte 2.
  ASSERT_EQ(rdb_read_next_used(rf, 5, &c, &n), 0);
  EXPECT_EQ(n, 17);
  // Slot 20 is inside the third group, but 20 to 23 are free and no group follows.
  ASSERT_EQ(rdb_read_next_used(rf, 20, &c, &n), kRdbNotFound);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
}

TEST_F(RecordFile, FullFileRefusesAndStaysUnchanged) {
  // A hand-made file at the limit: 65535 bitmap bytes, every bit set.
  {
    int fd = file_open((path_ + ".bmp").c_str(), open_mode::create_new);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> b(4 + 65535, 0xFF);
    // The fill above also covered the header, so it is set here: record length 1 and a byte count
    // of 0xFFFF, the largest the two-byte field can hold.
    b[0] = 1; b[1] = 0; b[2] = 0xFF; b[3] = 0xFF;
    ASSERT_EQ(file_write_at(fd, 0, b.data(), b.size()), static_cast<std::int64_t>(b.size()));
    file_close(fd);
    fd = file_open((path_ + ".dat").c_str(), open_mode::create_new);
    ASSERT_GE(fd, 0);
    // Extending the empty file fills it with zeros, which is what the read of the last slot
    // expects at the end.
    ASSERT_EQ(file_truncate(fd, 8 * 65535), 0);
    file_close(fd);
  }
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_open(path_.c_str(), &rf), 0);
  // 65535 bytes of eight set bits give 524280 records, so this also ties kMaxRecords to the
  // header's limit.
  EXPECT_EQ(rdb_count_records(rf), kMaxRecords);
  // A marker value: a refused insert or append must leave the caller's number alone.
  std::int32_t n = -7;
  EXPECT_EQ(rdb_insert_record(rf, "q", &n), kRdbFileFull);
  EXPECT_EQ(rdb_append_record(rf, "q", &n), kRdbFileFull);
  EXPECT_EQ(n, -7);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
  EXPECT_EQ(bmp().size(), 4u + 65535);
  EXPECT_EQ(dat().size(), 8u * 65535);
  // The last slot is addressed with a 64-bit-safe offset and reads back.
  ASSERT_EQ(rdb_recfile_open(path_.c_str(), &rf), 0);
  // Starts as a nonzero value, so that the 0 found afterwards can only have come from the file.
  char c = 'x';
  EXPECT_EQ(rdb_read_record(rf, kMaxRecords - 1, &c), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
}

TEST_F(RecordFile, OffsetsBeyondFourGigabytes) {
  // Records of 65535 bytes: record 65600 starts past 2^32.
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 65535, &rf), 0);
  ASSERT_EQ(rdb_recfile_close(&rf), 0);
  {
    int fd = file_open((path_ + ".bmp").c_str(), open_mode::read_write);
    // 8201 bitmap bytes make 65608 slots, so the last one is 65607, the lowest bit of byte 8200.
    std::vector<std::uint8_t> b(4 + 8201, 0);
    b[0] = 0xFF; b[1] = 0xFF; b[2] = 8201 & 0xFF; b[3] = 8201 >> 8;
    b[4 + 8200] = 0x01;  // record 65607 in use
    ASSERT_EQ(file_write_at(fd, 0, b.data(), b.size()), static_cast<std::int64_t>(b.size()));
    file_close(fd);
    fd = file_open((path_ + ".dat").c_str(), open_mode::read_write);
    // The product is 4299620280, too large for 32 bits, so the multiplication has to start from a
    // 64-bit value.
    ASSERT_EQ(file_truncate(fd, std::int64_t{8201} * 8 * 65535), 0);
    file_close(fd);
  }
  ASSERT_EQ(rdb_recfile_open(path_.c_str(), &rf), 0);
  std::vector<std::uint8_t> rec = row(65535, 3), back(65535);
  ASSERT_EQ(rdb_write_record(rf, rec.data(), 65607), 0);
  ASSERT_EQ(rdb_read_record(rf, 65607, back.data()), 0);
  EXPECT_EQ(back, rec);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
  int fd = file_open((path_ + ".dat").c_str(), open_mode::read_only);
  std::uint8_t first = 0;
  // Reads the byte at 4299554745 without the engine. If write and read both wrapped at 2^32 they
  // would agree with each other at 4587449, and only this check would notice. The expected byte is
  // 94, so it cannot be confused with the zero fill.
  ASSERT_EQ(file_read_at(fd, std::int64_t{65607} * 65535, &first, 1), 1);
  EXPECT_EQ(first, rec[0]);
  file_close(fd);
}

TEST_F(RecordFile, TwoHandlesShareOneBitmap) {
  rdb_recfile a, b;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 2, &a), 0);
  ASSERT_EQ(rdb_recfile_open(path_.c_str(), &b), 0);
  std::int32_t n1, n2;
  ASSERT_EQ(rdb_insert_record(a, "aa", &n1), 0);
  ASSERT_EQ(rdb_insert_record(b, "bb", &n2), 0);
  EXPECT_EQ(n1, 0);
  EXPECT_EQ(n2, 1);  // b sees a's insert
  // Closing one handle must not take away the bitmap that the other still uses.
  EXPECT_EQ(rdb_recfile_close(&a), 0);
  char buf[2];
  EXPECT_EQ(rdb_read_record(b, 0, buf), 0);  // still open through b
  EXPECT_EQ(rdb_recfile_close(&b), 0);
  // The first byte after the header has its two top bits set, one for the insert through each
  // handle.
  EXPECT_EQ(bmp()[4], 0xC0);
}

TEST_F(RecordFile, CorruptHeadersAreRefused) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), 0);
  ASSERT_EQ(rdb_recfile_close(&rf), 0);
  struct mutation {
    std::vector<std::uint8_t> bmp;
    std::int64_t dat_size;
  };
  // A valid pair here would be {4, 0, 1, 0, 0} with 32 bytes of data. The sizes are chosen so that
  // one defect stands alone: in the third case the .dat has the 64 bytes that the header calls
  // for, and only the bitmap is short.
  const mutation cases[] = {
      {{0, 0, 1, 0, 0}, 32},        // record length 0
      {{4, 0, 0, 0}, 32},           // bitmap byte count 0
      {{4, 0, 2, 0, 0}, 64},        // header says 2 bytes, file has 1
      {{4, 0, 1, 0, 0}, 31},        // .dat shorter than 8 records
      {{4, 0}, 32},                 // header cut short
  };
  for (const mutation& m : cases) {
    // Truncating matters because the cases differ in length; bytes left from a longer one would
    // complete the short header of the last.
    int fd = file_open((path_ + ".bmp").c_str(), open_mode::create_trunc);
    ASSERT_EQ(file_write_at(fd, 0, m.bmp.data(), m.bmp.size()), static_cast<std::int64_t>(m.bmp.size()));
    file_close(fd);
    fd = file_open((path_ + ".dat").c_str(), open_mode::create_trunc);
    ASSERT_EQ(file_truncate(fd, m.dat_size), 0);
    file_close(fd);
    EXPECT_EQ(rdb_recfile_open(path_.c_str(), &rf), kRdbCorrupt);
    EXPECT_EQ(rf.bmp, -1);
  }
  // The .bmp still holds the cut header of the last case, so a missing .dat is reported ahead of a
  // bad header.
  file_remove((path_ + ".dat").c_str());
  EXPECT_EQ(rdb_recfile_open(path_.c_str(), &rf), kRdbOpenFailed);
}

TEST_F(RecordFile, FailedWritesAreReportedAndLeaveNoBit) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), 0);
  std::int32_t n;
  ASSERT_EQ(rdb_insert_record(rf, "aaaa", &n), 0);
  std::vector<std::uint8_t> before_bmp = bmp(), before_dat = dat();
  // The record write fails: no bit.
  file_fault_inject(1, EIO, false, fault_scope::writes);
  // Insert writes the record first and the bitmap byte second, so a failure at either point leaves
  // the slot free.
  EXPECT_EQ(rdb_insert_record(rf, "bbbb", &n), kRdbWriteFailed);
  // The bitmap write fails (short): the record went to a free slot, no bit.
  file_fault_inject(2, ENOSPC, false, fault_scope::writes, true);
  EXPECT_EQ(rdb_insert_record(rf, "cccc", &n), kRdbWriteFailed);
  file_fault_clear();
  EXPECT_EQ(bmp(), before_bmp);
  // The count through the open handle must agree with the disk: the failed bitmap write may not
  // leave a bit set there either.
  EXPECT_EQ(rdb_count_records(rf), 1);
  // A short write of a record in place is reported.
  file_fault_inject(1, ENOSPC, false, fault_scope::writes, true);
  EXPECT_EQ(rdb_write_record(rf, "dddd", 0), kRdbWriteFailed);
  file_fault_inject(1, EIO, false, fault_scope::reads);
  char buf[4];
  EXPECT_EQ(rdb_read_record(rf, 0, buf), kRdbReadFailed);
  file_fault_inject(1, EIO, false, fault_scope::writes);
  EXPECT_EQ(rdb_delete_record(rf, 0), kRdbWriteFailed);
  file_fault_clear();
  // A delete that could not be written leaves the record in use.
  EXPECT_EQ(rdb_count_records(rf), 1);
  // Only the result code is checked, since the short write above may have replaced part of the
  // record.
  EXPECT_EQ(rdb_read_record(rf, 0, buf), 0);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
}

TEST_F(RecordFile, FailedGrowthChangesNothingOnDisk) {
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), 4, &rf), 0);
  std::int32_t n;
  // Fills the only group, so the next insert has to grow both files before it can store anything.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(rdb_insert_record(rf, "full", &n), 0);
  std::vector<std::uint8_t> before_bmp = bmp(), before_dat = dat();
  // Every write of the growth fails in turn (calls 1 to 3 are the two size
  // queries and the free-space query), then the free-space query itself.
  for (long nth = 4; nth <= 6; ++nth) {
    file_fault_inject(nth, ENOSPC, false, fault_scope::writes);
    EXPECT_EQ(rdb_insert_record(rf, "grow", &n), kRdbWriteFailed) << nth;
    file_fault_clear();
    EXPECT_EQ(bmp(), before_bmp) << nth;
    // Comparing whole contents also compares lengths, so a file that was already extended must
    // have been cut back.
    EXPECT_EQ(dat(), before_dat) << nth;
  }
  // The third call is the free-space query. When it fails, growth is refused as a full disk, not
  // as a write error.
  file_fault_inject(3, EIO, false, fault_scope::any);
  EXPECT_EQ(rdb_insert_record(rf, "grow", &n), kRdbDiskFull);
  file_fault_clear();
  EXPECT_EQ(bmp(), before_bmp);
  // The same handle then grows normally and hands out slot 8, so the failed attempts used up no
  // slot.
  ASSERT_EQ(rdb_insert_record(rf, "grow", &n), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(rdb_recfile_close(&rf), 0);
}

TEST(DiskCheck, CountsWholeClustersWithSlack) {
  char tmpl[] = "/tmp/moxdcXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string a = std::string(tmpl) + "/a", b = std::string(tmpl) + "/b";
  int fa = file_open(a.c_str(), open_mode::create_new);
  int fb = file_open(b.c_str(), open_mode::create_new);
  std::uint64_t free_clusters = 0, cluster = 0;
  ASSERT_EQ(file_free_space(fa, &free_clusters, &cluster), 0);
  ASSERT_GT(free_clusters, 2u);
  EXPECT_EQ(rdb_disk_check(fa, fb, 1, 1), 0);
  // Twice what the drive holds (other tests may free space meanwhile), and
  // beyond 32 bits of bytes.
  std::int64_t huge = static_cast<std::int64_t>((2 * free_clusters + 1024) * cluster);
  // Ensures that the size does not fit in 32 bits, where a truncated value could look small enough
  // to pass.
  ASSERT_GT(huge, std::int64_t{1} << 32);
  EXPECT_EQ(rdb_disk_check(fa, fb, 0, huge), kRdbDiskFull);
  // Splits the demand over both files. With 1000 free clusters huge is 3024 clusters, and each
  // half of 1512 is still too much.
  EXPECT_EQ(rdb_disk_check(fa, fb, huge / 2 + 1, huge / 2 + 1), kRdbDiskFull);
  file_close(fa);
  file_close(fb);
  file_remove(a.c_str());
  file_remove(b.c_str());
  rmdir(tmpl);
}

// Random inserts, appends, deletes, rewrites and reads against a model of the
// slots, over more than 16,384 records so that the bitmap has whole and
// partial 2048-byte blocks, with the file closed and reopened along the way.
TEST_F(RecordFile, AgreesWithAModel) {
  constexpr int kLength = 5;
  // The model: slot number to the bytes last written there. Together with free_slots it covers
  // each number below slots exactly once.
  std::map<std::int32_t, std::vector<std::uint8_t>> used;
  std::int32_t slots = 8;  // 8 * B
  std::mt19937 rng(12345);
  rdb_recfile rf;
  ASSERT_EQ(rdb_recfile_create(path_.c_str(), kLength, &rf), 0);
  std::set<std::int32_t> free_slots;  // free slots below 8 * B
  for (std::int32_t s = 0; s < 8; ++s) free_slots.insert(s);
  // Applies a successful insert or append to the model. If n lies past the end, a new group is
  // added first and n is then taken out of it: with 8 slots, n = 8 adds 8 to 15 and leaves 9 to 15
  // free.
  auto take = [&](std::int32_t n) {
    if (n >= slots) {
      for (std::int32_t s = slots; s < slots + 8; ++s) free_slots.insert(s);
      slots += 8;
    }
    free_slots.erase(n);
  };
  int seed = 0;
  for (int step = 0; step < 60000; ++step) {
    // Out of 100 draws, 60 insert, 3 append, 22 delete, 7 rewrite, 7 search and 1 reopens.
    // Additions outnumber deletions by about 41 in 100, so 60000 steps end well above 16384
    // records.
    int op = static_cast<int>(rng() % 100);
    std::vector<std::uint8_t> rec = row(kLength, ++seed);
    std::int32_t n = -1;
    if (op < 60 || used.empty()) {
      // The lowest free slot, or the first slot of a new group when none is free.
      std::int32_t expect = free_slots.empty() ? slots : *free_slots.begin();
      ASSERT_EQ(rdb_insert_record(rf, rec.data(), &n), 0);
      ASSERT_EQ(n, expect);
      take(n);
      used[n] = rec;
    } else if (op < 63) {
      ASSERT_EQ(rdb_append_record(rf, rec.data(), &n), 0);
      // Append considers only the last group: with 24 slots the search starts at 16, and free
      // slots below that are passed over.
      auto it = free_slots.lower_bound(slots - 8);
      std::int32_t expect = it == free_slots.end() ? slots : *it;
      ASSERT_EQ(n, expect);
      take(n);
      used[n] = rec;
    } else if (op < 85) {
      // Takes the first used slot at or after a random number and wraps to the lowest one. A used
      // slot exists, because an empty model goes to the insert branch.
      auto it = used.lower_bound(static_cast<std::int32_t>(rng() % static_cast<unsigned>(slots)));
      if (it == used.end()) it = used.begin();
      ASSERT_EQ(rdb_delete_record(rf, it->first), 0);
      // Must come before the erase, which invalidates the iterator.
      free_slots.insert(it->first);
      used.erase(it);
    } else if (op < 92) {
      // The range reaches one group past the end, so slots outside the bitmap are tried as well as
      // free ones.
      std::int32_t s = static_cast<std::int32_t>(rng() % static_cast<unsigned>(slots + 8));
      rdb_code rc = rdb_write_record(rf, rec.data(), s);
      if (used.count(s)) {
        ASSERT_EQ(rc, 0);
        used[s] = rec;
      } else {
        ASSERT_EQ(rc, kRdbNotFound);
      }
    } else if (op < 99) {
      std::int32_t s = static_cast<std::int32_t>(rng() % static_cast<unsigned>(slots + 8));
      std::vector<std::uint8_t> buf(kLength);
      auto it = used.lower_bound(s);
      rdb_code rc = rdb_read_next_used(rf, s, buf.data(), &n);
      if (it == used.end()) {
        ASSERT_EQ(rc, kRdbNotFound);
      } else {
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(n, it->first);
        ASSERT_EQ(buf, it->second);
      }
    } else {
      ASSERT_EQ(rdb_recfile_close(&rf), 0);
      ASSERT_EQ(rdb_recfile_open(path_.c_str(), &rf), 0);
    }
    // Checked after every step, including a reopen, so a wrong bit shows up at the step that
    // caused it.
    ASSERT_EQ(rdb_count_records(rf), static_cast<std::int32_t>(used.size()));
  }
  // One 2048-byte block covers 16384 slots; this asks for at least 256 bytes of bitmap more.
  EXPECT_GT(slots, 16384 + 2048);  // several blocks, the last one partial
  EXPECT_NE((slots / 8) % 2048, 0);
  ASSERT_EQ(rdb_recfile_close(&rf), 0);
  // The files on disk are exactly what the model says.
  std::vector<std::uint8_t> expect_bmp(4 + static_cast<std::size_t>(slots / 8), 0);
  expect_bmp[0] = kLength;
  expect_bmp[2] = static_cast<std::uint8_t>((slots / 8) & 0xFF);
  expect_bmp[3] = static_cast<std::uint8_t>((slots / 8) >> 8);
  // Slot 10 is in bitmap byte 1 with mask 0x80 >> 2 = 0x20, which is byte 5 of the file after the
  // 4-byte header.
  for (const auto& [k, v] : used) expect_bmp[4 + static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
  EXPECT_EQ(bmp(), expect_bmp);
  std::vector<std::uint8_t> d = dat();
  ASSERT_EQ(d.size(), static_cast<std::size_t>(slots) * kLength);
  // Only used slots are compared, since the model does not record what bytes a free slot holds.
  for (const auto& [k, v] : used) {
    ASSERT_EQ(std::vector<std::uint8_t>(d.begin() + k * kLength, d.begin() + (k + 1) * kLength), v) << k;
  }
}

}  // namespace
}  // namespace mox
