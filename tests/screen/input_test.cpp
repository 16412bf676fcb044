// The event poll, the key latch, double clicks and the keyboard pointer
// moves, driven through the emulated machine's keyboard and mouse.
#include "screen/input.h"

#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/settings.h"
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mox {
namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override { start(""); }
  void TearDown() override { g_settings.M_sense = 20; }
  static void start(const std::string& script) {
    pc98_reset_headless({}, script);
    (void)mouse_reset();
    evt_reset();
    key_set_fkeys();
    g_settings.M_sense = 20;
  }
  static void tap(int key) {
    pc98_key(key, true);
    pc98_key(key, false);
  }
  mouse_state m{};
  key_code poll() { return evt_poll(m.left, m.right, m.x, m.y); }
};

TEST_F(Input, EnterAndEscAreTheButtons) {
  tap(kKeyCodeReturn);
  EXPECT_EQ(poll(), 13);
  EXPECT_EQ(m.left, -1);
  EXPECT_EQ(m.right, 0);
  EXPECT_EQ(poll(), 0);  // no latch without SHIFT: up again
  EXPECT_EQ(m.left, 0);
  tap(kKeyCodeEsc);
  EXPECT_EQ(poll(), 27);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.right, -1);
  EXPECT_EQ(evt_key_latch(), 0);
}

TEST_F(Input, ShiftEnterHoldsTheLeftButtonUntilShiftIsReleased) {
  pc98_key(kKeyCodeShift, true);
  tap(kKeyCodeReturn);
  EXPECT_EQ(poll(), 13);
  EXPECT_EQ(m.left, -1);
  EXPECT_EQ(evt_key_latch(), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(m.left, -1) << i;
    EXPECT_EQ(m.right, 0);
  }
  pc98_key(kKeyCodeShift, false);
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(evt_key_latch(), 0);
  EXPECT_EQ(m.left, 0);
}

TEST_F(Input, ShiftEscLatchIsClearedByAMouseButton) {
  pc98_key(kKeyCodeShift, true);
  tap(kKeyCodeEsc);
  EXPECT_EQ(poll(), 27);
  EXPECT_EQ(evt_key_latch(), 2);
  (void)poll();
  EXPECT_EQ(m.right, -1);
  EXPECT_EQ(m.left, 0);
  pc98_mouse_button(0, true);
  (void)poll();
  EXPECT_EQ(evt_key_latch(), 0);
  EXPECT_EQ(m.left, -1);  // the real button as read
  EXPECT_EQ(m.right, 0);
  pc98_mouse_button(0, false);
  pc98_key(kKeyCodeShift, false);
}

TEST_F(Input, LatchedPollStillMovesThePointer) {
  mdrv_set_pos(300, 100);
  pc98_key(kKeyCodeShift, true);
  tap(kKeyCodeReturn);
  (void)poll();
  tap(kKeyCodeLeft);
  EXPECT_EQ(poll(), kKeyLeft);
  EXPECT_EQ(m.left, -1);
  EXPECT_EQ(m.x, 274);  // one square left, at the square's pointer spot
  EXPECT_EQ(m.y, 94);
  EXPECT_EQ(pc98_mouse().x, 274);
  pc98_key(kKeyCodeShift, false);
}

TEST_F(Input, AHeldButtonHidesWaitingKeys) {
  pc98_mouse_button(0, true);
  pc98_type("a", 1);
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(m.left, -1);
  EXPECT_EQ(poll(), 0);
  pc98_mouse_button(0, false);
  EXPECT_EQ(poll(), 'a');
  EXPECT_EQ(m.left, 0);
}

TEST_F(Input, EscAndALetterAreOneKeyAndNoButton) {
  tap(kKeyCodeF1);  // ESC "A" in the suite's layout
  EXPECT_EQ(poll(), 0x1B41);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.right, 0);
  tap(kKeyCodeEsc);
  pc98_type("C", 1);
  EXPECT_EQ(poll(), 0x1B43);
  EXPECT_EQ(m.right, 0);
  // Only the last two bytes survive.
  pc98_type("xyz", 3);
  EXPECT_EQ(poll(), ('y' << 8) | 'z');
  EXPECT_EQ(poll(), 0);
}

