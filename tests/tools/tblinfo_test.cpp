// TBLINFO end to end on a database that GAMETOOL filled (games, positions,
// moves, comments) with a problem table of 123 rows written through the
// engine: the report is compared line by line with one built from the
// tables' own files (sizes by stat, records from the engine), and the damaged
// and oversized tables made here by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/record_file.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "tests/tools/game_oracle.h"
#include "tests/tools/journey_games.h"
#include "tests/tools/tool_run.h"

namespace mox::testing {
namespace {

const char* const kHead =
    "表名     レコード長  レコード件数(使用率%)  ファイルサイズ   表計サイズ\n";

// Commas before every group of three digits from the right.
std::string commas(unsigned long long v) {
  std::string d = std::to_string(v), out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

std::string pad_left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

unsigned long long size_of(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// The report of one table as the files say it should read.
std::string expected_table(const std::string& dir, const std::string& name,
                           unsigned long long used) {
  rdb_table* t = rdb_load_schema((dir + "/" + name).c_str());
  EXPECT_NE(t, nullptr) << name;
  if (t == nullptr) return "";
  std::string base = dir + "/" + name;
  unsigned long long data = size_of(base + ".dat"), total = data;
  unsigned long long share = used * 10000 / 65535 / 8;
  char pct[48];
  std::snprintf(pct, sizeof pct, " (%2llu.%02llu%%)", share / 100, share % 100);
  std::string out = name + std::string(name.size() < 8 ? 8 - name.size() : 0, ' ') +
                    pad_left(commas(static_cast<unsigned long long>(rdb_row_length(*t))), 9) +
                    pad_left(commas(used), 14) + pct + pad_left(commas(data), 16) + "\n";
  for (int i = 0; i < t->nindexes; ++i) {
    unsigned long long ix = data == 0 ? 0 : size_of(base + ".ix" + std::to_string(i));
    total += ix;
    out += "索引 " + std::to_string(i) + pad_left(std::to_string(rdb_key_width(*t, i)), 11) +
           std::string(28, ' ') + pad_left(commas(ix), 11) + "\n";
  }
  rdb_schema_free(t);
  out += std::string(59, ' ') + pad_left(commas(total), 11) + "\n";
  return out;
}

std::string grand_total(unsigned long long v) {
  return std::string(54, ' ') + "総計 " + pad_left(commas(v), 11) + "\n";
}

class Tblinfo : public ::testing::Test {
 protected:
  scratch_db db;
  void SetUp() override {
    write_text_file(db.path("g.csa"), journey_csa());
    tool_call wt;
    wt.args = {"wt", db.path("g.csa")};
    wt.env["MOXDB"] = db.dir;
    ASSERT_EQ(run_tool("GAMETOOL", wt).code, 0);
    std::filesystem::remove(db.path("g.csa"));
    // The problem table, with rows of its own record length.
    rdb_table* c = rdb_create_table(db.path("MOXDB_C").c_str());
    ASSERT_NE(c, nullptr);
    std::string row(static_cast<std::size_t>(rdb_row_length(*c)), '\0');
    for (int i = 0; i < 123; ++i) {
      std::snprintf(row.data(), row.size(), "problem %03d", i);
      std::int32_t n = 0;
      ASSERT_EQ(rdb_insert(c, row.data(), &n), kRdbOk);
    }
    ASSERT_EQ(rdb_close_table(c), kRdbOk);
  }
  tool_result tblinfo(std::vector<std::string> args, const std::string& cwd = "") {
    tool_call c;
    c.args = std::move(args);
    c.cwd = cwd.empty() ? db.dir : cwd;
    return run_tool("TBLINFO", c);
  }
  unsigned long long used(const char* name) { return table_rows_at(db.path(name)).size(); }
  unsigned long long total_of(const std::string& name) {
    unsigned long long t = size_of(db.path(name + ".dat"));
    for (int i = 0; i < 10; ++i) t += size_of(db.path(name + ".ix" + std::to_string(i)));
    return t;
  }
};

TEST_F(Tblinfo, EveryTableOfTheDirectory) {
  tool_result r = tblinfo({});
  std::string want = kHead;
  unsigned long long grand = 0;
  for (const char* t : {"MOXDB_A", "MOXDB_B", "MOXDB_C", "MOXDB_D", "MOXDB_E", "MOXDB_F"}) {
    bool has_files = std::filesystem::exists(db.path(std::string(t) + ".dat"));
    want += expected_table(db.dir, t, has_files ? used(t) : 0);
    grand += total_of(t);
  }
  want += grand_total(grand);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  // The games really are there, and 123 problems show as 0.02 percent.
  EXPECT_EQ(used("MOXDB_B"), 3u);
  EXPECT_NE(r.out.find("MOXDB_C       160           123 ( 0.02%)"), std::string::npos);
  // The bitmap and schema files are not counted; MOXDB_E has no files but
  // its schema and is reported with zeros.
  EXPECT_NE(r.out.find("MOXDB_E        52             0 ( 0.00%)               0\n"),
            std::string::npos);
}

TEST_F(Tblinfo, PatternsAndNames) {
  // A name, a pattern, a path from another directory: each one pattern.
  tool_result r = tblinfo({"MOXDB_B", "moxdb_[?]", "moxdb_?"});
  EXPECT_EQ(r.err, "該当する表は見つかりませんでした。\n");
  EXPECT_EQ(r.out, std::string(kHead) + expected_table(db.dir, "MOXDB_B", used("MOXDB_B")));
  EXPECT_EQ(r.code, 18);  // the search's no-more-files code; no grand total
  r = tblinfo({db.dir + "/MOXDB_B", db.dir + "/moxdb_?"}, "/");
  std::string want = std::string(kHead) + expected_table(db.dir, "MOXDB_B", used("MOXDB_B"));
  unsigned long long grand = total_of("MOXDB_B");
  for (const char* t : {"MOXDB_A", "MOXDB_B", "MOXDB_C", "MOXDB_D", "MOXDB_E", "MOXDB_F"}) {
    bool has_files = std::filesystem::exists(db.path(std::string(t) + ".dat"));
    want += expected_table(db.dir, t, has_files ? used(t) : 0);
    grand += total_of(t);
  }
  EXPECT_EQ(r.out, want + grand_total(grand));
  EXPECT_EQ(r.code, 0);
  // ".scm" is always added; a name without wildcards is taken as it is.
  for (const char* name : {"MOXDB_B.scm", "moxdb_b"}) {
    r = tblinfo({name});
    EXPECT_EQ(r.out, kHead) << name;
    EXPECT_EQ(r.err, "該当する表は見つかりませんでした。\n");
    EXPECT_EQ(r.code, 2) << name;
  }
  r = tblinfo({"nodir/*"});
  EXPECT_EQ(r.code, 3);
}

TEST_F(Tblinfo, Usage) {
  const std::string usage =
      "TBLINFO Version 1.0 for ZTDB Version 1.3\n\n"
      "  TBLINFO [table_name1,table_name2,...]\n\n"
      "  table_nameはパス名を含む。ワイルドカードが指定可能。\n";
  tool_result r = tblinfo({"-h"});
  EXPECT_EQ(r.out, usage);
  EXPECT_EQ(r.code, 0);
  // Not the first argument: a pattern.
  r = tblinfo({"MOXDB_E", "-h"});
  EXPECT_EQ(r.out, std::string(kHead) + expected_table(db.dir, "MOXDB_E", 0));
  EXPECT_EQ(r.err, "該当する表は見つかりませんでした。\n");
  EXPECT_NE(r.code, 0);
}

TEST_F(Tblinfo, SizesAndCountsPastThirtyTwoBits) {
  // A full bitmap (65,535 bytes: 524,280 records) and a data file of 3 GiB,
  // sparse, under a schema of the problem table.
  std::filesystem::copy_file(db.path("MOXDB_C.scm"), db.path("BIG.scm"));
  std::string bmp = {static_cast<char>(160), 0, static_cast<char>(0xFF), static_cast<char>(0xFF)};
  bmp += std::string(65535, static_cast<char>(0xFF));
  write_text_file(db.path("BIG.bmp"), bmp);
  write_text_file(db.path("BIG.dat"), "");
  std::filesystem::resize_file(db.path("BIG.dat"), 3ull << 30);
  tool_result r = tblinfo({"BIG"});
  EXPECT_EQ(r.out, std::string(kHead) +
                       "BIG           160       524,280 (100.00%)   3,221,225,472\n" +
                       std::string(59, ' ') + "3,221,225,472\n" + grand_total(3ull << 30));
  EXPECT_EQ(r.code, 0);
}

TEST_F(Tblinfo, DamagedTablesAreNamedAndTheRestReported) {
  std::string c = db.path("MOXDB_C");
  auto damage = [&](const std::string& file, const std::string& bytes) {
    write_text_file(c + file, bytes);
  };
  std::string bmp = read_text_file(c + ".bmp");
  std::string scm = read_text_file(c + ".scm");
  struct row {
    const char* what;
    const char* file;     // the file named in the message
    std::function<void()> make;
  } rows[] = {
      {"schema cut short", ".scm", [&] { damage(".scm", scm.substr(0, scm.size() - 1)); }},
      {"schema of no table", ".scm", [&] { damage(".scm", std::string(scm.size(), '\0')); }},
      {"bitmap missing", ".bmp", [&] { std::filesystem::remove(c + ".bmp"); }},
      {"bitmap header cut", ".bmp", [&] { damage(".bmp", bmp.substr(0, 3)); }},
      {"bitmap shorter than its header", ".bmp", [&] { damage(".bmp", bmp.substr(0, bmp.size() - 1)); }},
      {"bitmap of another record length", ".bmp",
       [&] { damage(".bmp", std::string(1, 'x') + bmp.substr(1)); }},
  };
  for (const row& x : rows) {
    x.make();
    tool_result r = tblinfo({"MOXDB_?"});
    EXPECT_EQ(r.err, std::string("表 MOXDB_C のファイルが壊れています(MOXDB_C") + x.file + ")。\n")
        << x.what;
    EXPECT_EQ(r.out.find("MOXDB_C "), std::string::npos) << x.what;
    EXPECT_NE(r.out.find("MOXDB_D "), std::string::npos) << x.what;
    unsigned long long grand = 0;
    for (const char* t : {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_E", "MOXDB_F"}) grand += total_of(t);
    EXPECT_EQ(r.out.substr(r.out.size() - 71), grand_total(grand)) << x.what;
    EXPECT_EQ(r.code, 1) << x.what;
    damage(".scm", scm);
    damage(".bmp", bmp);
  }
  // Without its data file a table is reported with zeros; a missing index
  // file counts 0.
  std::filesystem::remove(c + ".dat");
  std::filesystem::remove(db.path("MOXDB_D.ix0"));
  tool_result r = tblinfo({"MOXDB_C", "MOXDB_D"});
  EXPECT_NE(r.out.find("MOXDB_C       160             0 ( 0.00%)               0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("索引 0          9                                      0\n"),
            std::string::npos);
  EXPECT_EQ(r.code, 0);
}

}  // namespace
}  // namespace mox::testing
