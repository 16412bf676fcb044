// gamebank's other menu end to end: the output screen (CSA and standard
// files, the printer stub, the settings file), the CSA reading and
// registration screens, registering the current game, the deletion screen
// and the command interpreter, each checked against GAMETOOL's listing and
// export and the invariant oracle of the game tables. Stubs of lpr, the
// editor, the pager and the shell stand in a folder put first on PATH.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gamebank/game_list.h"
#include "tests/gamebank/gamebank_fixture.h"
#include "tests/gamebank/gamebank_run.h"
#include "tests/tools/game_oracle.h"

namespace mox {
namespace {

using gamebank_fixture::fixture_csa;
using gamebank_fixture::game_db;
using namespace gamebank_run;
using testing::read_text_file;
using testing::write_text_file;

// These helpers only build script text. This one opens the menu first, so it belongs where the
// main screen is showing; the four below expect their own screen to be open already.
std::string other(int cell) { return menu(6) + button(17, 6, cell); }
// Cells used below: 0 standard form, 1 CSA, 8 file name, 16 lines per page, 18 characters per
// line, 24 marking from the list, 32 write, 33 pager, 34 save the settings, 40 print, 43 leave.
std::string output(int cell) { return button(12, 6, cell); }
// Cells used below: 0 file name, 8 pager, 9 editor, 10 shell, 16 read from the first game, 17 next
// game, 19 leave. Pressed first after opening, 17 also gives the first game.
std::string reading(int cell) { return button(12, 3, cell); }
// Cells used below: 0 file name, 8 to 10 the same programs as on the reading screen, 16 register
// the file, 19 leave.
std::string registering(int cell) { return button(12, 8, cell); }
// Cells used below: 0 中止, 1 register as a new game, 2 update the stored game.
std::string registration(int cell) { return button(22, 6, cell); }
// Answers a message window's prompt (or the yes/no box with yes).
const std::string kAnswer = click(kBoardX, 380);
// Marks list lines first..last by dragging, then 実行.
std::string drag_marks(int first, int last) {
  std::string s = "move " + std::to_string(kListX) + " " + std::to_string(list_y(first)) +
                  "\npress L\n";
  // The pointer is moved to each line in turn while the button is held, so no line of the range is
  // skipped. With first equal to last only the pressed line is marked.
  for (int k = first + 1; k <= last; ++k)
    s += "move " + std::to_string(kListX) + " " + std::to_string(list_y(k)) + "\n";
  return s + "release L\nwait 300\n" + click(7 * 80 + 40, 8);
}
// Replaces the text of an input field.
std::string retype(const std::string& text) {
  std::string s;
  // The script cannot know how long the old text is, so it sends more deletions than a short field
  // needs; the surplus ones on a two-digit number do no harm.
  for (int i = 0; i < 45; ++i) s += "key <DEL>\n";
  return s + "key " + text + "\nkey <ENTER>\nwait 300\n";
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // The search goes on one byte after each hit, so overlapping hits would count separately; the
  // parts searched for below cannot overlap themselves.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string results(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += result_line(n, 0);
  return s;
}

// The input must have bare LF ends; a CR LF in it would come out as CR CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Runs the tool on the given database as a process of its own, so the checks do not depend on what
// gamebank shows. A failure is only visible in the returned code.
testing::tool_result gametool(const std::string& db, std::vector<std::string> args) {
  testing::tool_call c;
  c.args = std::move(args);
  c.env["MOXDB"] = db;
  return testing::run_tool("GAMETOOL", c);
}
// One stored game as GAMETOOL exports it (form "-c" for CSA, "" standard).
std::string exported(const std::string& db, int number, bool csa) {
  char condition[64];
  // Game numbers are compared as six digits with leading zeros: 2 becomes "000002".
  std::snprintf(condition, sizeof condition, "対局番号 = \"%06d\"", number);
  std::vector<std::string> args = {"kf"};
  if (csa) args.push_back("-c");
  args.insert(args.end(), {"-K", condition});
  return gametool(db, args).out;
}

// The shown screen of a shot, one 0xRRGGBB value a pixel (empty when it
// cannot be read).
std::vector<std::uint32_t> shot_pixels(const std::string& path) {
  png_image image{};
  // libpng's simplified reader refuses an image whose version is not set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // Must precede the buffer below, since PNG_IMAGE_SIZE depends on the format: three bytes a pixel
  // here, with libpng converting whatever the file holds.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // Another width is treated as unreadable, because the caller finds a pixel as row * 640 +
  // column.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0 || image.width != 640)
    return {};
  std::vector<std::uint32_t> pixels(rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
  return pixels;
}

// The stub folder comes first and the old PATH stays behind it, so that the stubs replace lpr but
// can still find cat.
std::map<std::string, std::string> path_env(const install& in) {
  return {{"PATH", in.tools + ":" + std::string(std::getenv("PATH"))}};
}

// ---- output ------------------------------------------------------------------------

TEST(GameOutput, ThreeMarkedGamesAsCsaStandardTextAndToThePrinter) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), results({1, 2, 3, 4}));
  // This lpr keeps what it is sent, so that the printed text can be compared with the file.
  in.tool("lpr", "cat > \"" + in.path("printed") + "\"\n");
  // The marks are set once and used three times: CSA to kifout.csa, then the standard form to
  // kifout.kif, then the same form to the printer. The message after each run has to be answered
  // before the next button is pressed.
  const std::string script =
      "wait 300\n" + other(0) + "text dialog\nshot output_settings.png\n" + output(1) +
      "text csa\n" + output(24) + drag_marks(1, 3) + "text selected\n" + output(32) +
      "wait 1000\ntext written\n" + kAnswer + output(0) + output(32) + "wait 1000\n" + kAnswer +
      output(40) + "wait 1000\ntext printing\nshot printing.png\n" + kAnswer + output(43) + kQuit;
  const auto r = run(in, kArgs, db.dir, script, path_env(in));
  // Stops here on failure, because at() below would throw for a text that was not taken.
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // A first visit: the defaults, and kifout.mox made at once.
  const std::string& dialog = r.texts.at("dialog");
  EXPECT_TRUE(has(dialog, u8"標準形式で出力します。"));
  EXPECT_NE(dialog.find(db.dir + "/kifout.kif"), std::string::npos) << dialog;
  EXPECT_TRUE(has(dialog, u8"  60"));
  EXPECT_TRUE(has(dialog, u8" 72"));
  EXPECT_TRUE(has(dialog, u8"現在選択されている対局を出力します。"));
  EXPECT_EQ(read_text_file(in.path("kifout.mox")).size(), 140u);
  EXPECT_TRUE(has(r.texts.at("csa"), u8"CSA 形式で出力します。"));
  EXPECT_NE(r.texts.at("csa").find(db.dir + "/kifout.csa"), std::string::npos);
  EXPECT_TRUE(has(r.texts.at("selected"), u8"データベースから 3 局 出力します。"));
  const std::string& written = r.texts.at("written");
  for (const char8_t* line : {u8"対局(対局番号=000002)をCSA 棋譜形式で出力しました。",
                              u8"対局(対局番号=000003)をCSA 棋譜形式で出力しました。",
                              u8"対局(対局番号=000004)をCSA 棋譜形式で出力しました。"})
    EXPECT_TRUE(has(written, line)) << written;
  // CSA: "/" before the second and third game only; CR LF line ends.
  EXPECT_EQ(read_text_file(db.path("kifout.csa")),
            crlf(exported(db.dir, 2, true) + "/\n" + exported(db.dir, 3, true) + "/\n" +
                 exported(db.dir, 4, true)));
  // The standard form: the three games in list order, each ended by a form
  // feed, every line ended by CR LF.
  const std::string kif = read_text_file(db.path("kifout.kif"));
  // Each search starts at the previous hit, so the numbers must appear in list order and not
  // merely somewhere in the file.
  std::size_t at = 0;
  for (const char* number : {"対局番号: 000002", "対局番号: 000003", "対局番号: 000004"}) {
    const std::size_t found = kif.find(number, at);
    ASSERT_NE(found, std::string::npos) << number;
    at = found;
  }
  EXPECT_EQ(count_of(kif, "\f"), 3);
  EXPECT_EQ(kif.back(), '\f');
  // Equal counts mean that no LF stands without a CR before it.
  EXPECT_EQ(count_of(kif, "\n"), count_of(kif, "\r\n"));
  // The printer got the file's lines with CR LF, and the bar ran to its end.
  EXPECT_EQ(read_text_file(in.path("printed")), kif);
  const std::string& printing = r.texts.at("printing");
  EXPECT_TRUE(has(printing, u8"印刷中です。ESCキーで中断します。"));
  EXPECT_TRUE(has(printing, u8"0____10___20___30___40___50___60___70___80___90___100%"));
  EXPECT_FALSE(has(printing, u8"プリンタ出力エラーです。"));
  // The bar: 50 reverse cells on the row under the scale (text row 10),
  // from the window's second column (screen column 6) to column 55.
  const auto pixels = shot_pixels(in.path("printing.png"));
  // Checked before any pixel is read: the indexes below would run past the end of an empty or
  // smaller image.
  ASSERT_EQ(pixels.size(), 640u * 400u);
  auto cell = [&](int column) { return pixels[168 * 640 + column * 8 + 4]; };
  // Column 57 lies outside the bar and gives the background colour to compare with.
  const std::uint32_t bar = cell(6), face = cell(57);
  // Without this the loop would also pass on a row of one colour, where no bar was drawn.
  EXPECT_NE(bar, face);
  for (int column = 6; column < 56; ++column) EXPECT_EQ(cell(column), bar) << column;
  // The cells on either side are background, so the bar is exactly columns 6 to 55: 50 cells of
  // two percent each.
  EXPECT_EQ(cell(5), face);
  EXPECT_EQ(cell(56), face);
}

