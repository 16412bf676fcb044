// Windows on the emulated screen: what opening and closing do to VRAM and
// the text plane, geometry and the open errors, writing, wrapping and
// scrolling, the message window under a memory limit, and dragging.
#include "screen/windows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/vm_store.h"
#include "screen_fixture.h"
#include "vram_probe.h"

namespace mox {
namespace {

using screen_fixture::settings_for;

// A started screen in a colour mode on a fresh headless machine.
void start(int mode, const std::string& script = {}, pc98_config config = {}) {
  screen_fixture::start_screen(mode, script, config);
  vm_set_mode(3);
  vm_set_ems_ops(nullptr);
  win_alloc_fault(0);
}

int mode_planes(int mode) { return mode == 0 ? 1 : mode == 3 ? 4 : 3; }

// True when every plane the mode shows of `page`, and every plane of the
// other page, equals the snapshot bit for bit; names the first difference.
::testing::AssertionResult vram_equal(const probe::snapshot& s, int page, int planes) {
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < (p == page ? planes : kPlanes); ++k)
      for (int i = 0; i < kPlaneBytes; ++i)
        if (pc98_vram(p, k)[i] != probe::byte_of(s, p, k, i))
          return ::testing::AssertionFailure() << "page " << p << " plane " << k << " byte " << i
                                               << " (x " << (i % 80) * 8 << ", y " << i / 80 << ")";
  return ::testing::AssertionSuccess();
}

bool text_plane_blank() {
  for (int r = 0; r < kTextRows; ++r)
    for (int c = 0; c < kTextColumns; ++c)
      if (pc98_text_cell(c, r).code != 0x20) return false;
  return true;
}

class Windows : public ::testing::Test {
 protected:
  void TearDown() override {
    win_alloc_fault(0);
    vm_set_ems_ops(nullptr);
    vm_set_mode(3);
    for (win_desc* w : owned_) {
      (void)win_close(w);
      win_free(w);
    }
    settings_for(3);
  }
  win_desc* make(int column, int row, int width, int height, const char* title = nullptr) {
    win_desc* w = win_new();
    EXPECT_NE(w, nullptr);
    w->column = static_cast<std::int16_t>(column);
    w->row = static_cast<std::int16_t>(row);
    w->width = static_cast<std::int16_t>(width);
    w->height = static_cast<std::int16_t>(height);
    w->title = title;
    owned_.push_back(w);
    return w;
  }
  std::vector<win_desc*> owned_;
};

// The strongest check of the layer: three nested windows, each with a
// shadow (every style in turn), a title on one and text in all, closed in
// reverse order, leave the page they were drawn on as it was, bit for bit,
// in every colour mode and on both the EMS and the file store, and never
// touch the other page.
class WindowsInMode : public Windows, public ::testing::WithParamInterface<int> {};

TEST_P(WindowsInMode, NestedOpenAndCloseRestoreVramBitExact) {
  const int mode = GetParam();
  {
    for (int style = 0; style <= 4; ++style) {
      for (bool ems : {(mode + style) % 2 == 0}) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << mode << " shadow " << style << " ems " << ems);
        pc98_config config;
        config.ems_pages = ems ? 256 : 0;
        start(mode, {}, config);
        probe::prefill();
        const probe::snapshot before = probe::take();

        win_desc* a = make(10, 5, 40, 10, "タイトル");
        win_desc* b = make(22, 9, 30, 8);
        win_desc* c = make(31, 12, 20, 5);
        for (win_desc* w : {a, b, c}) {
          w->shadow_direction = static_cast<std::int16_t>(style);
          w->shadow_x = 8;
          w->shadow_y = 6;
          w->shadow_color1 = 1;
          w->shadow_color2 = 2;
        }
        ASSERT_EQ(win_open(a, 1), 0);  // with the opening effect
        (void)win_puts(a, "窓の中の文字 text");
        ASSERT_EQ(win_open(b, 0), 0);
        (void)win_printf(b, "%d %s", 42, "行");
        ASSERT_EQ(win_open(c, 3), 0);
        EXPECT_FALSE(vram_equal(before, 0, mode_planes(mode)));
        EXPECT_FALSE(text_plane_blank());
        EXPECT_EQ(vm_open_handles(), 3);

        EXPECT_EQ(win_close(c), 0);
        EXPECT_EQ(win_close(b), 0);
        EXPECT_EQ(win_close(a), 0);
        EXPECT_TRUE(vram_equal(before, 0, mode_planes(mode)));
        EXPECT_TRUE(text_plane_blank());
        EXPECT_EQ(vm_open_handles(), 0);
        for (win_desc* w : owned_) win_free(w);
        owned_.clear();
      }
    }
  }
}

