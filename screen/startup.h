// Start-up and shut-down of the graphics screen of the graphical programs.
//
// Order at start-up: settings (sysdef_load) -> scr_start -> palette
// (scr_set_palette) -> mouse set-up and fonts (scr_load_fonts) -> the
// program's screens -> scr_end before the program ends or replaces itself.
// Start-up failure codes: 1 no mouse driver, 2 a font file missing; the
// reason is in g_startup_message.
#pragma once

namespace mox {

inline constexpr int kStartNoMouse = 1;
inline constexpr int kStartNoFont = 2;

// Clears the text screen and hides its function-key line and cursor, starts
// the graphics in 400 lines and Colormode (taking the mode the hardware
// gives, with that mode's default colours, when it differs), clears both
// pages, switches to raw input with the suite's function keys and resets the
// mouse driver. Returns 0, or kStartNoMouse (with its message) when no
// driver answers; the graphics are on in either case.
[[nodiscard]] int scr_start();

// The graphics part of scr_start: gr_init, 400 lines in Colormode (taking
// the mode the hardware gives, with that mode's default colours, when it
// differs), then gr_screen (1, 1). The pages are not cleared.
void scr_graphics_on();

// The mouse part of scr_start: resets the event queue and the mouse driver;
// returns 0, or kStartNoMouse with its message in g_startup_message when no
// driver answers.
[[nodiscard]] int scr_mouse_check();

// Shuts the graphics down and gives the console back: unless code is
// kStartNoMouse the pointer is hidden; both pages are cleared, the function
// keys restored, the text screen cleared, the function-key line and cursor
// shown, and input cooked again.
void scr_end(int code);

// Sets one hardware palette entry from 4-bit intensities in the form of the
// current Colormode.
void scr_set_color(int entry, int blue, int red, int green);

// Loads the palette from g_settings: the 18 colour groups in their fixed
// order, then Brack black and White white (so these two win over all).
// Entries and intensities are taken modulo 16 as non-negative numbers.
void scr_set_palette();

}  // namespace mox
