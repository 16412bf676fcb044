/*
 * Both waits poll with a short pause between looks; the prompt's wait ends on a key or press, then
 * runs the release wait before returning.
 */
#include "core/view/key_wait.h"

#include <cstdint>

#include "screen/console.h"
#include "screen/input.h"

namespace mox {

void wait_buttons_released() {
  for (;;) {
    std::int16_t l = 0, r = 0, x = 0, y = 0;
    (void)evt_poll(l, r, x, y);
    if (l == 0 && r == 0) return;
    con_delay_short();
  }
}

void prompt_and_wait_key(const char* prompt) {
  (void)con_puts(prompt);
  for (;;) {
    std::int16_t l = 0, r = 0, x = 0, y = 0;
    const key_code key = evt_poll_dblclick(l, r, x, y);
    if (key != 0 || l != 0 || r != 0) break;
    con_delay_short();
  }
  wait_buttons_released();
}

}  // namespace mox
