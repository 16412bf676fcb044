// SIGINT as a flag, through sigaction.
#include "platform/break_signal.h"

#include <signal.h>

#include <cstdlib>

namespace mox {
namespace {

volatile sig_atomic_t g_break = 0;
bool g_installed = false;
struct sigaction g_saved;
long g_polls = 0;       // polls since the process started
long g_break_at = -1;   // MOXBREAK: deliver SIGINT before this poll

void on_sigint(int) { g_break = 1; }

}  // namespace

void break_signal_install() {
  if (g_installed) return;
  struct sigaction sa{};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a read or write in progress goes on
  if (sigaction(SIGINT, &sa, &g_saved) != 0) return;
  g_installed = true;
  const char* at = std::getenv("MOXBREAK");
  if (at != nullptr && *at != '\0') {
    char* end = nullptr;
    long n = std::strtol(at, &end, 10);
    if (end != nullptr && *end == '\0' && n > 0) g_break_at = n;
  }
}

void break_signal_restore() {
  if (!g_installed) return;
  sigaction(SIGINT, &g_saved, nullptr);
  g_installed = false;
}

bool break_signal_installed() { return g_installed; }

bool break_signal_take() {
  ++g_polls;
  if (g_installed && g_polls == g_break_at) raise(SIGINT);
  bool was = g_break != 0;
  g_break = 0;
  return was;
}

}  // namespace mox
