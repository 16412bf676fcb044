// A proof-tree cell as the five-word move record of the board array, for
// the answer line and the proof file.
#pragma once

#include "core/board_array.h"
#include "core/pcell.h"
#include "core/rules.h"

namespace mox {

// The move record of `cell` on the position before the cell is made:
// squares become places (a hand as slot 0 of its side, the box as 2, a
// board square as file*100 + rank*10); piece before from the mover's
// status, piece after one higher when the cell promotes; the captured
// piece's code, or -1.
[[nodiscard]] move_record cell_to_move_record(const engine_position* e, const move_cell* cell);

}  // namespace mox