// The store alternates between EMS and files with the shadow style.
INSTANTIATE_TEST_SUITE_P(ColourModes, WindowsInMode, ::testing::Values(0, 1, 2, 3));

TEST_F(Windows, DefaultGeometry) {
  start(3);
  probe::prefill();
  win_desc* w = win_new();
  owned_.push_back(w);
  ASSERT_EQ(win_open(w, 0), 0);
  EXPECT_EQ(w->frame_x1, 144);
  EXPECT_EQ(w->frame_y1, 80);
  EXPECT_EQ(w->frame_x2, 495);
  EXPECT_EQ(w->frame_y2, 303);
  EXPECT_EQ(w->saved_x1, 144);
  EXPECT_EQ(w->saved_y2, 303);
  EXPECT_EQ(w->save_size, 39431);
  EXPECT_EQ(w->text_size, 960);
  // The face in its colour just inside the raised edge, the text area in
  // the text colour.
  EXPECT_EQ(probe::colour_at(0, 144 + 5, 80 + 5), 15);
  EXPECT_EQ(probe::colour_at(0, 160, 96), 0);
  // A shadow to the lower left widens the saved rectangle to the left and down.
  win_desc* s = make(20, 6, 10, 2);
  s->shadow_direction = 3;
  s->shadow_x = 8;
  s->shadow_y = 4;
  ASSERT_EQ(win_close(w), 0);
  ASSERT_EQ(win_open(s, 0), 0);
  EXPECT_EQ(s->saved_x1, s->frame_x1 - 8);
  EXPECT_EQ(s->saved_y2, s->frame_y2 + 4);
  EXPECT_EQ(s->saved_x2, s->frame_x2);
  EXPECT_EQ(s->saved_y1, s->frame_y1);
  // The shadow's parallelogram lies just below the frame.
  EXPECT_EQ(probe::colour_at(0, s->frame_x1 + 2, s->frame_y2 + 2), 0);
  EXPECT_EQ(probe::colour_at(0, s->frame_x1 - 1, s->frame_y1 + 20), 0);
}

struct open_case {
  const char* name;
  int column, row, width, height;
  bool titled;
  int direction, sx, sy;
  bool bare;  // no margins and no edges: the frame is the text area
  int expected;
};

