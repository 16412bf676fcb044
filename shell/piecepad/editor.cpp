// The piece editor's screen, its main loop and the actions of its menu.
#include "shell/piecepad/piecepad.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/view/board_view.h"
#include "core/view/startup_args.h"
#include "platform/program_dir.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/picture_file.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "shell/piecepad/piece_file.h"

namespace mox {
namespace {

constexpr const char* const kMenu[] = {
    " 駒ロード", " 駒セーブ", "  モード ", " 反　 転 ", " 転   送 ", " ﾌｧｲﾙ読出",
    " 上下ｼﾌﾄ ", " 左右ｼﾌﾄ ", " 盤透明色", " 駒　 色 ", " 駒 暗色 ", " 駒 明色 ",
    " 駒文字色", " 成文字色", "         ", " 終   了 ", nullptr,
};

enum : int {
  kCellLoad = 0, kCellSave, kCellMode, kCellTurn, kCellTransfer, kCellImport,
  kCellShiftRows, kCellShiftColumns, kCellFirstTool = 8, kCellLastTool = 13, kCellEnd = 15,
};

constexpr int kPreviewX = 81, kPreviewY = 191;
constexpr int kGridX = 240, kGridY = 70;

// The palette entry of a colour tool (menu cell 8..13) in the settings in force.
int tool_colour(int tool) {
  const settings& s = g_settings;
  switch (tool) {
    case 8: return s.Banclr;
    case 9: return s.Komaclr;
    case 10: return s.Komafdclr;
    case 11: return s.Komafcclr;
    case 12: return s.Brack;
    case 13: return s.Komaprclr;
    default: return -1;
  }
}

// The colour of each role of a carried glyph in the settings in force: 0
// transparent, 1 body, 2 letters, 3 promoted letters, 4 dark edge, 5 light edge.
int role_colour(int role) {
  const settings& s = g_settings;
  const int colours[6] = {s.Banclr, s.Komaclr, s.Brack, s.Komaprclr, s.Komafdclr, s.Komafcclr};
  return role >= 0 && role < 6 ? colours[role] : s.Banclr;
}

// Draws with the pointer hidden.
template <typename F>
void hidden(F draw) {
  mouse_hide();
  draw();
  mouse_show();
}

int cell_colour(int c, int r) { return gr_point(kGridX + 4 + 8 * c, kGridY + 4 + 8 * r); }

// Fills grid cell (c, r) and its preview pixel with the colour.
void paint_cell(int c, int r, int colour) {
  const int x = kGridX + 8 * c, y = kGridY + 8 * r;
  (void)gr_fill_box(x, y, x + 8, y + 8, g_settings.White, colour);
  (void)gr_pset(kPreviewX + c, kPreviewY + r, colour);
}

// Every grid cell painted from the preview pixel under it.
void grid_from_preview() {
  hidden([] {
    for (int r = 0; r < kPadCells; ++r)
      for (int c = 0; c < kPadCells; ++c) paint_cell(c, r, gr_point(kPreviewX + c, kPreviewY + r));
  });
}

void draw_preview_and_grid() {
  const settings& s = g_settings;
  hidden([&] {
    (void)gr_fill_box(38, 148, 161, 271, s.Banclr, s.Banclr);
    (void)gr_box(40, 150, 159, 269, s.Banframe);
    for (int y : {190, 230}) (void)gr_line(40, y, 159, y, s.Banframe);
    for (int x : {80, 120}) (void)gr_line(x, 150, x, 269, s.Banframe);
    (void)gr_fill_box(kGridX, kGridY, 552, 382, s.White, s.Banclr);
    for (int y = 78; y <= 374; y += 8) (void)gr_line(kGridX, y, 552, y, s.White);
    for (int x = 248; x <= 544; x += 8) (void)gr_line(x, kGridY, x, 382, s.White);
  });
}

void wait_seconds(int n) { (void)con_wait_seconds(n); }

void status_lines(const pad_state& st) {
  static constexpr const char* kModes[] = {"モノクロ ", "8/8色    ", "8/4096色 ", "16/4096色"};
  static constexpr const char* kSides[] = {"先手 ", "後手 "};
  static constexpr const char* kKinds[] = {"王将 ", "飛車 ", "角行 ", "金將 ",
                                           "銀将 ", "桂馬 ", "香車 ", "歩兵 "};
  static constexpr const char* kFaces[] = {"生", "成"};
  static constexpr const char* kTools[] = {"盤透明色", "駒　　色", "駒　暗色",
                                           "駒　明色", "駒文字色", "成文字色"};
  con_color(g_settings.Backmjclr);
  con_locate(4, 3);
  (void)con_puts("モード：");
  (void)con_puts(kModes[((g_settings.Colormode % 4) + 4) % 4]);
  con_locate(4, 4);
  (void)con_puts("駒：");
  (void)con_puts(st.side >= 0 ? kSides[st.side] : "     ");
  (void)con_puts(st.kind >= 0 ? kKinds[st.kind] : "     ");
  (void)con_puts(st.face >= 0 ? kFaces[st.face] : "  ");
  con_locate(4, 5);
  (void)con_puts("色：");
  (void)con_puts(st.tool >= 0 ? kTools[st.tool - kCellFirstTool] : "        ");
  con_color(7);
}

// A message of the console for `seconds`, then the row from its column on
// blanked again.
void timed_message(int column, int row, const char* text, int seconds, bool bell) {
  if (bell) con_beep();
  pad_text(column, row, text);
  wait_seconds(seconds);
  con_locate(column, row);
  con_clear_eol();
}

// True when side, kind and face are all chosen; otherwise the bell and a
// message naming what is missing.
bool piece_chosen(const pad_state& st) {
  if (st.side >= 0 && st.kind >= 0 && st.face >= 0) return true;
  std::string text;
  if (st.side < 0) text += "先後 ";
  if (st.kind < 0) text += "駒種 ";
  if (st.face < 0) text += "表裏 ";
  text += "を選択してください";
  timed_message(0, 2, text.c_str(), 2, true);
  return false;
}

// The stored glyph of the chosen piece in the preview, then in the grid. The
// preview square is cleared first: the glyph's transparent pixels would
// otherwise leave the last glyph's pixels showing through.
void show_chosen_glyph(const pad_state& st) {
  hidden([&] {
    (void)gr_fill_box(kPreviewX, kPreviewY, kPreviewX + kPadCells - 1, kPreviewY + kPadCells - 1,
                      g_settings.Banclr, g_settings.Banclr);
    (void)gr_put_bitmap(kPreviewX, kPreviewY, st.glyphs.slot[st.side][st.kind][st.face],
                        g_settings.Banclr, g_settings.Colormode);
  });
  grid_from_preview();
}

std::string font_path(const pad_state& st) { return st.dir + "komafnt.ft2"; }

// Pointer set-up, the mode's section of the font into the glyph store, and
// the empty preview and grid.
void load_glyph_section(pad_state& st) {
  setup_board_pointer();
  const piece_file_status status = piece_file_load(font_path(st), g_settings.Colormode, st.glyphs);
  draw_preview_and_grid();
  if (status == piece_file_status::missing) {
    timed_message(0, 2, "駒フォントファイルが有りませ", 3, false);
  } else if (status == piece_file_status::wrong_size) {
    timed_message(0, 2, "駒フォントファイルの大きさが正しくありません", 3, false);
  }
}

// Graphics on in Colormode with its built-in colours, the palette, and the
// whole screen in Backclr. Returns scr_start's result.
int start_graphics() {
  (void)sysdef_default_colors(g_settings);
  const int rc = scr_start();
  (void)sysdef_default_colors(g_settings);  // of the mode the hardware took
  scr_set_palette();
  (void)gr_fill_box(0, 0, 639, 399, g_settings.Backclr, g_settings.Backclr);
  return rc;
}

void press_tool_cell(const pad_state& st) {
  if (st.tool >= 0) menu_draw_cell(st.tool, 1);
}

// The graphics restarted in another colour mode: screen, section and menu
// again, the pointer where it was.
void restart_in_mode(pad_state& st, int mode) {
  std::int16_t x = 0, y = 0, l = 0, r = 0;
  mouse_read(l, r, x, y);
  scr_end(0);
  g_settings.Colormode = static_cast<std::int16_t>(mode);
  (void)start_graphics();
  load_glyph_section(st);
  (void)menu_draw(kMenu);
  mouse_set_pos(x, y);
  mouse_show();
  st.colour = tool_colour(st.tool);
}

void act_load(pad_state& st) {
  const int set = glyph_select_dialog(st);
  status_lines(st);
  if (set == 1 && piece_chosen(st)) show_chosen_glyph(st);
}

void act_save(pad_state& st) {
  const int set = glyph_select_dialog(st);
  status_lines(st);
  if (set != 1 || !piece_chosen(st)) return;
  unsigned char* slot = st.glyphs.slot[st.side][st.kind][st.face];
  unsigned char image[kGlyphSlotBytes] = {};
  hidden([&] {
    (void)gr_get_image(kPreviewX, kPreviewY, kPreviewX + kPadCells - 1,
                       kPreviewY + kPadCells - 1, image, sizeof image);
  });
  // Only the mode's record size is a glyph; the rest of the slot is kept.
  std::memcpy(slot, image, piece_glyph_bytes(g_settings.Colormode));
  switch (piece_file_save(font_path(st), g_settings.Colormode, st.side, st.kind, st.face, slot)) {
    case piece_file_status::ok: break;
    case piece_file_status::missing:
      timed_message(0, 2, "駒フォントファイルが有りません", 3, false);
      break;
    case piece_file_status::wrong_size:
      timed_message(0, 2, "駒フォントファイルの大きさが正しくありません", 3, false);
      break;
    case piece_file_status::write_failed: {
      std::string text = std::string("駒フォントファイルに書けません: ") + std::strerror(errno);
      timed_message(0, 2, text.c_str(), 3, true);
      break;
    }
  }
}

void act_mode(pad_state& st) {
  const int mode = colour_mode_dialog();
  if (mode != g_settings.Colormode) {
    restart_in_mode(st, mode);
    if (st.side >= 0 && st.kind >= 0 && st.face >= 0) show_chosen_glyph(st);
    press_tool_cell(st);
  }
  status_lines(st);
}

void act_turn() {
  hidden([] {
    for (int r = 0; r < kPadCells; ++r)
      for (int c = 0; c < kPadCells; ++c) {
        const int x = kGridX + 8 * (38 - c), y = kGridY + 8 * (38 - r);
        (void)gr_fill_box(x, y, x + 8, y + 8, g_settings.White,
                          gr_point(kPreviewX + c, kPreviewY + r));
      }
    for (int r = 0; r < kPadCells; ++r)
      for (int c = 0; c < kPadCells; ++c) (void)gr_pset(kPreviewX + c, kPreviewY + r, cell_colour(c, r));
  });
}

// Shifts by one row (rows) or column, towards the top-left (back) or the
// bottom-right; the row or column that comes in is transparent.
void act_shift(bool rows, bool back) {
  hidden([&] {
    for (int i = 0; i < kPadCells; ++i) {
      const int k = back ? i : 38 - i;  // the row or column painted now
      const int from = back ? k + 1 : k - 1;
      for (int j = 0; j < kPadCells; ++j) {
        const bool outside = from < 0 || from > 38;
        const int colour =
            outside ? g_settings.Banclr : rows ? cell_colour(j, from) : cell_colour(from, j);
        if (rows) paint_cell(j, k, colour);
        else paint_cell(k, j, colour);
      }
    }
  });
}

void act_transfer(pad_state& st) {
  if (!piece_chosen(st)) return;
  const int mode = colour_mode_dialog();
  if (mode == g_settings.Colormode) return;
  const settings& s = g_settings;
  for (int r = 0; r < kPadCells; ++r) {
    for (int c = 0; c < kPadCells; ++c) {
      const int colour = cell_colour(c, r);
      std::int16_t& role = st.roles[r][c];
      if (s.Colormode == 0) role = colour != s.Banclr ? 1 : 0;
      else if (colour == s.Banclr) role = 0;
      else if (colour == s.Komaclr) role = 1;
      else if (colour == s.Brack) role = 2;
      else if (colour == s.Komaprclr) role = 3;
      else if (colour == s.Komafdclr) role = 4;
      else if (colour == s.Komafcclr) role = 5;
      // Any other colour keeps the role this cell had last.
    }
  }
  restart_in_mode(st, mode);
  menu_draw_cell(kCellTransfer, 1);
  hidden([&] {
    for (int r = 0; r < kPadCells; ++r)
      for (int c = 0; c < kPadCells; ++c) paint_cell(c, r, role_colour(st.roles[r][c]));
  });
  press_tool_cell(st);
  status_lines(st);
}

void act_import(pad_state& st) {
  picture_block picture;
  const std::string path = st.dir + "kmfont.wb";
  switch (picture.read(path.c_str())) {
    case picture_status::ok: break;
    case picture_status::missing:
      timed_message(38, 3, "フォントファイル kmfont.wb がありません。", 2, true);
      return;
    case picture_status::no_memory:
      timed_message(38, 3, "メモリが足りません。", 2, true);
      return;
    default:
      timed_message(38, 3, "フォントファイル kmfont.wb が不正です。", 2, true);
      return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "xsize:%3d ysize:%3d 読み込み中", picture.width(),
                picture.height());
  pad_text(38, 3, text);
  const settings& s = g_settings;
  hidden([&] {
    for (int y = 0; y < picture.height() && y < kPadCells; ++y)
      for (int x = 0; x < picture.width() && x < kPadCells; ++x)
        paint_cell(x, y, picture.pixel(x, y) ? s.Komaclr : s.Banclr);
  });
  con_locate(38, 3);
  con_clear_eol();
}

void act_tool(pad_state& st, int cell) {
  if (st.tool == cell) {
    st.tool = -1;
    menu_draw_cell(cell, 0);
  } else {
    if (st.tool >= 0) menu_draw_cell(st.tool, 0);
    st.tool = cell;
    menu_draw_cell(cell, 1);
  }
  st.colour = tool_colour(st.tool);
  status_lines(st);
}

// A press the editor acts on.
struct pad_click {
  int menu_cell = -1;          // 0..15, or -1
  int grid_c = -1, grid_r = -1;  // a grid cell, or -1
  bool right = false;
};

// Waits for a press on a menu cell or on the grid's click area. Keys are
// read and ignored; ESC leaves the wait with nothing to do.
pad_click wait_click() {
  pad_click click;
  for (;;) {
    while (con_key_ready() != 0) {
      const key_code key = con_getch();
      if (key == 3) con_cursor_off();
      if (key == 27) return click;
    }
    std::int16_t l = 0, r = 0, x = 0, y = 0;
    mouse_read(l, r, x, y);
    if (l != 0 || r != 0) {
      click.right = l == 0;
      if (y > 0 && y < 32) {
        click.menu_cell = (y / 16) * 8 + x / 80;
        return click;
      }
      if (x > 256 && x < 536 && y > 70 && y < 382) {
        click.grid_c = (x - kGridX) / 8;
        click.grid_r = (y - kGridY) / 8;
        return click;
      }
    }
    con_delay_short();
  }
}

// Runs one menu action with its cell pressed (the colour tools keep theirs).
// Returns false for the end.
bool run_cell(pad_state& st, int cell, bool right) {
  if (cell == kCellEnd) return false;
  if (cell >= kCellFirstTool && cell <= kCellLastTool) {
    act_tool(st, cell);
    return true;
  }
  if (cell == 14) return true;
  menu_draw_cell(cell, 1);
  switch (cell) {
    case kCellLoad: act_load(st); break;
    case kCellSave: act_save(st); break;
    case kCellMode: act_mode(st); break;
    case kCellTurn: act_turn(); break;
    case kCellTransfer: act_transfer(st); break;
    case kCellImport: act_import(st); break;
    case kCellShiftRows: act_shift(true, !right); break;
    case kCellShiftColumns: act_shift(false, !right); break;
    default: break;
  }
  menu_draw_cell(cell, 0);
  return true;
}

}  // namespace

void pad_wait_release() {
  for (;;) {
    std::int16_t l = 0, r = 0, x = 0, y = 0;
    mouse_read(l, r, x, y);
    if (l == 0 && r == 0) return;
    con_delay_short();
  }
}

void pad_text(int column, int row, const char* text) {
  con_locate(column, row);
  (void)con_puts(text);
}

int piecepad_main(int argc, char** argv) {
  if (check_startup_args(argc) != 0) return 1;
  auto st = std::make_unique<pad_state>();
  st->dir = program_dir();
  g_settings = settings{};
  g_settings.Colormode = static_cast<std::int16_t>(startup_number(argv[1]));
  g_settings.M_sense = static_cast<std::int16_t>(startup_number(argv[2]));
  g_settings.Komaspeed = static_cast<std::int16_t>(startup_number(argv[3]));
  g_settings.Dspcounter = static_cast<std::int16_t>(startup_number(argv[4]));
  st->return_flag = argc > 5 ? startup_number(argv[5]) : 0;

  const int start = start_graphics();
  if (start == kStartNoMouse) {
    (void)con_puts("マウスのデバイスドライバーが組み込まれていません\n");
    wait_seconds(3);
  } else {
    load_glyph_section(*st);
    (void)menu_draw(kMenu);
    status_lines(*st);
    mouse_set_pos(600, 23);
    mouse_show();
    for (;;) {
      const pad_click click = wait_click();
      if (click.grid_c >= 0) {
        char text[8];
        std::snprintf(text, sizeof text, "%2d:%2d", click.grid_c + 1, click.grid_r + 1);
        pad_text(70, 2, text);
        if (st->colour >= 0) hidden([&] { paint_cell(click.grid_c, click.grid_r, st->colour); });
        continue;
      }
      if (click.menu_cell < 0) continue;
      const bool go_on = run_cell(*st, click.menu_cell, click.right);
      // One click, one action: the next starts only after the release.
      pad_wait_release();
      if (!go_on) break;
    }
  }
  // The end hands over to the menu when the menu started the editor; the
  // graphics are shut down there.
  exit_to_menu(0, "piecepad", st->return_flag);
}

}  // namespace mox
