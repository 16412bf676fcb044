// Test helpers for the start-up programs and the piece editor: a scratch
// program directory holding copies of the programs and data files a test
// needs (each program finds its directory from its own executable, so a
// copy reads and writes the copy's files), the programs run headless with an
// input script, and the pixels of piece-font records.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/solver/run_fixture.h"

namespace mox::shell_fixture {

using run_fixture::exists;
using run_fixture::read_file;
using run_fixture::write_file;

inline const std::string kBin = std::string(MOX_BIN_DIR) + "/";

// A scratch directory with a program directory "bin/" inside it.
struct program_dir : run_fixture::scratch {
  explicit program_dir(const char* prefix) : run_fixture::scratch(prefix) {
    mkdir(bin().c_str(), 0755);
  }
  std::string bin() const { return dir + "/bin/"; }
  // Copies files of the build's program directory into bin/.
  void copy(const std::vector<std::string>& names) const {
    for (const auto& n : names) {
      const std::string to = bin() + n;
      write_file(to, read_file(kBin + n));
      struct stat st;
      if (stat((kBin + n).c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 0777);
    }
  }
  // A shell-script stand-in for a program: it writes its arguments (one a
  // line) and MOXDB into `name`.args in the scratch directory, its working
  // directory into `name`.cwd, runs the shell lines `more` and ends with
  // `code`.
  void stub(const std::string& name, int code = 0, const std::string& more = "") const {
    const std::string path = bin() + name, record = dir + "/" + name;
    write_file(path, "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; echo \"MOXDB=$MOXDB\"; } > '" +
                         record + ".args'\npwd > '" + record + ".cwd'\n" + more + "exit " +
                         std::to_string(code) + "\n");
    chmod(path.c_str(), 0755);
  }
};

using run_fixture::run_result;

inline run_result run(const std::string& program, const std::string& cwd,
                      const std::vector<std::string>& args, const std::string& script = "",
                      const std::vector<std::string>& env = {}) {
  return run_fixture::run_headless(program, cwd, args, script, env);
}

// Script lines for the screen's 80 x 16 cell grid (menu bar and dialogs).
inline std::string click_cell(int cell, char button = 'L') {
  return std::string("click ") + button + " " + std::to_string((cell % 8) * 80 + 40) + " " +
         std::to_string((cell / 8) * 16 + 8) + "\n";
}

// A 39 x 39 glyph as one palette entry a pixel, decoded from an image block
// of `planes` planes.
using glyph_pixels = std::vector<std::vector<int>>;

inline glyph_pixels decode_glyph(const std::string& record, int planes) {
  glyph_pixels g(39, std::vector<int>(39, 0));
  for (int y = 0; y < 39; ++y)
    for (int x = 0; x < 39; ++x)
      for (int k = 0; k < planes; ++k) {
        const unsigned char byte =
            static_cast<unsigned char>(record[4 + (y * planes + k) * 5 + x / 8]);
        if ((byte >> (7 - x % 8)) & 1) g[y][x] |= 1 << k;
      }
  return g;
}

inline int planes_of(int mode) { return mode == 0 ? 1 : mode == 3 ? 4 : 3; }
inline std::size_t record_bytes(int mode) { return static_cast<std::size_t>(planes_of(mode)) * 195 + 4; }
inline std::size_t section_offset(int mode) {
  std::size_t at = 0;
  for (int m = 0; m < mode; ++m) at += 32 * record_bytes(m);
  return at;
}
inline std::size_t record_offset(int mode, int side, int kind, int face) {
  return section_offset(mode) + static_cast<std::size_t>(kind * 4 + face * 2 + side) * record_bytes(mode);
}
inline std::string record_of(const std::string& font, int mode, int side, int kind, int face) {
  return font.substr(record_offset(mode, side, kind, face), record_bytes(mode));
}

// A screenshot as 640 x 400 pixels 0xRRGGBB; empty when it cannot be read.
inline std::vector<std::uint32_t> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || image.width != 640 ||
      image.height != 400)
    return {};
  std::vector<std::uint32_t> px(640 * 400);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  return px;
}

}  // namespace mox::shell_fixture