TEST(GameOutput, CurrentGameWhenNoneIsMarkedAndSavedSettingsAreReadBack) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), results({5}));
  // Game 5 becomes the current game; lines per page 29 is refused, 30 taken.
  const std::string script = "wait 300\n" + menu(1) + click(kListX, list_y(0)) + other(0) +
                             output(16) + retype("29") + "wait 500\ntext refused\nwait 2500\n" +
                             retype("30") + output(8) + retype("cur.kif") + output(32) +
                             "wait 1000\ntext written\n" + kAnswer + output(34) + kAnswer +
                             output(43) + other(0) + "text again\n" + output(43) + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // 29 is one below the limit. The script waits for this message to go before it types 30, and the
  // later checks show that 30 was taken.
  EXPECT_TRUE(has(r.texts.at("refused"), u8"30 以上の値を入力してください。"));
  // With nothing marked the message carries 先手-後手 where a marked game would show its number.
  EXPECT_TRUE(has(r.texts.at("written"), u8"対局(先手-後手)を標準棋譜形式で出力しました。"))
      << r.texts.at("written");
  EXPECT_FALSE(read_text_file(in.path("cur.kif")).empty());
  const std::string mox = read_text_file(in.path("kifout.mox"));
  ASSERT_EQ(mox.size(), 140u);
  // The lengths are given explicitly because these strings contain NUL bytes, at which a plain C
  // string would end.
  EXPECT_EQ(mox.substr(0, 2), std::string("\0\0", 2));
  EXPECT_EQ(mox.substr(2, 8), std::string("cur.kif\0", 8));
  // Two 16-bit numbers, low byte first: 0x1e is 30, the lines per page just typed, and 0x48 is 72,
  // the characters per line left at the default.
  EXPECT_EQ(mox.substr(130, 4), std::string("\x1e\0\x48\0", 4));  // 30 and 72
  // The screen was left and opened again within the same run, and shows the saved values instead
  // of the defaults.
  EXPECT_TRUE(has(r.texts.at("again"), u8"cur.kif"));
  EXPECT_TRUE(has(r.texts.at("again"), u8"  30"));
}

