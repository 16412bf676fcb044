// The windows beside the board: the info panel (players, event, date and
// number; always open on the main screen), the header window, the move-list
// window (two moves a line, paged) and the movable comment window, and the
// small wait for a button or a key that several screens use.
#pragma once

#include <string>

#include "core/game_record.h"
#include "screen/window.h"

namespace mox {

// Opens the panel on both display pages and writes the game's summary. 0,
// or 1 after the window message (nothing kept).
[[nodiscard]] int open_info_panel(const game_record& game);
void close_info_panel();
// Rewrites the panel's text (nothing when it is closed).
void redraw_info_panel();
[[nodiscard]] bool info_panel_open();

// Opens the header window (lines < 1: its height from the header; lines < 0
// adds the game comment; row < 1: centred) and prints the header. The
// window, or null after the window message.
[[nodiscard]] win_desc* open_header_window(const game_record& game, int row, int lines);
void print_header(win_desc* w, const game_record& game, const char* extra);
// The extra text of the header window for a game comment: "対局注釈 「", the
// comment cut whole-character to `limit` bytes with "   ..." when cut, "」".
inline constexpr int kHeaderCommentBytes = 7 * 52;
[[nodiscard]] std::string header_comment_text(const char* comment, int limit = kHeaderCommentBytes);

// The move-list screen from move index `start`. 0, or 1 when its window
// cannot be opened.
int move_list(const game_record& game, int start);
// Writes moves from index start until the page is full or the game ends;
// the index after the last move written (the bell and nothing else when
// start is not below the number of moves).
int show_move_page(win_desc* w, const game_record& game, int start, bool clear);
// One page back from next index `next` (the bell at the first page).
int move_list_previous_page(win_desc* w, const game_record& game, int next);
[[nodiscard]] win_desc* open_move_list_window(int height);
void close_move_list_window(win_desc* w);

// The text of a move as the move list shows it: the move text without its
// side mark, cut whole-character and padded to 12 bytes.
[[nodiscard]] std::string move_list_text(const char* move_text);

// The comment window (nothing for a null or empty text); the left button
// drags it, the right one closes it.
void show_comment(const char* text);
// Where the comment window of `lines` lines opens with its place remembered
// at `row`: row, or 24 - lines when it would reach row 24.
[[nodiscard]] int comment_window_row(int row, int lines);

// Optionally rings the bell and shows the prompt on text row 1; waits for a
// button or a key, then until both buttons are up.
void wait_click_prompt(bool bell, bool prompt);

// Called after a window that covered the move status window closed, to
// rewrite it (set by the main screen).
extern void (*redraw_status_window)();

}  // namespace mox
