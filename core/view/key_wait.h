// Waiting on the text plane for the user: a prompt, then a key or a mouse
// button, then every button up, so that the press answers nothing after.
#pragma once

namespace mox {

// Polls until both mouse buttons are up.
void wait_buttons_released();

// Writes the prompt on the text plane, then polls until a key is typed or
// a button pressed (a double click counts), then until both buttons are up.
void prompt_and_wait_key(const char* prompt);

}  // namespace mox
