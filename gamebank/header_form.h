// The game header form of the edit menu: one button per header field (the
// players, their ranks, date, handicap, time limit, byoyomi, result, times
// left, opening, event, place) and the game comment. A field's button opens
// an input window with its help text; the entry is checked and stored into
// the game's header, and the header window below the form shows the header
// as it now stands.
#pragma once

#include <string>

#include "core/game_record.h"
#include "screen/window.h"

namespace mox {

// Cells of the form.
enum : int {
  kFormFirstName = 0,
  kFormFirstRank = 1,
  kFormSecondName = 2,
  kFormSecondRank = 3,
  kFormDate = 4,
  kFormHandicap = 5,
  kFormTimeLimit = 6,
  kFormByoyomi = 7,
  kFormResult = 8,
  kFormFirstLeft = 9,
  kFormSecondLeft = 10,
  kFormOpening = 11,
  kFormEvent = 12,
  kFormPlace = 13,
  kFormComment = 14,
  kFormEnd = 19,
  kFormCells = 20,
};

// A player's name holds at most this many bytes in the form.
inline constexpr int kNameBytes = 14;

// Refused when the two names with their "-" would not fit the players field.
inline constexpr const char* kPlayersTooLong = "対局者名が長すぎます(先手と後手で28バイトまで)";

// The form: non-zero when the header or the game comment now differ from
// what they were (by content), else 0.
[[nodiscard]] int header_form(game_record& game);

[[nodiscard]] win_desc* open_header_form(const game_record& game);
void close_header_form(win_desc* form);
void label_header_form(win_desc* form);
void refresh_header_form(win_desc* form, win_desc* header_window, const game_record& game,
                         int changed);

// Edits one field (cells 0 to 13): 0 when the entry is the text it had,
// non-zero when it changed (and was stored).
int edit_header_field(int cell, game_record& game);

// 1 when the entry is refused for the cell (after the bell), else 0.
int check_header_field(int cell, const char* text);

// The text a field's entry starts from (a name: its part of the players
// field), cut whole-character to the input width.
[[nodiscard]] std::string header_field_text(int cell, const game_header& header);

// Stores an accepted entry into the header: 0, or 1 when it is refused (a
// pair of names that does not fit the players field; nothing is changed).
// An entry equal to the field's starting text leaves the field alone.
int store_header_field(int cell, const char* text, game_header& header);

// The header and the game comment compared by content.
struct header_snapshot {
  game_header header;
  std::string comment;
  bool has_comment;
};
[[nodiscard]] header_snapshot take_header_snapshot(const game_record& game);
[[nodiscard]] bool header_changed(const header_snapshot& before, const game_record& game);

}  // namespace mox
