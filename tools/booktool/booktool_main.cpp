// BOOKTOOL's main: frame, the CSA file, the verb, Ctrl-C line, exit code.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console_text.h"
#include "tools/booktool/booktool.h"
#include "tools/booktool/booktool_verbs.h"

namespace mox {

int booktool_main(int argc, char** argv) {
  console_setup();
  tool_frame* f = &g_tool;
  int rc = 0;
  static const char* const names[kBookTables] = {"MOXDB_A", "MOXDB_E", "MOXDB_F"};
  bool ready = get_db_directory(f) == 0;
  for (int t = 0; ready && t < kBookTables; ++t) ready = tool_table_path(f, t, names[t]) == 0;
  if (!ready) {
    rc = 1;
  } else if (parse_booktool_args(f, argc, argv) != 0) {
    print_booktool_usage();
  } else {
    install_break_handler();
    std::FILE* in = std::fopen(f->file_argument, "rb");
    if (in == nullptr) {
      tool_err("BOOKTOOL: %s\n", std::strerror(errno));
      rc = 1;
    } else {
      rc = f->verb == kBookVerbWt ? book_write_verb(in) : book_list_verb(in);
      std::fclose(in);
    }
  }
  return tool_finish(f, "BOOKTOOL", rc);
}

}  // namespace mox
