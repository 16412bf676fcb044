// The two dialogs of the piece editor. Their buttons are cells of the menu
// bar's 80 x 16 grid below the bar (cell i at x (i mod 8) * 80, y (i div 8)
// * 16), inside a window whose text area starts at column 16, row 4. Every
// click is taken once: the dialog acts on the press and then waits for the
// release.
#include "shell/piecepad/piecepad.h"

#include <cstdint>

#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {
namespace {

// The four button columns: x ranges of the grid cells 2..5 of a row.
constexpr int kColumnX[4] = {161, 241, 321, 401};
constexpr int kColumnW = 78;  // 161..238, 241..318, ...

// The column 0..3 under x, or -1.
int column_at(int x) {
  for (int i = 0; i < 4; ++i)
    if (x >= kColumnX[i] && x < kColumnX[i] + kColumnW) return i;
  return -1;
}

// A window of 48 columns and `rows` rows at column 16, row 4 in the
// settings' window colours, open; null when it cannot be had (the reason on
// the message line).
win_desc* open_dialog(int rows) {
  win_desc* w = win_new();
  if (w == nullptr) {
    (void)msg_show("メモリが足りません");
    return nullptr;
  }
  w->column = 16;
  w->row = 4;
  w->width = 48;
  w->height = static_cast<std::int16_t>(rows);
  win_use_settings_colors(w);
  mouse_hide();
  const int rc = win_open(w, 0);
  mouse_show();
  if (rc != 0) {
    win_free(w);
    (void)msg_show(kWinOpenFailedText);
    return nullptr;
  }
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  return w;
}

void close_dialog(win_desc* w) {
  win_dispose(w);
  evt_set_clip(0, 0, 639, 399);
}

struct cell_label {
  int cell;
  const char* text;
};

void draw_cells(const cell_label* cells, int n) {
  for (int i = 0; i < n; ++i) {
    menu_draw_cell(cells[i].cell, 0);
    menu_cell_label(cells[i].cell, cells[i].text);
  }
}

// Waits for a left press: its position (after which the caller acts and
// then waits for the release). Right presses and keys are ignored.
void wait_left_press(std::int16_t& x, std::int16_t& y) {
  for (;;) {
    std::int16_t l = 0, r = 0;
    mouse_read(l, r, x, y);
    while (con_key_ready() != 0) (void)con_getch();
    if (l != 0) return;
    con_delay_short();
  }
}

// Takes left presses, each acted on by on_press (button column or -1, y)
// and then waited out to its release, until on_press gives a result (not
// negative), which is returned.
template <typename OnPress>
int take_presses(OnPress on_press) {
  for (;;) {
    std::int16_t x = 0, y = 0;
    wait_left_press(x, y);
    const int result = on_press(column_at(x), y);
    pad_wait_release();
    if (result >= 0) return result;
  }
}

// Presses the cell of `choice` in a row of four (cells first..first + 3),
// raising the others.
void show_choice(int first, int choice) {
  for (int i = 0; i < 4; ++i) menu_draw_cell(first + i, i == choice ? 1 : 0);
}

}  // namespace

int glyph_select_dialog(pad_state& st) {
  win_desc* w = open_dialog(8);
  if (w == nullptr) return 0;
  static constexpr cell_label kCells[] = {
      {42, "  先　手"}, {43, "  後  手"}, {44, "    表"},   {45, "    裏"},
      {58, "  王　將"}, {59, "  飛　車"}, {60, "  角　行"}, {61, "  金　將"},
      {66, "  銀　將"}, {67, "  桂　馬"}, {68, "  香　車"}, {69, "  歩　兵"},
      {82, "  設　定"}, {85, "  中　止"},
  };
  draw_cells(kCells, sizeof kCells / sizeof kCells[0]);
  int side = st.side, kind = st.kind, face = st.face;
  // The row of sides and faces shares four cells: side 0, side 1, face 0, face 1.
  auto show_all = [&] {
    for (int i = 0; i < 2; ++i) menu_draw_cell(42 + i, side == i ? 1 : 0);
    for (int i = 0; i < 2; ++i) menu_draw_cell(44 + i, face == i ? 1 : 0);
    show_choice(58, kind >= 0 && kind < 4 ? kind : -1);
    show_choice(66, kind >= 4 ? kind - 4 : -1);
  };
  show_all();
  const int result = take_presses([&](int col, int y) {
    if (y >= 161 && y <= 174 && col == 0) return 1;
    if (y >= 161 && y <= 174 && col == 3) return 0;
    if (col >= 0 && y >= 81 && y <= 94) {
      if (col < 2) side = side == col ? -1 : col;
      else face = face == col - 2 ? -1 : col - 2;
    } else if (col >= 0 && y >= 113 && y <= 126) {
      kind = kind == col ? -1 : col;
    } else if (col >= 0 && y >= 129 && y <= 142) {
      kind = kind == col + 4 ? -1 : col + 4;
    }
    show_all();
    return -1;
  });
  if (result == 1) {
    st.side = side;
    st.kind = kind;
    st.face = face;
  }
  close_dialog(w);
  return result;
}

int colour_mode_dialog() {
  const int in_force = g_settings.Colormode;
  win_desc* w = open_dialog(5);
  if (w == nullptr) return in_force;
  static constexpr cell_label kCells[] = {
      {42, " モノクロ"}, {43, " 8/8色"},   {44, " 8/4096色"},
      {45, "16/4096色"}, {58, "  設　定"}, {61, "  中　止"},
  };
  draw_cells(kCells, sizeof kCells / sizeof kCells[0]);
  int mode = in_force;
  show_choice(42, mode);
  const int result = take_presses([&](int col, int y) {
    if (y >= 113 && y <= 126 && col == 0) return mode;
    if (y >= 113 && y <= 126 && col == 3) return in_force;
    if (col >= 0 && y >= 81 && y <= 94) {
      mode = col;
      show_choice(42, mode);
    }
    return -1;
  });
  close_dialog(w);
  return result;
}

}  // namespace mox
