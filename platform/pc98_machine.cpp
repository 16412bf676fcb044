// The machine: start-up from the environment, the reset of every device,
// machine time and the wait port, the poll that pumps the host, the
// keyboard, the mouse driver, EMS, and the composition of the shown screen
// (display page, palette, text plane, pointer) for the host and for PNGs.
#include "platform/lazy_library.h"
#include "platform/pc98_devices.h"
#include "platform/child_process.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace mox {

namespace {

// The single machine of the process. It is made on first use by machine() or
// pc98_reset_headless(), and both reuse the object afterwards; its started flag, not this pointer,
// tells whether it has been set up.
pc98_machine* g_machine = nullptr;

// 2026-01-01 00:00:00 UTC: the DOS clock of a headless run starts here.
constexpr std::int32_t kHeadlessEpoch = 1767225600;
constexpr std::int64_t kInputPollNs = 50000;    // every read of input takes 50 us
constexpr std::int64_t kWaitPortNs = 600;       // one write to port 5Fh
constexpr std::int64_t kPumpEveryNs = 100000;   // waits look at the host this often
constexpr std::int64_t kFrameUs = 16667;        // at most 60 frames a second

// Sixteen rows of screen mask followed by sixteen of cursor mask, with bit 15 as the leftmost dot.
// A set screen bit keeps the picture and a set cursor bit then inverts it. Row 1 (1FFFh and 4000h)
// therefore draws black, white, black and leaves the other 13 dots as they were.
const std::uint16_t kDefaultPointer[32] = {
    // screen mask
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F,
    // cursor mask
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

// The port number and the byte are ignored; only the act of writing costs time. Polling the host
// on every 600 ns step would be slow, so it happens once 100 us have gone by, at the 167th write.
// The poll gets an advance of 0 because the time has already been added here.
void out_wait_port(void* d, std::uint16_t, std::uint8_t) {
  auto& m = *static_cast<pc98_machine*>(d);
  m.now_ns += kWaitPortNs;
  if (m.now_ns - m.last_pump_ns >= kPumpEveryNs) {
    m.last_pump_ns = m.now_ns;
    machine_poll(host_poll_kind::time, 0);
  }
}

// Returns the driver to its defaults but carries the held buttons over. A button that is down
// during the reset would otherwise look released, and its real release would then not be counted.
void mouse_reset_state(mouse_driver_state& s, bool present) {
  bool left = s.left, right = s.right;
  s = mouse_driver_state{};
  s.present = present;
  s.left = left;
  s.right = right;
  s.x = 320;
  s.y = 200;
  std::memcpy(s.shape, kDefaultPointer, sizeof s.shape);
}

// Brings every device to its power-on state for one configuration. Low memory is cleared before
// the vectors and the board flag are written into it, and the bus is reset before the graphics
// layer and the wait port attach to it; neither order may be turned round.
void reset_devices(pc98_machine& m, const pc98_config& config) {
  m.config = config;
  bus_reset(m.bus);
  std::memset(m.low, 0, sizeof m.low);
  // Vectors of the ROM's services and of C5h point into the BIOS until the
  // graphics layer hooks them.
  for (int n : {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD,
                0xAE, 0xAF, 0xC5}) {
    // A vector takes four bytes at n * 4: the offset, then the segment, low byte first. Service
    // A0h gets FD00:0080 and C5h gets FD00:0014, so each of these services has an address of its
    // own.
    std::uint8_t* v = m.low + n * 4;
    v[0] = static_cast<std::uint8_t>(n * 4);
    v[1] = 0;
    v[2] = 0x00;
    v[3] = 0xFD;
  }
  // The same setting goes into this BIOS byte and into gfx_reset(), so a program that tests the
  // byte finds the board the graphics layer really emulates.
  if (config.board16) m.low[0x54C] |= 0x04;
  gfx_reset(m.gfx, config.board16);
  gfx_bind(m.gfx, m.bus);
  bus_claim(m.bus, 0x5F, out_wait_port, nullptr, &m);
  m.rom = grom_state{};
  text_reset(m.text);
  keyboard_reset(m.kbd);
  m.mouse = mouse_driver_state{};
  mouse_reset_state(m.mouse, config.mouse_driver);
  m.mouse.left = m.mouse.right = false;
  ems_reset(m.ems, config.ems_pages);
  m.frame.assign(kScreenWidth * kScreenHeight, 0);
  // Lies far enough in the past that the first poll of a windowed run presents a frame at once,
  // even if the host's clock starts at 0.
  m.last_present_us = -1000000;
}

// Reads a comma-separated list such as "nomouse,rom8". Unknown words are passed over, and an unset
// variable leaves the defaults. "no16" takes away the board and the 16-colour ROM flag together,
// while "rom8" clears only the latter.
pc98_config config_from_env() {
  pc98_config c;
  const char* hw = std::getenv("MOXHW");
  if (!hw) return c;
  std::stringstream words(hw);
  for (std::string w; std::getline(words, w, ',');) {
    if (w == "nomouse") c.mouse_driver = false;
    else if (w == "noems") c.ems_pages = 0;
    else if (w == "no16") c.board16 = c.rom16 = false;
    else if (w == "rom8") c.rom16 = false;
  }
  return c;
}

void start_from_env(pc98_machine& m) {
  // Set before anything else, so that a call to machine() made during the start-up gets this
  // object instead of beginning a second start-up.
  m.started = true;
  set_before_replace(pc98_hand_over);
  m.test_mode = false;
  reset_devices(m, config_from_env());
  const char* screen = std::getenv("MOXSCREEN");
  m.headless = screen && std::strcmp(screen, "headless") == 0;
  // A failed window is not fatal: the run turns headless and goes on into the block below, where
  // the script variables then apply to it as well.
  if (!m.headless && !sdl_host_open(m.h)) {
    std::fprintf(stderr, "no window could be opened (%s); running headless\n", sdl_error_text());
    m.headless = true;
  }
  if (m.headless) {
    std::string script, error;
    if (const char* path = std::getenv("MOXSCRIPT")) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "MOXSCRIPT: cannot read %s\n", path);
        std::exit(2);
      }
      std::ostringstream text;
      text << in.rdbuf();
      script = text.str();
    }
    const char* state = std::getenv("MOXSCRIPT_STATE");
    std::string start = state ? state : "";
    if (!headless_host_open(m.h, script, start, error)) {
      std::fprintf(stderr, "MOXSCRIPT: %s\n", error.c_str());
      std::exit(2);
    }
    std::size_t next;
    std::int64_t due, now;
    // A state handed on by an earlier program carries the machine time in microseconds. Taking it
    // over lets the clock run on across the change of program instead of falling back to 0.
    if (!start.empty() && script_state_parse(start, next, due, now) == 0) m.now_ns = now * 1000;
    if (const char* shot = std::getenv("MOXSHOT")) m.shot_path = shot;
  }
  // A fixed epoch makes the dates of headless runs repeatable; a window run takes the real time.
  m.dos_epoch = m.headless ? kHeadlessEpoch : static_cast<std::int32_t>(std::time(nullptr));
  // The time may just have been restored to a large value. Without this line the first write to
  // the wait port would see an overdue poll.
  m.last_pump_ns = m.now_ns;
}