TEST_F(Input, CtrlCHidesTheTextCursorAgain) {
  con_cursor_on();
  pc98_type("\x03", 1);
  EXPECT_EQ(poll(), 3);
  EXPECT_FALSE(pc98_text_cursor_shown());
}

// The same through an input script, as a user would do it: SHIFT held
// while Enter is pressed keeps the left button down on every poll until
// SHIFT is let go; then F1 comes as one key, ESC and its letter, and is no
// right button.
TEST_F(Input, ScriptedShiftEnterLatchThenAFunctionKey) {
  start("shift down\nkey <ENTER>\nwait 30\nshift up\nwait 10\nkey <F1>\n");
  struct poll_seen {
    key_code key;
    int left, right;
  };
  std::vector<poll_seen> seen;
  for (int i = 0; i < 200; ++i) {
    key_code k = poll();
    seen.push_back({k, m.left, m.right});
    con_delay_short();
  }
  std::size_t enter = 0;
  while (enter < seen.size() && seen[enter].key == 0) ++enter;
  ASSERT_LT(enter, seen.size());
  EXPECT_EQ(seen[enter].key, 13);
  std::size_t released = enter;
  while (released < seen.size() && seen[released].left == -1) ++released;
  ASSERT_LT(released, seen.size());
  // 30 ms of polls of 0.7 ms each with the button held.
  EXPECT_GE(released - enter, 40u);
  std::size_t fkey = released;
  while (fkey < seen.size() && seen[fkey].key == 0) ++fkey;
  ASSERT_LT(fkey, seen.size());
  EXPECT_EQ(seen[fkey].key, 0x1B41);
  EXPECT_EQ(seen[fkey].left, 0);
  EXPECT_EQ(seen[fkey].right, 0);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i == enter || i == fkey) continue;
    EXPECT_EQ(seen[i].key, 0) << i;
    EXPECT_EQ(seen[i].right, 0) << i;
    if (i > released) {
      EXPECT_EQ(seen[i].left, 0) << i;
    }
  }
  EXPECT_EQ(evt_key_latch(), 0);
}

// ---- Double clicks ----------------------------------------------------------------

// Runs one double-click poll on a fresh machine with the script, returning
// the result and the machine time the poll took.
struct dbl_result {
  key_code key;
  mouse_state m;
  std::int64_t elapsed_us;
};

dbl_result run_dblclick(const std::string& script, int m_sense) {
  pc98_reset_headless({}, script);
  (void)mouse_reset();
  evt_reset();
  g_settings.M_sense = static_cast<std::int16_t>(m_sense);
  dbl_result r{};
  // Poll until the first press arrives; time the poll that saw it.
  std::int64_t t0 = 0;
  int polls = 0;
  do {
    t0 = pc98_time_us();
    r.key = evt_poll_dblclick(r.m.left, r.m.right, r.m.x, r.m.y);
  } while (r.m.left == 0 && r.m.right == 0 && ++polls < 100000);
  r.elapsed_us = pc98_time_us() - t0;
  return r;
}

// The duration of one poll of the double-click window: a poll and the
// pause after it.
std::int64_t window_poll_us() {
  pc98_reset_headless();
  (void)mouse_reset();
  mouse_state m{};
  std::int64_t t0 = pc98_time_us();
  (void)evt_poll(m.left, m.right, m.x, m.y);
  con_delay_short();
  return pc98_time_us() - t0;
}

TEST_F(Input, DoubleClickWindowIsMSensePlusFiveTimesTwoPolls) {
  const std::int64_t per_poll = window_poll_us();
  ASSERT_GT(per_poll, 0);
  // With M_sense 20 the window is 50 polls. A second press due well inside
  // is a double click; one due after it is not.
  const std::int64_t window_ms = 50 * per_poll / 1000;
  ASSERT_GE(window_ms, 10);
  const std::string inside = "move 200 100\npress L\nrelease L\nwait " +
                             std::to_string(window_ms - 5) + "\nmove 210 110\npress L\nrelease L\n";
  const std::string outside = "move 200 100\npress L\nrelease L\nwait " +
                              std::to_string(window_ms + 5) + "\npress L\nrelease L\n";
  dbl_result in = run_dblclick(inside, 20);
  EXPECT_EQ(in.m.left, -2);
  EXPECT_EQ(in.m.right, 0);
  EXPECT_EQ(in.m.x, 210);
  EXPECT_EQ(in.m.y, 110);
  dbl_result out = run_dblclick(outside, 20);
  EXPECT_EQ(out.m.left, -1);
  // The window the outside case waited through: 50 polls, give or take the
  // polls spent waiting for the releases.
  EXPECT_GE(out.elapsed_us, 50 * per_poll);
  EXPECT_LE(out.elapsed_us, 53 * per_poll);
  // One M_sense step is two polls.
  dbl_result out19 = run_dblclick(outside, 19);
  EXPECT_EQ(out.elapsed_us - out19.elapsed_us, 2 * per_poll);
}

