// bookbank's batch display and deletion: the dialog of 一括処理 and the run
// of BOOKTOOL on the position of the board, written to sysban.csa in the
// database directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/board_array.h"

namespace mox {

// The dialog: the range in plies, 表示 (kf) and 削除 (rm -f, asked first).
void book_batch();

// The bytes of sysban.csa for the board as shown (turned when `reversed`):
// the position in normal orientation as CSA position lines, then "+" or
// "-" for the side to move, each line ending in CR LF. The board itself is
// left as it is.
[[nodiscard]] std::string sysban_bytes(const board_array& board, bool reversed);

// The argument vector of the run: the tool's file, then "kf" (list true) or
// "rm" "-f", then "sysban.csa", "-n" and the range.
[[nodiscard]] std::vector<std::string> booktool_argv(const std::string& tool, bool list,
                                                     int range);

// Writes sysban.csa and runs BOOKTOOL (list: kf, else rm -f) on it as a
// child working in the database directory, with MOXDB set to that
// directory's absolute path; its output is shown on the text screen until
// a button or a key. The tool's exit status, or -1 when nothing was run.
int run_booktool(bool list, std::int16_t range, const board_array& board, bool reversed);

}  // namespace mox
