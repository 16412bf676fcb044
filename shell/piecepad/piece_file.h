// The piece editor's access to the piece font komafnt.ft2 (layout in
// screen/fonts.h): the check before the file is used, the loading of a
// colour mode's section, and the writing of one record.
//
// The file is used only when it has exactly its size of 69152 bytes, so that
// a damaged font is neither shown nor extended. A record is written by
// rewriting the whole file through a new file renamed into place: the font
// then holds its old bytes or all of the new ones, never a torn record, and
// every other record stays as it was.
#pragma once

#include <string>

#include "screen/fonts.h"

namespace mox {

enum class piece_file_status {
  ok,
  missing,      // the file cannot be opened
  wrong_size,   // not 69152 bytes long
  write_failed  // the new file could not be written or renamed into place
};

// Whether the file at `path` can be used.
[[nodiscard]] piece_file_status piece_file_check(const std::string& path);

// Checks the file and reads the colour mode's section into the store; on a
// status other than ok the store is left as it was.
[[nodiscard]] piece_file_status piece_file_load(const std::string& path, int colormode,
                                                glyph_store& glyphs);

// Writes the first piece_glyph_bytes(colormode) bytes of `record` as record
// kind * 4 + face * 2 + side of the colour mode's section. Nothing is
// written unless the file passes the check.
[[nodiscard]] piece_file_status piece_file_save(const std::string& path, int colormode, int side,
                                                int kind, int face, const unsigned char* record);

}  // namespace mox