TEST_F(Windows, OpenErrors) {
  const open_case cases[] = {
      {"right edge", 40, 6, 40, 12, false, 0, 0, 0, false, kWinOpenPosition},
      // Column 39 passes the position check; its frame still leaves the screen.
      {"column 39", 39, 6, 40, 2, false, 0, 0, 0, false, kWinOpenOffScreen},
      {"column 39 bare", 39, 6, 40, 2, false, 0, 0, 0, true, 0},
      {"bottom", 20, 14, 40, 12, false, 0, 0, 0, false, kWinOpenPosition},
      {"row 13", 20, 13, 40, 12, false, 0, 0, 0, false, kWinOpenOffScreen},
      {"row 13 bare", 20, 13, 40, 12, false, 0, 0, 0, true, 0},
      {"negative column", -1, 6, 10, 2, false, 0, 0, 0, false, kWinOpenPosition},
      {"negative row", 20, -1, 10, 2, false, 0, 0, 0, false, kWinOpenPosition},
      {"titled at row 0", 20, 0, 10, 2, true, 0, 0, 0, false, kWinOpenPosition},
      {"titled at row 2", 20, 2, 10, 2, true, 0, 0, 0, false, 0},
      {"shadow without height", 20, 6, 10, 2, false, 2, 8, 0, false, kWinOpenShadow},
      {"shadow direction 5", 20, 6, 10, 2, false, 5, 8, 8, false, kWinOpenShadow},
      {"negative direction", 20, 6, 10, 2, false, -1, 8, 8, false, kWinOpenShadow},
      {"negative offset", 20, 6, 10, 2, false, 2, -8, 8, false, kWinOpenShadow},
      {"direction 0 drops offsets", 20, 6, 10, 2, false, 0, 8, 0, false, 0},
      {"64 KB", 2, 1, 76, 23, false, 0, 0, 0, false, kWinOpenTooLarge},
      {"off the left", 1, 6, 10, 2, false, 0, 0, 0, false, kWinOpenOffScreen},
      {"shadow off the top", 20, 1, 10, 2, false, 1, 8, 8, false, kWinOpenOffScreen},
  };
  start(3);
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.name);
    probe::prefill();
    const probe::snapshot before = probe::take();
    win_desc* w = make(c.column, c.row, c.width, c.height, c.titled ? "t" : nullptr);
    w->shadow_direction = static_cast<std::int16_t>(c.direction);
    w->shadow_x = static_cast<std::int16_t>(c.sx);
    w->shadow_y = static_cast<std::int16_t>(c.sy);
    if (c.bare) w->margin_x = w->margin_y = w->edge_x = w->edge_y = w->inner_x = w->inner_y = 0;
    EXPECT_EQ(win_open(w, 0), c.expected);
    if (c.expected != 0) {
      EXPECT_TRUE(vram_equal(before, 0, 4));
      EXPECT_EQ(w->text_copy, nullptr);
      EXPECT_EQ(w->vm_handle, 0);
    } else {
      EXPECT_FALSE(vram_equal(before, 0, 4));
      if (c.direction == 0) {
        EXPECT_EQ(w->shadow_x, 0);
      }
    }
    EXPECT_EQ(win_close(w), 0);
    EXPECT_TRUE(vram_equal(before, 0, 4));
    EXPECT_EQ(vm_open_handles(), 0);
  }
}

