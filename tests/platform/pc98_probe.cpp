// A small program on the emulated machine for the host tests: it starts the
// machine from the environment (MOXSCREEN, MOXSCRIPT, MOXSHOT), draws a known
// picture through the ROM services and the console, and then either reads
// the keyboard until the script runs out (headless) or reads back what the
// window shows (SDL).
//
//   pc98_probe draw        draw, then print each byte typed as "key N"
//   pc98_probe relay       like draw, but after the first byte replaces
//                          itself with "pc98_probe draw" (the script carries on)
//   pc98_probe show        draw, present, and print the colours read back
//                          from the host at three points
//   pc98_probe poll        draw, then poll the mouse and the keyboard the way
//                          the graphical programs wait, printing each press
//   pc98_probe hw          print what the machine has fitted
//   pc98_probe polls N C [D]  N keyboard and mouse polls, computing (C = 1)
//                          or not, then print the real and machine time
//                          taken; D ms of real time pass first without a poll
//                          (a slow start-up)
#include "platform/pc98.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace mox;

void draw() {
  (void)grom_init();
  (void)grom_screen(3, kRomUnchanged, 0, 0);         // 400 lines, colour
  (void)grom_color(kRomUnchanged, kRomUnchanged, kRomUnchanged, 2);  // 16 of 4096
  (void)grom_line(100, 100, 199, 149, 2, 2, 1, 2);   // a filled box in entry 2 (red)
  (void)grom_line(300, 200, 339, 239, 4, 2, 1, 4);   // entry 4 (green)
  for (const char* p = "MOX"; *p; ++p) dos_con_out(static_cast<std::uint8_t>(*p));
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "draw";
  pc98_start();
  std::printf("host %s\n", pc98_host_name());
  draw();
  if (std::strcmp(mode, "show") == 0) {
    pc98_present();
    std::vector<std::uint32_t> px(kScreenWidth * kScreenHeight);
    if (!pc98_host_read_back(px.data())) {
      std::printf("no read-back\n");
      return 1;
    }
    std::printf("at 150,120 %06X\n", static_cast<unsigned>(px[120 * 640 + 150]));
    std::printf("at 320,220 %06X\n", static_cast<unsigned>(px[220 * 640 + 320]));
    std::printf("at 50,300 %06X\n", static_cast<unsigned>(px[300 * 640 + 50]));
    return 0;
  }
  if (std::strcmp(mode, "polls") == 0 && argc > 3) {
    const long n = std::atol(argv[2]);
    pc98_set_computing(std::atoi(argv[3]) != 0);
    if (argc > 4) usleep(static_cast<useconds_t>(std::atoi(argv[4])) * 1000);
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const std::int64_t m0 = pc98_time_us();
    for (long i = 0; i < n; ++i) {
      int l, r, x, y;
      mdrv_read(l, r, x, y);
      (void)dos_con_ready();
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const long real_ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
    std::printf("real %ld ms machine %lld ms\n", real_ms,
                static_cast<long long>((pc98_time_us() - m0) / 1000));
    return 0;
  }
  if (std::strcmp(mode, "hw") == 0) {
    std::printf("mouse %d ems %d board16 %d\n", mdrv_reset(), ems_status(),
                (bios_read8(0x054C) & 0x04) ? 1 : 0);
    return 0;
  }
  if (std::strcmp(mode, "poll") == 0) {
    (void)mdrv_reset();
    for (;;) {
      int l, r, x, y;
      mdrv_read(l, r, x, y);
      for (int button = 0; button < 2; ++button)
        if (mdrv_press_count(button, x, y) > 0) std::printf("press %d at %d,%d\n", button, x, y);
      if (dos_con_ready()) std::printf("key %d\n", dos_con_in());
      std::fflush(stdout);
      for (int i = 0; i < 1000; ++i) port_out(0x5F, 0);
    }
  }
  for (;;) {
    const int b = dos_con_in();
    std::printf("key %d\n", b);
    std::fflush(stdout);
    if (std::strcmp(mode, "relay") == 0) {
      char self[] = "draw";
      char* args[] = {argv[0], self, nullptr};
      execv(argv[0], args);
      std::perror("execv");
      return 3;
    }
  }
}
