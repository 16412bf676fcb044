// The headless host: no window, input from the script, time virtual. Its
// frame is a plain buffer that shots and tests compose into.
#include "platform/host.h"
#include "platform/script.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace mox {

namespace {

// Made by headless_host_open, reached by the hooks through their void* context and deleted by
// hl_shutdown.
struct headless_context {
  script_player player;
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(640 * 400);
};

bool hl_lock(void* c, host_frame& f) {
  auto& h = *static_cast<headless_context*>(c);
  // Points straight into the context's buffer, so what the caller draws is what hl_read_back later
  // copies out.
  f.pixels = h.frame.data();
  f.pitch = 640;
  return true;
}

void hl_present(void*) {}

bool hl_poll(void* c, const host_machine_view& view, host_event& e) {
  auto& h = *static_cast<headless_context*>(c);
  // Without an event the saved state in the environment stays as it was.
  if (!script_next(h.player, view, e)) return false;
  // Where to carry on when this program replaces itself with another.
  setenv("MOXSCRIPT_STATE", script_state_text(h.player, view.now_us).c_str(), 1);
  return true;
}

// Machine time is the clock itself, so it can never run ahead and hl_pace has nothing to sleep
// off.
std::int64_t hl_clock(void*, std::int64_t machine_us) { return machine_us; }
void hl_pace(void*, std::int64_t) {}
void hl_warp(void*, int, int) {}

bool hl_spent(void* c, const host_machine_view& view) {
  return script_spent(static_cast<headless_context*>(c)->player, view.now_us);
}

void hl_shutdown(void* c) { delete static_cast<headless_context*>(c); }

// The caller's buffer must hold 640 * 400 = 256000 pixels.
bool hl_read_back(void* c, std::uint32_t* pixels) {
  const auto& h = *static_cast<headless_context*>(c);
  std::copy(h.frame.begin(), h.frame.end(), pixels);
  return true;
}

const host_ops kHeadlessOps = {"headless", hl_lock, hl_present, hl_poll,     hl_clock,
                               hl_pace,    hl_warp, hl_spent,   hl_shutdown, hl_read_back};

}  // namespace

bool headless_host_open(host& h, const std::string& script_text, const std::string& start_state,
                        std::string& error) {
  // Owned here until h.context takes it, so a failed parse deletes it and leaves h untouched.
  auto* c = new headless_context;
  if (script_parse(script_text, c->player.steps, error) != 0) {
    delete c;
    return false;
  }
  if (!start_state.empty()) {
    std::size_t next = 0;
    std::int64_t due = 0, now = 0;
    // With 5 steps, next = 5 is accepted as the end of the script and 6 is refused; a refused
    // state is ignored and the open still succeeds.
    if (script_state_parse(start_state, next, due, now) == 0 && next <= c->player.steps.size()) {
      c->player.next = next;
      c->player.due_us = due;
      c->player.last_step_us = now;
    }
  }
  h.ops = &kHeadlessOps;
  h.context = c;
  return true;
}

void host_close(host& h) {
  if (h.ops && h.ops->shutdown) h.ops->shutdown(h.context);
  // Cleared so that a second close does nothing.
  h.ops = nullptr;
  h.context = nullptr;
}

}  // namespace mox
