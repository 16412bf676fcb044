// Windows over the graphics layer, the console and the VM store.
#include "screen/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/memory_block.h"
#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/graphics.h"
#include "screen/grcg.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/vm_store.h"

namespace mox {
namespace {

// Opens, writes, redraws, drags and closes framed text windows drawn over other graphics. win_open
// measures the descriptor, stores the pixels to be covered in the VM store, then draws the frame
// and starts a text copy; win_close puts the pixels back and gives up both. Writing goes to the
// console and to the copy together, and the copy is what scrolling and win_redraw_text read. The
// descriptor carries all of a window's state between calls, so its rectangles are valid only after
// a successful win_open. Console text under a window is blanked and not kept, so a window below
// has to be rewritten from its own copy.
constexpr std::uint16_t kBlank = 0x20;
constexpr int kDosNoMemory = 8;

// Counts down in win_alloc: 1 refuses the next block, 2 the one after it. At 0 it is spent and
// blocks are handed out normally.
int g_alloc_fault = 0;  // the nth window-layer block is refused

void* win_alloc(std::size_t n) {
  if (g_alloc_fault > 0 && --g_alloc_fault == 0) return nullptr;
  return dos_alloc(n);
}

// Geometry of a descriptor as it would open, computed wide.
struct geometry {
  long w = 0, h = 0;                        // with the shadow
  long u = 0, v = 0;                        // frame left, top
  long fx2 = 0, fy2 = 0;                    // frame right, bottom
  long sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;  // saved rectangle
  long save_size = 0;
};

// A default window without title or shadow (column 20, row 6, 40x12) gets w = 320 + 32 = 352, h =
// 192 + 32 = 224 and a frame from 144,80 to 495,303. With a title the top margin gives way to a
// 16-pixel title row, so the frame starts at 76 and still ends at 303. Nothing is range-checked
// here; win_open does that on the wide results before narrowing them.
geometry measure(const win_desc& d) {
  geometry g;
  const bool titled = d.title != nullptr;
  g.w = 8L * d.width + 2L * (d.margin_x + d.edge_x + d.inner_x) + d.shadow_x;
  g.h = titled ? 16L * d.height + 16 + 2L * (d.edge_y + d.inner_y) + d.margin_y + d.shadow_y
               : 16L * d.height + 2L * (d.margin_y + d.edge_y + d.inner_y) + d.shadow_y;
  g.u = 8L * d.column - d.margin_x - d.edge_x - d.inner_x;
  g.v = titled ? 16L * (d.row - 1) - d.edge_y - d.inner_y
               : 16L * d.row - d.margin_y - d.edge_y - d.inner_y;
  g.fx2 = g.u + g.w - d.shadow_x - 1;
  g.fy2 = g.v + g.h - d.shadow_y - 1;
  g.sx1 = g.u;
  g.sy1 = g.v;
  g.sx2 = g.fx2;
  g.sy2 = g.fy2;
  // The frame stays where it is and the saved rectangle grows on the two sides the shadow falls
  // on, so that closing also restores what the shadow covered.
  switch (d.shadow_direction) {
    case 1:
      g.sy1 -= d.shadow_y;
      g.sx2 += d.shadow_x;
      break;
    case 2:
      g.sx2 += d.shadow_x;
      g.sy2 += d.shadow_y;
      break;
    case 3:
      g.sx1 -= d.shadow_x;
      g.sy2 += d.shadow_y;
      break;
    case 4:
      g.sx1 -= d.shadow_x;
      g.sy1 -= d.shadow_y;
      break;
    default:
      break;
  }
  // Four bytes for every started group of 8 pixels in a row, times the rows, plus 7. The default
  // window gives 4 * 44 * 224 + 7 = 39431.
  g.save_size = 4L * ((g.w + 7) / 8) * g.h + 7;
  return g;
}

// Both corners are inclusive and are clipped to the console, so cells computed from a pixel
// rectangle can be passed as they are.
void blank_console(int c1, int r1, int c2, int r2) {
  for (int r = std::max(r1, 0); r <= std::min(r2, kTextRows - 1); ++r) {
    con_locate(std::max(c1, 0), r);
    for (int c = std::max(c1, 0); c <= std::min(c2, kTextColumns - 1); ++c) (void)con_putch(kBlank);
  }
}

void put_cursor(const win_desc* w) {
  con_locate(w->column + w->cursor_column, w->row + w->cursor_row);
}

std::uint16_t& cell(win_desc* w, int column, int row) {
  return w->text_copy[static_cast<std::size_t>(row) * static_cast<std::size_t>(w->width) +
                      static_cast<std::size_t>(column)];
}

// Whether cell `column` of a row of the copy holds the lead byte of a
// double-byte character that takes one screen column.
bool narrow_pair_at(win_desc* w, int column, int row) {
  if (column + 1 >= w->width) return false;
  const char pair[2] = {static_cast<char>(cell(w, column, row)),
                        static_cast<char>(cell(w, column + 1, row))};
  return sjis_lead(static_cast<unsigned char>(pair[0])) && !sjis_is_wide(pair);
}

// Writes row `row` of the copy onto the console at its place, a pair as one
// character; a pair that takes one screen column leaves one more blank at
// the end of the row, so that the whole row is overwritten.
void write_row(win_desc* w, int row) {
  // With a width of 40 and one narrow pair the loop fills 39 screen columns, and one blank
  // completes the row. A lead byte in the last cell has no partner and is shown as a blank.
  con_locate(w->column, w->row + row);
  int extra = 0;
  for (int c = 0; c < w->width; ++c) {
    const auto b = static_cast<unsigned char>(cell(w, c, row));
    if (sjis_lead(b) && c + 1 < w->width) {
      if (narrow_pair_at(w, c, row)) ++extra;
      (void)con_putch(static_cast<std::uint16_t>(b << 8 | (cell(w, c + 1, row) & 0xFF)));
      ++c;
    } else {
      (void)con_putch(sjis_lead(b) ? kBlank : b);
    }
  }
  for (int i = 0; i < extra; ++i) (void)con_putch(kBlank);
}

void carriage_return(win_desc* w) {
  w->cursor_column = 0;
  put_cursor(w);
}

void scroll(win_desc* w) {
  // Rows move upwards in ascending order, so each one is read before it is overwritten. Every
  // moved row is written again from the copy, and the old top row is lost.
  for (int r = 1; r < w->height; ++r) {
    for (int c = 0; c < w->width; ++c) cell(w, c, r - 1) = cell(w, c, r);
    write_row(w, r - 1);
  }
  for (int c = 0; c < w->width; ++c) cell(w, c, w->height - 1) = kBlank;
  con_locate(w->column, w->row + w->height - 1);
  for (int c = 0; c < w->width; ++c) (void)con_putch(kBlank);
  put_cursor(w);
}

void line_feed(win_desc* w) {
  // The column is left alone here; newline sets it to 0 first. On the last row the text moves up
  // instead of the cursor moving down.
  if (w->cursor_row + 1 < w->height)
    ++w->cursor_row;
  else
    scroll(w);
  put_cursor(w);
}

void newline(win_desc* w) {
  w->cursor_column = 0;
  line_feed(w);
}

// Stores one byte at the cursor and advances it; a lead byte overwritten
// takes its trail byte with it.
void store(win_desc* w, std::uint8_t b) {
  // The cursor advances even when nothing can be stored. Wrapping is left to win_putc, which keeps
  // the column inside the window between characters.
  if (w->text_copy != nullptr && w->cursor_column < w->width && w->cursor_row < w->height) {
    std::uint16_t& here = cell(w, w->cursor_column, w->cursor_row);
    if (sjis_lead(static_cast<unsigned char>(here)) && w->cursor_column + 1 < w->width)
      cell(w, w->cursor_column + 1, w->cursor_row) = kBlank;
    here = b;
  }
  ++w->cursor_column;
}

void fill_polygon4(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int colour) {
  const gr_vertex v[4] = {{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1)},
                          {static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)},
                          {static_cast<std::int16_t>(x3), static_cast<std::int16_t>(y3)},
                          {static_cast<std::int16_t>(x4), static_cast<std::int16_t>(y4)}};
  (void)gr_fill_polygon(4, v, colour, colour);
}

