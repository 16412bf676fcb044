// GAMETOOL's main: frame, verb, Ctrl-C line, exit code.
#include "platform/console_text.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"

namespace mox {

int gametool_main(int argc, char** argv) {
  console_setup();
  tool_frame* f = &g_tool;
  int rc = 0;
  static const char* const names[kToolTables] = {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"};
  bool ready = get_db_directory(f) == 0;
  for (int t = 0; ready && t < kToolTables; ++t) ready = tool_table_path(f, t, names[t]) == 0;
  if (!ready) {
    rc = 1;
  } else if (parse_tool_args(f, argc, argv) != 0) {
    print_usage();
  } else {
    install_break_handler();
    switch (f->verb) {
      case kVerbLs: rc = list_games(); break;
      case kVerbKf: rc = output_games(); break;
      case kVerbRm: rc = delete_games(); break;
      default: rc = store_csa_games(); break;
    }
  }
  return tool_finish(f, "GAMETOOL", rc);
}

}  // namespace mox
