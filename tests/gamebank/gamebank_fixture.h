// Test helpers for gamebank: a scratch database made with GAMETOOL from the
// suite's CSA fixtures, a scratch working directory for sqltext.mox and
// dbbno.mox, and the gamebank state pointed at both.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_record.h"
#include "gamebank/gamebank_state.h"
#include "platform/pc98.h"
#include "screen/input.h"
#include "tests/screen/screen_fixture.h"
#include "tests/tools/tool_run.h"

namespace mox::gamebank_fixture {

inline std::string fixture_csa(const std::string& name) {
  return std::string(MOX_FIXTURES_DIR) + "/csa/" + name;
}

// The suite's fixture games in registration order: numbers 0 to 5.
inline const std::vector<std::string>& suite_files() {
  static const std::vector<std::string> files = {"suite-even.csa", "suite-handicap.csa",
                                                 "suite-multi.csa", "suite-setup.csa"};
  return files;
}

// A database directory holding the games of `files` (paths), registered in
// that order by GAMETOOL.
struct game_db : testing::scratch_db {
  explicit game_db(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      testing::tool_call c;
      c.args = {"wt", f};
      c.env["MOXDB"] = dir;
      const testing::tool_result r = testing::run_tool("GAMETOOL", c);
      EXPECT_EQ(r.code, 0) << f << ": " << r.err;
    }
  }
};

// The suite's fixture games, each file once.
inline std::vector<std::string> suite_paths() {
  std::vector<std::string> paths;
  for (const std::string& f : suite_files()) paths.push_back(fixture_csa(f));
  return paths;
}

// gamebank's state on the database directory, with the working files there
// too.
inline void use_db_tables(const std::string& dir) {
  database_dir = dir;
  gamebank_set_work_dir(dir);
  ASSERT_EQ(rebuild_table_paths(), 0);
}

// The same on a fresh headless machine (for the message line).
inline void use_db(const std::string& dir) {
  pc98_reset_headless();
  use_db_tables(dir);
}

// A started headless screen in colour mode 3 with `script` as its input
// and the pointer shown, gamebank's state on db (working files there too).
inline void screen_on_db(const std::string& dir, const std::string& script) {
  screen_fixture::start_screen(3, script);
  use_db_tables(dir);
  mouse_show();
}

}  // namespace mox::gamebank_fixture