// A parallelogram p, p + d, q + d, q.
void shadow_strip(int px, int py, int qx, int qy, int dx, int dy, int colour) {
  fill_polygon4(px, py, px + dx, py + dy, qx + dx, qy + dy, qx, qy, colour);
}

void draw_shadow(const win_desc& d) {
  const int x1 = d.frame_x1, y1 = d.frame_y1, x2 = d.frame_x2, y2 = d.frame_y2;
  // The strips start one pixel outside the frame, so the slant is one less than the offset: with
  // an offset of 8 the right-hand strip runs from x2 + 1 to x2 + 8, exactly the edge that measure
  // saved.
  const int dx = d.shadow_x > 0 ? d.shadow_x - 1 : 0;
  const int dy = d.shadow_y > 0 ? d.shadow_y - 1 : 0;
  const int c1 = d.shadow_color1, c2 = d.shadow_color2;
  switch (d.shadow_direction) {
    case 1:
      shadow_strip(x1, y1 - 1, x2, y1 - 1, dx, -dy, c1);
      shadow_strip(x2 + 1, y1 - 1, x2 + 1, y2, dx, -dy, c2);
      break;
    case 2:
      shadow_strip(x1, y2 + 1, x2, y2 + 1, dx, dy, c1);
      shadow_strip(x2 + 1, y1, x2 + 1, y2 + 1, dx, dy, c2);
      break;
    case 3:
      shadow_strip(x1, y2 + 1, x2, y2 + 1, -dx, dy, c1);
      shadow_strip(x1 - 1, y1, x1 - 1, y2 + 1, -dx, dy, c2);
      break;
    case 4:
      shadow_strip(x1, y1 - 1, x2, y1 - 1, -dx, -dy, c1);
      shadow_strip(x1 - 1, y1 - 1, x1 - 1, y2, -dx, -dy, c2);
      break;
    default:
      break;
  }
}