std::int64_t now_us(const pc98_machine& m) { return m.now_ns / 1000; }

}  // namespace

// Every entry point reaches the machine through here, so whichever call comes first performs the
// start-up from the environment. Code that must not cause a start-up has to look at g_machine
// itself.
pc98_machine& machine() {
  if (!g_machine) g_machine = new pc98_machine;
  if (!g_machine->started) start_from_env(*g_machine);
  return *g_machine;
}

void pc98_start() { (void)machine(); }

// Gives tests a fresh machine at time 0 without reading the environment. An existing object is
// reused and its host closed first. In test mode machine_poll() does not end the process when the
// script runs out, but dos_con_in() still does if it is left waiting for a key.
void pc98_reset_headless(const pc98_config& config, const std::string& script) {
  if (!g_machine) g_machine = new pc98_machine;
  pc98_machine& m = *g_machine;
  if (m.h.ops) host_close(m.h);
  m.started = true;
  m.test_mode = true;
  m.headless = true;
  m.computing = false;
  m.now_ns = 0;
  m.last_pump_ns = 0;
  m.shot_path.clear();
  m.dos_epoch = kHeadlessEpoch;
  reset_devices(m, config);
  std::string error;
  // A script that cannot be parsed is reported and replaced by an empty one, so the machine still
  // has a host.
  if (!headless_host_open(m.h, script, "", error)) {
    std::fprintf(stderr, "script: %s\n", error.c_str());
    (void)headless_host_open(m.h, "", "", error);
  }
}

