// Demonstration of the upper screen layers (not part of the suite): on the
// screen of the colour mode given as its argument it draws a menu bar, opens
// a titled dialog window with a shadow and buttons, edits one field in it,
// then asks a yes/no question over it and shows the answer. Run headless with
// an input script (MOXSCREEN=headless MOXSCRIPT=...); the script's own "shot"
// and "text" lines record the screen while the field and the box wait.
//
// Usage: window_demo MODE
#include <cstdio>

#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/windows.h"

int main(int argc, char** argv) {
  using namespace mox;
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  (void)sysdef_load_from(MOX_BIN_DIR "/", argc, argv, g_settings);
  const int code = scr_start();
  if (code != 0) {
    scr_end(code);
    std::fprintf(stderr, "window_demo: start-up failed (%d)\n", code);
    return 1;
  }
  scr_set_palette();
  const settings& s = g_settings;
  (void)gr_fill_box(0, 32, 639, 399, s.Backframe, s.Backclr);

  static const char* const kMenu[] = {"検索", "棋譜",   "出力", "登録",
                                      "削除", "その他", "終了", nullptr};
  (void)menu_draw(kMenu);

  win_desc* w = win_new();
  if (w == nullptr) return 3;
  w->title = "棋譜の検索";
  w->column = 16;
  w->row = 7;
  w->width = 46;
  w->height = 5;
  w->shadow_direction = 2;
  w->shadow_x = 8;
  w->shadow_y = 8;
  w->face_color = s.Winfrclr;
  w->text_color = s.Winbkclr;
  w->top_color = w->left_color = s.Winfcclr;
  w->bottom_color = w->right_color = s.Winfdclr;
  w->title_color = s.Winmjclr;
  mouse_hide();
  if (win_open(w, 1) != 0) {
    scr_end(0);
    std::fprintf(stderr, "window_demo: the window would not open\n");
    return 4;
  }
  const char* const kButtons[] = {"実行", "取消"};
  for (int i = 0; i < 2; ++i) {
    btn_draw(*w, 8 + i, 0);
    btn_label(w, 8 + i, kButtons[i]);
  }
  mouse_show();
  win_locate(w, 1, 1);
  con_color(s.Winmjclr);
  (void)win_puts(w, "棋戦名：");
  con_color(7);
  char field[21] = "名人戦";
  const int n = edit_line(field, 20);

  const int yes = win_confirm("この条件で検索しますか");
  win_locate(w, 1, 2);
  (void)win_printf(w, "入力 %d バイト、答えは「%s」", n, yes ? "はい" : "いいえ");
  // The box blanked the text under it: the dialog writes its text again
  // from the window's copy.
  // The field was edited on the console, not through the window, so it is
  // shown again by hand.
  reactivate_dialog(w);
  win_locate(w, 9, 1);
  con_color(s.Winmjclr);
  (void)win_puts(w, field);
  con_color(7);
  (void)con_getch();  // a headless run ends here when its script is spent
  win_dispose(w);
  scr_end(0);
  return 0;
}