void draw_frame(const win_desc& d) {
  gr_bevel_box(d.frame_x1, d.frame_y1, d.frame_x2, d.frame_y2, d.edge_x, d.edge_y, d.top_color,
               d.left_color, d.bottom_color, d.right_color, d.face_color);
  // Puts the inner edge just outside the text. For the default window at row 6, whose text starts
  // at pixel 96, both forms give 95: 76 + 3 + 16 with a title and 80 + 12 + 3 without.
  const int top =
      d.title != nullptr ? d.frame_y1 + d.edge_y + 16 : d.frame_y1 + d.margin_y + d.edge_y;
  // The edge colours are passed swapped, bottom for top and right for left, which makes this box
  // look sunken where the outer one looks raised. Its face is text_color, the ground the text
  // stands on.
  gr_bevel_box(d.frame_x1 + d.margin_x + d.edge_x, top, d.frame_x2 - d.margin_x - d.edge_x,
               d.frame_y2 - d.margin_y - d.edge_y, d.inner_x, d.inner_y, d.bottom_color,
               d.right_color, d.top_color, d.left_color, d.text_color);
  draw_shadow(d);
}

void write_title(const win_desc& d) {
  if (d.title == nullptr) return;
  con_locate(d.column, d.row - 1);
  con_color(d.title_color);
  (void)con_puts(d.title);
  con_color(7);
}

// Grows a filled box from the middle of the frame to its full size. effect modulo 4 gives 0, 50,
// 100 or 150 as divisor, and 0 skips the effect. For the default 352x224 frame, divisor 50 gives
// steps of 8 and 5 pixels on each side and the frame is full after 23 boxes.
void opening_effect(const win_desc& d, int effect) {
  const int n = (effect % 4) * 50;
  if (n <= 0) return;
  const int fw = d.frame_x2 - d.frame_x1 + 1, fh = d.frame_y2 - d.frame_y1 + 1;
  const int sx = (fw - 1) / n + 1, sy = (fh - 1) / n + 1;
  int l = (d.frame_x1 + d.frame_x2) / 2, r = l;
  int t = (d.frame_y1 + d.frame_y2) / 2, b = t;
  do {
    // Each side is held at the frame, so one direction may finish early while the other goes on
    // growing.
    l = std::max<int>(d.frame_x1, l - sx);
    r = std::min<int>(d.frame_x2, r + sx);
    t = std::max<int>(d.frame_y1, t - sy);
    b = std::min<int>(d.frame_y2, b + sy);
    (void)gr_fill_box(l, t, r, b, d.text_color, d.text_color);
  } while (l > d.frame_x1 || r < d.frame_x2 || t > d.frame_y1 || b < d.frame_y2);
}

