// The converters as a round trip: random legal games of the rules engine
// are written as KIF records by an independent writer (the npm rules
// library's KIF move writer, driven by tests/core/oracle/kif_writer.mjs) and
// as text records by a writer of this test; the converters turn a pattern
// of such files into one CSA file, and the CSA reader reads it back. Every
// game's moves must come back as they were played, with the right move
// count, result and date.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/game_record.h"
#include "core/legal_moves.h"
#include "core/rules.h"
#include "tests/tools/convert_run.h"

namespace mox::testing {
namespace {

const std::string kOracleDir = std::string(MOX_SOURCE_DIR) + "/tests/core/oracle";

bool writer_installed() {
  struct stat st;
  return stat((kOracleDir + "/node_modules/shogiops/package.json").c_str(), &st) == 0;
}

struct random_game {
  std::vector<move_record> moves;
  int end = 0;  // 0 resigned, 1 broken off, 2 no end line
};

// Random legal games from the even start, 1 to `longest` moves each.
std::vector<random_game> random_games(unsigned seed, int count, int longest) {
  std::vector<random_game> games;
  engine_position* pool = new_ban();  // keeps the cell pool for the whole run
  std::mt19937 rng(seed);
  static move_record legal[kMaxLegalMoves];
  for (int g = 0; g < count; ++g) {
    random_game game;
    game.end = g % 3;
    board_array board;
    even_game_board(board);
    board.w[kSideToMoveWord] = 0;
    int plies = std::uniform_int_distribution<int>(1, longest)(rng);
    for (int ply = 0; ply < plies; ++ply) {
      int n = legal_move_records(board, legal, kMaxLegalMoves);
      if (n <= 0) break;
      move_record m = legal[std::uniform_int_distribution<int>(0, n - 1)(rng)];
      if (board_apply_move(board, m) != kBoardOk) break;
      board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] ^ 1);
      game.moves.push_back(m);
    }
    games.push_back(game);
  }
  free_ban(pool);
  return games;
}

int place_file(board_word place) { return place / 100; }
int place_rank(board_word place) { return place / 10 % 10; }
bool is_drop(const move_record& m) { return m.from % 10 == 1; }

// The move as the test compares it: origin square (or the drop), destination
// and the piece after the move.
std::string move_key(const move_record& m) {
  std::string from = is_drop(m) ? "drop" : std::to_string(place_file(m.from) * 10 + place_rank(m.from));
  return from + ">" + std::to_string(place_file(m.to) * 10 + place_rank(m.to)) + ":" +
         std::to_string(m.piece_after);
}

std::string usi(const move_record& m) {
  static const char kLetters[] = "KRBGSNLP";
  auto square = [](board_word place) {
    return std::string(1, static_cast<char>('0' + place_file(place))) +
           static_cast<char>('a' + place_rank(place) - 1);
  };
  if (is_drop(m)) return std::string(1, kLetters[piece_kind_of(m.piece_after)]) + "*" + square(m.to);
  bool promotes = piece_promoted(m.piece_after) != 0 && piece_promoted(m.piece_before) == 0;
  return square(m.from) + square(m.to) + (promotes ? "+" : "");
}