TEST(GameOutput, RefusedNamesUncreatableFileOverwriteQuestionAndFailingPrinter) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), results({0}));
  write_text_file(in.path("kept.kif"), "keep me\n");
  // The stub reads all its input before it fails, so the error comes from its exit status and not
  // from a pipe closed early.
  in.tool("lpr", "cat > /dev/null\nexit 1\n");
  const std::string script =
      "wait 300\n" + other(0) + output(8) + retype("MOXDB_B.dat") + "wait 300\ntext table\n" +
      "wait 2500\n" + output(8) + retype("missing-dir/out.kif") + output(32) +
      "wait 1000\ntext uncreatable\n" + kAnswer + output(8) + retype("kept.kif") + output(32) +
      "wait 500\ntext question\n" + click(kBoardX, 380, "R") + "wait 300\n" + output(32) +
      kAnswer + "wait 1000\n" + kAnswer + output(40) +
      "wait 1000\ntext printer\n" + kAnswer + output(43) + kQuit;
  const auto r = run(in, kArgs, db.dir, script, path_env(in));
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // A table of the database is refused as soon as its name is entered, before any output is
  // started.
  EXPECT_TRUE(has(r.texts.at("table"), u8"MOXDB_B.dat には出力できません。"));
  // The folder missing-dir does not exist, so the file cannot be created. The system's reason is
  // matched only as far as "di".
  EXPECT_TRUE(has(r.texts.at("uncreatable"),
                  u8"出力ファイル missing-dir/out.kif が作成出来ません。(No such file or di"))
      << r.texts.at("uncreatable");
  EXPECT_TRUE(has(r.texts.at("question"), u8"出力ファイルが既にあります。上書きします。"));
  // Answered no first, then yes: the current game replaced the file.
  EXPECT_EQ(read_text_file(in.path("kept.kif")).find("keep me"), std::string::npos);
  // The old text would be gone from an emptied file as well; the dashes show that a game was
  // written in its place.
  EXPECT_NE(read_text_file(in.path("kept.kif")).find("------"), std::string::npos);
  EXPECT_TRUE(has(r.texts.at("printer"), u8"プリンタ出力エラーです。")) << r.texts.at("printer")
                                                                        << r.texts.at("question");
}

