// kifconv: converts game records in the KIF text format into CSA game files
// on standard output, one game a file, separated by "/" lines.
//
//   kifconv [name.kif ...]    the files (patterns allowed) in turn
//   kifconv < name.kif        standard input
//   kifconv -h                the usage
//
// What is read of a KIF record:
//   header  "# 対  局  日：yyyy/mm/dd", "# コメント  ：text", "手合割：平手",
//           "先手：name", "後手：name"; the line beginning with "手数" starts
//           the moves. Other header lines are ignored, but a board diagram
//           (先手番/後手番, 持駒 lines, the grid) is a start that is not the
//           even game and is refused.
//   moves   "number move-text [time]" lines such as "1 ７六歩(77)",
//           "4 同　銀(31)", "5 ４五角打"; "投了" and "中断" end the game; a
//           move number alone or a "変化：" section ends the moves. Lines whose
//           first word is not a number (comments, notes) are ignored.
// Only even games can be converted. Messages go to standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/board_array.h"
#include "platform/console_text.h"
#include "tools/convert_common/converted_game.h"
#include "tools/convert_common/file_search.h"
#include "tools/convert_common/run_output.h"
#include "tools/convert_common/text_lines.h"

namespace mox {
namespace {

constexpr const char* kProgram = "kifconv";
constexpr const char* kMoveError = "指し手エラーです。(%s)\n";
constexpr const char* kHandicapError = "手合は平手しか変換できません(%s)。\n";
constexpr const char* kNotFound = "ファイル %s が見つかりません\n";

// Full-width digits "０".."９" are 82 4F .. 82 58.
constexpr unsigned char kWideDigitLead = 0x82;
constexpr unsigned char kWideZeroTrail = 0x4F;

const char* const kRankNumerals[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char* const kDropPieces[8] = {"玉", "飛", "角", "金", "銀", "桂", "香", "歩"};

void print_usage() {
  console_printf(console_stream::out, "柿木将棋棋譜 --> CSA棋譜変換 Version 1.0  1995.1\n");
  console_printf(console_stream::out, "    %s  [input_1.kif input_2.kif ...] > output.csa\n",
                 kProgram);
  console_printf(console_stream::out, "        (入力ファイルはワイルドカード指定可能)\n");
  console_printf(console_stream::out, " または、\n");
  console_printf(console_stream::out, "    %s  < input.kif > output.csa\n", kProgram);
}

void err(const char* fmt, const char* a, const char* b = "") {
  console_printf(console_stream::err, fmt, a, b);
}

enum class kif_state { header, moves, end };

struct kif_file {
  line_list* out = nullptr;
  kif_state state = kif_state::header;
  std::string date;   // yyyymmdd, or "" when the record has none
  board_array board;
  int previous = 0;   // destination of the previous move (file*10+rank), 0 none
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// A run of 1 or 2 digits at *p within [lo, hi], advancing p.
bool date_number(const char*& p, int width_max, int lo, int hi, int* value) {
  int n = 0, v = 0;
  while (digit(*p) && n < width_max) {
    v = v * 10 + (*p++ - '0');
    ++n;
  }
  *value = v;
  return n > 0 && v >= lo && v <= hi;
}

// The date of a "yyyy/mm/dd" value (month and day may have one digit; a
// time or a weekday may follow after a non-digit), or "" when the value is
// no such date.
std::string kif_date(const char* v) {
  const char* p = v;
  int year, month, day;
  for (int i = 0; i < 4; ++i) {
    if (!digit(p[i])) return "";
  }
  year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
  p += 4;
  if (*p++ != '/' || !date_number(p, 2, 1, 12, &month) || *p++ != '/' ||
      !date_number(p, 2, 1, 31, &day) || digit(*p)) {
    return "";
  }
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
  return out;
}

// True for the lines of a board diagram: the side to move of a set-up
// position, the hands, and the grid with its frame.
bool diagram_line(const std::string& line) {
  for (const char* side : {"先手番", "後手番", "上手番", "下手番"}) {
    if (starts_with(line, side)) return true;
  }
  for (const char* hand : {"持駒：", "先手の持駒：", "後手の持駒：", "上手の持駒：", "下手の持駒："}) {
    if (starts_with(line, hand)) return true;
  }
  return starts_with(line, "|") || starts_with(line, "+-");
}

const char* value_of(const std::string& line, const char* keyword) {
  return starts_with(line, keyword) ? line.c_str() + std::strlen(keyword) : nullptr;
}

int kif_header_line(kif_file* f, const std::string& line, bool too_long) {
  const char* v;
  // The values of these lines are kept: a cut one would lose text.
  bool kept = starts_with(line, "# コメント  ：") || starts_with(line, "先手：") ||
              starts_with(line, "後手：");
  if (too_long && kept) {
    err("%s:行が長すぎます。(%s)\n", kProgram, line.c_str());
    return 1;
  }
  if ((v = value_of(line, "# 対  局  日："))) {
    f->date = kif_date(v);
    return 0;
  }
  if ((v = value_of(line, "# コメント  ："))) {
    return *v == '\0' ? 0 : line_append(f->out, std::string("'注釈:") + v);
  }
  if ((v = value_of(line, "手合割："))) {
    if (starts_with(v, "平手")) return 0;
    err(kHandicapError, line.c_str());
    return 1;
  }
  if ((v = value_of(line, "先手："))) {
    return line_append(f->out, std::string("N+") + (*v != '\0' ? v : "対局者不詳"));
  }
  if ((v = value_of(line, "後手："))) {
    return line_append(f->out, std::string("N-") + (*v != '\0' ? v : "対局者不詳"));
  }
  if (starts_with(line, "手数")) {
    if (line_append(f->out, "PI\n+") != 0) return 1;
    converted_board_start(f->board);
    f->state = kif_state::moves;
    return 0;
  }
  if (diagram_line(line)) {
    // A set-up position cannot be read as an even game.
    err(kHandicapError, line.c_str());
    return 1;
  }
  return 0;
}

// The words of a line separated by blanks and tabs.
std::string next_word(const std::string& line, std::size_t* at) {
  std::size_t p = *at;
  while (p < line.size() && is_blank(line[p])) ++p;
  std::size_t q = p;
  while (q < line.size() && !is_blank(line[q])) ++q;
  *at = q;
  return line.substr(p, q - p);
}

// Parses a move text ("７六歩(77)", "同　銀(31)", "４五角打") and plays it.
bool kif_move(kif_file* f, const std::string& text, std::string* csa, int* dest) {
  if (text.size() < 4) return false;
  std::size_t at = 0;
  int to;
  if (starts_with(text, "同")) {
    if (f->previous == 0) return false;
    to = f->previous;
    at = 2;
    if (text.compare(at, 2, "　") == 0) at += 2;
  } else {
    auto lead = static_cast<unsigned char>(text[0]);
    int file = static_cast<unsigned char>(text[1]) - kWideZeroTrail;
    if (lead != kWideDigitLead || file < 1 || file > 9) return false;
    int rank = 0;
    for (int r = 0; r < 9; ++r) {
      if (text.compare(2, 2, kRankNumerals[r]) == 0) rank = r + 1;
    }
    if (rank == 0) return false;
    to = file * 10 + rank;
    at = 4;
  }
  *dest = to;
  std::string rest = text.substr(at);
  std::size_t paren = sjis_find(rest, "(");
  if (paren != std::string::npos) {
    if (rest.size() < paren + 3) return false;
    char a = rest[paren + 1], b = rest[paren + 2];
    if (a < '1' || a > '9' || b < '1' || b > '9') return false;
    bool promote = sjis_find(rest, "成(") != std::string::npos &&
                   sjis_find(rest, "不成(") == std::string::npos;
    return play_converted_move(f->board, (a - '0') * 10 + (b - '0'), to, promote, -1, csa);
  }
  for (int k = 0; k < 8; ++k) {
    if (rest.compare(0, 2, kDropPieces[k]) == 0) {
      return play_converted_move(f->board, 0, to, false, k, csa);
    }
  }
  return false;
}

int kif_move_line(kif_file* f, const std::string& line) {
  if (starts_with(line, "変化：")) {
    // The main line ends here; the variations are not converted.
    f->state = kif_state::end;
    return 0;
  }
  std::size_t at = 0;
  std::string number = next_word(line, &at);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return 0;
  std::string text = next_word(line, &at);
  if (text.empty()) {
    f->state = kif_state::end;
    return 0;
  }
  if (text == "投了" || text == "中断") {
    f->state = kif_state::end;
    if (line_append(f->out, text == "投了" ? "%TORYO" : "%CHUDAN") == 0) return 0;
    err(kMoveError, line.c_str());
    return 1;
  }
  std::string csa;
  int to = 0;
  if (!kif_move(f, text, &csa, &to) || line_append(f->out, csa) != 0) {
    f->previous = 0;
    err(kMoveError, line.c_str());
    return 1;
  }
  f->previous = to;
  return 0;
}

// Converts one record read from file into f. 0, or 1 after a message.
int convert_kif_file(std::FILE* file, kif_file* f) {
  line_reader in;
  in.file = file;
  std::string line;
  bool too_long = false;
  while (read_text_line(&in, &line, &too_long)) {
    int rc = 0;
    if (f->state == kif_state::header) {
      rc = kif_header_line(f, line, too_long);
    } else if (f->state == kif_state::moves) {
      rc = kif_move_line(f, line);
    }
    if (rc != 0) return 1;
  }
  if (f->state == kif_state::header) {
    // Without it no line was taken as a move: no game.
    console_printf(console_stream::err, "手数の行がありません。\n");
    return 1;
  }
  return 0;
}

// Converts and writes one record. 0, or 1 after a message.
int convert_and_write(std::FILE* file, bool* first) {
  line_list game;
  kif_file f;
  f.out = &game;
  if (convert_kif_file(file, &f) != 0) return 1;
  // kif_result and kif_output: the steps of the text converter.
  write_converted_game(&game, f.date, first);
  return 0;
}

// True when the path's file name (after its last "/", else its last "\")
// ends in ".kif" in any letter case.
bool kif_base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) slash = path.rfind('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".kif";
}

int convert_path(const std::string& path, bool* first) {
  if (!kif_base_name(path)) {
    err("ファイル %s は入力ファイル(%s)ではありません\n", path.c_str(), ".kif");
    return 0;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    err(kNotFound, path.c_str());
    return 0;
  }
  int rc = convert_and_write(file, first);
  std::fclose(file);
  return rc;
}

// The paths that the arguments name, one at a time: every match of an
// argument as a pattern, in order; an argument that matches no file is
// reported and passed over.
struct kif_files {
  int argc = 0;
  char** argv = nullptr;
  int index = 1;           // the argument being expanded
  bool searching = false;  // a search of it is running
  file_search search;
};

bool next_kif_file(kif_files* it, std::string* path) {
  std::string name;
  while (it->index < it->argc) {
    int st = it->searching ? find_next(&it->search, &name)
                           : find_first(it->argv[it->index], &it->search, &name);
    if (st == 0) {
      it->searching = true;
      *path = it->search.dir + name;
      return true;
    }
    if (!it->searching) err(kNotFound, it->argv[it->index]);
    it->searching = false;
    ++it->index;
  }
  return false;
}

int kifconv_main(int argc, char** argv) {
  console_setup();
  if (argc > 1 && std::strncmp(argv[1], "-h", 2) == 0) {
    print_usage();
    return finish_output(kProgram);
  }
  int rc = 0;
  bool first = true;
  if (argc <= 1) {
    rc = convert_and_write(stdin, &first);
  } else {
    kif_files files;
    files.argc = argc;
    files.argv = argv;
    std::string path;
    while (rc == 0 && next_kif_file(&files, &path)) rc = convert_path(path, &first);
  }
  return finish_output(kProgram) != 0 ? 1 : rc;
}

}  // namespace
}  // namespace mox

int main(int argc, char** argv) { return mox::kifconv_main(argc, argv); }
