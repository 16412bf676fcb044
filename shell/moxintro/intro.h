// moxintro, the title screen: it shows title.wb with the version line and,
// while the picture is up, measures two settings on this machine's clock:
//   Komaspeed  from the time a 1000-step slide of a piece takes, so that a
//              slide of Komaspeed steps lasts about 0.08 seconds;
//   M_sense    from the time 1000 poll pauses take, so that the double-click
//              window ((M_sense + 5) * 2 polls) is about 0.22 seconds.
// Then it replaces itself with the menu (argument "1"), or prints the two
// values (argument "0").
//
//   moxintro COLORMODE 0|1
//   exit 0 (also when the title picture is missing or unreadable: the reason
//   is on standard error), 1 wrong arguments or no mouse driver, 2 a font
//   file missing, 255 the menu cannot be started
#pragma once

#include <cstdint>

namespace mox {

// The speed from the whole seconds a 1000-step slide took: 100 under a
// second, else 80 / s.
[[nodiscard]] int intro_speed(std::int32_t seconds);
// The sense from the whole seconds 1000 pauses took: with rate 1000 under a
// second, else 1000 / s, ((rate * 220) / 1000 - 10) / 2.
[[nodiscard]] int intro_sense(std::int32_t seconds);

[[nodiscard]] int moxintro_main(int argc, char** argv);

}  // namespace mox
