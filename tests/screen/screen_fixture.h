// Test helpers for the screen tests: the settings block of a colour mode,
// and a started graphics screen on a fresh headless machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/pc98.h"
#include "screen/settings.h"
#include "screen/startup.h"

namespace mox::screen_fixture {

// A settings block in a colour mode with that mode's defaults and the
// start-up values of the other scalars.
inline void settings_for(int mode) {
  g_settings = settings{};
  g_settings.Colormode = static_cast<std::int16_t>(mode);
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  (void)sysdef_default_colors(g_settings);
}

// A fresh headless machine with `config` fitted and `script` as its input,
// the settings of `mode`, and the graphics screen started.
inline void start_screen(int mode, const std::string& script = {},
                         const pc98_config& config = {}) {
  pc98_reset_headless(config, script);
  settings_for(mode);
  ASSERT_EQ(scr_start(), 0);
}

}  // namespace mox::screen_fixture
