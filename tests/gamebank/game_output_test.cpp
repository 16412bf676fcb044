// The output settings and their file kifout.mox (layout, the checks of a
// file read back, the extension rule, the names refused as output files),
// and the deletion run under injected write failures: the tables stay
// consistent and dbbno.mox lists exactly the games still stored.
#include "gamebank/game_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/record_file.h"
#include "gamebank/delete_screen.h"
#include "platform/file_io.h"
#include "platform/pc98.h"
#include "tests/gamebank/gamebank_fixture.h"
#include "tests/tools/game_oracle.h"

namespace mox {
namespace {

using gamebank_fixture::game_db;

// A dot counts only after the last slash or backslash, so DB.X in the directory part stays and the
// extension is appended. With several dots only the last is replaced: games.old.kif gives
// games.old.csa.
TEST(OutputExtension, ReplacesTheLastDotOutsideDirectoriesElseAppends) {
  const struct {
    const char* name;
    const char* ext;
    const char* result;
  } cases[] = {
      {"/db/kifout.kif", ".csa", "/db/kifout.csa"},
      {"/db/kifout.csa", ".kif", "/db/kifout.kif"},
      {"/db.d/kifout", ".csa", "/db.d/kifout.csa"},
      {"A:\\DB.X\\KIFOUT", ".csa", "A:\\DB.X\\KIFOUT.csa"},
      {"games.old.kif", ".csa", "games.old.csa"},
      {"plain", ".kif", "plain.kif"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_output_extension(c.name, c.ext), c.result) << c.name;
}

TEST(OutputSettingsFile, LayoutOfTheHundredFortyBytes) {
  output_settings s;
  s.form = 1;
  s.name = "/db/out.csa";
  // 300 is 0x012C, so it takes both bytes of its field and shows that the low byte comes first.
  s.lines = 300;
  s.chars = 61;
  s.entries.resize(3);
  const auto b = pack_output_settings(s);
  ASSERT_EQ(b.size(), 140u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 2)), "/db/out.csa");
  // The name's field starts at byte 2 and is 128 bytes long, which puts the line count at 2 + 128
  // = 130.
  EXPECT_EQ(b[130] | (b[131] << 8), 300);
  EXPECT_EQ(b[132] | (b[133] << 8), 61);
  for (int i = 134; i < 140; ++i) EXPECT_EQ(b[i], 0) << i;  // nothing of the list is written
  output_settings back;
  std::string bad;
  unpack_output_settings(b.data(), back, bad);
  EXPECT_EQ(bad, "");
  EXPECT_EQ(back.form, 1);
  EXPECT_EQ(back.name, "/db/out.csa");
  EXPECT_EQ(back.lines, 300);
  EXPECT_EQ(back.chars, 61);
}

TEST(OutputSettingsFile, ValuesOutOfRangeTakeTheirDefaults) {
  struct bad_case {
    const char* what;
    int offset;
    std::vector<std::uint8_t> bytes;
    const char* bad;
  };
  // The numbers are signed 16-bit values, low byte first: E2 FF is -30 and E8 03 is 1000. 29 and
  // 59 lie just below 30 and 60, which the valid block below holds and which are accepted.
  const std::vector<bad_case> cases = {
      {"form 2", 0, {2, 0}, "form"},
      {"form -1", 0, {0xFF, 0xFF}, "form"},
      {"lines 29", 130, {29, 0}, "lines"},
      {"lines -30", 130, {0xE2, 0xFF}, "lines"},
      {"chars 59", 132, {59, 0}, "chars"},
      {"chars 1000", 132, {0xE8, 0x03}, "chars"},
      {"empty name", 2, {0}, "name"},
  };
  for (const bad_case& c : cases) {
    // Each value set here differs from its default (form 0, 60 lines, 72 characters), so a good
    // field that wrongly fell back would show.
    output_settings good;
    good.form = 1;
    good.name = "x.csa";
    good.lines = 30;
    good.chars = 60;
    auto b = pack_output_settings(good);
    std::memcpy(b.data() + c.offset, c.bytes.data(), c.bytes.size());
    output_settings s;
    std::string bad;
    unpack_output_settings(b.data(), s, bad);
    EXPECT_EQ(bad, c.bad) << c.what;
    // Only the bad field falls back; the others keep what the block held.
    EXPECT_EQ(s.form, std::string(c.bad) == "form" ? 0 : 1) << c.what;
    EXPECT_EQ(s.lines, std::string(c.bad) == "lines" ? 60 : 30) << c.what;
    EXPECT_EQ(s.chars, std::string(c.bad) == "chars" ? 72 : 60) << c.what;
    // With form 1 kept, the default name ends in .csa. Its directory is left out of the
    // comparison: the last 11 characters are /kifout.csa.
    if (std::string(c.bad) == "name")
      EXPECT_EQ(s.name.substr(s.name.size() - 11), "/kifout.csa") << c.what;
    else
      EXPECT_EQ(s.name, "x.csa") << c.what;
  }
  // A name without its terminator in its 128 bytes is not read past them.
  std::array<std::uint8_t, kOutputSettingsBytes> b{};
  // The letters fill bytes 2 to 129 and byte 130 is not zero, so a plain string read would run on
  // into the line count. 60 lines and 72 characters are valid, which leaves the name as the one
  // field reported.
  std::memset(b.data() + 2, 'a', 128);
  b[130] = 60;
  b[132] = 72;
  output_settings s;
  std::string bad;
  unpack_output_settings(b.data(), s, bad);
  EXPECT_EQ(bad, "name");
  EXPECT_EQ(s.name.find("aaaa"), std::string::npos);
}

// The name is judged without its directory and whatever its case: /p/KIFOUT.MOX is refused,
// games/mox/x.csa is not. moxdb.kif passes, so the stem moxdb alone is not enough to refuse a
// name.
TEST(OutputName, TablesWorkingAndDataFilesOfTheSuiteAreRefused) {
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"MOXDB_B.dat", true},   {"/db/moxdb_a.ix0", true}, {"/db/MOXDB_F.bmp", true},
      {"dbbno.mox", true},     {"/p/KIFOUT.MOX", true},   {"sysdef.mac", true},
      {"/p/komafnt.ft2", true}, {"/db/kifout.kif", false}, {"moxdb.kif", false},
      {"games/mox/x.csa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_suite_file_name(c.name), c.refused) << c.name;
}

class OutputSettingsOnScreen : public ::testing::Test {
 protected:
  testing::scratch_db db;
  void SetUp() override { gamebank_fixture::screen_on_db(db.dir, ""); }
  void TearDown() override { gamebank_set_work_dir(""); }
};

TEST_F(OutputSettingsOnScreen, AShortFileIsNotReadAndAMissingOneIsMadeWithTheDefaults) {
  testing::write_text_file(output_settings_path(), std::string(139, '\0'));
  output_settings s;
  EXPECT_EQ(read_output_settings(s, true), 1);
  // The short file has to go first, or load_output_settings would not meet a missing one. It then
  // writes the defaults, which the size check and the second read confirm on disk.
  std::filesystem::remove(output_settings_path());
  ASSERT_TRUE(load_output_settings(s));
  EXPECT_EQ(s.name, db.dir + "/kifout.kif");
  EXPECT_EQ(s.lines, 60);
  EXPECT_EQ(s.chars, 72);
  const std::string bytes = testing::read_text_file(output_settings_path());
  ASSERT_EQ(bytes.size(), 140u);
  output_settings back;
  EXPECT_EQ(read_output_settings(back, false), 0);
  EXPECT_EQ(back.name, s.name);
}

// ---- deletion under failures ---------------------------------------------------------

TEST(DeletionFailure, StopsTheRunKeepsTheTablesAndListsWhatIsStillStored) {
  // The database is registered once and copied for each round, because a deletion changes the
  // tables and every round must start from the same six games.
  game_db base(gamebank_fixture::suite_paths());
  const std::vector<int> marked = {1, 2, 4};
  int failed_runs = 0, partial_runs = 0;
  // A larger nth puts the failure later in the run. The loop ends early at the break below, once a
  // deletion succeeds without the failure having fired.
  for (long nth = 1; nth < 400; nth += 3) {
    testing::scratch_db db;
    for (const auto& e : std::filesystem::directory_iterator(base.dir))
      std::filesystem::copy_file(e.path(), db.dir + "/" + e.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    std::string clicks;
    // The input has to be queued in full beforehand, since delete_marked_games returns only when
    // its run is over.
    for (int i = 0; i < 12; ++i) clicks += "wait 200\nclick L 300 380\n";
    gamebank_fixture::screen_on_db(db.dir, clicks);
    std::vector<result_entry> entries;
    for (int n = 0; n < 6; ++n) {
      result_entry e;
      e.number = n;
      e.mark = std::count(marked.begin(), marked.end(), n) != 0 ? 1 : 0;
      entries.push_back(e);
    }
    std::string before;
    for (const result_entry& e : entries) before += result_line(e.number, e.move);
    testing::write_text_file(result_file_path(), before);
    // Armed only after the setup has written its own files, so that the failure falls in the
    // deletion.
    file_fault_inject(nth, EIO, false, fault_scope::any);
    const int status = delete_marked_games(entries);
    // The flag is taken before the clear, and the clear comes before the checks, so the injected
    // failure cannot hit their own file access.
    const bool fired = file_fault_fired();
    file_fault_clear();
    gamebank_set_work_dir("");
    const auto rows = testing::expect_game_tables_consistent(db.dir);
    // The expected list is worked out from the rows still stored, not from the status. If only
    // game 1 went, the lines of 0, 2, 3, 4 and 5 are expected.
    std::string listed;
    std::vector<int> gone;
    for (const result_entry& e : entries) {
      if (rows.b.count(e.number) != 0)
        listed += result_line(e.number, e.move);
      else
        gone.push_back(e.number);
    }
    if (status == 0) {
      // A failure the layers absorbed (or none at all): every marked game went.
      EXPECT_EQ(gone, marked) << "nth " << nth;
      EXPECT_EQ(testing::read_text_file(db.dir + "/dbbno.mox"), listed) << "nth " << nth;
      if (!fired) break;  // past the end of the run
      continue;
    }
    if (gone == marked) {
      // Every game went but the list could not be written: the old list
      // stays whole.
      EXPECT_EQ(testing::read_text_file(db.dir + "/dbbno.mox"), before) << "nth " << nth;
      continue;
    }
    ++failed_runs;
    if (!gone.empty()) ++partial_runs;
    // The games deleted before the failure are the first marked ones.
    ASSERT_LT(gone.size(), marked.size()) << "nth " << nth;
    EXPECT_TRUE(std::equal(gone.begin(), gone.end(), marked.begin())) << "nth " << nth;
    EXPECT_EQ(testing::read_text_file(db.dir + "/dbbno.mox"), listed) << "nth " << nth;
  }
  // Without these counts the loop could pass with the failure never having stopped a deletion.
  EXPECT_GT(failed_runs, 3);
  EXPECT_GT(partial_runs, 0);  // some failed after deleting a game
}

// A table that cannot be opened stops the deletion before anything is
// deleted: the opener names the table, every game stays and dbbno.mox keeps
// its lines.
TEST(DeletionFailure, ATableThatCannotBeOpenedStopsTheRunWithItsMessage) {
  game_db base(gamebank_fixture::suite_paths());
  testing::scratch_db db;
  for (const auto& e : std::filesystem::directory_iterator(base.dir))
    std::filesystem::copy_file(e.path(), db.dir + "/" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  const auto stored = testing::expect_game_tables_consistent(db.dir).b;
  std::string clicks;
  for (int i = 0; i < 4; ++i) clicks += "wait 200\nclick L 300 380\n";
  gamebank_fixture::screen_on_db(db.dir, clicks);
  std::vector<result_entry> entries;
  for (int n = 0; n < 3; ++n) {
    result_entry e;
    e.number = n;
    e.mark = 1;
    entries.push_back(e);
  }
  std::string before;
  for (const result_entry& e : entries) before += result_line(e.number, e.move);
  testing::write_text_file(result_file_path(), before);
  // Moved away only after screen_on_db has set up the table paths, and only in the copy, so base
  // stays complete.
  std::filesystem::rename(db.dir + "/MOXDB_D.dat", db.dir + "/MOXDB_D.away");
  const std::size_t log = pc98_console_log().size();
  EXPECT_NE(delete_marked_games(entries), 0);
  const std::string shown = pc98_console_log().substr(log);
  gamebank_set_work_dir("");
  EXPECT_NE(shown.find("MOXDB_D("), std::string::npos) << shown;
  EXPECT_NE(shown.find("オープンエラー"), std::string::npos) << shown;
  // The table goes back before the consistency check, which needs it to compare the stored games
  // with those from before the run.
  std::filesystem::rename(db.dir + "/MOXDB_D.away", db.dir + "/MOXDB_D.dat");
  EXPECT_EQ(testing::expect_game_tables_consistent(db.dir).b, stored);
  EXPECT_EQ(testing::read_text_file(db.dir + "/dbbno.mox"), before);
}

}  // namespace
}  // namespace mox