const pc98_config& pc98_configuration() { return machine().config; }

// Uses g_machine directly, since asking through machine() could start one. Window runs, test
// machines and machines that were not started leave the environment untouched.
void pc98_hand_over() {
  if (g_machine == nullptr || !g_machine->started || !g_machine->headless || g_machine->test_mode)
    return;
  script_player p;
  std::int64_t last = 0;
  if (const char* state = std::getenv("MOXSCRIPT_STATE"))
    (void)script_state_parse(state, p.next, p.due_us, last);
  setenv("MOXSCRIPT_STATE", script_state_text(p, now_us(*g_machine)).c_str(), 1);
}

// The heart of the emulation: it advances machine time, lets the host wait for real time, delivers
// events, checks for the end of the script and presents a frame when one is due. Waits, key reads
// and mouse reads all pass through here, so a program that loops on any of them keeps the host
// served.
void machine_poll(host_poll_kind kind, std::int64_t advance_ns) {
  pc98_machine& m = machine();
  // Under SDL a computing program's input polls neither take machine time
  // nor wait for real time; the pacing resynchronises at the next wait.
  const bool unpaced = !m.headless && m.computing && kind != host_poll_kind::time;
  if (!unpaced) m.now_ns += advance_ns;
  // Without a host only the time moves.
  if (!m.h.ops) return;
  if (!m.headless && !unpaced) m.h.ops->pace(m.h.context, now_us(m));
  host_machine_view v;
  v.now_us = now_us(m);
  v.keys_buffered = !m.kbd.buffer.empty();
  v.poll = kind;
  host_event e;
  while (m.h.ops->poll_input(m.h.context, v, e)) {
    machine_apply(e);
    // The view is renewed after each event, because a host may decide by it whether the program
    // has taken the earlier keys yet.
    v.keys_buffered = !m.kbd.buffer.empty();
    // A script gives one step a poll: the program must see each one (a
    // press, then its release) before the next arrives.
    if (m.headless) break;
  }
  // Only a request for input can end the run. A program that is merely waiting or drawing goes on
  // after the last script step until it next asks for a key, the shift state or the mouse.
  if (kind != host_poll_kind::time && !m.test_mode && m.h.ops->input_spent(m.h.context, v))
    machine_script_ended();
  if (!m.headless) {
    // The frame limit goes by the clock the host returns, because machine time stands still during
    // the unpaced polls of a computing program.
    std::int64_t real = m.h.ops->read_clock(m.h.context, v.now_us);
    if (real - m.last_present_us >= kFrameUs) {
      m.last_present_us = real;
      pc98_present();
    }
  }
}

// Applies one event to the devices. Host events and the test functions at the end take this same
// path, so both obey the same clamping and counting.
void machine_apply(const host_event& e) {
  pc98_machine& m = machine();
  switch (e.kind) {
    case host_event_kind::key:
      // Shift and Ctrl only change state and put nothing into the buffer. For the other keys just
      // the press matters; their release is ignored.
      if (e.key == kKeyCodeShift) m.kbd.shift = e.down;
      else if (e.key == kKeyCodeCtrl) m.kbd.ctrl = e.down;
      else if (e.down) keyboard_press(m.kbd, m.text.fkeys, e.key);
      break;
    case host_event_kind::text:
      for (int i = 0; i < e.text_bytes && i < 4; ++i)
        m.kbd.buffer.push_back(static_cast<std::uint8_t>(e.text[i]));
      break;
    case host_event_kind::mouse_move: {
      mouse_driver_state& s = m.mouse;
      // The event holds an absolute position, which is forced into the range the program has set.
      s.x = std::clamp(e.x, s.x1, s.x2);
      s.y = std::clamp(e.y, s.y1, s.y2);
      break;
    }
    case host_event_kind::mouse_button: {
      mouse_driver_state& s = m.mouse;
      int b = e.button & 1;
      bool& held = b == 0 ? s.left : s.right;
      // Only a change of state counts, so a repeated press of a held button adds nothing. The
      // place of the press is stored because the pointer may have moved on by the time the program
      // asks for it.
      if (e.down && !held) {
        ++s.press_count[b];
        s.press_x[b] = s.x;
        s.press_y[b] = s.y;
      } else if (!e.down && held) {
        ++s.release_count[b];
      }
      held = e.down;
      break;
    }
    case host_event_kind::shot:
      if (pc98_write_png(e.file.c_str()) != 0) std::fprintf(stderr, "shot: cannot write %s\n", e.file.c_str());
      break;
    case host_event_kind::text_dump: {
      std::ofstream out(e.file, std::ios::binary);
      out << pc98_text_dump();
      // One test after the write also covers a file that did not open, since writing to such a
      // stream fails.
      if (!out) std::fprintf(stderr, "text: cannot write %s\n", e.file.c_str());
      break;
    }
    case host_event_kind::none: break;
  }
}

