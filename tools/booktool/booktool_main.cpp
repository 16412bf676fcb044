// BOOKTOOL's main: the shared tool main with the book tables; the verb reads
// the CSA file named on the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bookbank/book_table.h"
#include "core/game_tables.h"
#include "tools/booktool/booktool.h"
#include "tools/booktool/booktool_verbs.h"

namespace mox {
namespace {

int run_verb(tool_frame* f) {
  std::FILE* in = std::fopen(f->file_argument, "rb");
  if (in == nullptr) {
    tool_err("BOOKTOOL: %s\n", std::strerror(errno));
    return 1;
  }
  const int rc = f->verb == kBookVerbWt ? book_write_verb(in) : book_list_verb(in);
  std::fclose(in);
  return rc;
}

}  // namespace

int booktool_main(int argc, char** argv) {
  static const tool_program program = {
      "BOOKTOOL",
      {"MOXDB_A", "MOXDB_E", "MOXDB_F", nullptr},
      {kPositionRowBytes, kBookRowBytes, kCommentRowBytes, 0},
      parse_booktool_args,
      print_booktool_usage,
      run_verb,
  };
  return tool_main(program, argc, argv);
}

}  // namespace mox