// Blocks for the length of the wait, then clears the line. It needs no window, so win_msg_open can
// use it when it failed to get one.
void message_line(const char* text) {
  con_beep();
  con_locate(0, 1);
  (void)con_puts(text);
  (void)con_wait_seconds(3);
  con_locate(0, 1);
  con_clear_eol();
}

int written_page() { return pc98_access_page(); }

}  // namespace

void win_alloc_fault(int nth) { g_alloc_fault = nth > 0 ? nth : 0; }

win_desc* win_new() {
  auto* w = static_cast<win_desc*>(win_alloc(sizeof(win_desc)));
  if (w == nullptr) return nullptr;
  // Zero in text_copy and vm_handle marks the window as not open, which makes win_close on a
  // window that was never opened do nothing.
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->title = nullptr;
  w->column = 20;
  w->row = 6;
  w->width = 40;
  w->height = 12;
  w->margin_x = 12;
  w->margin_y = 12;
  w->edge_x = 3;
  w->edge_y = 3;
  w->inner_x = 1;
  w->inner_y = 1;
  w->face_color = 15;
  w->text_color = 0;
  w->top_color = 7;
  w->left_color = 7;
  w->bottom_color = 8;
  w->right_color = 8;
  w->title_color = 7;
  return w;
}

// Releases the descriptor alone. An open window has to go through win_close first, as win_dispose
// does, or its text copy and VM handle are lost.
void win_free(win_desc* w) { dos_free(w); }

void gr_bevel_box(int x1, int y1, int x2, int y2, int ew, int eh, int top, int left, int bottom,
                  int right, int face) {
  (void)gr_fill_box(x1 + ew, y1 + eh, x2 - ew, y2 - eh, face, face);
  // Plain boxes serve when one edge width is 0, because the slanted corners below need both. With
  // both 0 the face is all there is.
  if (ew == 0 && eh == 0) return;
  if (ew == 0) {
    (void)gr_fill_box(x1, y1, x2, y1 + eh - 1, top, top);
    (void)gr_fill_box(x1, y2 - eh + 1, x2, y2, bottom, bottom);
    return;
  }
  if (eh == 0) {
    (void)gr_fill_box(x1, y1, x1 + ew - 1, y2, left, left);
    (void)gr_fill_box(x2 - ew + 1, y1, x2, y2, right, right);
    return;
  }
  // Each side is a four-cornered shape whose ends slant from the outer corner to the inner one, so
  // neighbouring colours meet on the diagonal. Top and bottom come last and win the pixels they
  // share with the sides.
  fill_polygon4(x1, y1, x1, y2, x1 + ew - 1, y2 - eh + 1, x1 + ew - 1, y1 + eh - 1, left);
  fill_polygon4(x2, y1, x2, y2, x2 - ew + 1, y2 - eh + 1, x2 - ew + 1, y1 + eh - 1, right);
  fill_polygon4(x1, y1, x2, y1, x2 - ew + 1, y1 + eh - 1, x1 + ew - 1, y1 + eh - 1, top);
  fill_polygon4(x1, y2, x2, y2, x2 - ew + 1, y2 - eh + 1, x1 + ew - 1, y2 - eh + 1, bottom);
}

