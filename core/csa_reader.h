// The CSA reader: the next game of an open CSA text file into a new game
// record (header from the header comments and the player lines, the start
// position from the position lines, the side to move, the moves with their
// times and comments). A file may hold several games; each call reads one.
//
// Statements, by their first characters:
//   '<keyword><value>   a header field (csa_header_keywords), '注釈: a comment
//   N+name, N-name      the players ('N' and anything but '+' is the second)
//   PI<items>           even-game start, the items' pieces removed
//   P+<items>, P-<items> pieces put on squares or into a hand (00AL: the rest)
//   P1 .. P9            one rank of nine 3-character cells, files 9 to 1
//   + or - alone        the side to move
//   +7776FU             a move: sign, origin, destination, piece after
//   T<seconds>          the time of the preceding move
//   %...  or  /         the end of the game
// Lines are read in pieces of at most 2047 bytes; a CR before the line end
// is removed and a ^Z byte ends the file (as DOS text mode read it). A line
// beginning with "'" is one statement; any other is split at commas. The
// statements are taken by the handlers of core/csa_statements.h, which the
// registration tools share.
#pragma once

#include <cstdio>

#include "core/csa_message.h"
#include "core/game_record.h"

namespace mox {

// Status of read_csa.
inline constexpr int kCsaGame = 0;    // one game read
inline constexpr int kCsaEnd = 1;     // the file ended before a game began
inline constexpr int kCsaError = -1;  // an error, reported into the message sink

// Limits of one call.
inline constexpr int kCsaPieceBytes = 2047;    // a line is read in pieces of this size
inline constexpr int kCsaCommentLimit = 4500;  // the pending comment holds at most this

// Past the record's capacity of kGameGrowMoves moves: the reader stops here.
inline constexpr const char* kCsaTooManyMoves = "指し手の数が多すぎます(%s)\n";

// One header keyword: its text (colon included), the game_header field it
// fills (byte offset and width; width 0 for the comment keyword) and the
// check of its value.
enum class csa_value { text, date, hhmmss, digits2, moves, stamp, digits6, comment };
struct csa_header_keyword {
  const char* keyword;
  int offset;
  int width;
  csa_value check;
};
inline constexpr int kCsaHeaderKeywords = 16;  // the last is "注釈:"
extern const csa_header_keyword csa_header_keywords[kCsaHeaderKeywords];

// CSA piece names by kind, unpromoted and promoted ("" where a kind does not
// promote).
extern const char* const csa_piece_names[8][2];

// Reads the next game of file. old (or null) is the caller's current game:
// it is released only once the new game has been made, and is then replaced
// by the result. Status kCsaGame: the new game. kCsaEnd, or kCsaError before
// the first move could be placed: old, untouched (also when the new record
// cannot be made). kCsaError in the moves: the new game with the moves read
// so far. The file stays positioned after the last line read.
[[nodiscard]] game_record* read_csa(const message_sink* messages, std::FILE* file, game_record* old,
                                    int& status);

// Puts the given names (null: keep) into the players field "first-second".
// The field is split at its first "-" into the current names; a given name
// replaces its side's, cut to 28 bytes. Together the two are cut to 28 bytes
// (the longer, or both to 14 when both are 15 or longer), never inside a
// double-byte character. The field becomes "first-second", or the first name
// alone when the second is empty; no terminator when it is full.
// Because the field is split at its first "-", a "-" inside the first name is
// stored as "_" (a second name may keep its "-"), so neither player is lost
// when the field is split again.
void compose_players(game_header& header, const char* first, const char* second);

// The game's allocator; tests replace it to make the new record fail.
using csa_alloc_fn = game_record* (*)(int moves);
extern csa_alloc_fn csa_game_alloc;

}  // namespace mox
