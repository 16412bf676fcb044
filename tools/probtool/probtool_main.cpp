// PROBTOOL's main: the shared tool main with the problem tables and verbs;
// the CSA file argument is opened before the verb runs.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/game_tables.h"
#include "tools/probtool/problem_record.h"
#include "tools/probtool/probtool.h"
#include "tools/probtool/probtool_verbs.h"
#include "tools/tables/tool_tables.h"

namespace mox::probtool {

// Hands the shared tool main PROBTOOL's table names, row sizes and callbacks, and runs the verb
// that the command line chose. run_verb opens the CSA file argument, lends its reader to the verb
// through g_input, then closes the file and clears the pointer.
csa_statement_reader* g_input = nullptr;

namespace {

int run_verb(tool_frame* f) {
  csa_statement_reader in;
  if (f->file_argument != nullptr) {
    in.file = std::fopen(f->file_argument, "rb");
    if (in.file == nullptr) {
      tool_err("PROBTOOL: %s\n", std::strerror(errno));
      return 1;
    }
    g_input = &in;
  }
  int rc;
  switch (f->verb) {
    case kVerbLs:
      rc = list_problems();
      break;
    case kVerbKf:
      rc = output_problems();
      break;
    case kVerbRm:
      rc = delete_problems();
      break;
    // Takes kVerbWt, which has no case of its own; parse_tool_args refuses wt without a file, so
    // g_input is set here.
    default:
      rc = store_csa_problems();
      break;
  }
  if (in.file != nullptr) std::fclose(in.file);
  // The reader is a local of this call, so the global must not outlive it.
  g_input = nullptr;
  return rc;
}

}  // namespace

int probtool_main(int argc, char** argv) {
  static const tool_program program = {
      "PROBTOOL",
      {"MOXDB_A", "MOXDB_C", "MOXDB_D", "MOXDB_F"},
      {kPositionRowBytes, kProblemRowBytes, kMoveBlockRowBytes, kCommentRowBytes},
      parse_tool_args,
      print_usage,
      run_verb,
  };
  return tool_main(program, argc, argv);
}

}  // namespace mox::probtool
