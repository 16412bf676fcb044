// The fields of a game row (MOXDB_B, 250 bytes) that GAMETOOL shows (their
// texts are read with the helpers of tools/tables/row_text.h).
//
//   offset  width  field
//   0       29     players: first player, '-', second player (text)
//   29      8      date yyyymmdd
//   37      10     first player's rank
//   47      10     second player's rank
//   57      6      handicap ("指定" at its start: a set-up start position)
//   63      6      time limit hhmmss
//   69      2      byoyomi seconds
//   71      6      result
//   77      4      number of moves
//   81      6      first player's time left hhmmss
//   87      6      second player's time left hhmmss
//   93      40     opening
//   133     40     event
//   173     40     place
//   213     14     registration time yyyymmddhhmmss
//   227     8      start position id "%08ld"
//   235     1      side to move at the start, '0' or '1'
//   236     6      game number "%06ld" (the row's record number)
//   242     8      reserved
// Text fields end at the first NUL inside their width.
#pragma once

#include "tools/tables/row_text.h"

namespace mox {

inline constexpr int kHdrPlayers = 0, kHdrPlayersWidth = 29;
inline constexpr int kHdrDate = 29, kHdrDateWidth = 8;
inline constexpr int kHdrRank1 = 37, kHdrRank2 = 47, kHdrRankWidth = 10;
inline constexpr int kHdrHandicap = 57, kHdrHandicapWidth = 6;
inline constexpr int kHdrTimeLimit = 63, kHdrTimeWidth = 6;
inline constexpr int kHdrByoyomi = 69, kHdrByoyomiWidth = 2;
inline constexpr int kHdrResult = 71, kHdrResultWidth = 6;
inline constexpr int kHdrMoves = 77, kHdrMovesWidth = 4;
inline constexpr int kHdrTimeLeft1 = 81, kHdrTimeLeft2 = 87;
inline constexpr int kHdrOpening = 93, kHdrOpeningWidth = 40;
inline constexpr int kHdrEvent = 133, kHdrEventWidth = 40;
inline constexpr int kHdrPlace = 173, kHdrPlaceWidth = 40;
inline constexpr int kHdrRegistered = 213, kHdrRegisteredWidth = 14;
inline constexpr int kHdrStartId = 227, kHdrStartIdWidth = 8;
inline constexpr int kHdrSide = 235;
inline constexpr int kHdrNumber = 236, kHdrNumberWidth = 6;
inline constexpr int kHdrBytes = 250;

}  // namespace mox