int win_open(win_desc* w, int effect) {
  // All checks come before the first allocation, so these returns have nothing to undo. The text
  // may end at column 78 at the furthest, and a title needs a free row above the text.
  if (w->column < 0 || w->column + w->width >= kTextColumns || w->row < 0 ||
      w->row + w->height >= kTextRows + 1 || (w->title != nullptr && w->row == 0) ||
      w->width <= 0 || w->height <= 0)
    return kWinOpenPosition;
  // A negative direction or offset would save less than is drawn.
  if (w->shadow_direction < 0 || w->shadow_direction > 4 || w->shadow_x < 0 || w->shadow_y < 0 ||
      (w->shadow_direction != 0 && w->shadow_x * w->shadow_y == 0))
    return kWinOpenShadow;
  // measure adds the offsets to the size whatever the direction, so leftovers would widen a window
  // that draws no shadow.
  if (w->shadow_direction == 0) w->shadow_x = w->shadow_y = 0;
  const geometry g = measure(*w);
  // save_size is an unsigned 16-bit field, so a larger image could not be recorded in the
  // descriptor.
  if (g.save_size >= 65536) return kWinOpenTooLarge;
  if (g.sx1 < 0 || g.sy1 < 0 || g.sx2 > kScreenWidth - 1 || g.sy2 > kScreenHeight - 1)
    return kWinOpenOffScreen;
  w->saved_x1 = static_cast<std::int16_t>(g.sx1);
  w->saved_y1 = static_cast<std::int16_t>(g.sy1);
  w->saved_x2 = static_cast<std::int16_t>(g.sx2);
  w->saved_y2 = static_cast<std::int16_t>(g.sy2);
  w->frame_x1 = static_cast<std::int16_t>(g.u);
  w->frame_y1 = static_cast<std::int16_t>(g.v);
  w->frame_x2 = static_cast<std::int16_t>(g.fx2);
  w->frame_y2 = static_cast<std::int16_t>(g.fy2);
  w->save_size = static_cast<std::uint16_t>(g.save_size);
  w->text_size = static_cast<std::int16_t>(w->width * w->height * 2);

  // From here each failing step gives back what was taken before it. The pixels have to be read
  // before anything is blanked or drawn, since they are what win_close restores.
  const vm_handle h = win_vm_open(w->save_size);
  if (h == 0) return kWinOpenNoVm;
  auto* buffer = static_cast<std::uint8_t*>(win_alloc(w->save_size));
  if (buffer == nullptr) {
    (void)win_vm_close(h);
    return kWinOpenNoVm;
  }
  w->save_buffer = buffer;
  const bool saved =
      gr_get_image(w->saved_x1, w->saved_y1, w->saved_x2, w->saved_y2, buffer, w->save_size) == 0 &&
      vm_write(h, buffer, w->save_size) == 0;
  // The buffer serves the transfer alone; while the window is open the image lives in the VM store
  // under h.
  dos_free(buffer);
  w->save_buffer = nullptr;
  if (!saved) {
    (void)win_vm_close(h);
    return kWinOpenNoVm;
  }
  auto* copy = static_cast<std::uint16_t*>(win_alloc(static_cast<std::size_t>(w->text_size)));
  if (copy == nullptr) {
    (void)win_vm_close(h);
    return kWinOpenNoText;
  }
  // Set only once everything has been obtained, so a failed open does not leave a released handle
  // in the descriptor.
  w->vm_handle = h;
  w->text_copy = copy;
  // Text is shown over the graphics, so old characters would stand on the new frame. The cells are
  // those touched by the saved rectangle: for the default window columns 18 to 61 and rows 5 to
  // 18.
  blank_console(w->saved_x1 / 8, w->saved_y1 / 16, w->saved_x2 / 8, w->saved_y2 / 16);
  for (int i = 0; i < w->width * w->height; ++i) copy[i] = kBlank;

  opening_effect(*w, effect);
  draw_frame(*w);
  write_title(*w);
  win_locate(w, 0, 0);
  return 0;
}

int win_close(win_desc* w) {
  if (w == nullptr || (w->text_copy == nullptr && w->vm_handle == 0)) return 0;
  // The window's text is blanked before the graphics return, otherwise it would remain over the
  // restored picture.
  if (w->text_copy != nullptr) win_clear(w);
  if (w->title != nullptr)
    blank_console(w->column, w->row - 1, w->column + w->width - 1, w->row - 1);
  dos_free(w->text_copy);
  w->text_copy = nullptr;
  auto* buffer = static_cast<std::uint8_t*>(win_alloc(w->save_size));
  if (buffer == nullptr) {
    // A failed restore is reported on stderr and the window's graphics stay on the screen, but
    // closing goes on so that the handle is still released.
    std::fputs("DOS memory not enough for VM read\n", stderr);
  } else if (vm_read(w->vm_handle, buffer, w->save_size) != 0) {
    std::fputs("VM read error\n", stderr);
  } else {
    (void)gr_put_image(w->saved_x1, w->saved_y1, buffer, w->save_size, 0, 0, 0, 0);
  }
  dos_free(buffer);
  const vm_handle h = w->vm_handle;
  w->vm_handle = 0;
  if (h != 0) (void)win_vm_close(h);
  return 0;
}

