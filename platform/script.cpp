// The input script of headless runs: parser, the player that hands out one
// step at a time, and the UTF-8 / Shift-JIS conversions it needs (those of
// console_text.h, with the rules for invalid text named in script.h).
#include "platform/script.h"

#include "platform/console_text.h"
#include "platform/pc98.h"
#include "platform/sjis.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace mox {

namespace {

// Turns script text into a flat list of steps and feeds them to a polling program one by one.
// script_parse expands each command into events or a wait, tagged with its line. script_next first
// decides whether the previous step was observed, then adds waits to the due time and hands out
// the next event when the clock reaches it. Progress lives in script_player, whose position
// script_state_text and script_state_parse turn into text and back. script_spent tells when the
// steps and a grace period are over, and counts on script_next having consumed any final waits.
struct named_key {
  const char* name;
  int code;
};

// Names match in exact case. F2 to F10 count up from kKeyCodeF1, so those codes must stay
// consecutive.
const named_key kNamedKeys[] = {
    {"ENTER", kKeyCodeReturn}, {"ESC", kKeyCodeEsc},       {"TAB", kKeyCodeTab},
    {"BS", kKeyCodeBs},        {"SPACE", kKeyCodeSpace},   {"INS", kKeyCodeIns},
    {"DEL", kKeyCodeDel},      {"UP", kKeyCodeUp},         {"DOWN", kKeyCodeDown},
    {"LEFT", kKeyCodeLeft},    {"RIGHT", kKeyCodeRight},   {"HOME", kKeyCodeHome},
    {"HELP", kKeyCodeHelp},    {"ROLLUP", kKeyCodeRollUp}, {"ROLLDOWN", kKeyCodeRollDown},
    {"F1", kKeyCodeF1},        {"F2", kKeyCodeF1 + 1},     {"F3", kKeyCodeF1 + 2},
    {"F4", kKeyCodeF1 + 3},    {"F5", kKeyCodeF1 + 4},     {"F6", kKeyCodeF1 + 5},
    {"F7", kKeyCodeF1 + 6},    {"F8", kKeyCodeF1 + 7},     {"F9", kKeyCodeF1 + 8},
    {"F10", kKeyCodeF1 + 9},
};

// The whole string must be a number, and the bound of 1000000000 either way keeps the cast to int
// exact. `v` is untouched on failure.
bool parse_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || n < -1000000000L || n > 1000000000L) return false;
  v = static_cast<int>(n);
  return true;
}

bool is_mouse(host_event_kind k) {
  return k == host_event_kind::mouse_move || k == host_event_kind::mouse_button;
}

}  // namespace

std::string utf8_to_sjis(const std::string& utf8) {
  std::string out;
  (void)text_utf8_to_cp932(utf8.data(), utf8.size(), &out, text_invalid::mark_char);
  return out;
}

std::string sjis_to_utf8(const std::string& sjis) {
  std::string out;
  (void)text_cp932_to_utf8(sjis.data(), sjis.size(), &out, text_invalid::mark_byte);
  return out;
}

std::vector<host_event> text_keystrokes(const std::string& utf8) {
  const std::string sjis = utf8_to_sjis(utf8);
  std::vector<host_event> keys;
  for (std::size_t i = 0; i < sjis.size();) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    // The size check sends a lead byte at the very end as a single byte instead of reading past
    // the text.
    int n = sjis_lead_byte(c) && i + 1 < sjis.size() ? 2 : 1;
    keys.push_back(text_event(sjis.data() + i, n));
    i += static_cast<std::size_t>(n);
  }
  return keys;
}

