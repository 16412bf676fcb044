// Schema files: the fault table of the checks, exact file length, and the
// building and read-back of index keys.
#include "engine/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "tests/engine/schema_fixture.h"

namespace mox {
namespace {

using testing::make_schema;

// Fields are packed without gaps: name at bytes 0-3, code at 4-5, bytes at 6-11, wide at 12-19.
// Index 0 joins name and code into a 6-byte key; index 1 uses bytes alone. The fault table below
// addresses these fields and indexes by number, so a change of layout here shifts its expected
// codes too.
rdb_table sample() {
  return make_schema({{"name", 0, 4}, {"code", 0, 2}, {"bytes", 1, 6}, {"wide", 3, 8}},
                     {{0, {0, 1}}, {1, {2}}});
}

class SchemaFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/moxscXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/S";
  }
  void TearDown() override {
    // rmdir takes just an empty directory, so the schema file has to go first. The result is
    // ignored, since a test may have removed the file already.
    file_remove((path_ + ".scm").c_str());
    rmdir(dir_.c_str());
  }
  // A failed ASSERT here returns from this helper, not from the test that called it.
  void write(const std::vector<std::uint8_t>& bytes) {
    // Truncation matters when a test writes twice: 235 bytes over an earlier 237 would otherwise
    // keep the old tail and the old length.
    int fd = file_open((path_ + ".scm").c_str(), open_mode::create_trunc);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(file_write_at(fd, 0, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
    file_close(fd);
  }
  std::string dir_, path_;
};

TEST_F(SchemaFile, LoadsWhatWasWritten) {
  write(rdb_schema_bytes(sample()));
  rdb_table* t = rdb_load_schema(path_.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nfields, 4);
  EXPECT_EQ(t->nindexes, 2);
  EXPECT_STREQ(t->fields[2].name, "bytes");
  // The lengths before it add up to the offset: 4 + 2 + 6 = 12, and 12 + 8 gives the row length of
  // 20.
  EXPECT_EQ(t->fields[3].offset, 12);
  EXPECT_EQ(t->fields[3].type, 3);
  EXPECT_EQ(t->indexes[1].kind, 1);
  EXPECT_EQ(t->indexes[0].keys[1], 1);
  EXPECT_EQ(rdb_row_length(*t), 20);
  EXPECT_EQ(rdb_key_width(*t, 0), 6);
  // Loading reads the description alone; no index files are attached to the table yet.
  EXPECT_EQ(t->index_set, nullptr);
  rdb_schema_free(t);
}

TEST_F(SchemaFile, LengthMustBeExact) {
  std::vector<std::uint8_t> bytes = rdb_schema_bytes(sample());
  // 236 bytes: two 16-bit counts, then 46 per field (a 40-byte name and three 16-bit numbers) and
  // 24 per index (kind, key count and ten key slots of 16 bits).
  ASSERT_EQ(bytes.size(), 4u + 4 * 46 + 2 * 24);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  write(longer);
  EXPECT_EQ(rdb_load_schema(path_.c_str()), nullptr);
  write(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_EQ(rdb_load_schema(path_.c_str()), nullptr);
  // Two bytes end inside the 4-byte header, so not even both counts can be read.
  write({1, 0});
  EXPECT_EQ(rdb_load_schema(path_.c_str()), nullptr);
  file_remove((path_ + ".scm").c_str());
  EXPECT_EQ(rdb_load_schema(path_.c_str()), nullptr);
}

// Drops the capabilities that let root open any file for writing.
bool drop_file_override() {
  // Pid 0 means the calling thread. Version 3 of the interface splits the capability set over two
  // 32-bit words, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    // The word is cap / 32 and the bit cap % 32; CAP_DAC_OVERRIDE is 1, so it clears bit 1 of
    // data[0]. Clearing the effective set is enough for the kernel's permission checks.
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// The child's exit code tells the outcomes apart: 2 if the capabilities could not be dropped, 3 if
// the file still opens for writing, 1 if the load fails and 0 if it succeeds.
TEST_F(SchemaFile, IsOpenedReadOnly) {
  write(rdb_schema_bytes(sample()));
  std::string name = path_ + ".scm";
  // Mode 0444 does not hinder TearDown, because removing a file needs write permission on its
  // directory, not on the file.
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  // In a child, so that the dropped capabilities do not reach other tests.
  EXPECT_EXIT(
      {
        if (!drop_file_override()) std::_Exit(2);
        int fd = ::open(name.c_str(), O_RDWR);
        if (fd >= 0) std::_Exit(3);  // the file would not show the fault
        rdb_table* t = rdb_load_schema(path_.c_str());
        std::_Exit(t != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SchemaCheck, FaultTable) {
  struct fault {
    const char* what;
    std::function<void(rdb_table&)> mutate;
    int code;
  };
  // Codes follow the part at fault: 1 counts, 2 fields, 3 index kind, 4 number of key fields, 5
  // type of a key field, 6 key field number. Field 1 must start at 4, where name ends, so offset 5
  // is a gap. Key number 4 is the first invalid one, as four fields are numbered 0 to 3. The last
  // case breaks two rules at once to pin down which is reported.
  const fault cases[] = {
      {"valid", [](rdb_table&) {}, 0},
      {"no fields", [](rdb_table& t) { t.nfields = 0; }, 1},
      {"eleven indexes", [](rdb_table& t) { t.nindexes = 11; }, 1},
      {"negative index count", [](rdb_table& t) { t.nindexes = -1; }, 1},
      {"empty name", [](rdb_table& t) { t.fields[1].name[0] = 0; }, 2},
      {"name without NUL", [](rdb_table& t) { std::memset(t.fields[0].name, 'n', 40); }, 2},
      {"type 4", [](rdb_table& t) { t.fields[1].type = 4; }, 2},
      {"negative type", [](rdb_table& t) { t.fields[1].type = -1; }, 2},
      {"gap before field 1", [](rdb_table& t) { t.fields[1].offset = 5; }, 2},
      {"length 0", [](rdb_table& t) { t.fields[3].length = 0; }, 2},
      {"index kind 2", [](rdb_table& t) { t.indexes[1].kind = 2; }, 3},
      {"no key fields", [](rdb_table& t) { t.indexes[0].nkeys = 0; }, 4},
      {"eleven key fields", [](rdb_table& t) { t.indexes[0].nkeys = 11; }, 4},
      {"key field of type 3", [](rdb_table& t) { t.indexes[1].keys[0] = 3; }, 5},
      {"key field number = nfields", [](rdb_table& t) { t.indexes[1].keys[0] = 4; }, 6},
      {"negative key field", [](rdb_table& t) { t.indexes[0].keys[1] = -1; }, 6},
      {"kind checked before keys", [](rdb_table& t) { t.indexes[0].kind = 5; t.indexes[0].nkeys = 0; }, 3},
  };
  for (const fault& c : cases) {
    // A fresh copy per case keeps one mutation from hiding or causing the next fault.
    rdb_table t = sample();
    c.mutate(t);
    EXPECT_EQ(rdb_check_schema(t), c.code) << c.what;
  }
}

// The limit applies to the sum over the key fields: 50 + 49 = 99 passes, 50 + 50 = 100 does not,
// and neither does a single field of 100.
TEST(SchemaCheck, KeysWiderThan99BytesAreRefused) {
  rdb_table ok = make_schema({{"a", 0, 50}, {"b", 0, 49}}, {{0, {0, 1}}});
  EXPECT_EQ(rdb_check_schema(ok), 0);
  rdb_table wide = make_schema({{"a", 0, 50}, {"b", 0, 50}}, {{0, {0, 1}}});
  EXPECT_EQ(rdb_check_schema(wide), kSchemaKeyTooWide);
  rdb_table one = make_schema({{"a", 0, 100}}, {{1, {0}}});
  EXPECT_EQ(rdb_check_schema(one), kSchemaKeyTooWide);
}

TEST(IndexKey, BuildAndReadBack) {
  // Two text key fields of widths 4 and 2, then a 3-byte byte field.
  rdb_table t = make_schema({{"a", 0, 4}, {"b", 0, 2}, {"c", 1, 3}, {"rest", 0, 3}},
                            {{0, {0, 1}}, {1, {0, 1, 2}}, {1, {1, 0}}});
  struct key_case {
    std::string record;    // 12 bytes
    int index;
    std::string key;       // without its NUL
    std::string readback;  // the key fields as they come back, in key order
  };
  using namespace std::string_literals;
  // A key field counts up to its first NUL; the rest of its width becomes 0x01, and trailing
  // filler is cut off. So "ab", "x" in widths 4 and 2 give ab 01 01 x. Bytes behind a NUL are lost
  // even in the byte field: k, NUL, m reads back as k and two NULs. The s suffix keeps embedded
  // NULs, and "x\x01" stands apart from "abzz" because the hex escape would otherwise swallow a
  // and b.
  const key_case cases[] = {
      {"ab\0\0x\0zzzrrr"s, 0, "ab\x01\x01x"s, "ab\0\0x\0"s},
      {"ab\0\0\0\0zzzrrr"s, 0, "ab"s, "ab\0\0\0\0"s},
      {"abcdxy\0\0\0rrr"s, 0, "abcdxy"s, "abcdxy"s},
      {"\0\0\0\0x\0zzzrrr"s, 0, "\x01\x01\x01\x01x"s, "\0\0\0\0x\0"s},
      {"a\0\0\0\0\0k\0mrrr"s, 1, "a\x01\x01\x01\x01\x01k"s, "a\0\0\0\0\0k\0\0"s},
      {"ab\0\0\0\0\0\0\0rrr"s, 1, "ab"s, "ab\0\0\0\0\0\0\0"s},
      {"abzzx\0zzzrrr"s, 2, "x\x01" "abzz"s, "x\0abzz"s},
      {"\0bcdq\0zzzrrr"s, 2, "q"s, "q\0\0\0\0\0"s},
  };
  for (const key_case& c : cases) {
    ASSERT_EQ(c.record.size(), 12u);
    std::uint8_t key[kKeyAreaBytes];
    // The filler is nonzero, so the NUL checked at key[len] must come from rdb_build_key.
    std::memset(key, 0xEE, sizeof key);
    int len = rdb_build_key(t, c.index, c.record.data(), key);
    EXPECT_EQ(len, static_cast<int>(c.key.size())) << c.index << " " << c.key;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), c.key.size()), c.key);
    EXPECT_EQ(key[len], 0);
    std::string back(12, '#');
    rdb_read_back_key(t, c.index, key, back.data());
    // Only the key fields are written; the rest keeps its bytes.
    std::string expect(12, '#');
    const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(c.index)];
    for (int k = 0; k < x.nkeys; ++k) {
      const rdb_field_entry& f = t.fields[static_cast<std::size_t>(x.keys[k])];
      for (int j = 0; j < f.length; ++j) expect[static_cast<std::size_t>(f.offset + j)] = '\0';
    }
    // pos runs through the key in key order while the offsets follow the record. For index 2,
    // "x\0abzz" puts x at offset 4 and abzz at offsets 0-3.
    std::size_t pos = 0;
    for (int k = 0; k < x.nkeys; ++k) {
      const rdb_field_entry& f = t.fields[static_cast<std::size_t>(x.keys[k])];
      for (int j = 0; j < f.length; ++j, ++pos) {
        if (pos < c.readback.size()) expect[static_cast<std::size_t>(f.offset + j)] = c.readback[pos];
      }
    }
    EXPECT_EQ(back, expect) << c.index << " " << c.key;
  }
}

TEST(IndexKey, KeysOrderByTheirFields) {
  rdb_table t = make_schema({{"a", 0, 3}, {"b", 0, 2}}, {{0, {0, 1}}});
  // The key ends at its NUL and holds no other, so it can be taken as a C string.
  auto key_of = [&](const char* rec) {
    std::uint8_t key[kKeyAreaBytes];
    rdb_build_key(t, 0, rec, key);
    return std::string(reinterpret_cast<char*>(key));
  };
  // An empty first field sorts below any text; a shorter first field below a
  // longer one that it begins, whatever the second field holds.
  EXPECT_LT(key_of("\0\0\0zz"), key_of("a\0\0aa"));
  EXPECT_LT(key_of("a\0\0zz"), key_of("ab\0aa"));
  EXPECT_LT(key_of("ab\0aa"), key_of("ab\0ab"));
  // The left key is just "ab" once its filler is cut, the right one is ab 01 a; a prefix sorts
  // first, so cutting keeps the order.
  EXPECT_LT(key_of("ab\0\0\0"), key_of("ab\0a\0"));
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The schemas that the build puts into the program directory.
TEST(ShippedSchemas, DescribeTheRowLayoutsAndIndexes) {
  struct shipped {
    const char* table;
    int row_length;
    std::vector<std::string> names;
    std::vector<std::pair<int, std::vector<int>>> indexes;  // kind, key fields
  };
  const shipped tables[] = {
      {"MOXDB_A", 56, {"局面番号", "局面", "使用数"}, {{0, {0}}}},
      {"MOXDB_B", 250,
       {"対局者", "対局日", "先手段位", "後手段位", "手合", "持時間", "秒読", "試合結果", "手数",
        "先手残時間", "後手残時間", "戦型", "棋戦名", "対局場所", "登録日時", "開始局面", "手番",
        "対局番号", "予備"},
       {}},
      {"MOXDB_C", 160,
       {"作者", "詰手数", "ヒント", "難易度", "表題", "登録日時", "出題図", "詰将棋番号", "予備"},
       {}},
      {"MOXDB_D", 60, {"種別", "番号", "区画", "指手", "予備"}, {{0, {0, 1, 2}}}},
      {"MOXDB_E", 52, {"局面番号", "手番", "評価値", "指手", "予備"}, {{1, {0, 1}}}},
      {"MOXDB_F", 60, {"種別", "鍵", "区画", "本文"}, {{0, {0, 1, 2}}}},
  };
  for (const shipped& s : tables) {
    std::string path = std::string(MOX_BIN_DIR) + "/" + s.table;
    rdb_table* t = rdb_load_schema(path.c_str());
    ASSERT_NE(t, nullptr) << s.table;
    EXPECT_EQ(rdb_row_length(*t), s.row_length) << s.table;
    ASSERT_EQ(t->nfields, static_cast<int>(s.names.size())) << s.table;
    // The field name is compared as a C string with a std::string, so this checks contents, not
    // pointers.
    for (int f = 0; f < t->nfields; ++f) EXPECT_EQ(t->fields[f].name, s.names[f]) << s.table << f;
    ASSERT_EQ(t->nindexes, static_cast<int>(s.indexes.size())) << s.table;
    for (int i = 0; i < t->nindexes; ++i) {
      EXPECT_EQ(t->indexes[i].kind, s.indexes[i].first) << s.table;
      ASSERT_EQ(t->indexes[i].nkeys, static_cast<int>(s.indexes[i].second.size())) << s.table;
      for (int k = 0; k < t->indexes[i].nkeys; ++k) EXPECT_EQ(t->indexes[i].keys[k], s.indexes[i].second[k]);
      EXPECT_LE(rdb_key_width(*t, i), kMaxKeyBytes);
    }
    rdb_schema_free(t);
  }
  // The key widths the table layers rely on: bytes 0-7, 0-8, 0-8, 0-14.
  const std::pair<const char*, int> keys[] = {{"MOXDB_A", 8}, {"MOXDB_D", 9}, {"MOXDB_E", 9}, {"MOXDB_F", 15}};
  // Fields lie without gaps, so a first key field at offset 0 and the total width fix the byte
  // range when the key fields are numbered in sequence: width 9 means bytes 0-8.
  for (const auto& [table, width] : keys) {
    rdb_table* t = rdb_load_schema((std::string(MOX_BIN_DIR) + "/" + table).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rdb_key_width(*t, 0), width) << table;
    EXPECT_EQ(t->fields[t->indexes[0].keys[0]].offset, 0) << table;
    rdb_schema_free(t);
  }
  // The problem search finds the diagram field by name at offset 140.
  rdb_table* c = rdb_load_schema((std::string(MOX_BIN_DIR) + "/MOXDB_C").c_str());
  ASSERT_NE(c, nullptr);
  // Field 6 covers bytes 140-147 of the 160-byte row, leaving 12 bytes for the two fields after
  // it.
  EXPECT_EQ(c->fields[6].offset, 140);
  EXPECT_EQ(c->fields[6].length, 8);
  rdb_schema_free(c);
}

}  // namespace
}  // namespace mox
