// The title screen's start-up, picture, measurements and hand-over.
#include "shell/moxintro/intro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/view/board_view.h"
#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/menu.h"
#include "screen/picture_file.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "shell/common/chain.h"

namespace mox {
namespace {

constexpr const char* kVersion = "ＭＯＸ将棋  Version 3.2";

// The decimal reading of an argument: leading blanks, a sign, digits; text
// that is no number reads as 0.
long number_of(const char* text) { return std::strtol(text, nullptr, 10); }

bool arguments_ok(int argc, char** argv) {
  if (argc != 3) return false;
  const long mode = number_of(argv[1]);
  return mode >= 0 && mode <= 3 && (std::strcmp(argv[2], "0") == 0 || std::strcmp(argv[2], "1") == 0);
}

// The text that tells why the title picture could not be had (empty when
// it was read).
std::string title_failure(picture_status status, const picture_block& title) {
  char text[160];
  switch (status) {
    case picture_status::ok: return "";
    case picture_status::missing:
      std::snprintf(text, sizeof text, "タイトルファイル %stitle.wb がありません。\n", sys_program_dir());
      return text;
    case picture_status::no_width: return "タイトルファイルリードエラー(sx)\n";
    case picture_status::no_height: return "タイトルファイルリードエラー(sy)\n";
    case picture_status::bad_size:
      std::snprintf(text, sizeof text, "タイトルファイルの大きさが正しくありません(%dx%d)\n",
                    title.width(), title.height());
      return text;
    case picture_status::no_memory: return "メモリが足りません。\n";
    case picture_status::short_rows: return "タイトルファイルリードエラー\n";
  }
  return "";
}

// Waits until the DOS clock (seconds) changes; returns the new time.
std::int32_t next_second() {
  const std::int32_t start = dos_time();
  std::int32_t now = start;
  while (now == start) now = dos_time();
  return now;
}

void show_title(const picture_block& title) {
  const int x0 = (640 - title.width()) / 2, y0 = (400 - title.height()) / 3;
  const int page = pc98_access_page();
  for (int p : {page, 1 - page}) {
    gr_access_page(p);
    (void)gr_put_image(x0, y0, title.block(), title.block_bytes(), 0, 1, 7, 0);
    const int n = static_cast<int>(std::strlen(kVersion));
    (void)gr_text(x0 + (55 - n) * 4, y0 + 210, kVersion, 0, 7, 0);
  }
  gr_access_page(page);
}

}  // namespace

int intro_speed(std::int32_t seconds) { return seconds == 0 ? 100 : static_cast<int>(80 / seconds); }

int intro_sense(std::int32_t seconds) {
  const std::int32_t rate = seconds == 0 ? 1000 : 1000 / seconds;
  return static_cast<int>(((rate * 220) / 1000 - 10) / 2);
}

int moxintro_main(int argc, char** argv) {
  if (!arguments_ok(argc, argv)) {
    std::fputs("起動エラーです。\n", stderr);
    return 1;
  }
  const bool chain = std::strcmp(argv[2], "1") == 0;
  g_settings = settings{};
  g_settings.M_sense = -1;  // not set, unless sysdef.mac sets it
  const char* list[] = {argv[0], argv[1], nullptr};
  (void)sysdef_load(2, list);

  int code = scr_start();
  scr_set_palette();
  if (code != 0) (void)msg_show_code(code, g_startup_message);
  else code = scr_load_fonts();  // a missing font is shown nowhere

  picture_block title;
  std::string failure;
  if (code == 0) failure = title_failure(title.read((std::string(sys_program_dir()) + "title.wb").c_str()), title);
  if (code != 0 || !failure.empty()) {
    scr_end(code);
    // Written after the screen is closed, so that the text stays on the console.
    std::fputs(failure.c_str(), stderr);
    return code;
  }

  show_title(title);
  // Speed: a 1000-step slide of the first player's king.
  std::int32_t start = next_second();
  slide_piece(0, 320, 256, 80, 256, 1000, 0);
  (void)gr_put_bitmap(300, 236, piece_glyph(g_glyphs, 0), g_settings.Banclr, g_settings.Colormode);
  const int speed = intro_speed(dos_time() - start);
  // Sense: 1000 poll pauses.
  start = next_second();
  for (int i = 0; i < 1000; ++i) con_delay_short();
  const int sense = intro_sense(dos_time() - start);

  scr_end(0);
  title.release();
  if (!chain) {
    std::printf("speed=%d sense=%d\n", speed, sense);
    return 0;
  }
  settings& s = g_settings;
  s.Komaspeed = static_cast<std::int16_t>(speed);
  if (s.M_sense == -1) s.M_sense = static_cast<std::int16_t>(sense);
  (void)chain_program(sys_program_dir(), "moxmenu.exe", {s.Colormode, s.M_sense, s.Komaspeed, s.Dspcounter});
  std::perror("moxintro");
  return 255;
}

}  // namespace mox