// Runs node on the script with standard input and output redirected.
int run_node(const std::string& script, const std::string& in, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    int i = open(in.c_str(), O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct expected_game {
  std::vector<move_record> moves;
  std::string result;  // the header's 試合結果
  std::string date;
};

// Reads every game of the CSA text and compares it with the expectations.
void expect_games(const std::string& csa, const std::vector<expected_game>& want) {
  std::FILE* f = fmemopen(const_cast<char*>(csa.data()), csa.size(), "rb");
  ASSERT_NE(f, nullptr);
  std::string messages;
  message_sink sink = string_sink(messages);
  game_record* game = nullptr;
  for (std::size_t g = 0; g < want.size(); ++g) {
    int status = 0;
    game = read_csa(&sink, f, game, status);
    ASSERT_EQ(status, kCsaGame) << "game " << g << ": " << messages;
    ASSERT_NE(game, nullptr);
    const expected_game& w = want[g];
    ASSERT_EQ(game->count, static_cast<int>(w.moves.size())) << "game " << g;
    for (std::size_t i = 0; i < w.moves.size(); ++i) {
      EXPECT_EQ(move_key(game->moves[i].move), move_key(w.moves[i])) << "game " << g << " move " << i + 1;
    }
    EXPECT_EQ(header_text(game->header.move_count, 4), std::to_string(w.moves.size())) << g;
    EXPECT_EQ(header_text(game->header.result, 6), w.result) << "game " << g;
    EXPECT_EQ(header_text(game->header.date, 8), w.date) << "game " << g;
  }
  int status = 0;
  game = read_csa(&sink, f, game, status);
  EXPECT_EQ(status, kCsaEnd) << "more games than written";
  game_free(game);
  std::fclose(f);
}

std::string win_text(std::size_t moves) { return moves % 2 == 1 ? "先手勝" : "後手勝"; }

TEST(ConvertRoundTrip, KifRecordsOfAnIndependentWriter) {
  if (!writer_installed()) {
    GTEST_SKIP() << "shogiops is not installed in " << kOracleDir
                 << "/node_modules (./test.sh runs npm ci there); KIF round trip skipped";
  }
  std::vector<random_game> games = random_games(20261227, 24, 120);
  scratch_dir d;
  std::string input;
  std::vector<expected_game> want;
  for (std::size_t g = 0; g < games.size(); ++g) {
    char date[16];
    std::snprintf(date, sizeof date, "2024/%02d/%02d", static_cast<int>(g % 12 + 1),
                  static_cast<int>(g % 28 + 1));
    input += "sente" + std::to_string(g) + "\tgote\t" + date + "\t" +
             (games[g].end == 0 ? u8s(u8"投了") : games[g].end == 1 ? u8s(u8"中断") : "") + "\t";
    for (std::size_t i = 0; i < games[g].moves.size(); ++i) {
      input += (i ? " " : "") + usi(games[g].moves[i]);
    }
    input += "\n";
    expected_game w;
    w.moves = games[g].moves;
    w.result = games[g].end == 0 ? win_text(w.moves.size()) : games[g].end == 1 ? "中断" : "";
    char digits[16];
    std::snprintf(digits, sizeof digits, "2024%02d%02d", static_cast<int>(g % 12 + 1),
                  static_cast<int>(g % 28 + 1));
    w.date = digits;
    want.push_back(w);
  }
  d.write("games.txt", input);
  ASSERT_EQ(run_node(kOracleDir + "/kif_writer.mjs", d.path("games.txt"), d.path("kif.txt")), 0);
  std::string utf8 = read_text_file(d.path("kif.txt"));
  std::vector<std::string> records;
  for (std::size_t at = 0, next; (next = utf8.find("\n\f\n", at)) != std::string::npos;
       at = next + 3) {
    records.push_back(utf8.substr(at, next - at + 1));
  }
  ASSERT_EQ(records.size(), games.size());
  for (std::size_t g = 0; g < records.size(); ++g) {
    std::string sjis;
    ASSERT_TRUE(text_utf8_to_cp932(records[g].data(), records[g].size(), &sjis));
    for (std::size_t at = 0; (at = sjis.find('\n', at)) != std::string::npos; at += 2) {
      sjis.insert(at, "\r");
    }
    char name[32];
    std::snprintf(name, sizeof name, "g%02zu.kif", g);
    d.write(name, sjis);
  }
  tool_result r = run_in(d, "kifconv", {"g*.kif"});
  ASSERT_EQ(r.err, "");
  ASSERT_EQ(r.code, 0);
  expect_games(r.out, want);
}

// A text record of the game, as the plain-text format writes it.
std::string text_record(const random_game& game, const std::string& title) {
  static const char* const kCodes[8] = {"OU", "HI", "KA", "KI", "GI", "KE", "KY", "HU"};
  std::vector<std::string> lines = {"表題：" + title, "ｺﾒﾝﾄ：乱数対局", "先手：先手さん",
                                    "後手：後手さん", "先番：先手番", "反転：OFF",
                                    "先手持駒：", "後手持駒：", "", ":局面の注記"};
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const move_record& m = game.moves[i];
    std::string to = std::to_string(place_file(m.to) * 10 + place_rank(m.to));
    if (is_drop(m)) {
      lines.push_back(to + kCodes[piece_kind_of(m.piece_after)]);
    } else {
      bool promotes = piece_promoted(m.piece_after) != 0 && piece_promoted(m.piece_before) == 0;
      lines.push_back(to + std::to_string(place_file(m.from) * 10 + place_rank(m.from)) +
                      (promotes ? "+" : ""));
    }
    if (i % 4 == 2) lines.push_back("*" + std::to_string(i + 1) + "手目");
  }
  if (game.end == 0) lines.push_back("MAKE");
  if (game.end == 1) lines.push_back("BREAK");
  return crlf(lines);
}

TEST(ConvertRoundTrip, TextRecords) {
  // (The first move of the even start is a board move, as the text format
  // needs: it is what ends the position section.)
  std::vector<random_game> games = random_games(19950115, 24, 120);
  scratch_dir d;
  std::vector<expected_game> want;
  for (std::size_t g = 0; g < games.size(); ++g) {
    std::string title = g % 2 == 0 ? "千日手の研究" : "練習対局";
    char name[32];
    std::snprintf(name, sizeof name, "t%02zu.txt", g);
    d.write(name, text_record(games[g], title));
    expected_game w;
    w.moves = games[g].moves;
    if (games[g].end == 0) w.result = win_text(w.moves.size());
    if (games[g].end == 1) w.result = g % 2 == 0 ? "千日手" : "持将棋";
    w.date = "20240303";
    want.push_back(w);
  }
  tool_result r = run_in(d, "TXTCONV", {"t*.txt", "-p", "20240303"});
  ASSERT_EQ(r.err, "");
  ASSERT_EQ(r.code, 0);
  expect_games(r.out, want);
}

}  // namespace
}  // namespace mox::testing
