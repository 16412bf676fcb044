// The CSA reader: one table of texts with what each must give, then the
// cases that need more than one call, a record's capacity, an allocator that
// fails, and long lines.
#include "core/csa_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/csa_test_support.h"

namespace mox {
namespace {

using namespace csa_test;

// Byte offsets into game_header. The table lists expected values as offset and bytes, and the test
// copies them into a zeroed header, so these numbers must follow the struct's layout. A field ends
// at the latest where the next one begins: the names have bytes 0 to 28, because the date starts
// at 29.
constexpr int kPlayers = 0, kDate = 29, kHandicap = 57, kTimeLimit = 63, kByoyomi = 69,
              kMoveCount = 77, kOpening = 93, kStamp = 213, kNumber = 236, kSide = 235;

// One text and what a single read of it, with no old game passed in, must give. A null start means
// that no record may come back, and then fields, moves and comments are not looked at. An error in
// the moves is different: the header is complete by then, so such rows have a start position and
// list the moves read before the error.
struct reader_case {
  const char* name;
  std::string text;
  // kCsaGame, kCsaEnd or kCsaError. An error does not by itself mean that there is no record;
  // start tells that.
  int status;
  // Every header field that is not zero (the side character included).
  std::vector<std::pair<int, std::string>> fields;
  const char* start;     // code_of() of the start position; null: not built
  const char* moves;     // csa_moves()
  const char* comments;  // comments()
  // Compared whole, with the offending statement in brackets and the final newline; empty when the
  // read must report nothing.
  const char* message;
};

// The shortest complete header: both names, the even start and the side to move. The side line
// closes the header, so a row can append moves directly; without that line a move is a grammar
// error, as a row below shows.
const std::string kHead = "N+a\nN-b\nPI\n+\n";
// The even start spelled out rank by rank, to be read to the same packed position as "PI". Each
// cell takes exactly three characters, a sign and a piece name or " * ", so the blanks at the line
// ends count: a rank with too few cells is refused.
const std::string kNine =
    "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\n"
    "P2 * -HI *  *  *  *  * -KA * \n"
    "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\n"
    "P4 *  *  *  *  *  *  *  *  * \n"
    "P5 *  *  *  *  *  *  *  *  * \n"
    "P6 *  *  *  *  *  *  *  *  * \n"
    "P7+FU+FU+FU+FU+FU+FU+FU+FU+FU\n"
    "P8 * +KA *  *  *  *  * +HI * \n"
    "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n";

// The header fields that kHead leads to: the two names joined by a dash, and the side to move as
// the character '0' for "+" or '1' for "-".
std::vector<std::pair<int, std::string>> ab(char side = '0') {
  return {{kPlayers, "a-b"}, {kSide, std::string(1, side)}};
}

// Adds one expected field and returns the list, so calls can be nested around ab(). The bytes are
// a std::string because a value may hold NULs that a C string would lose, as in
// std::string("85\0\0", 4).
std::vector<std::pair<int, std::string>> with(std::vector<std::pair<int, std::string>> f,
                                              int offset, std::string bytes) {
  f.emplace_back(offset, std::move(bytes));
  return f;
}

// The expected lengths count Japanese characters as two bytes. The names field holds 29 bytes: a
// 10-byte name leaves 18 for the other after the dash, while two long ones get 14 each, which is
// seven Japanese characters. The handicap field holds 6: "a" and three characters would need 7, so
// the third goes and a zero byte fills the place.
const reader_case kCases[] = {
    // The header part.
    {"even game, no moves", kHead, kCsaGame, ab(), "even", "", "", ""},
    {"two-piece handicap", "N+a\nN-b\nPI82HI22KA\n-\n", kCsaGame, ab('1'), "even-82-22", "", "",
     ""},
    {"nine ranks", "N+a\nN-b\n" + kNine + "+\n", kCsaGame, ab(), "even", "", "", ""},
    {"placed pieces and 00AL", "N+a\nN-b\nP+59OU\nP-51OU\nP+00KI00KI\nP-00AL\n-\n", kCsaGame,
     ab('1'),
     "+59OU -51OU +00KI +00KI -00HI -00HI -00KA -00KA -00KI -00KI -00GI -00GI -00GI -00GI "
     "-00KE -00KE -00KE -00KE -00KY -00KY -00KY -00KY -00FU -00FU -00FU -00FU -00FU -00FU "
     "-00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU",
     "", "", ""},
    {"nine ranks, a P+ line, then 00AL",
     "N+a\nN-b\nP1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \n"
     "P3 *  *  *  *  *  *  *  *  * \nP4 *  *  *  *  *  *  *  *  * \n"
     "P5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  *  *  * \n"
     "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \n"
     "P9 *  *  *  * +OU *  *  *  * \nP+00HI00FU\nP-00AL\n+\n",
     kCsaGame, ab(),
     "+59OU -51OU +00HI +00FU -00HI -00KA -00KA -00KI -00KI -00KI -00KI -00GI -00GI -00GI "
     "-00GI -00KE -00KE -00KE -00KE -00KY -00KY -00KY -00KY -00FU -00FU -00FU -00FU -00FU "
     "-00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU -00FU",
     "", "", ""},
    {"nothing after 00AL",
     "N+a\nN-b\nP+59OU\nP-51OU00AL\nP+00FU\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P+00FU)\n"},
    {"promoted piece placed", "N+a\nN-b\nP+59OU55RY\nP-51OU\n+\n", kCsaGame, ab(),
     "+59OU +55RY -51OU", "", "", ""},
    {"a piece kind used up is skipped", "N+a\nN-b\nP+59OU11OU22OU\nP-51OU\n+\n", kCsaGame, ab(),
     "+59OU +11OU", "", "", ""},
    {"default names from a position line",
     "PI\n+\n",
     kCsaGame,
     {{kPlayers, "対局者不詳-対局者不詳"}, {kSide, "0"}},
     "even",
     "",
     "",
     ""},
    {"separator and other comments skipped", "/\n'** x\n" + kHead, kCsaGame, ab(), "even", "", "",
     ""},
    {"header fields",
     "'対局日:19950412\n'手合:平手\n'持時間:030000\n'秒読:60\n'手数:85\n"
     "'戦型:  矢倉\n'登録日時:20010203040506\n'対局番号:000012\n" +
         kHead,
     kCsaGame,
     with(with(with(with(with(with(with(with(ab(), kDate, "19950412"), kHandicap,
                                        std::string("平手\0\0", 6)),
                                   kTimeLimit, "030000"),
                              kByoyomi, "60"),
                         kMoveCount, std::string("85\0\0", 4)),
                    kOpening, "矢倉"),
               kStamp, "20010203040506"),
          kNumber, "000012"),
     "even", "", "", ""},
    {"values that fail their check are ignored",
     "'対局日:19951301\n'対局日:1995041\n'持時間:240000\n'持時間:006000\n'秒読:6\n"
     "'手数:12345\n'登録日時:20010203246000\n'対局番号:12\n" +
         kHead,
     kCsaGame, ab(), "even", "", "", ""},
    {"text cut at the field without halving a character", "'手合:a二枚落\n" + kHead, kCsaGame,
     with(ab(), kHandicap, std::string("a二枚\0", 6)), "even", "", "", ""},
    {"game comment and header comments after the position",
     "'注釈:one\n" + kHead + "'注釈:two\n'対局日:20000101\n", kCsaGame,
     with(ab(), kDate, "20000101"), "even", "", "onetwo", ""},
    {"CR LF lines and ^Z end the file", "N+a\r\nN-b\r\nPI\r\n+\r\n+7776FU\r\n\x1a-3334FU\r\n",
     kCsaGame, ab(), "even", "+7776FU", "", ""},
    {"an empty file", "", kCsaEnd, {}, nullptr, "", "", ""},
    {"end of file in the header part", "N+a\nN-b\nPI\n", kCsaEnd, {}, nullptr, "", "", ""},

    // Names.
    {"name given twice",
     "N+a\nN+c\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "対局者指定エラーです。(N+c)\n"},
    {"name after a position line",
     "P1 *  *  *  *  *  *  *  *  * \nN+a\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "対局者指定エラーです。(N+a)\n"},
    {"N alone", "N\n", kCsaError, {}, nullptr, "", "", "対局者指定エラーです。(N)\n"},
    {"names with a dash keep both players",
     "N+a-b\nN-c-d\nPI\n+\n",
     kCsaGame,
     {{kPlayers, "a_b-c-d"}, {kSide, "0"}},
     "even",
     "",
     "",
     ""},
    {"second name first",
     "N-c-d\nN+a\nPI\n+\n",
     kCsaGame,
     {{kPlayers, "a-c-d"}, {kSide, "0"}},
     "even",
     "",
     "",
     ""},
    {"long names: the longer is cut",
     "N+0123456789\nN-abcdefghijklmnopqrstuvwxyz\nPI\n+\n",
     kCsaGame,
     {{kPlayers, "0123456789-abcdefghijklmnopqr"}, {kSide, "0"}},
     "even",
     "",
     "",
     ""},
    {"long names: both cut to 14",
     "N+先手の名前は十五字以上\nN-abcdefghijklmnopqrstuvwxyz\nPI\n+\n",
     kCsaGame,
     {{kPlayers, "先手の名前は十-abcdefghijklmn"}, {kSide, "0"}},
     "even",
     "",
     "",
     ""},

    // Position lines.
    {"rank out of order",
     "P2 *  *  *  *  *  *  *  *  * \n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P2 *  *  *  *  *  *  *  *  * )\n"},
    {"short rank",
     "P1 *  * \n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P1 *  * )\n"},
    {"P alone", "P\n", kCsaError, {}, nullptr, "", "", "駒配置指定エラーです。(P)\n"},
    {"unknown second character",
     "PX\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(PX)\n"},
    {"PI twice", "PI\nPI\n", kCsaError, {}, nullptr, "", "", "駒配置指定エラーです。(PI)\n"},
    {"PI item of the wrong length",
     "PI82H\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(PI82H)\n"},
    {"PI square without a piece",
     "PI55FU\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(PI55FU)\n"},
    {"PI promoted name",
     "PI82RY\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(PI82RY)\n"},
    {"P+ after PI",
     "PI\nP+00KI\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P+00KI)\n"},
    {"P+ on an occupied square",
     "P+55FU\nP-55KI\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P-55KI)\n"},
    {"P+ square with a zero digit",
     "P+50FU\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P+50FU)\n"},
    {"AL on a square",
     "P+55AL\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P+55AL)\n"},
    {"unknown piece name",
     "P+55XX\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P+55XX)\n"},
    {"no piece left for a cell",
     "P1+OU+OU+OU *  *  *  *  *  * \n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "駒配置指定エラーです。(P1+OU+OU+OU *  *  *  *  *  * )\n"},
    {"side given twice", "+\n+\n", kCsaError, {}, nullptr, "", "", "手番指定エラーです。(+)\n"},

    // Other dialects and grammar.
    {"version line", "V2.2\n" + kHead, kCsaError, {}, nullptr, "", "", "文法エラーです。(V2.2)\n"},
    {"information line",
     "N+a\nN-b\n$EVENT:x\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "文法エラーです。($EVENT:x)\n"},
    {"a move in the header part",
     "N+a\nN-b\n+7776FU\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "文法エラーです。(+7776FU)\n"},
    {"% straight after the header",
     kHead + "%TORYO\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "文法エラーです。(%TORYO)\n"},
    {"time before the first move",
     kHead + "T10\n",
     kCsaError,
     {},
     nullptr,
     "",
     "",
     "文法エラーです。(T10)\n"},
    {"/ straight after the header ends an empty game", kHead + "/\n", kCsaGame, ab(), "even", "",
     "", ""},

    // Moves, times and comments.
    {"moves on one line", kHead + "+7776FU,-3334FU,+8822UM,-3122GI,+0055KA\n", kCsaGame, ab(),
     "even", "+7776FU,-3334FU,+8822UM,-3122GI,+0055KA", "", ""},
    {"second player moves first", "N+a\nN-b\nPI82HI22KA\n-\n-4132KI,+7776FU\n", kCsaGame, ab('1'),
     "even-82-22", "-4132KI,+7776FU", "", ""},
    {"times and comments",
     kHead + "+7776FU\nT75\n'注釈:good\n-3334FU,T60\n+2726FU,T5\n"
             "'** ignored\n-8384FU,T0\n%TORYO\n",
     kCsaGame, ab(), "even", "+7776FU,-3334FU,+2726FU,-8384FU",
     "|1:  1分15秒。good|2:  1分。|3: 5秒。", ""},
    {"texts before the first move go to it", kHead + "'注釈:before\n+7776FU\n'注釈:after\n",
     kCsaGame, ab(), "even", "+7776FU", "before|1:after", ""},
    {"wrong side", kHead + "-3334FU\n", kCsaError, ab(), "even", "", "",
     "指し手の手番が間違っています(-3334FU)\n"},
    {"moves read before an error are kept", kHead + "+7776FU\n'注釈:x\n+3334FU\n", kCsaError, ab(),
     "even", "+7776FU", "|1:x", "指し手の手番が間違っています(+3334FU)\n"},
    {"short move", kHead + "+776FU\n", kCsaError, ab(), "even", "", "",
     "指し手の形式が間違っています(+776FU)\n"},
    {"long move", kHead + "+7776FUX\n", kCsaError, ab(), "even", "", "",
     "指し手の形式が間違っています(+7776FUX)\n"},
    {"sign alone", kHead + "+7776FU,-\n", kCsaError, ab(), "even", "+7776FU", "",
     "指し手の形式が間違っています(-)\n"},
    {"origin with a zero digit", kHead + "+7076FU\n", kCsaError, ab(), "even", "", "",
     "指し手の移動元が間違っています(+7076FU)\n"},
    {"origin 01", kHead + "+0176FU\n", kCsaError, ab(), "even", "", "",
     "指し手の移動元が間違っています(+0176FU)\n"},
    {"origin not digits", kHead + "+a776FU\n", kCsaError, ab(), "even", "", "",
     "指し手の移動元が間違っています(+a776FU)\n"},
    {"destination with a zero digit", kHead + "+7770FU\n", kCsaError, ab(), "even", "", "",
     "指し手の移動先が間違っています(+7770FU)\n"},
    {"destination 00", kHead + "+7700FU\n", kCsaError, ab(), "even", "", "",
     "指し手の移動先が間違っています(+7700FU)\n"},
    {"unknown piece", kHead + "+7776XY\n", kCsaError, ab(), "even", "", "",
     "指し手の駒種が間違っています(+7776XY)\n"},
    {"empty origin", kHead + "+5554FU\n", kCsaError, ab(), "even", "", "",
     "指し手が間違っています(+5554FU)\n"},
    {"name is not the piece on the origin", kHead + "+7776KI\n", kCsaError, ab(), "even", "", "",
     "指し手が間違っています(+7776KI)\n"},
    {"opponent's piece on the origin", kHead + "+3334FU\n", kCsaError, ab(), "even", "", "",
     "指し手が間違っています(+3334FU)\n"},
    {"unpromoting a promoted piece", kHead + "+7776FU,-3334FU,+8822UM,-3122GI,+2211KA\n", kCsaError,
     ab(), "even", "+7776FU,-3334FU,+8822UM,-3122GI", "", "指し手が間違っています(+2211KA)\n"},
    {"drop of a piece not in hand", kHead + "+0055KI\n", kCsaError, ab(), "even", "", "",
     "指し手が間違っています(+0055KI)\n"},
    {"drop of a promoted name", kHead + "+7776FU,-3334FU,+8822UM,-3122GI,+0055UM\n", kCsaError,
     ab(), "even", "+7776FU,-3334FU,+8822UM,-3122GI", "", "指し手が間違っています(+0055UM)\n"},
    {"promotion by name", kHead + "+7776FU,-3334FU,+7675FU,-3435FU,+7574FU,-3536FU,+7473TO\n",
     kCsaGame, ab(), "even", "+7776FU,-3334FU,+7675FU,-3435FU,+7574FU,-3536FU,+7473TO", "", ""},
};

// Each row gets its own stream and one read. Rows are checked with EXPECT and continue, not
// ASSERT, because a failed ASSERT would leave the function and the remaining rows would not run.
TEST(CsaReader, Table) {
  for (const reader_case& c : kCases) {
    SCOPED_TRACE(c.name);
    text_stream in(c.text);
    read_result r = read_next(in.file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
    // These rows end in the header part, by an error or by the end of the text. As no old game was
    // passed in, there is none to hand back and the result must be null.
    if (!c.start) {
      EXPECT_EQ(r.game, nullptr);
      continue;
    }
    // Guards the dereferences below: a missing record fails this row only, and the loop goes on.
    if (!r.game) {
      ADD_FAILURE() << "no game";
      continue;
    }
    game_header expect;
    // The headers are compared as raw bytes, so whatever a row does not list has to be zero here,
    // padding included.
    std::memset(&expect, 0, sizeof expect);
    for (const auto& [offset, bytes] : c.fields) {
      // Copies just the listed bytes with no terminator, so a value may fill its field to the last
      // byte without touching the next one.
      std::memcpy(reinterpret_cast<char*>(&expect) + offset, bytes.data(), bytes.size());
    }
    // Compares the whole struct, so a stray byte in a field the row does not mention also fails.
    EXPECT_EQ(header_bytes(r.game->header), header_bytes(expect));
    EXPECT_EQ(bytes_of(start_code(*r.game)), bytes_of(code_of(c.start)));
    // The board must agree with the header about who moves first. This holds in rows with moves
    // too: after "+7776FU" alone the side word is still 0, so the record is left at its start
    // position and not after the last move.
    EXPECT_EQ(r.game->board.w[kSideToMoveWord], r.game->header.side == '1' ? 1 : 0);
    EXPECT_EQ(r.game->current, 0);
    EXPECT_EQ(csa_moves(*r.game), c.moves);
    EXPECT_EQ(comments(*r.game), c.comments);
    for (int i = 0; i < r.game->count; ++i) EXPECT_NE(r.game->moves[i].text[0], '\0');
    game_free(r.game);
  }
}

// The same line of moves serves both checks, since each text depends on what stood on the board
// just before its move.
TEST(CsaReader, MoveTextsUseTheBoardBeforeEachMove) {
  text_stream in(kHead + "+7776FU,-3334FU,+8822UM,-3122GI\n");
  read_result r = read_next(in.file);
  ASSERT_EQ(r.status, kCsaGame);
  // The 4th move takes on 22 again: 同.
  EXPECT_NE(std::strstr(r.game->moves[3].text, "同"), nullptr);
  // The 3rd move names the piece UM, but a plain KA stood on 88. Only the board before the move
  // shows that it promotes; afterwards the piece is already a UM.
  EXPECT_NE(std::strstr(r.game->moves[2].text, "成"), nullptr);
  game_free(r.game);
}

TEST(CsaReader, GamesOneAfterTheOther) {
  std::string text = kHead;
  // Both kings step forward and back, so four moves restore the position and the cycle can be
  // repeated to any length with valid moves and alternating sides.
  const char* moves[] = {"+5958OU", "-5152OU", "+5859OU", "-5251OU"};
  for (int i = 0; i < 30; ++i) text += std::string(moves[i % 4]) + "\n";
  // The % statement ends the moves, and what follows it on the line must not be parsed, or it
  // would give a grammar error. The "/" then parts the two games.
  text += "%TORYO,rest of the line is dropped\n/\n";
  text += "N+c\nN-d\nPI\n-\n-3334FU\n";
  text_stream in(text);
  read_result first = read_next(in.file);
  ASSERT_EQ(first.status, kCsaGame);
  EXPECT_EQ(first.game->count, 30);
  // The first record goes in as the old game and is not used or freed here afterwards; from now on
  // only the returned pointer counts.
  read_result second = read_next(in.file, first.game);
  ASSERT_EQ(second.status, kCsaGame) << second.message;
  // The length is passed along because names that fill all 29 bytes leave no room for a
  // terminating NUL.
  EXPECT_EQ(header_text(second.game->header.players, 29), "c-d");
  EXPECT_EQ(csa_moves(*second.game), "-3334FU");
  // At the end of the file the old game comes back as it was, so the single game_free below is
  // enough for the whole chain.
  read_result third = read_next(in.file, second.game);
  EXPECT_EQ(third.status, kCsaEnd);
  EXPECT_EQ(third.game, second.game);  // untouched
  EXPECT_EQ(third.message, "");
  game_free(third.game);
}

// The side line completes a game even if the file stops right after it. The end is reported only
// by the next call, which hands back the record it was given. If the side line is missing too, the
// first call already gives kCsaEnd, as a table row shows.
TEST(CsaReader, EvenGameThenEndOfFile) {
  text_stream in(kHead);
  read_result r = read_next(in.file);
  ASSERT_EQ(r.status, kCsaGame);
  EXPECT_EQ(r.game->count, 0);
  read_result again = read_next(in.file, r.game);
  EXPECT_EQ(again.status, kCsaEnd);
  EXPECT_EQ(again.game, r.game);
  game_free(again.game);
}

TEST(CsaReader, OldGameKeptOnHeaderErrors) {
  game_record* old = game_new(nullptr, 4);
  // The name line is accepted before "V2" fails, so this shows that a half-read header is not
  // written into the old record.
  text_stream in("N+a\nV2\n");
  read_result r = read_next(in.file, old);
  EXPECT_EQ(r.status, kCsaError);
  EXPECT_EQ(r.game, old);
  // These are the default names that game_new gave the record, not "a" from the failed text.
  EXPECT_EQ(header_text(old->header.players, 29), "対局者不詳-対局者不詳");
  game_free(old);
}

// Takes the place of game_alloc and fails on each call, whatever size is asked for.
game_record* refuse_alloc(int) { return nullptr; }

TEST(CsaReader, NewRecordThatCannotBeMadeKeepsTheOldGame) {
  game_record* old = game_new(nullptr, 4);
  // csa_game_alloc is a global shared with the other tests. It is put back right after the read
  // and before the checks, so that no later test meets the failing allocator.
  csa_game_alloc = refuse_alloc;
  text_stream in(kHead + "+7776FU\n");
  read_result r = read_next(in.file, old);
  csa_game_alloc = game_alloc;
  // The text itself is valid; the error comes only from the record that could not be made. The
  // move must not end up in the old game instead, hence the count of 0 below.
  EXPECT_EQ(r.status, kCsaError);
  EXPECT_EQ(r.game, old);
  EXPECT_EQ(old->count, 0);
  game_free(r.game);
}

TEST(CsaReader, MovesBeyondTheCapacityStopWithAnError) {
  std::string text = kHead;
  const char* moves[] = {"+5958OU", "-5152OU", "+5859OU", "-5251OU"};
  // Writes one move more than a record holds. The refused one has index kGameGrowMoves, and the
  // message below expects it to be "+5958OU", the first of the cycle, so the test relies on
  // kGameGrowMoves being a multiple of 4.
  for (int i = 0; i < kGameGrowMoves + 1; ++i) text += std::string(moves[i % 4]) + ",T1\n";
  text_stream in(text);
  read_result r = read_next(in.file);
  EXPECT_EQ(r.status, kCsaError);
  EXPECT_EQ(r.message, "指し手の数が多すぎます(+5958OU)\n");
  ASSERT_NE(r.game, nullptr);
  EXPECT_EQ(r.game->count, kGameGrowMoves);
  // The last move that fitted still gets its time: the error stops the reading but does not undo
  // what was stored before it.
  EXPECT_STREQ(r.game->moves[kGameGrowMoves - 1].comment, " 1秒。");
  game_free(r.game);
}

TEST(CsaReader, LongCommentLineNeverTurnsIntoMoves) {
  // A comment line past the piece size whose tail looks like moves.
  std::string note = "'注釈:" + std::string(kCsaPieceBytes, 'x') + ",+2726FU,-8384FU";
  // The same with an ignored comment: its tail must be dropped along with the rest of the line.
  std::string other = "'** " + std::string(kCsaPieceBytes, 'y') + ",+2726FU";
  // The long lines stand where the second player is to move. If a tail were taken for statements,
  // "+2726FU" would be refused for its side and the read would end in an error.
  text_stream in(kHead + "+7776FU\n" + note + "\n" + other + "\n-3334FU\n");
  read_result r = read_next(in.file);
  ASSERT_EQ(r.status, kCsaGame) << r.message;
  EXPECT_EQ(csa_moves(*r.game), "+7776FU,-3334FU");
  // The two runs add up to kCsaPieceBytes, the full run written above. The comment must come back
  // whole across the piece edge, and its commas are text here, not separators.
  const std::string expect =
      std::string(kCsaPieceBytes - 7, 'x') + std::string(7, 'x') + ",+2726FU,-8384FU";
  ASSERT_NE(r.game->moves[0].comment, nullptr);
  EXPECT_EQ(std::string(r.game->moves[0].comment), expect);
  game_free(r.game);
}

TEST(CsaReader, LongMoveLineIsReadInPieces) {
  // 300 moves on one line, more than one piece: the piece edge falls inside a
  // move, which is then an error of its own, never an over-read.
  std::string line = ",,,";  // empty statements, skipped: the edge falls in move 256
  const char* moves[] = {"+5958OU", "-5152OU", "+5859OU", "-5251OU"};
  // A move and its comma take 8 bytes. With the three leading commas, 255 moves fill 3 + 255 * 8 =
  // 2043 bytes, so a first piece of 2047 bytes ends four bytes into move 256, "-5251OU", and
  // leaves "-525".
  for (int i = 0; i < 300; ++i) line += std::string(i ? "," : "") + moves[i % 4];
  text_stream in(kHead + line + "\n");
  read_result r = read_next(in.file);
  EXPECT_EQ(r.status, kCsaError);
  // The moves before the cut one are kept, and the rest of the line is not read after the error.
  EXPECT_EQ(r.game->count, 255);
  EXPECT_EQ(r.message, "指し手の形式が間違っています(-525)\n");
  game_free(r.game);
}

TEST(CsaReader, PendingCommentIsCappedAt4500Bytes) {
  std::string text = kHead + "+7776FU\n";
  // 2000 bytes of double-byte characters a line, starting one byte off.
  text += "'注釈:a";
  // The single "a" in front puts each character on an odd offset, so an even limit such as 4500
  // falls in the middle of one.
  for (int i = 0; i < 1000; ++i) text += "あ";
  text += "\n";
  // Comment lines are joined without a separator, which makes 2001 + 3 * 2000 = 8001 bytes for one
  // move, well over the limit.
  for (int line = 0; line < 3; ++line) {
    text += "'注釈:";
    for (int i = 0; i < 1000; ++i) text += "あ";
    text += "\n";
  }
  text_stream in(text);
  read_result r = read_next(in.file);
  ASSERT_EQ(r.status, kCsaGame) << r.message;
  ASSERT_NE(r.game->moves[0].comment, nullptr);
  const std::string c = r.game->moves[0].comment;
  // One byte for "a" and 2249 characters of two bytes make 4499; the next character would end at
  // 4501.
  EXPECT_EQ(c.size(), 4499u);  // 4500 would halve a character
  EXPECT_EQ(c[0], 'a');
  // The cut drops the tail and ends on a whole character. Taking two bytes relies on the literals
  // being in a double-byte encoding; in UTF-8 this character has three, and the sizes above would
  // not hold either.
  EXPECT_EQ(c.substr(c.size() - 2), "あ");
  game_free(r.game);
}

}  // namespace
}  // namespace mox
