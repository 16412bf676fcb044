// The header form's checks and stores in-process: which entries are
// refused, how names are split and rebuilt, and the change test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game_record.h"
#include "gamebank/header_form.h"

namespace mox {
namespace {

// Checks the functions behind the header form directly on a game_header or game_record, without a
// screen. An entry goes through two stages: `check_header_field` judges the typed text by its
// cell, and `store_header_field` writes it into the header; both return 0 for accepted and 1 for
// refused. `header_field_text` gives the text the form starts from, which the store compares with
// to see whether a name was edited. A snapshot taken before editing lets `header_changed` decide
// whether header or comment differ afterwards.
struct check_case {
  const char* name;
  int cell;
  const char* text;
  int refused;
};

void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class CheckHeaderField : public ::testing::TestWithParam<check_case> {};

TEST_P(CheckHeaderField, RefusesWhatTheFieldCannotHold) {
  const check_case& c = GetParam();
  EXPECT_EQ(check_header_field(c.cell, c.text), c.refused);
}

// A name needs at least one character that is not a blank, a tab or a full-width space, while the
// other fields tested empty accept that. A date has eight digits and a time six. Byoyomi may have
// one digit or two, and the store fills it up later.
INSTANTIATE_TEST_SUITE_P(
    Entries, CheckHeaderField,
    ::testing::Values(check_case{"name_given", kFormFirstName, "羽生善治", 0},
                      check_case{"name_empty", kFormSecondName, "", 1},
                      check_case{"name_full_width_spaces", kFormFirstName, "　　", 1},
                      check_case{"name_blanks_and_tab", kFormSecondName, " \t ", 1},
                      check_case{"name_after_spaces", kFormSecondName, "　 谷川", 0},
                      check_case{"rank_empty", kFormFirstRank, "", 0},
                      check_case{"date_eight_digits", kFormDate, "19950401", 0},
                      check_case{"date_seven_digits", kFormDate, "1995041", 1},
                      check_case{"date_with_letter", kFormDate, "1995040a", 1},
                      check_case{"date_empty", kFormDate, "", 0},
                      check_case{"time_six_digits", kFormTimeLimit, "060000", 0},
                      check_case{"time_five_digits", kFormFirstLeft, "06000", 1},
                      check_case{"time_left_letters", kFormSecondLeft, "0a0000", 1},
                      check_case{"byoyomi_00", kFormByoyomi, "00", 0},
                      check_case{"byoyomi_3a", kFormByoyomi, "3a", 1},
                      check_case{"byoyomi_one_digit", kFormByoyomi, "3", 0},
                      check_case{"event_any_text", kFormEvent, "第50期Ａ級順位戦", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The braces set the whole header to zero bytes, so fields a test does not fill have a known
// content. Both names share one field, the first before the '-' and the second after it.
game_header header_with_players(const char* players) {
  game_header h{};
  set_header_text(h.players, sizeof h.players, players);
  return h;
}

std::string players_of(const game_header& h) { return header_text(h.players, sizeof h.players); }

// Storing one name has to split the shared field, replace its own part and join the two again. The
// second store starts from the result of the first, so a lost or doubled '-' would show here.
TEST(StoreHeaderField, EditingOneNameKeepsTheOther) {
  game_header h = header_with_players("対局者不詳-谷川浩司");
  EXPECT_EQ(store_header_field(kFormFirstName, "羽生善治", h), 0);
  EXPECT_EQ(players_of(h), "羽生善治-谷川浩司");
  EXPECT_EQ(store_header_field(kFormSecondName, "森内俊之", h), 0);
  EXPECT_EQ(players_of(h), "羽生善治-森内俊之");
}

TEST(StoreHeaderField, AnUnchangedNameLeavesTheFieldAlone) {
  // A first name of 16 bytes: the form shows 14 of them; confirming that
  // text must not cut the stored name.
  const char* players = "ABCDEFGHIJKLMNOP-XY";
  game_header h = header_with_players(players);
  const std::string shown = header_field_text(kFormFirstName, h);
  EXPECT_EQ(shown, "ABCDEFGHIJKLMN");
  // The entry equals what the form showed, so it counts as unedited and the stored field is left
  // as it is. Writing it back would lose the "OP" at the end of the first name.
  EXPECT_EQ(store_header_field(kFormFirstName, shown.c_str(), h), 0);
  EXPECT_EQ(players_of(h), players);
}

TEST(StoreHeaderField, NamesAreCutWholeCharacter) {
  game_header h = header_with_players("A-B");
  // 13 single bytes and a double-byte character: the character that does
  // not fit the 14 bytes whole is left out.
  EXPECT_EQ(store_header_field(kFormFirstName, "abcdefghijklm谷", h), 0);
  EXPECT_EQ(players_of(h), "abcdefghijklm-B");
  // The form's starting text of a name is cut the same way.
  game_header g = header_with_players("abcdefghijklm谷川-B");
  EXPECT_EQ(header_field_text(kFormFirstName, g), "abcdefghijklm");
}

TEST(StoreHeaderField, PlayersOverTheFieldAreRefusedAndNothingChanges) {
  // The second name fills 20 bytes: a first name of 9 bytes or more makes
  // the players text longer than 29 bytes.
  const char* players = "A-abcdefghijklmnopqrst";
  game_header h = header_with_players(players);
  // 9 bytes, the '-' and 20 bytes make 30 and are refused; with 8 bytes the sum is 29 and just
  // fits. The header is compared after the refusal because a store that fails must not leave a
  // half-built field.
  EXPECT_EQ(store_header_field(kFormFirstName, "abcdefghi", h), 1);
  EXPECT_EQ(players_of(h), players);
  EXPECT_EQ(store_header_field(kFormFirstName, "abcdefgh", h), 0);
  EXPECT_EQ(players_of(h), "abcdefgh-abcdefghijklmnopqrst");
}

TEST(StoreHeaderField, ByoyomiIsStoredAsTwoDigits) {
  game_header h = header_with_players("A-B");
  EXPECT_EQ(store_header_field(kFormByoyomi, "3", h), 0);
  // The field is two bytes without a terminator, so its length is given here. "3" gets a leading
  // zero, "60" stays as it is, and an empty entry becomes two zero bytes rather than the digits
  // "00".
  EXPECT_EQ(std::string(h.byoyomi, 2), "03");
  EXPECT_EQ(store_header_field(kFormByoyomi, "60", h), 0);
  EXPECT_EQ(std::string(h.byoyomi, 2), "60");
  EXPECT_EQ(store_header_field(kFormByoyomi, "", h), 0);
  EXPECT_EQ(std::string(h.byoyomi, 2), std::string(2, '\0'));
}

TEST(StoreHeaderField, TextFieldsArePaddedWithZeroBytes) {
  game_header h = header_with_players("A-B");
  set_header_text(h.event, sizeof h.event, "第50期Ａ級順位戦");
  EXPECT_EQ(store_header_field(kFormEvent, "名人戦", h), 0);
  // The whole field is compared, not just the text up to the first zero byte, so remains of the
  // longer old event would be found. The three characters take 6 bytes.
  EXPECT_EQ(std::string(h.event, sizeof h.event),
            std::string("名人戦") + std::string(sizeof h.event - 6, '\0'));
}

TEST(HeaderChanged, ComparesTheCommentByContent) {
  game_record* game = game_new(nullptr, 0);
  ASSERT_NE(game, nullptr);
  game->comment = game_text_copy("注釈");
  // The snapshot must not depend on the game's own comment block, which is freed before the first
  // comparison.
  const header_snapshot before = take_header_snapshot(*game);
  // The editor gives back a new block with the same text: no change.
  std::free(game->comment);
  game->comment = game_text_copy("注釈");
  EXPECT_FALSE(header_changed(before, *game));
  std::free(game->comment);
  game->comment = game_text_copy("別の注釈");
  EXPECT_TRUE(header_changed(before, *game));
  std::free(game->comment);
  // A comment that has gone altogether counts as a change too. Setting the pointer to null also
  // keeps the freed block out of reach when `game_free` runs.
  game->comment = nullptr;
  EXPECT_TRUE(header_changed(before, *game));
  game_free(game);
}

TEST(HeaderChanged, SeesAnyHeaderByte) {
  game_record* game = game_new(nullptr, 0);
  ASSERT_NE(game, nullptr);
  const header_snapshot before = take_header_snapshot(*game);
  EXPECT_FALSE(header_changed(before, *game));
  // One byte far inside the field is enough: the header is compared by bytes, including places a
  // text comparison could stop short of.
  game->header.place[39] = 'x';
  EXPECT_TRUE(header_changed(before, *game));
  game_free(game);
}

}  // namespace
}  // namespace mox
