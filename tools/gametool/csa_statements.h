// The CSA statements as the registration verbs read them: a whole-line
// statement reader (lines of any length, CR LF and ^Z accepted), the header
// state of one game (header record, start position, the four header flags,
// the pending comment) with the handlers of header comments, player lines,
// position lines, the side and time statements, and the check of a move
// statement against the position.
//
// The handlers follow the suite's CSA reader statement for statement; they
// differ where the registration tools differ from it: a "注釈:" text goes to
// the pending comment followed by a newline, so every comment line stays a
// line of its own when the game is exported again.
#pragma once

#include <cstdio>
#include <string>

#include "core/game_record.h"
#include "core/position_code.h"

namespace mox {

// Statements of a CSA file, one at a time.
struct csa_statement_reader {
  std::FILE* file = nullptr;
  std::string line;        // the current line without its line end
  std::size_t next = 0;    // where the next comma-separated piece starts
  bool whole = false;      // the current line is one statement ("'" first)
  bool ended = false;      // end of the input (end of file or ^Z)
  std::string statement;   // the statement last returned
};

// The next statement into r->statement; false at the end of the input. A
// line beginning with "'" is one statement, commas included; any other line
// is split at commas, empty pieces skipped. A CR before the line end is
// dropped and a ^Z byte ends the input, as DOS text mode read files.
[[nodiscard]] bool csa_next_statement(csa_statement_reader* r);

// Position states of the header.
inline constexpr int kCsaPosNone = 0;
inline constexpr int kCsaPosByStart = 1;  // complete by "PI" or "00AL"
inline constexpr int kCsaPosPlaced = 2;   // complete by placed pieces or nine ranks
inline constexpr int kCsaPosRanks = 3;    // ranks in progress

struct csa_game_state {
  game_header header;       // zero bytes at the start of a game
  position_code code;       // all 40 pieces in the box at the start
  bool first_named = false;
  bool second_named = false;
  bool side_given = false;
  int position_state = kCsaPosNone;
  int ranks = 0;            // ranks read so far
  std::string pending;      // the pending comment
};

// Starts a game: header zeroed, every piece in the box, flags cleared,
// pending comment emptied.
void csa_game_start(csa_game_state* g);

// True when both players, the side and a complete position are given.
[[nodiscard]] bool csa_header_complete(const csa_game_state& g);

// A statement beginning with "'": the first header keyword it begins with
// fills its field when the value passes the keyword's check; a "注釈:" text
// and a newline go to the pending comment; other comments are ignored.
void csa_header_comment(csa_game_state* g, const char* statement);

// The handlers below return nullptr when the statement was taken, else the
// message format of the Part's error ("%s" for the statement).
[[nodiscard]] const char* csa_player_line(csa_game_state* g, const char* statement);
[[nodiscard]] const char* csa_position_line(csa_game_state* g, const char* statement);
[[nodiscard]] const char* csa_side_line(csa_game_state* g, const char* statement);

// "T" and the seconds: the time text ("%3d分" of the minutes, "%2d秒" of the
// rest, "。") appended to text; 0 seconds add nothing.
void csa_time_text(const char* statement, std::string* text);

// A move statement for the side to move against the position: nullptr and
// *out the move code, or the error message format.
[[nodiscard]] const char* csa_move_statement(const position_code& code, int side,
                                             const char* statement, move_code* out);

}  // namespace mox