TEST_F(Input, RightDoubleClick) {
  dbl_result r = run_dblclick("press R\nrelease R\nwait 5\npress R\nrelease R\n", 20);
  EXPECT_EQ(r.m.right, -2);
  EXPECT_EQ(r.m.left, 0);
}

TEST_F(Input, NegativeSenseGivesAnEmptyWindowAndNoRunaway) {
  for (int sense : {-5, -6, -30000, INT16_MIN}) {
    SCOPED_TRACE(sense);
    dbl_result r = run_dblclick("press L\nrelease L\npress L\nrelease L\n", sense);
    EXPECT_EQ(r.m.left, -1);  // never a double click
    EXPECT_LT(r.elapsed_us, 10 * window_poll_us());
  }
}

TEST_F(Input, LargeSenseIsCountedWide) {
  // (32767 + 5) * 2 polls overflows 16 bits; counted wide the window lasts
  // about 40 s, so a press after one second is still the second click.
  dbl_result r = run_dblclick("press L\nrelease L\nwait 1000\npress L\nrelease L\n", 32767);
  EXPECT_EQ(r.m.left, -2);
}

TEST_F(Input, WaitClickSenseTable) {
  struct {
    int n;
    std::int32_t polls;
  } cases[] = {{20, 90}, {0, 50}, {99, 248}, {120, 90}, {-20, 10}, {-25, 0}, {-60, -70}, {-32768, -86}};
  for (const auto& c : cases) {
    mouse_set_sense(c.n);
    EXPECT_EQ(mouse_sense_polls(), c.polls) << c.n;
  }
}

TEST_F(Input, WaitClickWithANegativeWaitEnds) {
  start("press L\nrelease L\n");
  mouse_set_sense(-60);
  mouse_state m{};
  // Once the press arrives, the click wait must not run away.
  do {
    mouse_wait_click(m.left, m.right, m.x, m.y, 1);
  } while (m.left == 0);
  EXPECT_EQ(m.left, -1);
  EXPECT_EQ(pc98_bell_count(), 1);
}

TEST_F(Input, WaitClickSeesTheSecondPress) {
  start("press L\nrelease L\nwait 5\nmove 30 40\npress L\nrelease L\n");
  mouse_set_sense(20);
  mouse_state m{};
  do {
    mouse_wait_click(m.left, m.right, m.x, m.y, 0);
  } while (m.left == 0);
  EXPECT_EQ(m.left, -2);
  EXPECT_EQ(m.x, 30);
  EXPECT_EQ(m.y, 40);
  EXPECT_EQ(pc98_bell_count(), 0);
}

// ---- Pointer moves ------------------------------------------------------------------

struct move_case {
  int key;
  int x, y;    // from
  int ex, ey;  // to
};

void run_moves(void (*move)(int, std::int16_t&, std::int16_t&), const move_case* cases, int n) {
  for (int i = 0; i < n; ++i) {
    const move_case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i << " from " << c.x << "," << c.y);
    std::int16_t x = static_cast<std::int16_t>(c.x), y = static_cast<std::int16_t>(c.y);
    move(c.key, x, y);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
    EXPECT_EQ(pc98_mouse().x, c.ex);
    EXPECT_EQ(pc98_mouse().y, c.ey);
  }
}

