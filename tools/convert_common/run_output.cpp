// Flushing standard output at the end of a run.
#include "tools/convert_common/run_output.h"

#include <cstring>

#include "platform/console_text.h"

namespace mox {

int finish_output(const char* program) {
  if (console_flush() == 0) return 0;
  int e = 0;
  (void)console_out_failed(&e);
  console_printf(console_stream::err, "%s: %s\n", program, std::strerror(e));
  return 1;
}

}  // namespace mox
