// The input script of headless runs: the parser's table of commands and
// errors, the player's pacing (one step at a time, seen before the next,
// waits, the end of the script), its state across exec, and the text
// conversions.
#include "platform/script.h"

#include "platform/pc98.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mox {
namespace {

// Puts a step into one short line, so that a test can list the steps it expects as plain strings.
// A wait is a step whose event has the kind none, with its length in microseconds. A text event's
// characters are taken by byte count, as a Shift-JIS character can fill two bytes.
std::string describe(const script_step& s) {
  const host_event& e = s.event;
  switch (e.kind) {
    case host_event_kind::none: return "wait " + std::to_string(s.wait_us);
    case host_event_kind::key: return "key " + std::to_string(e.key) + (e.down ? " down" : " up");
    case host_event_kind::text: return "text " + std::string(e.text, static_cast<std::size_t>(e.text_bytes));
    case host_event_kind::mouse_move: return "move " + std::to_string(e.x) + " " + std::to_string(e.y);
    case host_event_kind::mouse_button:
      return "button " + std::to_string(e.button) + (e.down ? " down" : " up");
    case host_event_kind::shot: return "shot " + e.file;
    case host_event_kind::text_dump: return "dump " + e.file;
  }
  return "?";
}

// A parse failure is reported with the parser's own message but does not stop the test, so the
// caller still compares whatever steps came out.
std::vector<std::string> parse(const std::string& text) {
  std::vector<script_step> steps;
  std::string error;
  EXPECT_EQ(script_parse(text, steps, error), 0) << error;
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(describe(s));
  return out;
}

// One command may give several steps: a named key gives a down and an up, and a click moves the
// mouse first. The unit changes on the way, so "wait 30" becomes 30000 microseconds. A comment or
// an empty line gives no step, and a leading tab or a trailing carriage return does not disturb
// the command.
TEST(Script, CommandsExpandIntoSteps) {
  // Script files are UTF-8, while literals here are Shift-JIS: u8 keeps UTF-8.
  const std::string kan_utf8 = reinterpret_cast<const char*>(u8"key 漢");
  const struct {
    std::string line;
    std::vector<std::string> steps;
  } cases[] = {
      {"key ab", {"text a", "text b"}},
      {"key a b", {"text a", "text  ", "text b"}},
      {kan_utf8, {"text " + std::string("漢")}},
      {"key <ENTER>", {"key 28 down", "key 28 up"}},
      {"key <F10>", {"key 107 down", "key 107 up"}},
      {"key <ROLLDOWN>", {"key 55 down", "key 55 up"}},
      {"shift down", {"key 112 down"}},
      {"shift up", {"key 112 up"}},
      {"move 10 20", {"move 10 20"}},
      {"press L", {"button 0 down"}},
      {"release R", {"button 1 up"}},
      {"click R 5 6", {"move 5 6", "button 1 down", "button 1 up"}},
      {"dblclick L 1 2", {"move 1 2", "button 0 down", "button 0 up", "button 0 down", "button 0 up"}},
      {"wait 30", {"wait 30000"}},
      {"shot out dir/a.png", {"shot out dir/a.png"}},
      {"text t.txt", {"dump t.txt"}},
      {"  # a comment", {}},
      {"", {}},
      {"\tmove 1 1\r", {"move 1 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.line), c.steps) << c.line;
}

TEST(Script, ErrorsNameTheirLine) {
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"key a\nkey <NOPE>\n", "line 2"},
      {"jump 1\n", "line 1"},
      {"\n\nmove 1\n", "line 3"},
      {"click M 1 2", "line 1"},
      {"wait -1", "line 1"},
      {"wait x", "line 1"},
      {"shift left", "line 1"},
      {"key", "line 1"},
      {"move 1 99999999999", "line 1"},
  };
  for (const auto& c : cases) {
    std::vector<script_step> steps;
    std::string error;
    EXPECT_EQ(script_parse(c.text, steps, error), -1) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    EXPECT_TRUE(steps.empty());
  }
}

host_machine_view view(std::int64_t now, host_poll_kind poll, bool buffered = false) {
  host_machine_view v;
  v.now_us = now;
  v.poll = poll;
  v.keys_buffered = buffered;
  return v;
}

TEST(Script, PlayerHandsOutOneStepOnceTheLastWasSeen) {
  script_player p;
  std::string error;
  // Six steps come out: a, the move to 3 4, button down, button up, a wait of 500000 and b.
  ASSERT_EQ(script_parse("key a\nclick L 3 4\nwait 500\nkey b\n", p.steps, error), 0);
  host_event e;
  ASSERT_TRUE(script_next(p, view(0, host_poll_kind::time), e));
  EXPECT_EQ(e.kind, host_event_kind::text);
  // Not seen while the byte waits in the buffer, nor by a mere time poll.
  EXPECT_FALSE(script_next(p, view(10, host_poll_kind::keyboard, true), e));
  EXPECT_FALSE(script_next(p, view(20, host_poll_kind::time), e));
  // The poll that sees it gives nothing new; the next one does.
  EXPECT_FALSE(script_next(p, view(30, host_poll_kind::keyboard), e));
  ASSERT_TRUE(script_next(p, view(31, host_poll_kind::time), e));
  EXPECT_EQ(e.kind, host_event_kind::mouse_move);
  EXPECT_FALSE(script_next(p, view(40, host_poll_kind::keyboard), e));  // a mouse step wants a mouse poll
  EXPECT_FALSE(script_next(p, view(50, host_poll_kind::mouse), e));
  ASSERT_TRUE(script_next(p, view(51, host_poll_kind::mouse), e));
  EXPECT_TRUE(e.down);
  EXPECT_FALSE(script_next(p, view(60, host_poll_kind::mouse), e));
  ASSERT_TRUE(script_next(p, view(61, host_poll_kind::mouse), e));
  EXPECT_FALSE(e.down);
  // The wait: "b" comes 500 ms after the release was handed out.
  EXPECT_FALSE(script_next(p, view(70, host_poll_kind::mouse), e));
  // The release went out at 61, so the wait ends at 61 + 500000 = 500061. It does not count from
  // 70, when the release was seen.
  EXPECT_FALSE(script_next(p, view(500060, host_poll_kind::mouse), e));
  ASSERT_TRUE(script_next(p, view(500061, host_poll_kind::keyboard), e));
  EXPECT_EQ(std::string(e.text, 1), "b");
  EXPECT_FALSE(script_spent(p, 500061));
  EXPECT_FALSE(script_next(p, view(500070, host_poll_kind::keyboard), e));
  // The last step went out at 500061, and the grace is 1000000 microseconds, so the script is not
  // yet spent at 1500060.
  EXPECT_FALSE(script_spent(p, 1500060));
  EXPECT_TRUE(script_spent(p, 1500061));  // a second's grace after the last step
}

// Both steps are mouse moves while the only polls are for the keyboard, so the first is never
// seen. The player gives up on it 200000 microseconds after handing it out; without that limit a
// program that ignores the mouse would hold the script for good.
TEST(Script, AStepNobodyLooksAtStopsHoldingTheScriptAfterAWhile) {
  script_player p;
  std::string error;
  ASSERT_EQ(script_parse("move 1 1\nmove 2 2\n", p.steps, error), 0);
  host_event e;
  ASSERT_TRUE(script_next(p, view(0, host_poll_kind::keyboard), e));
  EXPECT_FALSE(script_next(p, view(199999, host_poll_kind::keyboard), e));
  ASSERT_TRUE(script_next(p, view(200000, host_poll_kind::keyboard), e));
  EXPECT_EQ(e.x, 2);
}

TEST(Script, StateTextRoundTrip) {
  script_player p;
  p.next = 7;
  p.due_us = 123456;
  const std::string text = script_state_text(p, 99000);
  EXPECT_EQ(text, "7,123456,99000");
  std::size_t next;
  std::int64_t due, now;
  ASSERT_EQ(script_state_parse(text, next, due, now), 0);
  EXPECT_EQ(next, 7u);
  EXPECT_EQ(due, 123456);
  EXPECT_EQ(now, 99000);
  // Three unsigned numbers are wanted: too few, trailing characters, letters and a minus sign are
  // each refused.
  for (const char* bad : {"", "1,2", "1,2,3x", "a,b,c", "1,-2,3"})
    EXPECT_EQ(script_state_parse(bad, next, due, now), -1) << bad;
}

TEST(Script, TextConversions) {
  const std::string sjis = "よろしいですか？";  // Shift-JIS in the program
  // Eight characters of two bytes each. In a UTF-8 build the literal would have 24 bytes, and the
  // conversions below would start from the wrong text.
  EXPECT_EQ(sjis.size(), 16u);
  EXPECT_EQ(sjis_to_utf8(sjis), "\xe3\x82\x88\xe3\x82\x8d\xe3\x81\x97\xe3\x81\x84\xe3\x81\xa7\xe3\x81"
                                "\x99\xe3\x81\x8b\xef\xbc\x9f");
  EXPECT_EQ(utf8_to_sjis(sjis_to_utf8(sjis)), sjis);
  EXPECT_EQ(utf8_to_sjis("a\xf0\x9f\x98\x80z"), "a?z");  // no Shift-JIS form
  EXPECT_EQ(sjis_to_utf8("a\x81"), "a?");                 // a lead byte cut off
}

}  // namespace
}  // namespace mox
