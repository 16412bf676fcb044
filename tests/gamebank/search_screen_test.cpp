// The directory dialog of the search screen: what Enter on the field makes
// of the database directory.
#include "gamebank/search_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "gamebank/gamebank_state.h"

namespace mox {
namespace {

TEST(DirectoryChoice, OnlyWhatTheUserEditedChanges) {
  const std::string longdir = "/data/games/" + std::string(60, 'x') + "/db";
  const std::string shown = directory_field_text(longdir);
  ASSERT_EQ(shown.size(), 34u);
  struct {
    const char* name;
    std::string current, shown, input;
    bool changed;
    std::string word, directory;
  } cases[] = {
      {"UnchangedLongDirectoryStaysWhole", longdir, shown, shown, false, "", longdir},
      {"EditedFieldTakesItsFirstWord", longdir, shown, "/srv/db  more", true, "/srv/db", "/srv/db"},
      // An empty database_dir is the current directory.
      {"EmptyEntryIsTheCurrentDirectory", "/srv/db", "/srv/db", "", true, "", ""},
      {"BlankEntryIsEmpty", "/srv/db", "/srv/db", "   ", true, "", ""},
      {"EmptyAgainChangesNothing", "", "/home/user", "", false, "", ""},
      {"SameWordChangesNothing", "/srv/db", "/srv/d", "/srv/db", false, "/srv/db", "/srv/db"},
  };
  for (const auto& c : cases) {
    const directory_choice d = choose_directory(c.current, c.shown, c.input);
    EXPECT_EQ(d.changed, c.changed) << c.name;
    EXPECT_EQ(d.word, c.word) << c.name;
    EXPECT_EQ(d.directory, c.directory) << c.name;
  }
}

TEST(DirectoryChoice, FieldTextCutsWholeCharacters) {
  const std::string dir = std::string(33, 'a') + "将棋";  // byte 34 is a lead byte
  EXPECT_EQ(directory_field_text(dir), std::string(33, 'a'));
  EXPECT_EQ(directory_field_text("/short"), "/short");
}

}  // namespace
}  // namespace mox
