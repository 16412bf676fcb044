// Small screen habits that gamebank's screens share: the hint and message
// row, windows in the settings' colours, the wait for released buttons,
// reading a working file whole and writing a line into a window.
#pragma once

#include <string>

namespace mox {

// Writes a hint on text row 1 at `column`, in console colour 6 (white in
// monochrome), and sets the colour back to 7.
void show_hint(int column, const char* text);
// Clears text row 1 from column 0.
void clear_message_row();

}  // namespace mox

namespace mox {
struct win_desc;
struct mouse_state;

// A window descriptor laid out in the settings' window colours (null after
// "メモリが足りません").
[[nodiscard]] win_desc* gamebank_window(const char* title, int column, int row, int width,
                                        int height, int margin_x, int margin_y);
// Opens w with the pointer hidden: true, or false after the window message
// (w is then freed).
[[nodiscard]] bool gamebank_open_window(win_desc* w);
// Both: the open window, or null after the message.
[[nodiscard]] win_desc* gamebank_open(const char* title, int column, int row, int width, int height,
                                      int margin_x, int margin_y);

// Polls until the buttons named are up: kLeftButton, kRightButton or both.
inline constexpr int kLeftButton = 1, kRightButton = 2, kBothButtons = 3;
void wait_buttons_up(int which = kBothButtons);

// Sounds the beep when the settings ask for it.
void beep_if_set();
// Polls until a button is pressed (true, m holds the press) or TAB is typed
// (false, after the beep when set).
[[nodiscard]] bool wait_press_or_tab(mouse_state& m);

// The bytes of a file: 0, 1 when it cannot be opened, 2 on a read error.
[[nodiscard]] int read_file_bytes(const std::string& path, std::string& bytes);

// Writes text at the window's cursor in Winmjclr and ends the line, unless
// `last` or the text itself reached the right edge (the window has then
// moved to the next line already).
void window_line(win_desc* w, const char* text, bool last = false);

// A sunken entry field `width` pixels wide at the pixel origin of button
// cell `cell` of the window, moved dx pixels to the right.
void sunken_field(const win_desc& w, int cell, int width, int dx = 0);
}  // namespace mox