TEST(GameOutput, ARightButtonStopsTheOutputAfterTheCurrentGame) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), results({1, 2, 3}));
  // The position of cell 32, worked out here so that the press can follow the click directly.
  // Cells stand four to a row and 11 columns apart: x = (0 * 11 + 14) * 8 + 39 = 151, y = (8 + 7)
  // * 16 + 7 = 247.
  const int x = ((32 % 4) * 11 + 12 + 2) * 8 + 39, y = (32 / 4 + 6 + 1) * 16 + 7;
  // The right button is held for a while, so the output can notice it between two games.
  const std::string script = "wait 300\n" + other(0) + output(1) + output(24) + drag_marks(0, 2) +
                             "click L " + std::to_string(x) + " " + std::to_string(y) +
                             "\npress R\nwait 300\nrelease R\nwait 1000\ntext stopped\n" +
                             kAnswer + output(43) + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("stopped"), u8"棋譜出力を中断しました。")) << r.texts.at("stopped");
  // The press is seen after the first or the second game.
  const std::string csa = read_text_file(db.path("kifout.csa"));
  // Game 1 must stand complete at the start of the file: a stop takes effect after a game and does
  // not cut one short.
  const std::string first = crlf(exported(db.dir, 1, true));
  EXPECT_EQ(csa.substr(0, first.size()), first);
  // A "/" line stands between games, so one game gives none, two give one, and two separators
  // would mean that all three were written.
  EXPECT_LT(count_of(csa, "/\r\n"), 2);
}

// ---- deletion ----------------------------------------------------------------------

