// The message table of gamebank.
#include "gamebank/messages.h"

#include "screen/menu.h"

namespace mox {

namespace {

// Turns a message number into its text and shows it on the message line. A text is found by its
// position alone, so the order here must match the numbers in messages.h.
const char* const kTexts[kGamebankMessageCount] = {
    "検索条件ファイルオープンエラー",
    "検索条件ファイルの読出しに失敗しました",
    "検索結果ファイルオープンエラー",
    "検索結果ファイルの書込みに失敗しました",
    "検索結果ファイルの読出しに失敗しました",
    "検索条件が間違っています",
    "テンポラリファイルがオープンに失敗しました",
    "テンポラリファイルの読出しに失敗しました",
    "データベース(MOXDB_B)のオープンに失敗しました",
    "データベース(MOXDB_B)の読み出しに失敗しました",
    "検索レコードが見つかりません",
    "検索レコードが一件もありません",
    "データベース(MOXDB_D)のオープンに失敗しました",
    "データベース(MOXDB_D)の読み出しに失敗しました",
    "データベース(MOXDB_A)のオープンに失敗しました",
    "データベース(MOXDB_A)の読み出しに失敗しました",
    "データベース(MOXDB_F)のオープンに失敗しました",
    "データベース(MOXDB_F)の読み出しに失敗しました",
    "検索局面指定ファイルエラー",
    "データが更新されています。",
    "指し手を全て消去します。",
    "注釈文編集ファイルエラーです",
};

}  // namespace

const char* gamebank_message_text(int n) {
  return n >= 0 && n < kGamebankMessageCount ? kTexts[n] : nullptr;
}

int gamebank_message(int n) {
  // A number outside 0 to 21 yields null here and shows nothing, yet the result is 0 all the same.
  if (const char* text = gamebank_message_text(n)) (void)msg_show(text);
  return 0;
}

}  // namespace mox
