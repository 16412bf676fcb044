// BOOKTOOL's command line and usage text.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/booktool/booktool.h"

namespace mox {

booktool_options g_book;

namespace {

const char* const kVerbs[] = {"kf", "rm", "wt"};

const char* const kUsage[] = {
    "将棋DB 定跡管理コマンド BOOKTOOL Ver. 1.0",
    "",
    "BOOKTOOL kf  filename[.csa][-n xxx][-A~-F DBファイル名] 定跡手の標準出力",
    "       kf -c            同上                          定跡手CSA形式出力",
    "       rm -f            同上                          定跡手の削除",
    "       wt file[.csa][-n xxx][-e xxx][-a xxx]          定跡手の登録",
    "                                 [-A~-F DBファイル名]",
    "",
    "       filename.csa 定跡局面・定跡手を記述したCSA形式のファイル",
    "       [-n xxx]",
    "          「filename.csaで指定した局面から xxx 手進んだ局面まで」とい",
    "          う意味の範囲指定。省略時のデフォルト値は rd,rmの時 xxx=1、wt",
    "          の時は「filename.csaに記述されている指し手全て」が対象となる。",
    "       [-e xx..x] 形勢評価値を一括指定(10進数)。省略時のデフォルト値 100。",
    "                  csaファイル中に個別指定があればそちらが採用される。",
    "       [-a xx..x] 属性を一括指定(10進数)。省略時のデフォルト値は100。",
    "                  csaファイル中に個別指定があればそちらが採用される。",
    "       [-A~-F DBファイル名]",
    "          [-A DB_Aファイル名][-E DB_Eファイル名][-F DB_Fファイル名]",
};

// The number of a -n word as atoi reads it (leading blanks and a sign, up to
// the first other character, 0 without digits), held in a long so that a
// long run of digits is a large number rather than a wrapped one.
long range_number(const char* word) {
  errno = 0;
  long v = std::strtol(word, nullptr, 10);
  if (errno == ERANGE) v = v < 0 ? LONG_MIN : LONG_MAX;
  return v;
}

// A -e or -a word: decimal digits only (an empty word is 0) and a value that
// a 16-bit field holds; false otherwise.
bool option_number(const char* word, std::int16_t* out) {
  long v = 0;
  for (const char* p = word; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > INT16_MAX) return false;
  }
  *out = static_cast<std::int16_t>(v);
  return true;
}

}  // namespace

int parse_booktool_args(tool_frame* f, int argc, char** argv) {
  if (argc <= 1) return 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (i == 1) f->verb_text = a;
    if (a[0] != '-') {
      if (i >= 2 && csa_file_argument(f, a) != 0) return 1;
      continue;
    }
    if (take_path_option(f, "AEF", argc, argv, &i)) continue;
    const char c = a[1];
    if (c == 'n') {
      if (i + 1 >= argc) continue;
      const long v = range_number(argv[++i]);
      if (v == 0) return 1;
      if (v > kMaxBookRange) {
        tool_err("-n オプションは %d までです。\n\n", kMaxBookRange);
        return 1;
      }
      g_book.range = v < INT_MIN ? INT_MIN : static_cast<int>(v);
      continue;
    }
    if (c == 'e' || c == 'a') {
      if (i + 1 >= argc) continue;
      if (!option_number(argv[++i], c == 'e' ? &g_book.value : &g_book.attribute)) return 1;
      continue;
    }
    if (c == 'c' || c == 'f') {
      if (a[2] != '\0' || f->option != kToolOptNone) return 1;
      f->option = c;
      continue;
    }
    return 1;
  }
  if (f->file_argument == nullptr || f->verb_text == nullptr) return 1;
  f->verb = -1;
  for (int v = 0; v < 3; ++v) {
    if (std::strcmp(f->verb_text, kVerbs[v]) == 0) f->verb = v;
  }
  switch (f->verb) {
    case kBookVerbKf:
      if (f->option != kToolOptNone && f->option != kToolOptCsa) return 1;
      break;
    case kBookVerbRm:
      if (f->option != kToolOptForce) return 1;
      break;
    case kBookVerbWt:
      if (f->option != kToolOptNone) return 1;
      break;
    default:
      return 1;
  }
  if (f->verb != kBookVerbWt && g_book.range == 0) g_book.range = 1;
  return 0;
}

void print_booktool_usage() {
  for (const char* line : kUsage) tool_out("%s\n", line);
}

}  // namespace mox