TEST(GameDeletion, MarkedGamesGoWithTheirRowsAndTheListIsRewritten) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), results({0, 1, 2, 3, 4, 5}));
  // The first round is answered with the right button, which means no. The same two lines are then
  // marked again and confirmed, so the refusal must have left the list and the games alone.
  const std::string script = "wait 300\n" + other(8) + drag_marks(1, 2) +
                             "text question\nshot deletion.png\n" + click(kBoardX, 380, "R") +
                             "wait 300\n" + other(8) + drag_marks(1, 2) + kAnswer +
                             "wait 1000\ntext deleted\nshot deleted.png\n" + kAnswer + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("question"), u8"2 件削除します。"));
  EXPECT_TRUE(has(r.texts.at("question"), u8"よろしいですか？"));
  EXPECT_TRUE(has(r.texts.at("deleted"), u8"対局(対局番号=000001)を削除しました。"));
  EXPECT_TRUE(has(r.texts.at("deleted"), u8"対局(対局番号=000002)を削除しました。"));
  // The remaining games keep their order, and the deleted ones leave no gap in the list.
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), results({0, 3, 4, 5}));
  const std::string ls = gametool(db.dir, {"ls"}).out;
  EXPECT_NE(ls.find("4件 検索しました。"), std::string::npos) << ls;
  EXPECT_EQ(ls.find("000001"), std::string::npos);
  EXPECT_EQ(ls.find("000002"), std::string::npos);
  // The oracle checks the game tables against each other, so rows left behind by a deleted game
  // would show. Table b has one row a game: 6 - 2 = 4.
  const auto rows = testing::expect_game_tables_consistent(db.dir);
  EXPECT_EQ(rows.b.size(), 4u);
}

TEST(GameDeletion, AGameAlreadyGoneIsReportedAndTheOthersAreDeleted) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // Removed before gamebank starts, so the list written below names a game that no longer exists.
  ASSERT_EQ(gametool(db.dir, {"rm", "-f", "-K", "対局番号 = \"000003\""}).code, 0);
  write_text_file(in.path("dbbno.mox"), results({2, 3, 4}));
  // Each showing of the page stops at the missing game with its message
  // (three seconds).
  const std::string script = "wait 300\n" + other(8) + "wait 3500\n" + click(4 * 80 + 40, 8) +
                             "wait 3500\n" + click(7 * 80 + 40, 8) + kAnswer +
                             "wait 1000\ntext deleted\n" + kAnswer + other(8) +
                             "wait 500\ntext empty\nwait 3000\n" + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // The missing game is reported and passed over: game 4, listed after it, is still deleted.
  EXPECT_TRUE(has(r.texts.at("deleted"), u8"対局(対局番号=000003)は登録されていません。"))
      << r.texts.at("deleted");
  EXPECT_TRUE(has(r.texts.at("deleted"), u8"対局(対局番号=000004)を削除しました。"));
  // The missing game leaves the list together with the deleted ones, so the file ends up empty.
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), "");
  // With an empty list the deletion screen has nothing to offer and gives this message.
  EXPECT_TRUE(has(r.texts.at("empty"), u8"検索レコードが一件もありません"));
  (void)testing::expect_game_tables_consistent(db.dir);
}

// ---- CSA reading and registering the current game -----------------------------------

