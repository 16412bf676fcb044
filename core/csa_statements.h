// The statements of a CSA game as the CSA reader and the registration tools
// take them: the split of a line into statements, the header part (header
// comments, player lines, position lines, the side), the start of the moves,
// the comment and time statements of the move part and the check of a move
// statement against the position.
//
// The callers keep what is their own: where the statements come from (the
// CSA reader reads lines in pieces of 2047 bytes, the registration tool
// reads whole lines), the pending comment (its size, its limit, whether a
// comment line ends with a newline), what a game becomes (a record in
// memory, or table rows written as they are read) and how a game ends.
// Where the two take a header statement differently, csa_rules says so.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/game_record.h"
#include "core/position_code.h"

namespace mox {

// ---- Lines into statements ----------------------------------------------------

// True when the line is one statement whole, commas included: it begins with
// "'".
[[nodiscard]] bool csa_whole_line(const char* line);

// The next statement of a line that is split at commas, from cursor on:
// empty pieces are skipped. True with the statement at [start, end) and the
// cursor past the comma that ends it (or at the line's end); false when the
// line holds no more. The caller may overwrite the comma at end (to end the
// statement with a NUL) without changing the next call.
[[nodiscard]] bool csa_split_statement(const char* line, std::size_t length, std::size_t& cursor,
                                       std::size_t& start, std::size_t& end);

// ---- Header part ----------------------------------------------------------------

// Position states of the header.
inline constexpr int kCsaPosNone = 0;
inline constexpr int kCsaPosByStart = 1;  // complete by "PI" or "00AL"
inline constexpr int kCsaPosPlaced = 2;   // complete by placed pieces or nine ranks
inline constexpr int kCsaPosRanks = 3;    // ranks in progress

// What the header part of one game has gathered.
struct csa_header_state {
  game_header header;  // zero bytes at the start of a game
  position_code code;  // all 40 pieces in the box at the start
  bool first_named = false;
  bool second_named = false;
  bool side_given = false;  // header.side holds '0' or '1' once it is
  int position_state = kCsaPosNone;
  int ranks = 0;  // ranks read so far
};

// Where the CSA reader and the registration tool take a header statement
// differently. Everything else of the header part is the same for both.
struct csa_rules {
  // "/" in the header part: true, skipped (the reader); false, a grammar
  // error (the registration tool).
  bool skip_separator;
  // A "PI" item must name the piece that stands on its square (the tool);
  // false: any piece there goes to the box (the reader).
  bool pi_names_checked;
  // A promoted name put into a hand ("P+00TO") is a position error (the
  // tool); false: the piece goes into the hand unpromoted (the reader).
  bool hand_promoted_refused;
};
inline constexpr csa_rules kCsaReaderRules{true, false, false};
inline constexpr csa_rules kCsaRegistrationRules{false, true, true};

// Starts a game: header zeroed, every piece in the box, flags cleared.
void csa_header_start(csa_header_state& state);

// True when both players, the side and a complete position are given.
[[nodiscard]] bool csa_header_complete(const csa_header_state& state);

// A header comment (a statement beginning with "'"): the first keyword of
// csa_header_keywords that it begins with fills its field when the value,
// blanks and tabs skipped, passes the keyword's check; other comments change
// nothing. Returns the text after "'注釈:" (nothing skipped) for the caller's
// pending comment, else null.
[[nodiscard]] const char* csa_header_line(csa_header_state& state, const char* statement);

// One statement of the header part: a header comment (as csa_header_line,
// its comment text into *note, else *note null), a player line ("N+"; "N"
// and anything but '+' is the second player), a position line ("P"; the
// players not yet named become "対局者不詳" first), the side ("+" or "-"
// alone), or "/" as rules say. Returns null when the statement was taken,
// else the message format of its error ("%s" for the statement).
//
// A statement is given with its length: the side and "/" must be the whole
// statement. Its bytes are followed by a NUL, and the handlers read them as
// a C string (a NUL byte inside a statement ends it for them).
[[nodiscard]] const char* csa_header_statement(csa_header_state& state, std::string_view statement,
                                               const csa_rules& rules, const char** note);

// A position statement alone ("PI", "P+", "P-", "P1" to "P9"; any other
// second character is refused) applied to the state's code and position
// state, the players left as they are: null when it was taken, else the
// position error format ("%s" for the statement). The book and problem
// tools read their positions with it.
[[nodiscard]] const char* csa_position_statement(csa_header_state& state, const char* statement,
                                                 const csa_rules& rules);

// True when the statement, after the header, begins the moves: a move or
// the separator "/" (the whole statement).
[[nodiscard]] bool csa_begins_moves(std::string_view statement);

// ---- Move part ------------------------------------------------------------------

// A comment statement of the move part: true with *text the rest of the
// statement after "'注釈:"; false for any other statement (other comments
// are ignored there).
[[nodiscard]] bool csa_move_note(std::string_view statement, std::string_view* text);

// "T" and the seconds: the time text ("%3d分" of the minutes, "%2d秒" of the
// rest, "。"); empty for 0 seconds.
inline constexpr int kCsaTimeTextBytes = 32;
void csa_time_text(const char* statement, char (&text)[kCsaTimeTextBytes]);

// A move statement for the side to move (0 first player, 1 second) against
// the position: null and *out the move code, else the message format of its
// error. Squares are two digits 1-9, "00" a drop from the mover's hand; the
// name is the piece after the move and must be the mover's piece on the
// origin or its promotion; a drop names an unpromoted piece of the hand.
[[nodiscard]] const char* csa_check_move(const position_code& code, int side, const char* statement,
                                         move_code* out);

}  // namespace mox