// Each block the open needs, refused in turn, and a store that gives no
// handle: error 5 or 6, nothing drawn and nothing kept.
TEST_F(Windows, MemoryAndStoreFailuresReleaseEverything) {
  start(3);
  probe::prefill();
  const probe::snapshot before = probe::take();
  struct {
    int fault;
    int store_mode;
    int expected;
  } const cases[] = {{1, 3, kWinOpenNoVm}, {2, 3, kWinOpenNoText}, {0, 0, kWinOpenNoVm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    win_desc* w = make(20, 6, 20, 4);
    vm_set_mode(c.store_mode);
    win_alloc_fault(c.fault);
    EXPECT_EQ(win_open(w, 0), c.expected);
    EXPECT_TRUE(vram_equal(before, 0, 4));
    EXPECT_EQ(vm_open_handles(), 0);
    EXPECT_EQ(w->vm_handle, 0);
    EXPECT_EQ(w->text_copy, nullptr);
    vm_set_mode(3);
    win_alloc_fault(0);
    EXPECT_EQ(win_open(w, 0), 0);  // and it opens once the memory is there
    EXPECT_EQ(win_close(w), 0);
    EXPECT_TRUE(vram_equal(before, 0, 4));
  }
}

// On temporary files: a failed save is error 5 with nothing kept; a failed
// read at close is told on standard error and leaves the screen as it is.
TEST_F(Windows, FileStoreFailures) {
  pc98_config config;
  config.ems_pages = 0;
  start(3, {}, config);
  probe::prefill();
  const probe::snapshot before = probe::take();
  win_desc* w = make(20, 6, 20, 4);
  file_fault_inject(1, ENOSPC, true, fault_scope::writes);
  EXPECT_EQ(win_open(w, 0), kWinOpenNoVm);
  file_fault_clear();
  EXPECT_TRUE(vram_equal(before, 0, 4));
  EXPECT_EQ(vm_open_handles(), 0);
  ASSERT_EQ(win_open(w, 0), 0);
  EXPECT_EQ(vm_store_mode(), kVmModeFiles);
  const probe::snapshot drawn = probe::take();
  file_fault_inject(1, EIO, false, fault_scope::reads);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(win_close(w), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VM read error\n");
  file_fault_clear();
  EXPECT_TRUE(vram_equal(drawn, 0, 4));
  EXPECT_EQ(vm_open_handles(), 0);
  EXPECT_EQ(w->vm_handle, 0);
}

// Counts the EMS calls and fails one of them.
struct failing_ems {
  static inline int fail_at = 0;
  static inline int calls = 0;
  static bool fail() { return ++calls == fail_at; }
  static int status() { return fail() ? 0x80 : vm_machine_ems_ops().status(); }
  static int count(int& n) { return fail() ? 0x80 : vm_machine_ems_ops().mappable_count(n); }
  static int array(ems_mappable_page* a, int& n) {
    return fail() ? 0x80 : vm_machine_ems_ops().mappable_array(a, n);
  }
  static int allocate(int p, int& h) { return fail() ? 0x87 : vm_machine_ems_ops().allocate(p, h); }
  static int map(int h, int l, int p) { return fail() ? 0x8A : vm_machine_ems_ops().map(h, l, p); }
  static int release(int h) { return vm_machine_ems_ops().release(h); }
  static std::uint8_t* frame(std::uint16_t s) { return vm_machine_ems_ops().frame(s); }
  static constexpr vm_ems_ops ops = {status, count, array, allocate, map, release, frame};
};

// A failure of the page count, the address array, the allocation, any page
// map or the unmap of the save gives error 5 with nothing left behind, and
// the next open probes EMS again and succeeds. (A failing status call means
// no EMS: the window opens on temporary files.)
TEST_F(Windows, AnEmsFailureAtEachCallIsErrorFiveAndTheNextOpenWorks) {
  start(3);
  vm_set_ems_ops(&failing_ems::ops);
  probe::prefill();
  const probe::snapshot before = probe::take();
  // status, count, array, allocate, 3 maps and the unmap of a 39431-byte save.
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    win_desc* w = win_new();
    owned_.push_back(w);
    failing_ems::calls = 0;
    failing_ems::fail_at = n;
    const int r = win_open(w, 0);
    if (n == 1) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(vm_store_mode(), kVmModeFiles);
    } else {
      EXPECT_EQ(r, kWinOpenNoVm);
      EXPECT_TRUE(vram_equal(before, 0, 4));
      EXPECT_EQ(vm_open_handles(), 0);
      EXPECT_EQ(vm_store_mode(), kVmModeNone);
      failing_ems::fail_at = 0;
      EXPECT_EQ(win_open(w, 0), 0);
      EXPECT_EQ(vm_store_mode(), kVmModeEms);
    }
    EXPECT_EQ(win_close(w), 0);
    EXPECT_TRUE(vram_equal(before, 0, 4));
  }
}

