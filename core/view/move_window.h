// The move status window beside the board: the side to move on line 0, the
// side mark and number of the current move on line 1 and the rest of its
// text on line 2.
//
// The window stands on both graphics pages: two descriptors, the second a
// copy of the first, each opened on its own page. Its text area is 14
// columns at column 64, row 4, with margins 2 (x) and 4 (y), in the
// settings' window colours (frame Winfrclr, text area Winbkclr, edges
// Winfcclr / Winfdclr, text Winmjclr).
//
// Mode 0 (text) writes title and lines as console text into the window;
// mode 1 (graphics, for the screens that flip pages) gives the window a
// single blank as its title and draws title and lines as graphics text on
// both pages.
//
// Every operation on a window that is not open (never opened, or failed to
// open) does nothing.
#pragma once

#include "core/board_array.h"

namespace mox {

inline constexpr int kMoveWindowColumn = 64;
inline constexpr int kMoveWindowRow = 4;
inline constexpr int kMoveWindowWidth = 14;

// Side-to-move texts by word 120 of a board.
inline constexpr const char* kTurnFirst = "手番：先　手";
inline constexpr const char* kTurnSecond = "手番：後　手";
inline constexpr const char* kTurnAttacker = "手番：攻め方";
inline constexpr const char* kTurnDefender = "手番：受け方";
inline constexpr const char* kTurnUnset = "手番：未設定";

// Opens the window with `lines` text lines (pointer hidden meanwhile). 0,
// or the window layer's error (nothing is then open and nothing kept).
[[nodiscard]] int movewin_open(const char* title, int lines, int mode);
// Closes both windows, each on its own page, and releases them.
void movewin_close();
[[nodiscard]] bool movewin_is_open();
// The text lines of the open window (0 when none is open).
[[nodiscard]] int movewin_lines();

// Line 1: the first 4 bytes of the move text (its side mark, fewer when the
// text is shorter) and " %3d 手目"; line 2: the rest of the text. A null or
// empty text shows the number alone.
void movewin_show_move(const char* move_text, int number);
// Empties lines 1 and 2.
void movewin_clear();
// Empties one line (nothing for a line the window does not have).
void movewin_clear_line(int line);
// Line 0: the side-to-move text for word 120 of the board; problem 1
// chooses the mate-problem texts.
void movewin_show_turn(const board_array& board, int problem);
// Writes the title and every line again. Returns 0.
int movewin_redraw();

// What a line shows now (for tests and redraws): its Shift-JIS bytes.
[[nodiscard]] const char* movewin_line(int line);

}  // namespace mox
