// GAMETOOL's main: the shared tool main with the game tables and verbs.
#include "core/game_tables.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"

namespace mox {
namespace {

int run_verb(tool_frame* f) {
  switch (f->verb) {
    case kVerbLs:
      return list_games();
    case kVerbKf:
      return output_games();
    case kVerbRm:
      return delete_games();
    default:
      return store_csa_games();
  }
}

}  // namespace

int gametool_main(int argc, char** argv) {
  static const tool_program program = {
      "GAMETOOL",
      {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"},
      {kPositionRowBytes, kGameRowBytes, kMoveBlockRowBytes, kCommentRowBytes},
      parse_tool_args,
      print_usage,
      run_verb,
  };
  return tool_main(program, argc, argv);
}

}  // namespace mox