// Ends the process and does not return, which is why the callers need no way out of their loops.
// The screenshot is written first, while the machine still holds the final screen. Exit status 125
// marks a run ended by its script.
void machine_script_ended() {
  pc98_machine& m = machine();
  if (!m.shot_path.empty() && pc98_write_png(m.shot_path.c_str()) != 0)
    std::fprintf(stderr, "MOXSHOT: cannot write %s\n", m.shot_path.c_str());
  std::fputs("script ended\n", stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::exit(125);
}

// ---- Clock -------------------------------------------------------------------------------------

std::int64_t pc98_time_us() { return now_us(machine()); }

std::int32_t dos_time() {
  pc98_machine& m = machine();
  // Charging for the read lets a loop that waits for the next second come to an end in a headless
  // run too: 1000 reads make one second.
  machine_poll(host_poll_kind::time, 1000000);  // one clock read: 1 ms
  if (!m.headless) return static_cast<std::int32_t>(std::time(nullptr));
  // Whole seconds only: at 2,500,000 us of machine time the result is the epoch plus 2.
  return m.dos_epoch + static_cast<std::int32_t>(now_us(m) / 1000000);
}

void pc98_set_computing(bool computing) { machine().computing = computing; }

// Sleeps in steps of 1 ms with a poll in each, so events and frames keep flowing during a long
// wait. Zero or a negative number returns at once.
void pc98_sleep_ms(int ms) {
  for (int i = 0; i < ms; ++i) machine_poll(host_poll_kind::time, 1000000);
}

// ---- Keyboard -------------------------------------------------------------------------------------

void keyboard_reset(keyboard_device& k) { k = keyboard_device{}; }

// Turns a key into the bytes the program will read. Function and editing keys look their strings
// up in the table that the program may replace through cbios_put_fkeys(); the few keys in the
// switch have fixed codes, and an unknown code sends nothing.
void keyboard_press(keyboard_device& k, const std::uint8_t* fkeys, int code) {
  auto send = [&](const std::uint8_t* s, int max) {
    // A string ends at a zero byte or at the end of its slot, so a full slot needs no terminator
    // and an empty one sends nothing.
    for (int i = 0; i < max && s[i]; ++i) k.buffer.push_back(s[i]);
  };
  if (code >= kKeyCodeF1 && code < kKeyCodeF1 + 10) {
    // Ten slots of 16 bytes for the plain keys come first, then ten for the shifted ones. Shift+F3
    // reads from 160 + 2 * 16 = 192.
    send(fkeys + (k.shift ? 160 : 0) + (code - kKeyCodeF1) * 16, 16);
  } else if (code >= kKeyCodeRollUp && code <= kKeyCodeHelp) {
    int index = code - kKeyCodeRollUp;
    // Shift+HOME has a slot of its own behind HELP, at 320 + 10 * 6 = 380.
    if (code == kKeyCodeHome && k.shift) index = 10;
    send(fkeys + 320 + index * 6, 6);
  } else {
    switch (code) {
      case kKeyCodeEsc: k.buffer.push_back(27); break;
      case kKeyCodeBs: k.buffer.push_back(8); break;
      case kKeyCodeTab: k.buffer.push_back(9); break;
      case kKeyCodeReturn: k.buffer.push_back(13); break;
      case kKeyCodeSpace: k.buffer.push_back(32); break;
      default: break;
    }
  }
  // The BIOS buffer is small; a flood of keys beyond it is lost.
  while (k.buffer.size() > 256) k.buffer.pop_back();
}

// Waits for a byte, polling in steps of 1 ms. Bytes already buffered are returned without a poll
// and cost no machine time.
std::uint8_t dos_con_in() {
  pc98_machine& m = machine();
  for (;;) {
    if (!m.kbd.buffer.empty()) {
      std::uint8_t b = m.kbd.buffer.front();
      m.kbd.buffer.pop_front();
      return b;
    }
    machine_poll(host_poll_kind::keyboard, 1000000);
    // This check is needed besides the one in machine_poll(), which is skipped in test mode. Once
    // the script is spent no key can arrive, and the loop would turn for ever.
    if (m.kbd.buffer.empty() && m.h.ops) {
      host_machine_view v;
      v.now_us = now_us(m);
      v.poll = host_poll_kind::keyboard;
      if (m.h.ops->input_spent(m.h.context, v)) machine_script_ended();
    }
  }
}

// Answers 255 or 0 without taking the byte. The 50 us per call keep the clock moving for a program
// that spins on it.
int dos_con_ready() {
  machine_poll(host_poll_kind::keyboard, kInputPollNs);
  return machine().kbd.buffer.empty() ? 0 : 255;
}

int dos_get_break() { return machine().kbd.break_flag; }
void dos_set_break(int flag) { machine().kbd.break_flag = flag ? 1 : 0; }
int dos_get_devinfo() { return machine().kbd.devinfo; }
void dos_set_devinfo(int info) {
  keyboard_device& k = machine().kbd;
  // Only the low byte can be set; the high byte stays. With 1234h stored, setting 56h gives 1256h.
  k.devinfo = (k.devinfo & 0xFF00) | (info & 0xFF);
}

// Polls first, so the answer includes a shift event that is just arriving. Shift is bit 0 and Ctrl
// bit 4; both together give 11h.
int kbios_shift_state() {
  machine_poll(host_poll_kind::shift, kInputPollNs);
  const keyboard_device& k = machine().kbd;
  return (k.shift ? 1 : 0) | (k.ctrl ? 0x10 : 0);
}

// ---- Mouse driver ----------------------------------------------------------------------------------

int mdrv_reset() {
  pc98_machine& m = machine();
  if (!m.config.mouse_driver) return 0;
  mouse_reset_state(m.mouse, true);
  return -1;
}

// Hides and shows must balance: after two hides it takes two shows to bring the pointer back. The
// counter stops at 0, so surplus shows do not cancel a later hide. compose_into() draws the
// pointer only at exactly 0.
void mdrv_show() {
  mouse_driver_state& s = machine().mouse;
  if (s.present && s.show_counter < 0) ++s.show_counter;
}

void mdrv_hide() {
  mouse_driver_state& s = machine().mouse;
  if (s.present) --s.show_counter;
}

void mdrv_read(int& left, int& right, int& x, int& y) {
  machine_poll(host_poll_kind::mouse, kInputPollNs);
  const mouse_driver_state& s = machine().mouse;
  if (!s.present) {
    left = right = x = y = 0;
    return;
  }
  // A held button is reported as -1, all bits set.
  left = s.left ? -1 : 0;
  right = s.right ? -1 : 0;
  x = s.x;
  y = s.y;
}

void mdrv_set_pos(int x, int y) {
  pc98_machine& m = machine();
  mouse_driver_state& s = m.mouse;
  if (!s.present) return;
  s.x = std::clamp(x, s.x1, s.x2);
  s.y = std::clamp(y, s.y1, s.y2);
  // The host's pointer has to follow. Its next move event carries an absolute position and would
  // otherwise pull the pointer back to the old place.
  if (m.h.ops) m.h.ops->warp_pointer(m.h.context, s.x, s.y);
}

// Reading clears the count. The position returned is that of the latest press, however far the
// pointer has moved since. Nothing is polled here, so the count covers only events that earlier
// polls delivered.
int mdrv_press_count(int button, int& x, int& y) {
  mouse_driver_state& s = machine().mouse;
  int b = button & 1;
  int n = s.press_count[b];
  s.press_count[b] = 0;
  x = s.press_x[b];
  y = s.press_y[b];
  return n;
}

int mdrv_release_count(int button, int& x, int& y) {
  mouse_driver_state& s = machine().mouse;
  int b = button & 1;
  int n = s.release_count[b];
  s.release_count[b] = 0;
  // Unlike a press, a release has no stored position; the present one is returned.
  x = s.x;
  y = s.y;
  return n;
}

void mdrv_set_shape(int hot_x, int hot_y, const std::uint16_t* shape32) {
  mouse_driver_state& s = machine().mouse;
  if (!s.present || !shape32) return;
  s.hot_x = hot_x;
  s.hot_y = hot_y;
  std::memcpy(s.shape, shape32, sizeof s.shape);
}

void mdrv_set_ratio(int h, int v) {
  mouse_driver_state& s = machine().mouse;
  s.ratio_h = h;
  s.ratio_v = v;
}

void mdrv_set_xrange(int x1, int x2) {
  mouse_driver_state& s = machine().mouse;
  // The ends may come in either order. They are sorted and limited to the screen, because
  // std::clamp needs the low end first, and the pointer is then moved inside the new range.
  if (x1 > x2) std::swap(x1, x2);
  s.x1 = std::clamp(x1, 0, kScreenWidth - 1);
  s.x2 = std::clamp(x2, 0, kScreenWidth - 1);
  s.x = std::clamp(s.x, s.x1, s.x2);
}

void mdrv_set_yrange(int y1, int y2) {
  mouse_driver_state& s = machine().mouse;
  if (y1 > y2) std::swap(y1, y2);
  s.y1 = std::clamp(y1, 0, kScreenHeight - 1);
  s.y2 = std::clamp(y2, 0, kScreenHeight - 1);
  s.y = std::clamp(s.y, s.y1, s.y2);
}

void mdrv_set_screen(int value) { machine().mouse.screen = value; }

const mouse_driver_state& pc98_mouse() { return machine().mouse; }

// ---- EMS ------------------------------------------------------------------------------------------------

void ems_reset(ems_device& e, int pages) {
  e.total_pages = std::max(0, pages);
  e.used_pages = 0;
  // Handles start at 1 because handle 0 in a mapping means that the window is empty.
  e.next_handle = 1;
  e.handles.clear();
  for (auto& p : e.mapped) p = ems_device::mapping{};
  e.unmapped.assign(kEmsPageBytes, 0);
}

int ems_status() { return machine().ems.total_pages > 0 ? 0 : 0x80; }

int ems_mappable_count(int& count) {
  if (ems_status() != 0) return 0x80;
  count = kEmsPhysicalPages;
  return 0;
}

int ems_mappable_array(ems_mappable_page* array, int& count) {
  if (ems_status() != 0 || !array) return 0x80;
  for (int i = 0; i < kEmsPhysicalPages; ++i)
    array[i] = ems_mappable_page{static_cast<std::uint16_t>(kEmsFrameSegment + i * 0x400),
                                 static_cast<std::uint16_t>(i)};
  count = kEmsPhysicalPages;
  return 0;
}

int ems_allocate(int pages, int& handle) {
  ems_device& e = machine().ems;
  if (e.total_pages == 0) return 0x80;
  if (pages <= 0) return 0x89;
  // Asking for more than exists at all is a different error from asking for more than is free.
  // With 64 pages of which 60 are used, 100 gives 87h, 10 gives 88h and 4 succeeds.
  if (pages > e.total_pages) return 0x87;
  if (pages > e.total_pages - e.used_pages) return 0x88;
  handle = e.next_handle++;
  e.handles[handle].assign(static_cast<std::size_t>(pages), std::vector<std::uint8_t>(kEmsPageBytes, 0));
  e.used_pages += pages;
  return 0;
}

int ems_map(int handle, int logical, int physical) {
  ems_device& e = machine().ems;
  if (e.total_pages == 0) return 0x80;
  if (physical < 0 || physical >= kEmsPhysicalPages) return 0x8B;
  auto it = e.handles.find(handle);
  if (it == e.handles.end()) return 0x83;
  // FFFFh empties the window. It must be tested before the range check, which would refuse it, but
  // it still needs a valid handle.
  if (logical == 0xFFFF) {
    e.mapped[physical] = ems_device::mapping{};
    return 0;
  }
  if (logical < 0 || static_cast<std::size_t>(logical) >= it->second.size()) return 0x8A;
  e.mapped[physical] = ems_device::mapping{handle, logical};
  return 0;
}

int ems_release(int handle) {
  ems_device& e = machine().ems;
  if (e.total_pages == 0) return 0x80;
  auto it = e.handles.find(handle);
  if (it == e.handles.end()) return 0x83;
  // Windows that show this handle are emptied before its pages go. ems_frame() looks the handle up
  // again on every call and would otherwise index into an entry without pages.
  for (auto& p : e.mapped)
    if (p.handle == handle) p = ems_device::mapping{};
  e.used_pages -= static_cast<int>(it->second.size());
  e.handles.erase(it);
  return 0;
}

// Gives the memory behind a window, and only for the exact segment where a window starts: the
// frame segment plus 400h is window 1, plus 200h gives null. The pointer is good until the next
// ems_map() or ems_release() on that window, so it should be fetched afresh.
std::uint8_t* ems_frame(std::uint16_t segment) {
  ems_device& e = machine().ems;
  if (e.total_pages == 0 || segment < kEmsFrameSegment) return nullptr;
  int d = segment - kEmsFrameSegment;
  if (d % 0x400 != 0 || d / 0x400 >= kEmsPhysicalPages) return nullptr;
  const ems_device::mapping& p = e.mapped[d / 0x400];
  // All empty windows share this one scratch page, so bytes written through one of them show up in
  // the others.
  if (p.handle == 0) return e.unmapped.data();
  return e.handles[p.handle][static_cast<std::size_t>(p.logical)].data();
}

// ---- The shown screen ----------------------------------------------------------------------------------

namespace {

// The plane's colour order is blue in bit 0, red in bit 1 and green in bit 2. The value 6 is thus
// red plus green, FFFF00h.
std::uint32_t text_rgb(int grb) {
  return ((grb & 2) ? 0xFF0000u : 0) | ((grb & 4) ? 0x00FF00u : 0) | ((grb & 1) ? 0x0000FFu : 0);
}

// Only set dots are written, so the graphics show through the rest of the cell. A character
// without a glyph has empty rows; reversed, it becomes a solid box.
void draw_cell(std::uint32_t* px, int col, int row, std::uint16_t code, int half, std::uint8_t attr) {
  if ((attr & 1) == 0) return;  // secret
  std::uint8_t rows[16];
  font_glyph_half(code, half, rows);
  // Underline and left-hand line go in before the reversal, so a reversed cell shows them as gaps.
  if (attr & 0x08) rows[15] = 0xFF;
  if (attr & 0x10) for (auto& r : rows) r |= 0x80;
  if (attr & 0x04) for (auto& r : rows) r = static_cast<std::uint8_t>(~r);
  std::uint32_t colour = text_rgb(attr >> 5);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c)
      if ((rows[r] >> (7 - c)) & 1) px[(row * 16 + r) * kScreenWidth + col * 8 + c] = colour;
}

// Builds the picture from back to front in a buffer of its own, because the pointer has to read
// the dots beneath it. The target is only written at the end, row by row; its pitch counts pixels,
// not bytes.
void compose_into(std::uint32_t* px, int pitch) {
  pc98_machine& m = machine();
  std::vector<std::uint32_t> buf(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      buf[y * kScreenWidth + x] = gfx_pixel_rgb(m.gfx, m.gfx.display_page, x, y);
  const text_device& t = m.text;
  int rows = t.fkey_shown ? kTextRows - 1 : kTextRows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kTextColumns; ++c) {
      const text_cell& cell = t.cells[r][c];
      // A plain space has no dots to draw. With reverse, underline or side line it does, and must
      // not be skipped.
      if (cell.code == 0x20 && !(cell.attr & 0x04) && !(cell.attr & 0x18)) continue;
      draw_cell(buf.data(), c, r, cell.code, cell.half, cell.attr);
    }
  if (t.fkey_shown) {
    // The function-key line: each key's printable bytes in a reversed box.
    for (int k = 0; k < 10; ++k) {
      // Boxes are six columns wide with one between them, and a wider gap after the fifth: they
      // start at 4, 11, 18, 25, 32 and then 42, 49, 56, 63, 70.
      int col = 4 + k * 7 + (k >= 5 ? 3 : 0);
      const std::uint8_t* s = t.fkeys + k * 16;
      for (int i = 0, j = 0; i < 6; ++i) {
        // Control bytes are passed over without using up a column, so the start-up string ESC "S1"
        // appears as "S1" and four blanks.
        std::uint8_t ch = ' ';
        while (j < 16 && s[j] && s[j] < 0x20) ++j;
        if (j < 16 && s[j]) ch = s[j++];
        draw_cell(buf.data(), col + i, kTextRows - 1, ch, 0, 0xE5);
      }
    }
  }
  if (t.cursor_shown) {
    for (int r = 14; r < 16; ++r)
      for (int c = 0; c < 8; ++c) buf[(t.row * 16 + r) * kScreenWidth + t.col * 8 + c] = 0xFFFFFF;
  }
  const mouse_driver_state& s = m.mouse;
  if (s.present && s.show_counter == 0) {
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        // The hot spot, not the corner of the shape, lies on the pointer position. Parts beyond
        // the screen edge are cut off dot by dot.
        int x = s.x - s.hot_x + c, y = s.y - s.hot_y + r;
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
        int mask = (s.shape[r] >> (15 - c)) & 1, cur = (s.shape[16 + r] >> (15 - c)) & 1;
        std::uint32_t& p = buf[y * kScreenWidth + x];
        // Screen bit 0 gives black or, with the cursor bit, white. Screen bit 1 keeps the dot or,
        // with the cursor bit, inverts it: 00FF00h becomes FF00FFh.
        p = ((mask ? p : 0) ^ (cur ? 0xFFFFFFu : 0)) & 0xFFFFFF;
      }
  }
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(px + static_cast<std::size_t>(y) * pitch, buf.data() + y * kScreenWidth,
                kScreenWidth * sizeof(std::uint32_t));
}

}  // namespace