// Closing twice, and closing a window that never opened, change nothing:
// not the graphics or text of a window opened since, not the store.
TEST_F(Windows, ClosingTwiceIsHarmless) {
  start(3);
  probe::prefill();
  const probe::snapshot before = probe::take();
  win_desc* a = make(10, 4, 20, 4, "A");
  win_desc* b = make(12, 6, 20, 4);
  win_desc* never = make(40, 10, 10, 2);
  EXPECT_EQ(win_close(never), 0);
  ASSERT_EQ(win_open(a, 0), 0);
  ASSERT_EQ(win_close(a), 0);
  EXPECT_EQ(a->vm_handle, 0);
  EXPECT_EQ(a->text_copy, nullptr);
  ASSERT_EQ(win_open(b, 0), 0);
  (void)win_puts(b, "bbbb");
  const probe::snapshot with_b = probe::take();
  const text_cell cell = pc98_text_cell(12, 6);
  EXPECT_EQ(win_close(a), 0);
  EXPECT_EQ(win_close(never), 0);
  EXPECT_TRUE(vram_equal(with_b, 0, 4));
  EXPECT_EQ(pc98_text_cell(12, 6).code, cell.code);
  EXPECT_EQ(vm_open_handles(), 1);
  EXPECT_EQ(win_close(b), 0);
  EXPECT_TRUE(vram_equal(before, 0, 4));
  win_dispose(nullptr);  // nothing for null
}

// The cells of the text plane under a window's text area as the copy
// says: each row of the copy written from the area's left column, a
// double-byte character in one or two cells by its width, blanks after.
::testing::AssertionResult cells_match_copy(const win_desc& w) {
  for (int r = 0; r < w.height; ++r) {
    int sc = w.column;
    const std::uint16_t* row = w.text_copy + r * w.width;
    for (int i = 0; i < w.width;) {
      const auto b = static_cast<unsigned char>(row[i]);
      if (sjis_lead(b) && i + 1 < w.width) {
        const auto t = static_cast<unsigned char>(row[i + 1]);
        const unsigned jis = sjis_to_jis(b, t);
        const int cols = char_columns(static_cast<std::uint16_t>(b << 8 | t));
        for (int k = 0; k < cols; ++k) {
          const text_cell c = pc98_text_cell(sc + k, w.row + r);
          if (c.code != jis || c.half != k)
            return ::testing::AssertionFailure() << "row " << r << " cell " << i << " pair " << k;
        }
        sc += cols;
        i += 2;
      } else {
        if (pc98_text_cell(sc, w.row + r).code != b)
          return ::testing::AssertionFailure()
                 << "row " << r << " cell " << i << " byte " << pc98_text_cell(sc, w.row + r).code
                 << " != " << int(b);
        ++sc;
        ++i;
      }
    }
    for (; sc < w.column + w.width; ++sc)
      if (pc98_text_cell(sc, w.row + r).code != 0x20)
        return ::testing::AssertionFailure() << "row " << r << " tail at " << sc;
  }
  return ::testing::AssertionSuccess();
}

std::string copy_row(const win_desc& w, int r) {
  std::string s;
  for (int i = 0; i < w.width; ++i) s += static_cast<char>(w.text_copy[r * w.width + i]);
  return s;
}

