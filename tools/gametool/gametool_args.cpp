// GAMETOOL's command line and usage text.

#include "tools/gametool/gametool.h"

namespace mox {
namespace {

const char* const kUsage[] = {
    "将棋DB 対局管理コマンド GAMETOOL Ver. 1.0",
    "",
    "   GAMETOOL  ls      [-K 検索条件][-A~-F DBファイル名]       リスト出力",
    "           ls  -n  [-K 検索条件][-A~-F DBファイル名]       レコード数表示",
    "           kf      [-K 検索条件][-A~-F DBファイル名]       標準棋譜出力",
    "           kf  -c  [-K 検索条件][-A~-F DBファイル名]       CSA形式棋譜出力",
    "           rm  -f  [-K 検索条件][-A~-F DBファイル名]       レコード削除",
    "           wt  filename[.csa]   [-A~-F DBファイル名]       CSA形式棋譜登録",
    "",
    "           [-A~-F DBファイル名]",
    "                  [-A DB_Aファイル名][-B DB_Bファイル名]",
    "                  [-D DB_Dファイル名][-F DB_Fファイル名]",
};

}  // namespace

int parse_tool_args(tool_frame* f, int argc, char** argv) {
  if (argc <= 1) return 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (i == 1) f->verb_text = a;
    if (a[0] != '-') {
      if (i == 1) continue;
      // The first free word after the verb is the file of wt (the other
      // verbs ignore it); a second one (as a wildcard expansion gives) is
      // refused rather than silently dropped.
      if (f->file_argument != nullptr) return 1;
      f->file_argument = a;
      continue;
    }
    if (take_path_option(f, "ABDF", argc, argv, &i)) continue;
    // -K, -c, -f, -n; anything else is a usage error.
    if (int rc = take_common_option(f, argc, argv, &i); rc != 0) return rc == 2 ? 2 : 1;
  }
  return check_verb_option(f);
}

void print_usage() {
  for (const char* line : kUsage) tool_out("%s\n", line);
}

}  // namespace mox