void pc98_compose(std::uint32_t* pixels) { compose_into(pixels, kScreenWidth); }

void pc98_present() {
  pc98_machine& m = machine();
  if (!m.h.ops) return;
  host_frame f;
  // If the host has no frame to give, this one is dropped; a later poll presents again.
  if (!m.h.ops->lock_frame(m.h.context, f)) return;
  compose_into(f.pixels, f.pitch);
  m.h.ops->present(m.h.context);
}

namespace {

// libpng is loaded when the first screenshot is written.
#define MOX_PNG_CALLS(X) \
  X(png_create_write_struct) \
  X(png_create_info_struct) \
  X(png_destroy_write_struct) \
  X(png_set_longjmp_fn) \
  X(png_init_io) \
  X(png_set_IHDR) \
  X(png_write_info) \
  X(png_write_row) \
  X(png_write_end)

// The fields and the names below come from the same macro list, which keeps them in the same
// order.
struct png_calls {
  MOX_PNG_CALLS(MOX_LAZY_FIELD)
};
constinit const char* const kPngNames[] = {MOX_PNG_CALLS(MOX_LAZY_NAME)};
lazy_calls<png_calls> g_png{"libpng16.so.16", kPngNames};

}  // namespace

// Returns 0 when the whole file was written and -1 otherwise. The picture is composed before the
// file is opened.
int pc98_write_png(const char* path) {
  const png_calls* lib = g_png.get();
  if (lib == nullptr) {
    std::fprintf(stderr, "shot: %s\n", g_png.error.c_str());
    return -1;
  }
  std::vector<std::uint32_t> px(kScreenWidth * kScreenHeight);
  pc98_compose(px.data());
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  // No error handlers are passed, so libpng reports a fatal error by a jump to the setjmp below.
  // That branch then frees its structures, closes the file and returns -1.
  png_structp png = lib->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib->png_create_info_struct(png) : nullptr;
  // (png_jmpbuf, through the loaded library)
  if (!png || !info || setjmp(*lib->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib->png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return -1;
  }
  lib->png_init_io(png, f);
  lib->png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
                    PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->png_write_info(png, info);
  std::vector<png_byte> row(kScreenWidth * 3);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      std::uint32_t p = px[y * kScreenWidth + x];
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    lib->png_write_row(png, row.data());
  }
  lib->png_write_end(png, nullptr);
  lib->png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk here, so a failing close counts as a failed screenshot.
  return std::fclose(f) == 0 ? 0 : -1;
}

const char* pc98_host_name() {
  const pc98_machine& m = machine();
  return m.h.ops ? m.h.ops->name : "none";
}

// Reading back is optional for a host; one that lacks it gives false, as does a machine without a
// host.
bool pc98_host_read_back(std::uint32_t* pixels) {
  pc98_machine& m = machine();
  return m.h.ops && m.h.ops->read_back && m.h.ops->read_back(m.h.context, pixels);
}

// ---- Host input for tests ---------------------------------------------------------------------------------

void pc98_key(int key_code, bool down) { machine_apply(key_event(key_code, down)); }

// machine_apply() takes at most four bytes from one event, so longer text has to be sent in
// pieces.
void pc98_type(const char* sjis, int bytes) { machine_apply(text_event(sjis, bytes)); }

void pc98_mouse_move(int x, int y) { machine_apply(mouse_move_event(x, y)); }

void pc98_mouse_button(int button, bool down) { machine_apply(mouse_button_event(button, down)); }

}  // namespace mox