TEST_F(Input, BoardMoves) {
  const move_case cases[] = {
      {kKeyDown, 300, 7, 280, 23},     // into the second bar row, at its cell's centre
      {kKeyDown, 280, 23, 274, 54},    // onto rank 1: the square's top-left + (14, 18)
      {kKeyDown, 274, 54, 274, 94},
      {kKeyLeft, 274, 94, 234, 94},    // one square left
      {kKeyRight, 234, 94, 274, 94},
      {kKeyUp, 274, 94, 274, 54},      // y - 40 from y >= 72
      {kKeyUp, 234, 54, 200, 23},      // below 72: the second bar row, centred
      {kKeyUp, 200, 23, 200, 7},
      {kKeyUp, 200, 7, 200, 7},
      {kKeyLeft, 200, 7, 120, 7},      // bar cells are 80 wide
      {kKeyLeft, 40, 7, 40, 7},        // -40 is in cell 0 (division toward zero)
      {kKeyRight, 520, 23, 620, 23},   // the eighth cell of the second row
      {kKeyRight, 600, 7, 639, 7},     // beyond the right edge: the edge
      {kKeyRight, 639, 7, 639, 7},
      {kKeyRight, 0, 7, 40, 7},        // on the clip's left edge x stays, then centred
      {kKeyLeft, 639, 23, 620, 23},    // on the clip's right edge x stays, then centred
      {kKeyDown, 534, 239, 525, 296},  // first player's stand: slot 1 -> slot 4
      {kKeyRight, 525, 239, 565, 239}, // slot 2
      {kKeyDown, 300, 380, 300, 399},  // below the board: clamped to the clip
      {kKeyLeft, 150, 300, 110, 300},  // off the board to the left: nothing to snap to
  };
  run_moves(evt_move_board, cases, static_cast<int>(std::size(cases)));
}

TEST_F(Input, BoardMovesStayInTheClip) {
  evt_set_clip(100, 40, 500, 300);
  const move_case cases[] = {
      {kKeyUp, 300, 60, 314, 54},      // never above the clip: y 40 is rank 1
      {kKeyDown, 300, 290, 314, 294},  // y 300 is rank 7
      {kKeyLeft, 120, 100, 100, 133},  // stand slot 5's spot (63, 133), clamped
  };
  run_moves(evt_move_board, cases, static_cast<int>(std::size(cases)));
}

TEST_F(Input, MenuMoves) {
  const move_case cases[] = {
      {kKeyDown, 100, 7, 100, 23},
      {kKeyDown, 100, 23, 100, 39},
      {kKeyDown, 100, 39, 100, 55},
      {kKeyUp, 100, 55, 100, 39},
      {kKeyUp, 100, 39, 100, 23},
      {kKeyUp, 100, 23, 100, 7},
      {kKeyLeft, 300, 55, 220, 55},    // below the bar: 80 pixels
      {kKeyLeft, 300, 7, 200, 7},      // in the bar: the cell's centre
      {kKeyRight, 300, 50, 380, 55},   // below the bar y goes to its row's centre
      {kKeyDown, 100, 395, 100, 399},  // clamped
  };
  run_moves(evt_move_menu, cases, static_cast<int>(std::size(cases)));
}

win_desc dialog(int column, int row, int height) {
  win_desc w{};
  w.column = static_cast<std::int16_t>(column);
  w.row = static_cast<std::int16_t>(row);
  w.width = 46;
  w.height = static_cast<std::int16_t>(height);
  return w;
}

