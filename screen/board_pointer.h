// The mouse pointer of the board screen and of the piece editor: an arrow
// with its hot spot at (7, 0).
#pragma once

namespace mox {

// Sets the board screen's pointer shape and hot spot in the mouse driver.
void mouse_set_board_shape();

}  // namespace mox