void win_dispose(win_desc* w) {
  if (w == nullptr) return;
  // The pointer is hidden while the pixels beneath it may change, and shown again once the picture
  // is back.
  mouse_hide();
  (void)win_close(w);
  win_free(w);
  mouse_show();
}

void win_locate(win_desc* w, int column, int row) {
  // Positions outside are pulled to the nearest cell: in a 40-column window, column 50 becomes 39
  // and a negative one 0.
  w->cursor_column = static_cast<std::int16_t>(std::max(0, std::min(column, w->width - 1)));
  w->cursor_row = static_cast<std::int16_t>(std::max(0, std::min(row, w->height - 1)));
  put_cursor(w);
}

void win_clear(win_desc* w) {
  for (int r = 0; r < w->height; ++r) {
    con_locate(w->column, w->row + r);
    for (int c = 0; c < w->width; ++c) {
      (void)con_putch(kBlank);
      if (w->text_copy != nullptr) cell(w, c, r) = kBlank;
    }
  }
  win_locate(w, 0, 0);
}

// Blanks from the cursor to the right edge in both console and copy, and leaves the cursor where
// it was.
void win_clear_eol(win_desc* w) {
  put_cursor(w);
  for (int c = w->cursor_column; c < w->width; ++c) {
    (void)con_putch(kBlank);
    if (w->text_copy != nullptr) cell(w, c, w->cursor_row) = kBlank;
  }
  put_cursor(w);
}

// Takes a single byte, or a double-byte character with its lead byte in the high half. The
// character goes wherever the console cursor stands, so win_locate or another call that places it
// must come first. Returns the screen columns used, 0 for control codes.
int win_putc(win_desc* w, std::uint16_t c) {
  const auto lead = static_cast<unsigned char>(c >> 8);
  int columns = 1;
  if (sjis_lead(lead)) {
    // A pair does not fit when one column is left, so it moves to the next row whole.
    if (w->cursor_column >= w->width - 1) newline(w);
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(c & 0xFF)};
    dos_con_out(lead);
    store(w, lead);
    dos_con_out(static_cast<std::uint8_t>(c & 0xFF));
    store(w, static_cast<std::uint8_t>(c & 0xFF));
    // The copy takes two cells for every pair; only the returned count tells a narrow pair from a
    // wide one.
    columns = sjis_is_wide(pair) ? 2 : 1;
  } else {
    const auto b = static_cast<unsigned char>(c & 0xFF);
    // Line feed also returns to column 0. Control codes other than these two are dropped without
    // output.
    if (b < 0x20 || b == 0x7F) {
      if (b == '\n')
        newline(w);
      else if (b == '\r')
        carriage_return(w);
      return 0;
    }
    dos_con_out(b);
    store(w, b);
  }
  // Wraps as soon as the last column is filled, not at the next character. Filling the last cell
  // of the bottom row therefore scrolls at once.
  if (w->cursor_column >= w->width) newline(w);
  return columns;
}

int win_write(win_desc* w, const char* bytes, int count) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  int columns = 0;
  for (int i = 0; i < count; ++i) {
    if (sjis_lead(p[i])) {
      if (i + 1 >= count) break;  // half a character at the end: dropped
      columns += win_putc(w, static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
      ++i;
    } else {
      columns += win_putc(w, p[i]);
    }
  }
  return columns;
}

int win_puts(win_desc* w, const char* text) {
  return win_write(w, text, static_cast<int>(std::strlen(text)));
}

int win_vprintf(win_desc* w, const char* format, va_list args) {
  // One buffer is shared by all windows and calls, so the formatted text is valid only until the
  // next call.
  static char buffer[kWinPrintfBytes];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had, which can exceed the buffer; what
  // was really stored is at most one byte less than its size.
  int len = std::min(n, kWinPrintfBytes - 1);
  // Cut at a character boundary: walk from the start so that a trail byte
  // is never taken for a lead byte.
  int i = 0;
  while (i < len) {
    const int step = sjis_lead(static_cast<unsigned char>(buffer[i])) ? 2 : 1;
    // With 4 bytes left after the cut, holding a letter, a pair and a lone lead byte, i goes 1, 3
    // and stops there, so the half character is not written.
    if (i + step > len) break;
    i += step;
  }
  return win_write(w, buffer, i);
}

