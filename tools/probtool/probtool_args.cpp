// PROBTOOL's command line and usage text.
#include <cstring>
#include <string>

#include "platform/console_text.h"
#include "tools/probtool/probtool.h"

namespace mox::probtool {
namespace {

const char* const kVerbs[] = {"ls", "kf", "rm", "wt"};

const char* const kUsage[] = {
    "将棋DB 詰将棋管理コマンド PROBTOOL Ver. 1.0",
    "",
    "  PROBTOOL ls [filename[.csa]][-K 検索条件][-A~-F DBファイル名] リスト出力",
    "         ls -n                  -K... 同上              レコード数表示",
    "         kf [filename[.csa]]    -K... 同上              詰将棋標準出力",
    "         kf -c [filename[.csa]] -K... 同上              詰将棋CSA形式出力",
    "         rm -f [filename[.csa]] -K... 同上              レコード削除",
    "         wt filename[.csa][-A~-F DBファイル名]          詰将棋CSA形式登録",
    "",
    "           [-A~-F DBファイル名]",
    "                  [-A DB_Aファイル名][-C DB_Cファイル名]",
    "                  [-D DB_Dファイル名][-F DB_Fファイル名]",
    "           filename.csa と -K は同時に指定不可",
};

int path_option_table(char c) {
  switch (c) {
    case 'A': return kTableA;
    case 'C': return kTableC;
    case 'D': return kTableD;
    case 'F': return kTableF;
    default: return -1;
  }
}

}  // namespace

int parse_tool_args(tool_frame* f, int argc, char** argv) {
  if (argc <= 1) return 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (i == 1) f->verb_text = a;
    if (a[0] != '-') {
      // A word at index 2 or 3 names the CSA file (a later one replaces an
      // earlier); words from index 4 on are skipped.
      if (i == 2 || i == 3) {
        if (f->clause != nullptr) return 1;
        if (csa_file_argument(f, a) != 0) return 1;
      }
      continue;
    }
    char c = a[1];
    int table = path_option_table(c);
    if (table >= 0) {
      if (i + 1 < argc) tool_set_table_path(f, table, argv[++i]);
      continue;
    }
    if (c == 'K') {
      if (f->file_argument != nullptr) return 1;
      // A missing or empty condition would select every problem (and make
      // rm -f delete them all): a usage error instead.
      if (i + 1 >= argc) return 1;
      std::string text = console_argument_text(argv[++i]);
      if (condition_text_empty(text.c_str())) return 1;
      if (build_condition_clause(f, text.c_str()) != 0) return 1;
      continue;
    }
    if (c == 'c' || c == 'f' || c == 'n') {
      if (a[2] != '\0' || f->option != kToolOptNone) return 1;
      f->option = c;
      continue;
    }
    return 1;
  }
  f->verb = -1;
  for (int v = 0; v < 4; ++v) {
    if (std::strcmp(f->verb_text, kVerbs[v]) == 0) {
      f->verb = v;
      break;
    }
  }
  switch (f->verb) {
    case kVerbLs: return f->option == kToolOptNone || f->option == kToolOptCount ? 0 : 1;
    case kVerbKf: return f->option == kToolOptNone || f->option == kToolOptCsa ? 0 : 1;
    case kVerbRm: return f->option == kToolOptForce ? 0 : 1;
    case kVerbWt: return f->option == kToolOptNone && f->file_argument != nullptr ? 0 : 1;
    default: return 1;
  }
}

void print_usage() {
  for (const char* line : kUsage) tool_out("%s\n", line);
}

}  // namespace mox::probtool
