// Message lines into a window of the screen layer.
#include "core/view/message_window.h"

#include <cstring>

#include "screen/console.h"
#include "screen/windows.h"

namespace mox {

message_sink window_sink(win_desc* window) {
  if (window == nullptr) {
    message_sink err = stderr_sink();
    err.bell = [] { con_beep(); };
    return err;
  }
  return {[window](const char* text) {
            // win_write walks the text whole, so a double-byte character is
            // never split, whatever its length.
            (void)win_write(window, text, static_cast<int>(std::strlen(text)));
          },
          [] { con_beep(); }};
}

}  // namespace mox