TEST(CsaReading, OneGameAtATimeThenRegisteredAsNewAndAsAnUpdate) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // kifout.csa in the database folder is the name the reading screen starts with, so the script
  // need not type one. The file holds three games: 甲21, 甲22 and 甲23.
  std::filesystem::copy_file(fixture_csa("suite-multi.csa"), db.path("kifout.csa"));
  // After the third game the fourth press meets the end of the file. Reading then restarts, stops
  // at the second game and leaves the screen with that game current, so it is the one registered,
  // first as new and then as an update.
  const std::string script =
      "wait 300\n" + other(2) + "shot csa_reading.png\n" + reading(16) + "text first\n" +
      reading(17) + "text second\n" + reading(17) + "text third\n" + reading(17) +
      "wait 3500\ntext end\n" + reading(16) + reading(17) + "text again\n" + reading(19) +
      "text main\n" + other(1) + "text registration\n" + registration(1) +
      "wait 1000\ntext new\n" + kAnswer + "text after_new\n" + other(1) + registration(2) +
      "wait 1000\ntext update\n" + kAnswer + other(2) + reading(0) + retype("nothing.csa") +
      reading(17) + "wait 500\ntext no_file\nwait 3000\n" + reading(19) + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("first"), u8"甲21")) << r.texts.at("first");
  EXPECT_TRUE(has(r.texts.at("second"), u8"甲22"));
  EXPECT_TRUE(has(r.texts.at("third"), u8"甲23"));
  // The end of the file: the third game stays.
  EXPECT_TRUE(has(r.texts.at("end"), u8"甲23"));
  EXPECT_TRUE(has(r.texts.at("again"), u8"甲22"));
  EXPECT_TRUE(has(r.texts.at("main"), u8"甲22"));
  EXPECT_TRUE(has(r.texts.at("registration"), u8"対局登録 (現対局をDBに登録します)"));
  // Six games and one new one make seven; the update has to reuse number 6, or there would be
  // eight. The moves are compared with game 3, the stored copy of the same game.
  const std::string ls = gametool(db.dir, {"ls"}).out;
  EXPECT_NE(ls.find("7件 検索しました。"), std::string::npos) << ls;
  EXPECT_NE(ls.find("甲22-乙22             勝敗？ 戦型不詳   棋戦不詳     000006"),
            std::string::npos)
      << ls;
  // The update replaced game 6: the same moves, still seven games.
  EXPECT_EQ(exported(db.dir, 6, true).substr(exported(db.dir, 6, true).find("N+")),
            exported(db.dir, 3, true).substr(exported(db.dir, 3, true).find("N+")));
  // A name without a file is reported only when a game is asked for, and the screen can still be
  // left normally.
  EXPECT_TRUE(has(r.texts.at("no_file"), u8"CSA ファイル nothing.csa が見つかりません。"));
  const auto rows = testing::expect_game_tables_consistent(db.dir);
  EXPECT_EQ(rows.b.size(), 7u);
}

TEST(CsaRegistration, WholeFileAsNewGamesThenAnExportAsUpdates) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  std::filesystem::copy_file(fixture_csa("suite-multi.csa"), db.path("kifout.csa"));
  // Exported before gamebank runs, so it holds just the first six games with their numbers; it is
  // both the input of the second registration and the expected result.
  write_text_file(in.path("export.csa"), gametool(db.dir, {"kf", "-c"}).out);
  // The first file adds three games, 6 + 3 = 9. The export then matches stored numbers, so its six
  // games are updates and the total stays 9 instead of growing to 15.
  const std::string script = "wait 300\n" + other(3) + registering(16) + "wait 2000\ntext new\n" +
                             kAnswer + registering(0) + retype("export.csa") + registering(16) +
                             "wait 3000\ntext update\n" + kAnswer + registering(19) + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  const std::string ls = gametool(db.dir, {"ls"}).out;
  EXPECT_NE(ls.find("9件 検索しました。"), std::string::npos) << ls;
  // New games take the numbers after the highest one in use, here 5.
  for (const char* n : {"000006", "000007", "000008"}) EXPECT_NE(ls.find(n), std::string::npos);
  // Re-registering the export changed nothing stored but the games' rows.
  EXPECT_EQ(gametool(db.dir, {"kf", "-c", "-K", "対局番号 < \"000006\""}).out,
            read_text_file(in.path("export.csa")));
  const auto rows = testing::expect_game_tables_consistent(db.dir);
  EXPECT_EQ(rows.b.size(), 9u);
}

TEST(CsaRegistration, ARightButtonStopsTheRunAfterTheCurrentGame) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  std::filesystem::copy_file(fixture_csa("suite-multi.csa"), db.path("kifout.csa"));
  // Cell 16 on this screen, worked out like the output button but from row 8: x = 151, y = (4 + 8
  // + 1) * 16 + 7 = 215.
  const int x = ((16 % 4) * 11 + 12 + 2) * 8 + 39, y = (16 / 4 + 8 + 1) * 16 + 7;
  const std::string script = "wait 300\n" + other(3) + "click L " + std::to_string(x) + " " +
                             std::to_string(y) + "\npress R\nwait 300\nrelease R\nwait 1000\n" +
                             "text stopped\n" + kAnswer + registering(19) + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("stopped"), u8"棋譜登録を中断しました。")) << r.texts.at("stopped");
  // Output and registration stop in the same way but have separate messages; this makes sure the
  // right one is shown.
  EXPECT_FALSE(has(r.texts.at("stopped"), u8"棋譜出力を中断しました。"));
  // The press is seen after the first or the second game, never after none
  // or all of the three.
  const auto rows = testing::expect_game_tables_consistent(db.dir);
  // One or two of the three games were added to the six, giving 7 or 8.
  EXPECT_GE(rows.b.size(), 7u);
  EXPECT_LT(rows.b.size(), 9u);
}