int script_parse(const std::string& text, std::vector<script_step>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  // Drops the steps gathered so far, so a failed parse never leaves half a script behind.
  auto fail = [&](const std::string& why) {
    error = "script line " + std::to_string(line_no) + ": " + why;
    steps.clear();
    return -1;
  };
  while (std::getline(in, raw)) {
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') continue;
    std::string line = raw.substr(first);
    std::size_t sp = line.find_first_of(" \t");
    std::string cmd = line.substr(0, sp);
    // Keeps inner and trailing blanks, which `key` types as they are: "key a  b" gives "a  b". The
    // word list below loses them.
    std::string rest = sp == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", sp) == std::string::npos ? line.size() : line.find_first_not_of(" \t", sp));
    std::istringstream words(rest);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    auto add = [&](host_event e) {
      script_step s;
      s.event = std::move(e);
      s.line = line_no;
      steps.push_back(std::move(s));
    };
    auto button_of = [&](const std::string& s, int& b) {
      if (s == "L") b = 0;
      else if (s == "R") b = 1;
      else return false;
      return true;
    };
    if (cmd == "key") {
      if (rest.empty()) return fail("key needs a text or <NAME>");
      if (rest.size() > 2 && rest.front() == '<' && rest.back() == '>') {
        std::string name = rest.substr(1, rest.size() - 2);
        int code = -1;
        for (const named_key& k : kNamedKeys)
          if (name == k.name) code = k.code;
        if (code < 0) return fail("unknown key <" + name + ">");
        add(key_event(code, true));
        add(key_event(code, false));
        continue;
      }
      for (host_event& e : text_keystrokes(rest)) add(std::move(e));
    } else if (cmd == "shift") {
      if (w.size() != 1 || (w[0] != "down" && w[0] != "up")) return fail("shift down or shift up");
      add(key_event(kKeyCodeShift, w[0] == "down"));
    } else if (cmd == "move") {
      int x, y;
      if (w.size() != 2 || !parse_int(w[0], x) || !parse_int(w[1], y)) return fail("move X Y");
      add(mouse_move_event(x, y));
    } else if (cmd == "press" || cmd == "release") {
      int b;
      if (w.size() != 1 || !button_of(w[0], b)) return fail(cmd + " L or R");
      add(mouse_button_event(b, cmd == "press"));
    } else if (cmd == "click" || cmd == "dblclick") {
      int b, x, y;
      if (w.size() != 3 || !button_of(w[0], b) || !parse_int(w[1], x) || !parse_int(w[2], y))
        return fail(cmd + " L|R X Y");
      add(mouse_move_event(x, y));
      // One move serves both clicks, so dblclick makes five steps and click three.
      for (int n = cmd == "click" ? 1 : 2; n > 0; --n) {
        add(mouse_button_event(b, true));
        add(mouse_button_event(b, false));
      }
    } else if (cmd == "wait") {
      int ms;
      if (w.size() != 1 || !parse_int(w[0], ms) || ms < 0) return fail("wait MS");
      script_step s;
      // Widened before multiplying: the largest wait, 1000000000 ms, gives 1000000000000 us, too
      // big for 32 bits.
      s.wait_us = static_cast<std::int64_t>(ms) * 1000;
      s.line = line_no;
      steps.push_back(s);
    } else if (cmd == "shot" || cmd == "text") {
      if (rest.empty()) return fail(cmd + " FILE");
      host_event e;
      e.kind = cmd == "shot" ? host_event_kind::shot : host_event_kind::text_dump;
      e.file = rest;
      add(e);
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  return 0;
}

std::string script_state_text(const script_player& p, std::int64_t now_us) {
  return std::to_string(p.next) + "," + std::to_string(p.due_us) + "," + std::to_string(now_us);
}

int script_state_parse(const std::string& text, std::size_t& next, std::int64_t& due_us,
                       std::int64_t& now_us) {
  unsigned long long n = 0;
  long long d = 0, t = 0;
  char tail = 0;
  // The %c matches only if something follows the third number, so a count of 3 also proves that
  // there is no trailing text, not even a newline.
  if (std::sscanf(text.c_str(), "%llu,%lld,%lld%c", &n, &d, &t, &tail) != 3) return -1;
  if (d < 0 || t < 0) return -1;
  next = static_cast<std::size_t>(n);
  due_us = d;
  now_us = t;
  return 0;
}

namespace {

// How long a step may stay unobserved before the next one comes anyway (a
// program that never reads the mouse must not stall its script).
constexpr std::int64_t kObserveTimeoutUs = 200000;
constexpr std::int64_t kGraceUs = 1000000;

}  // namespace

bool script_next(script_player& p, const host_machine_view& view, host_event& event) {
  // While the last step is unseen, the player holds back until a fitting poll or until 200000 us
  // have gone by: a step handed out at 1000000 stops blocking at 1200000.
  if (!p.seen && p.next > 0) {
    const host_event_kind last = p.steps[p.next - 1].event.kind;
    bool observed = false;
    // Mouse steps need a mouse poll. For keys and text the buffer must be empty as well, so the
    // next step cannot overtake a keystroke that is only partly read.
    if (is_mouse(last)) observed = view.poll == host_poll_kind::mouse;
    else if (last == host_event_kind::key || last == host_event_kind::text)
      observed = !view.keys_buffered &&
                 (view.poll == host_poll_kind::keyboard || view.poll == host_poll_kind::shift ||
                  view.poll == host_poll_kind::mouse);
    else observed = true;
    // The program reads the device after the poll, so the poll that sees a
    // step observed must not also hand out the next one (a press and its
    // release in one poll would never be seen).
    if (observed) {
      p.seen = true;
      return false;
    } else if (view.now_us - p.last_step_us < kObserveTimeoutUs) return false;
  }
  while (p.next < p.steps.size()) {
    script_step& s = p.steps[p.next];
    if (s.event.kind == host_event_kind::none) {
      // A wait is added to the due time and passed at once, so it counts only once even when this
      // call then returns false. After an event at 5000 us, a 20 ms wait makes the next one due at
      // 25000.
      p.due_us += s.wait_us;
      ++p.next;
      continue;
    }
    if (view.now_us < p.due_us) return false;
    event = s.event;
    ++p.next;
    p.last_step_us = view.now_us;
    // Restarts the schedule at the actual time, so a late event delays what follows and later
    // waits keep their full length.
    p.due_us = view.now_us;
    p.seen = false;
    return true;
  }
  return false;
}

bool script_spent(const script_player& p, std::int64_t now_us) {
  if (p.next < p.steps.size()) return false;
  // Trailing waits push due_us past last_step_us: a last event at 3000000 and a 500 ms wait make
  // the script spent at 4500000.
  std::int64_t from = p.due_us > p.last_step_us ? p.due_us : p.last_step_us;
  return now_us >= from + kGraceUs;
}

}  // namespace mox
