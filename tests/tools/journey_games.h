// The CSA file of the end-to-end journeys: an even game with header fields,
// times and comments (a game comment of two lines, a move comment of three),
// a lance handicap whose second player moves first, and a set-up start with
// pieces in hand and a comment line longer than 1024 bytes. CR LF line ends
// and a final ^Z, as DOS editors left them. The registration times are
// given, so that every export is the same bytes.
#pragma once

#include <string>
#include <vector>

namespace mox::testing {

inline std::string csa_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

inline std::string long_comment_text() {
  std::string s;
  for (int i = 0; i < 600; ++i) s += "あ";
  return s;  // 1200 bytes
}

inline std::string journey_csa() {
  return csa_lines({
             "'----------------------------------------",
             "'対局日:20240301",
             "'先手段位:四段",
             "'後手段位:五段",
             "'手合:平手",
             "'持時間:010000",
             "'秒読:30",
             "'試合結果:先手勝",
             "'手数:5",
             "'先手残時間:003000",
             "'後手残時間:002000",
             "'戦型:角換わり",
             "'棋戦名:順位戦",
             "'対局場所:東京",
             "'登録日時:20240301120000",
             "'注釈:対局の注釈一行目",
             "'注釈:二行目",
             "N+佐藤一郎",
             "N-田中二郎",
             "PI",
             "+",
             "+7776FU,T12",
             "-3334FU,T75",
             "'注釈:よくある手",
             "+8822UM,T60",
             "-3122GI",
             "'注釈:一行目",
             "'注釈:二行目",
             "'注釈:三行目",
             "+0055KA,T5",
             "%TORYO",
             "+2726FU",
             "/",
             "'手合:香落",
             "'棋戦名:順位戦B級",
             "'登録日時:20240302120000",
             "N+下手さん",
             "N-上手さん",
             "PI11KY",
             "-",
             "-5142OU",
             "+7776FU",
             "-4232OU",
             "/",
             "'対局日:20240303",
             "'手合:指定",
             "'棋戦名:詰将棋",
             "'登録日時:20240303120000",
             "N+攻め方",
             "N-玉方",
             "P1 *  *  *  *  *  *  * -KE-OU",
             "P2 *  *  *  *  *  *  *  * -FU",
             "P3 *  *  *  *  *  *  * +FU * ",
             "P4 *  *  *  *  *  *  *  *  * ",
             "P5 *  *  *  *  *  *  *  *  * ",
             "P6 *  *  *  *  *  *  *  *  * ",
             "P7 *  *  *  *  *  *  *  *  * ",
             "P8 *  *  *  *  *  *  *  *  * ",
             "P9 *  *  *  *  *  *  *  *  * ",
             "P+00KI00KI",
             "P-00AL",
             "+",
             "+0022KI,T30",
             "'注釈:" + long_comment_text(),
         }) +
         "\x1a";
}

}  // namespace mox::testing