// ---- external programs --------------------------------------------------------------

TEST(OtherMenuPrograms, PagerEditorAndShellGetArgumentVectors) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  std::filesystem::copy_file(fixture_csa("suite-multi.csa"), db.path("kifout.csa"));
  // The output screen's pager shows the standard-form file, which this test does not produce
  // itself.
  write_text_file(db.path("kifout.kif"), "shown by the pager\r\n");
  const std::string log = in.path("calls");
  const auto stub = [&](const char* name) {
    // Each call appends one line with the name, the number of arguments and every argument, each
    // ended by a bar. printf repeats its format for extra arguments, so a path containing spaces
    // would still show as a single one.
    return in.tool(name, "printf '%s|' " + std::string(name) + " \"$#\" \"$@\" >> '" + log +
                             "'\necho >> '" + log + "'\n");
  };
  std::map<std::string, std::string> env = path_env(in);
  // The variables name the stubs by the path that tool() returns.
  env["PAGER"] = stub("pager");
  env["EDITOR"] = stub("editor");
  env["SHELL"] = stub("shell");
  // Each program is started from several screens: the shell from the menu, registering and reading
  // (3 calls), the editor from registering and reading (2), the pager from registering, reading
  // and output (3). A game is read after each return to the reading screen to see where reading
  // goes on.
  const std::string script =
      "wait 300\n" + other(9) + "wait 500\n" + other(3) + registering(8) + "wait 500\n" +
      registering(9) + "wait 500\n" + registering(10) + "wait 500\n" + registering(19) + other(2) +
      reading(17) + reading(8) + "wait 500\n" + reading(17) + "text after_pager\n" + reading(10) +
      "wait 500\n" + reading(17) + "text after_shell\n" + reading(9) + "wait 500\n" +
      reading(17) + "text after_editor\n" + reading(19) + other(0) + output(33) + "wait 500\n" +
      output(18) + retype("80") + "text chars\n" + output(43) + other(1) + registration(0) +
      "text cancelled\n" + kQuit;
  const auto r = run(in, kArgs, db.dir, script, env);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  const std::string csa = db.path("kifout.csa");
  const std::string calls = read_text_file(log);
  // The shell gets no argument at all, the editor just the path of the file in use.
  EXPECT_NE(calls.find("shell|0|\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("editor|1|" + csa + "|\n"), std::string::npos) << calls;
  EXPECT_EQ(count_of(calls, "shell|0|"), 3) << calls;
  EXPECT_EQ(count_of(calls, "editor|1|"), 2) << calls;
  EXPECT_EQ(count_of(calls, "pager|1|"), 3) << calls;
  EXPECT_NE(calls.find("pager|1|" + db.path("kifout.kif")), std::string::npos) << calls;
  // The reading goes on after the pager and the shell where it stopped, and
  // starts again after the editor.
  EXPECT_TRUE(has(r.texts.at("after_pager"), u8"甲22")) << r.texts.at("after_pager");
  EXPECT_TRUE(has(r.texts.at("after_shell"), u8"甲23")) << r.texts.at("after_shell");
  EXPECT_TRUE(has(r.texts.at("after_editor"), u8"甲21")) << r.texts.at("after_editor");
  // The new value shows at once on the screen; nothing is written to an output file here.
  EXPECT_TRUE(has(r.texts.at("chars"), u8"行文字数   80")) << r.texts.at("chars");
  // 中止 registers nothing.
  EXPECT_NE(gametool(db.dir, {"ls"}).out.find("6件 検索しました。"), std::string::npos);
}

}  // namespace
}  // namespace mox