TEST_F(Windows, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  start(3);
  win_desc* w = make(20, 6, 10, 3);
  ASSERT_EQ(win_open(w, 0), 0);
  EXPECT_EQ(win_puts(w, "ABCDEFGHIJK"), 11);
  EXPECT_EQ(copy_row(*w, 0), "ABCDEFGHIJ");
  EXPECT_EQ(copy_row(*w, 1), "K         ");
  EXPECT_EQ(w->cursor_row, 1);
  EXPECT_EQ(w->cursor_column, 1);
  EXPECT_TRUE(cells_match_copy(*w));

  // A wide character at the last column starts on the next row.
  win_locate(w, 9, 1);
  EXPECT_EQ(win_puts(w, "漢"), 2);
  EXPECT_EQ(w->cursor_row, 2);
  EXPECT_EQ(w->cursor_column, 2);
  EXPECT_EQ(copy_row(*w, 2).substr(0, 2), std::string("漢"));
  EXPECT_TRUE(cells_match_copy(*w));

  // A narrow double-byte character (one column, two cells), then more rows
  // than the window holds: every scroll keeps cells and copy equal.
  EXPECT_EQ(win_putc(w, 0x8540), 1);
  EXPECT_EQ(win_puts(w, "x字\n"), 3);
  EXPECT_EQ(w->cursor_row, 2);  // the line feed on the last row scrolled
  EXPECT_EQ(copy_row(*w, 1).substr(0, 7), std::string("漢") + "\x85\x40" + "x字");
  EXPECT_TRUE(cells_match_copy(*w));
  EXPECT_EQ(win_puts(w, "0123456789abc"), 13);
  EXPECT_EQ(copy_row(*w, 0).substr(0, 7), std::string("漢") + "\x85\x40" + "x字");
  EXPECT_EQ(copy_row(*w, 1), "0123456789");
  EXPECT_EQ(copy_row(*w, 2), "abc       ");
  EXPECT_TRUE(cells_match_copy(*w));

  // Control bytes other than CR and LF take no column; CR goes back.
  EXPECT_EQ(win_putc(w, 7), 0);
  EXPECT_EQ(win_putc(w, '\r'), 0);
  EXPECT_EQ(w->cursor_column, 0);
  EXPECT_EQ(win_puts(w, "Z"), 1);
  EXPECT_EQ(copy_row(*w, 2), "Zbc       ");
  // A character written over the first half of a wide one blanks its second half.
  win_locate(w, 0, 0);
  EXPECT_EQ(win_puts(w, "q"), 1);
  EXPECT_EQ(copy_row(*w, 0).substr(0, 2), "q ");

  win_clear_eol(w);  // from column 1 on
  EXPECT_EQ(copy_row(*w, 0), "q         ");
  EXPECT_TRUE(cells_match_copy(*w));
  win_clear(w);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(copy_row(*w, r), "          ");
  EXPECT_TRUE(cells_match_copy(*w));
}

TEST_F(Windows, LocateClampsToTheTextArea) {
  start(3);
  win_desc* w = make(20, 6, 40, 12);
  ASSERT_EQ(win_open(w, 0), 0);
  const struct {
    int c, r, ec, er;
  } cases[] = {{99, 99, 39, 11}, {-5, -1, 0, 0}, {3, 4, 3, 4}, {40, -7, 39, 0}};
  for (const auto& c : cases) {
    win_locate(w, c.c, c.r);
    EXPECT_EQ(w->cursor_column, c.ec);
    EXPECT_EQ(w->cursor_row, c.er);
    int tc = 0, tr = 0;
    pc98_text_cursor(tc, tr);
    EXPECT_EQ(tc, 20 + c.ec);
    EXPECT_EQ(tr, 6 + c.er);
  }
}

// Formatted output beyond the shared buffer is cut at the last character
// that fits whole.
TEST_F(Windows, PrintfIsBoundedAndCutAtACharacterBoundary) {
  start(3);
  win_desc* w = make(2, 1, 30, 8);
  ASSERT_EQ(win_open(w, 0), 0);
  std::string kanji;
  for (int i = 0; i < 700; ++i) kanji += "字";
  // "ab" then wide characters: 1023 bytes would end in a lead byte.
  EXPECT_EQ(win_printf(w, "ab%s", kanji.c_str()), 2 + 510 * 2);
  EXPECT_TRUE(cells_match_copy(*w));
  const std::string ascii(3000, 'x');
  EXPECT_EQ(win_printf(w, "%s", ascii.c_str()), kWinPrintfBytes - 1);
}

TEST_F(Windows, TitleAndRedraw) {
  start(3);
  const char* title = "題名";
  win_desc* w = make(20, 6, 10, 2, title);
  ASSERT_EQ(win_open(w, 0), 0);
  EXPECT_EQ(pc98_text_cell(20, 5).code, sjis_to_jis(static_cast<unsigned char>(title[0]),
                                                    static_cast<unsigned char>(title[1])));
  EXPECT_EQ(w->frame_y1, 16 * 5 - 3 - 1);
  (void)win_puts(w, "abc");
  // Drawing over the text, then redrawing it from the copy.
  con_locate(20, 6);
  (void)con_puts("#####");
  win_redraw_text(w, 7);
  EXPECT_TRUE(cells_match_copy(*w));
  EXPECT_EQ(w->cursor_column, 3);
  probe::snapshot drawn = probe::take();
  (void)gr_fill_box(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2, 4, 4);
  win_redraw(w, 7);
  EXPECT_TRUE(vram_equal(drawn, 0, 4));
  EXPECT_TRUE(cells_match_copy(*w));
  ASSERT_EQ(win_close(w), 0);
  EXPECT_TRUE(text_plane_blank());
}

