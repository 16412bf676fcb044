// TXTCONV: converts game records of the plain-text record format into CSA
// game files on standard output, one game a file, separated by "/" lines.
//
//   TXTCONV [-p yyyy[mmdd] -c] file-or-pattern [file-or-pattern...]
//
// The text format, line by line:
//   header    表題：title  ｺﾒﾝﾄ：description  先手：name  後手：name
//             (後手： ends the header)
//   position  先番：先手番  反転：OFF  先手持駒：  後手持駒：  (the even start
//             only), *comment, empty lines and lines beginning with ":"
//   moves     "7776" (destination, origin), "2277+" (promotes), "55KA"
//             (a drop; OU HI KA KI GI KE KY HU), *comment, MAKE (resigned),
//             BREAK (broken off)
// A file's CSA lines are written only once the whole file was converted;
// the first failing file ends the run with exit code 1. Messages go to
// standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/board_array.h"
#include "platform/console_text.h"
#include "platform/sjis.h"
#include "tools/convert_common/converted_game.h"
#include "tools/convert_common/file_search.h"
#include "tools/convert_common/run_output.h"
#include "tools/convert_common/text_lines.h"

namespace mox {
namespace {

const char* const kUsage =
    "将棋DB 棋譜変換コマンド TXTCONV Ver. 1.0\n\n"
    "TXTCONV [-p yyyy[mmdd] -c] 入力ファイル名(wild card可) [入力ファイル名...]\n\n"
    "        -p yyyy[mmdd]:  対局日\n"
    "        -c 先後マーク変換(▲△)をする\n";

// The drop codes of the text format by kind ("HU" is the pawn here).
const char* const kDropCodes[8] = {"OU", "HI", "KA", "KI", "GI", "KE", "KY", "HU"};

// Position lines that must come before the first move: 先番, 反転 and the
// two hands.
constexpr int kPositionLines = 4;

struct txt_run {
  std::string date;            // "" or the eight characters after -p
  bool marks = false;          // -c
  std::vector<bool> not_file;  // per argument: an option or the date
  int files = 0;               // arguments left as file patterns
};

void err(const char* fmt, const char* a, const char* b = "") {
  console_printf(console_stream::err, fmt, a, b);
}

bool all_digits(const char* s) {
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// The command line. 0, or 1 when the usage must be shown: no argument, an
// unknown option, a -p without a date of 4 to 8 digits, or no file at all.
int txt_options(int argc, char** argv, txt_run* run) {
  if (argc <= 1) return 1;
  run->not_file.assign(static_cast<std::size_t>(argc), false);
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') {
      ++run->files;
      continue;
    }
    run->not_file[static_cast<std::size_t>(i)] = true;
    char c = a[1];
    if (c == 'c' || c == 'C') {
      run->marks = true;
    } else if (c == 'p' || c == 'P') {
      if (i + 1 >= argc) return 1;
      const char* d = argv[i + 1];
      std::size_t n = std::strlen(d);
      if (n < 4 || n > 8 || !all_digits(d)) return 1;
      run->date = "00000000";
      run->date.replace(0, n, d);
      run->not_file[static_cast<std::size_t>(++i)] = true;
    } else {
      return 1;
    }
  }
  return run->files > 0 ? 0 : 1;
}

// With -c, the marks of the text's own character set (EB A7, EB A5) become
// ▲ and △, in place.
void mark_convert(std::string* text) {
  for (std::size_t i = 0; i < text->size();) {
    auto lead = static_cast<unsigned char>((*text)[i]);
    if (!sjis_lead(lead) || i + 1 >= text->size()) {
      ++i;
      continue;
    }
    auto trail = static_cast<unsigned char>((*text)[i + 1]);
    if (lead == 0xEB && (trail == 0xA7 || trail == 0xA5)) {
      text->replace(i, 2, trail == 0xA7 ? "▲" : "△");
    }
    i += 2;
  }
}

bool digit19(char c) { return c >= '1' && c <= '9'; }

enum class txt_state { header, position, moves, end };

struct txt_file {
  const txt_run* run = nullptr;
  line_list* out = nullptr;
  txt_state state = txt_state::header;
  int counter = 0;  // position lines seen; 4 before the first move
  board_array board;
};

int append(txt_file* f, const std::string& line) { return line_append(f->out, line); }

int comment_line(txt_file* f, const std::string& line) {
  std::string text = line.substr(1);
  if (f->run->marks) mark_convert(&text);
  return append(f, "'注釈:" + text);
}

// A move line: two destination digits, then two origin digits (and a
// promotion mark) or a drop code.
int move_line(txt_file* f, const std::string& line) {
  auto fail = [&]() {
    err("指し手エラーです。(%s)\n", line.c_str());
    return 1;
  };
  std::size_t n = line.size();
  if (n < 4 || n > 5 || !digit19(line[0]) || !digit19(line[1])) return fail();
  int to = (line[0] - '0') * 10 + (line[1] - '0');
  int from = 0, kind = -1;
  bool promote = false;
  if (digit19(line[2]) && digit19(line[3]) && !(n == 5 && digit19(line[4]))) {
    from = (line[2] - '0') * 10 + (line[3] - '0');
    promote = n == 5;
  } else {
    for (int k = 0; k < 8; ++k) {
      if (line.compare(2, 2, kDropCodes[k]) == 0) kind = k;
    }
    if (kind < 0) return fail();
  }
  std::string csa;
  if (!play_converted_move(f->board, from, to, promote, kind, &csa)) return fail();
  return append(f, csa) == 0 ? 0 : fail();
}

// The value of a keyword line, or nullptr when the line does not begin
// with the keyword.
const char* value_of(const std::string& line, const char* keyword) {
  return starts_with(line, keyword) ? line.c_str() + std::strlen(keyword) : nullptr;
}

int header_line(txt_file* f, const std::string& line) {
  static const struct {
    const char* keyword;
    const char* csa;
  } kHeader[] = {{"表題：", "'棋戦名:"}, {"ｺﾒﾝﾄ：", "'戦型:"}, {"先手：", "N+"}, {"後手：", "N-"}};
  for (const auto& h : kHeader) {
    if (const char* v = value_of(line, h.keyword)) {
      if (h.csa[0] == 'N' && h.csa[1] == '-') f->state = txt_state::position;
      return append(f, std::string(h.csa) + v);
    }
  }
  err("%s:行変換エラーです。(%s)\n", "TXTCONV", line.c_str());
  return 1;
}

int position_line(txt_file* f, const std::string& line) {
  if (const char* v = value_of(line, "先番：")) {
    if (std::strcmp(v, "先手番") != 0) {
      err("%sは先手番しかダメです。(%s)\n", "先番", line.c_str());
      return 1;
    }
    f->counter = 1;
    return 0;
  }
  if (const char* v = value_of(line, "反転：")) {
    if (std::strcmp(v, "OFF") != 0) {
      err("%sはOFFしかダメです。(%s)\n", "反転", line.c_str());
      return 1;
    }
    ++f->counter;
    return 0;
  }
  const char* hand = value_of(line, "先手持駒：");
  if (hand == nullptr) hand = value_of(line, "後手持駒：");
  if (hand != nullptr) {
    if (*hand != '\0') {
      console_printf(console_stream::err, "開始局面は平手しかダメです。\n");
      return 1;
    }
    ++f->counter;
    return 0;
  }
  if (line[0] == '*') return comment_line(f, line);
  if (line.size() == 4 && f->counter == kPositionLines &&
      line.find_first_not_of("123456789") == std::string::npos) {
    if (append(f, "PI\n+") != 0) return 1;
    converted_board_start(f->board);
    f->state = txt_state::moves;
    return move_line(f, line);
  }
  if (line.empty() || line[0] == ':') return 0;
  err("%s:行チェックエラーです。(%s)\n", "TXTCONV", line.c_str());
  return 1;
}

int moves_line(txt_file* f, const std::string& line) {
  if (line[0] == '*') return comment_line(f, line);
  const char* end = line == "MAKE" ? "%TORYO" : line == "BREAK" ? "%JISHOGI" : nullptr;
  if (end != nullptr) {
    f->state = txt_state::end;
    if (append(f, end) == 0) return 0;
    err("指し手エラーです。(%s)\n", line.c_str());
    return 1;
  }
  return move_line(f, line);
}

// Converts one file into out. 0, or 1 after a message.
int convert_text_file(const txt_run& run, const std::string& path, line_list* out) {
  line_reader in;
  in.file = std::fopen(path.c_str(), "rb");
  if (in.file == nullptr) {
    err("%s: %s\n", "TXTCONV", std::strerror(errno));
    return 1;
  }
  txt_file f;
  f.run = &run;
  f.out = out;
  int result = 0;
  std::string line;
  bool too_long = false;
  while (f.state != txt_state::end && read_text_line(&in, &line, &too_long)) {
    if (too_long) {
      err("%s:行が長すぎます。(%s)\n", "TXTCONV", line.c_str());
      result = 1;
    } else if (f.state == txt_state::header) {
      result = header_line(&f, line);
    } else if (f.state == txt_state::position) {
      result = position_line(&f, line);
    } else {
      result = moves_line(&f, line);
    }
    if (result != 0) break;
  }
  std::fclose(in.file);
  if (result == 0 && (f.state == txt_state::header || f.state == txt_state::position)) {
    // Without a move section the lines are no game that can be registered.
    err("%s:指し手がありません。(%s)\n", "TXTCONV", path.c_str());
    result = 1;
  }
  return result;
}

int txtconv_main(int argc, char** argv) {
  console_setup();
  txt_run run;
  if (txt_options(argc, argv, &run) != 0) {
    console_printf(console_stream::out, "%s", kUsage);
    return finish_output("TXTCONV");
  }
  int rc = 0;
  bool first = true;
  for (int i = 1; i < argc && rc == 0; ++i) {
    if (run.not_file[static_cast<std::size_t>(i)]) continue;
    file_search search;
    std::string name;
    // A name that matches no file is passed over.
    for (int st = find_first(argv[i], &search, &name); st == 0 && rc == 0;
         st = find_next(&search, &name)) {
      line_list game;
      if (convert_text_file(run, search.dir + name, &game) != 0) {
        rc = 1;
        break;
      }
      write_converted_game(&game, run.date, &first);
    }
  }
  return finish_output("TXTCONV") != 0 ? 1 : rc;
}

}  // namespace
}  // namespace mox

int main(int argc, char** argv) { return mox::txtconv_main(argc, argv); }