int win_printf(win_desc* w, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = win_vprintf(w, format, args);
  va_end(args);
  return r;
}

// The copy holds no colours, so the whole text comes back in the one colour given, whatever it was
// written in.
void win_redraw_text(win_desc* w, int colour) {
  write_title(*w);
  if (w->text_copy != nullptr) {
    con_color(colour);
    for (int r = 0; r < w->height; ++r) write_row(w, r);
    con_color(7);
  }
  put_cursor(w);
}

// Uses the rectangles of the last win_open and does not save the background again, so the picture
// stored for closing is untouched.
void win_redraw(win_desc* w, int colour) {
  blank_console(w->saved_x1 / 8, w->saved_y1 / 16, w->saved_x2 / 8, w->saved_y2 / 16);
  draw_frame(*w);
  win_redraw_text(w, colour);
}

void win_use_settings_colors(win_desc* w) {
  const settings& s = g_settings;
  w->face_color = s.Winfrclr;
  w->text_color = s.Winbkclr;
  w->top_color = s.Winfcclr;
  w->left_color = s.Winfcclr;
  w->bottom_color = s.Winfdclr;
  w->right_color = s.Winfdclr;
  w->title_color = s.Winmjclr;
}

// Centres the text area on the console: 40x3 gives column 20 and row 11. The descriptor keeps
// these values even when win_open refuses them and its code is returned.
int win_msg_place_open(win_desc* w, int width, int height, const char* title) {
  w->title = title;
  w->column = static_cast<std::int16_t>((kTextColumns - width) / 2);
  w->row = static_cast<std::int16_t>((kTextRows - height) / 2);
  w->width = static_cast<std::int16_t>(width);
  w->height = static_cast<std::int16_t>(height);
  w->margin_x = 12;
  w->margin_y = 12;
  win_use_settings_colors(w);
  mouse_hide();
  const int r = win_open(w, 0);
  mouse_show();
  return r;
}

// On success the caller owns an open window, to be ended with win_dispose. On failure the
// descriptor is already freed and the user has seen a message.
win_desc* win_msg_open(int width, int height, const char* title) {
  win_desc* w = win_new();
  if (w == nullptr) {
    message_line("メモリが足りません");
    return nullptr;
  }
  if (win_msg_place_open(w, width, height, title) != 0) {
    win_free(w);
    message_line("ウィンドウがオープンできません。");
    return nullptr;
  }
  return w;
}