TEST_F(Input, GridMovesOneRowApart) {
  // Cell 0 at (96, 96), centre (136, 103); cells 88 pixels apart, rows 16.
  const win_desc w = dialog(10, 5, 4);
  struct {
    int key, x, y, ex, ey;
  } cases[] = {
      {kKeyRight, 120, 103, 136, 103},  // left of the centre: first to the centre
      {kKeyRight, 136, 103, 224, 103},  // then to the next button
      {kKeyRight, 400, 103, 400, 103},  // the last column stays
      {kKeyLeft, 224, 103, 136, 103},
      {kKeyLeft, 136, 103, 136, 103},
      {kKeyDown, 136, 103, 136, 119},
      {kKeyDown, 136, 119, 136, 135},
      {kKeyDown, 136, 135, 136, 151},
      {kKeyDown, 136, 151, 136, 151},   // row h - 1 is the last
      {kKeyUp, 136, 135, 136, 119},
      {kKeyUp, 136, 110, 136, 103},     // below the centre: to the centre first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.x << "," << c.y);
    std::int16_t x = static_cast<std::int16_t>(c.x), y = static_cast<std::int16_t>(c.y);
    evt_move_grid(w, c.key, x, y);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
}

TEST_F(Input, GridMovesTwoRowsApart) {
  const win_desc w = dialog(10, 5, 4);
  struct {
    int key, x, y, ex, ey;
  } cases[] = {
      {kKeyDown, 136, 103, 136, 135},  // two text rows
      {kKeyDown, 136, 135, 136, 135},  // row h - 2 is the last
      {kKeyUp, 136, 135, 136, 103},
      {kKeyRight, 224, 135, 312, 135},
  };
  for (const auto& c : cases) {
    std::int16_t x = static_cast<std::int16_t>(c.x), y = static_cast<std::int16_t>(c.y);
    evt_move_grid2(w, c.key, x, y);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
  // A window lower than three rows keeps row 0.
  const win_desc low = dialog(10, 5, 2);
  std::int16_t x = 136, y = 103;
  evt_move_grid2(low, kKeyDown, x, y);
  EXPECT_EQ(y, 103);
}

TEST_F(Input, WindowMovesBetweenTwoPlaces) {
  win_desc w = dialog(10, 5, 3);
  w.frame_x1 = 100;
  w.frame_y1 = 60;
  w.edge_x = 3;
  w.edge_y = 3;
  w.inner_x = 1;
  w.inner_y = 1;
  std::int16_t x = 200, y = 10;
  evt_move_window(w, kKeyLeft, x, y);
  EXPECT_EQ(x, 124);
  EXPECT_EQ(y, 88);
  evt_move_window(w, kKeyRight, x, y);
  EXPECT_EQ(x, 163);
  evt_move_window(w, kKeyRight, x, y);
  EXPECT_EQ(x, 163);
  x = 300;
  evt_move_window(w, kKeyRight, x, y);
  EXPECT_EQ(x, 300);
}

// The poll moves the pointer by the kind of the current target, and a
// dialog's target is saved and restored around it.
TEST_F(Input, PollMovesByTheTargetsKind) {
  const win_desc w = dialog(10, 5, 4);
  mdrv_set_pos(120, 103);
  ASSERT_EQ(evt_push_target(&w, kTargetGrid), 0);
  tap(kKeyCodeRight);
  EXPECT_EQ(poll(), kKeyRight);
  EXPECT_EQ(m.x, 136);
  EXPECT_EQ(pc98_mouse().x, 136);
  EXPECT_EQ(pc98_mouse().y, 103);
  evt_pop_target();
  EXPECT_EQ(evt_target().kind, kTargetBoard);
  EXPECT_EQ(evt_target().window, nullptr);
  mdrv_set_pos(300, 100);
  tap(kKeyCodeDown);
  EXPECT_EQ(poll(), kKeyDown);
  EXPECT_EQ(m.x, 314);  // board: file 5, rank 3, at the square's pointer spot
  EXPECT_EQ(m.y, 134);
}

TEST_F(Input, TargetStackRefusesToOverflow) {
  const win_desc w = dialog(10, 5, 4);
  for (int i = 0; i < kPointerStackDepth; ++i) ASSERT_EQ(evt_push_target(&w, kTargetGrid2), 0);
  EXPECT_EQ(evt_push_target(nullptr, kTargetMenu), -1);
  EXPECT_EQ(evt_target().kind, kTargetGrid2);
  for (int i = 0; i < kPointerStackDepth; ++i) evt_pop_target();
  EXPECT_EQ(evt_target().kind, kTargetBoard);
  evt_pop_target();  // popping an empty stack changes nothing
  EXPECT_EQ(evt_target_stack().count, 0);
}

TEST_F(Input, ClipIsKeptAndGivenToTheDriver) {
  evt_set_clip(10, 20, 300, 200);
  int x1, y1, x2, y2;
  evt_get_clip(x1, y1, x2, y2);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 20);
  EXPECT_EQ(x2, 300);
  EXPECT_EQ(y2, 200);
  EXPECT_EQ(pc98_mouse().x1, 10);
  EXPECT_EQ(pc98_mouse().y2, 200);
  pc98_mouse_move(5, 5);
  std::int16_t x, y;
  evt_get_pos(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

}  // namespace
}  // namespace mox