// The message window under a memory limit: no descriptor, or no save
// buffer, each told on the message line for three seconds, nothing left.
TEST_F(Windows, MessageWindowUnderAMemoryLimit) {
  start(3);
  win_desc* w = win_msg_open(30, 5, "知らせ");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->column, 25);
  EXPECT_EQ(w->row, 10);
  EXPECT_EQ(w->face_color, g_settings.Winfrclr);
  EXPECT_EQ(w->title_color, g_settings.Winmjclr);
  win_dispose(w);

  struct {
    int fault;
    const char* text;
  } const cases[] = {{1, "メモリが足りません"}, {2, "ウィンドウがオープンできません。"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const int bells = pc98_bell_count();
    const std::size_t log = pc98_console_log().size();
    const std::int64_t t0 = pc98_time_us();
    win_alloc_fault(c.fault);
    EXPECT_EQ(win_msg_open(30, 5, "知らせ"), nullptr);
    EXPECT_EQ(pc98_bell_count(), bells + 1);
    EXPECT_NE(pc98_console_log().find(c.text, log), std::string::npos);
    const std::int64_t waited = pc98_time_us() - t0;
    EXPECT_GE(waited, 2'000'000);
    EXPECT_LE(waited, 3'100'000);
    EXPECT_EQ(vm_open_handles(), 0);
    EXPECT_TRUE(text_plane_blank());  // the line is erased again
  }
}

// Dragging the outline: both pages come back as they were, the pointer's
// clip is the full screen again, and the window's place is where it was
// dropped.
TEST_F(Windows, DragRestoresBothPagesAndTheClip) {
  start(3, "wait 20\nmove 360 220\nwait 20\nmove 400 250\nwait 20\nrelease L\n");
  mouse_show();
  win_desc* w = win_new();
  owned_.push_back(w);
  ASSERT_EQ(win_open(w, 0), 0);
  // Something different on the other page, to see each page restored alone.
  gr_access_page(1);
  (void)gr_fill_box(100, 50, 600, 380, 5, 5);
  gr_access_page(0);
  const probe::snapshot before = probe::take();
  pc98_mouse_button(0, true);
  EXPECT_EQ(win_drag(w), 0);
  EXPECT_TRUE(vram_equal(before, 0, 4));
  EXPECT_EQ(pc98_access_page(), 0);
  EXPECT_EQ(pc98_display_page(), 0);
  int x1, y1, x2, y2;
  evt_get_clip(x1, y1, x2, y2);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 639);
  EXPECT_EQ(y2, 399);
  // Dropped with the centre at (400, 250): the saved rectangle's corner at
  // (224, 138), so the text area at column 30 and row 9.
  EXPECT_EQ(w->column, 30);
  EXPECT_EQ(w->row, 9);
  ASSERT_EQ(win_close(w), 0);
  ASSERT_EQ(win_open(w, 0), 0);
  EXPECT_EQ(w->frame_x1, 30 * 8 - 16);
}

TEST_F(Windows, ReactivatedDialogIsThePointerTarget) {
  start(3);
  win_desc* w = make(20, 6, 10, 2);
  ASSERT_EQ(win_open(w, 0), 0);
  (void)win_puts(w, "ok");
  con_locate(20, 6);
  (void)con_puts("  ");
  reactivate_dialog(w);
  EXPECT_TRUE(cells_match_copy(*w));
  EXPECT_EQ(evt_target().window, w);
  EXPECT_EQ(evt_target().kind, kTargetGrid2);
}

}  // namespace
}  // namespace mox