// Lets the user move an outline while the left button is held, then turns the drop point into a
// new column and row. Nothing else in the descriptor changes; the window is drawn there by the
// next win_open, which computes the rectangles anew. Without memory for the strips it returns an
// error and leaves the place as it was.
int win_drag(win_desc* w) {
  const int a = w->saved_x2 - w->saved_x1 + 1, b = w->saved_y2 - w->saved_y1 + 1;
  // The same size formula as in measure, for an image one pixel high and one pixel wide. A 352x224
  // outline needs 183 and 903 bytes.
  const std::size_t row_bytes = static_cast<std::size_t>((a + 7) / 8) * 4 + 7;
  const std::size_t column_bytes = static_cast<std::size_t>(b) * 4 + 7;
  // Per page: top, bottom, left, right strip.
  std::uint8_t* strips[2][4] = {};
  bool ok = true;
  for (auto& page : strips)
    for (int k = 0; k < 4; ++k) {
      page[k] = static_cast<std::uint8_t*>(win_alloc(k < 2 ? row_bytes : column_bytes));
      ok = ok && page[k] != nullptr;
    }
  if (!ok) {
    for (auto& page : strips)
      for (auto* p : page) dos_free(p);
    return kDosNoMemory;
  }
  const int half_a = a / 2, half_b = b / 2;
  // The pointer holds the middle of the outline, so the limits are half its size from the screen
  // edges. For 352x224 with an edge of 3 this allows x from 176 to 464 and y from 141 to 288,
  // which keeps the outline's top at 29 or lower.
  evt_set_clip((a + 1) / 2, (b + 1) / 2 - w->edge_y + 32, kScreenWidth - (a + 1) / 2,
               kScreenHeight - (b + 1) / 2);
  mouse_set_pos(w->saved_x1 + half_a, w->saved_y1 + half_b);

  const int in_use = written_page();
  // Each page remembers where its own outline was last drawn, because its strips fit only that
  // place.
  int at_x[2] = {w->saved_x1, w->saved_x1}, at_y[2] = {w->saved_y1, w->saved_y1};
  auto save = [&](int page) {
    const int x1 = at_x[page], y1 = at_y[page], x2 = x1 + a - 1, y2 = y1 + b - 1;
    (void)gr_get_image(x1, y1, x2, y1, strips[page][0], row_bytes);
    (void)gr_get_image(x1, y2, x2, y2, strips[page][1], row_bytes);
    (void)gr_get_image(x1, y1, x1, y2, strips[page][2], column_bytes);
    (void)gr_get_image(x2, y1, x2, y2, strips[page][3], column_bytes);
  };
  auto restore = [&](int page) {
    const int x1 = at_x[page], y1 = at_y[page], x2 = x1 + a - 1, y2 = y1 + b - 1;
    (void)gr_put_image(x1, y1, strips[page][0], row_bytes, 0, 0, 0, 0);
    (void)gr_put_image(x1, y2, strips[page][1], row_bytes, 0, 0, 0, 0);
    (void)gr_put_image(x1, y1, strips[page][2], column_bytes, 0, 0, 0, 0);
    (void)gr_put_image(x2, y1, strips[page][3], column_bytes, 0, 0, 0, 0);
  };
  auto outline = [&](int page) {
    (void)gr_box(at_x[page], at_y[page], at_x[page] + a - 1, at_y[page] + b - 1, g_settings.White);
  };

  // The hidden page is saved first so that the page in use is the one being accessed when the
  // outline is drawn on it.
  gr_access_page(1 - in_use);
  save(1 - in_use);
  gr_access_page(in_use);
  save(in_use);
  outline(in_use);

  int shown = in_use;
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left == 0) break;
    const int hidden = 1 - shown;
    const int nx = m.x - half_a, ny = m.y - half_b;
    if (nx == at_x[hidden] && ny == at_y[hidden]) continue;
    gr_access_page(hidden);
    // The old strips go back before new ones are taken; the other way round, pieces of the old
    // outline could be saved as background. The page is shown only when complete, so the user does
    // not see the redrawing.
    restore(hidden);
    at_x[hidden] = nx;
    at_y[hidden] = ny;
    save(hidden);
    outline(hidden);
    gr_display_page(hidden);
    shown = hidden;
  }
  const int drop_x = at_x[shown], drop_y = at_y[shown];
  // Both pages may still carry an outline, at different places, so each is repaired from its own
  // strips before the original page is shown again.
  for (int page = 0; page < 2; ++page) {
    gr_access_page(page);
    restore(page);
  }
  gr_access_page(in_use);
  gr_display_page(in_use);
  for (auto& page : strips)
    for (auto* p : page) dos_free(p);
  evt_set_clip(0, 0, kScreenWidth - 1, kScreenHeight - 1);

  // Reverses measure: a drop at x 144 with the default widths gives (144 + 16 + 7) / 8 = 20.
  // Columns round up, so 150 gives 21, while rows round down.
  int column = (drop_x + w->margin_x + w->edge_x + w->inner_x + 7) / 8;
  if (column + w->width > 78) --column;
  const int row = w->title != nullptr ? (drop_y + w->edge_y + w->inner_y + 16) / 16
                                      : (drop_y + w->margin_y + w->edge_y + w->inner_y) / 16;
  w->column = static_cast<std::int16_t>(column);
  w->row = static_cast<std::int16_t>(row);
  return 0;
}

// Brings back title and text after another window has blanked them, and directs events to this
// dialog again. The frame is not redrawn here.
void reactivate_dialog(win_desc* w) {
  win_redraw_text(w, g_settings.Winmjclr);
  evt_set_target(w, kTargetGrid2);
}

}  // namespace mox
