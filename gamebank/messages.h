// The message table of gamebank: the 22 texts that its screens show by
// number on the message line.
#pragma once

namespace mox {

inline constexpr int kGamebankMessageCount = 22;

// Numbers the screens refer to.
enum gamebank_message : int {
  kMsgConditionOpen = 0,
  kMsgConditionRead = 1,
  kMsgResultOpen = 2,
  kMsgResultWrite = 3,
  kMsgResultRead = 4,
  kMsgConditionBad = 5,
  kMsgTempOpen = 6,
  kMsgTempRead = 7,
  kMsgGamesOpen = 8,
  kMsgGamesRead = 9,
  kMsgGameMissing = 10,
  kMsgNoGames = 11,
  kMsgMovesOpen = 12,
  kMsgMovesRead = 13,
  kMsgPositionsOpen = 14,
  kMsgPositionsRead = 15,
  kMsgCommentsOpen = 16,
  kMsgCommentsRead = 17,
  kMsgPatternFile = 18,
  kMsgModified = 19,
  kMsgEraseMoves = 20,
  kMsgCommentFile = 21,
};

// Text n (0..21), or null for any other n.
[[nodiscard]] const char* gamebank_message_text(int n);

// Shows text n on the message line (bell, three seconds). Returns 0.
int gamebank_message(int n);

}  // namespace mox
