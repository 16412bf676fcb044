// PROBTOOL's command line and usage text.

#include "tools/probtool/probtool.h"

namespace mox::probtool {
namespace {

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
    if (take_path_option(f, "ACDF", argc, argv, &i)) continue;
    char c = a[1];
    // A condition after the file is a usage error (the two do not go together).
    if (c == 'K' && f->file_argument != nullptr) return 1;
    // -K, -c, -f, -n; anything else is a usage error.
    if (int rc = take_common_option(f, argc, argv, &i); rc != 0) return rc == 2 ? 2 : 1;
  }
  if (check_verb_option(f) != 0) return 1;
  // wt needs its file.
  return f->verb == kVerbWt && f->file_argument == nullptr ? 1 : 0;
}

void print_usage() {
  for (const char* line : kUsage) tool_out("%s\n", line);
}

}  // namespace mox::probtool
