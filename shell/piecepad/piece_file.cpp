// Checking, loading and record-writing of komafnt.ft2 for the piece editor.
#include "shell/piecepad/piece_file.h"

#include <cstring>
#include <vector>

#include "platform/file_io.h"

namespace mox {
namespace {

// The whole file when it has the font's size; an empty vector otherwise,
// with the status saying why.
piece_file_status read_whole(const std::string& path, std::vector<unsigned char>& bytes) {
  bytes.clear();
  const int fd = file_open(path.c_str(), open_mode::read_only);
  if (fd < 0) return piece_file_status::missing;
  piece_file_status status = piece_file_status::wrong_size;
  // The length is compared before anything is allocated or read. A short read also ends as
  // wrong_size and empties the vector again, so bytes holds the full font exactly when ok is
  // returned.
  if (file_size(fd) == static_cast<std::int64_t>(kPieceFontBytes)) {
    bytes.resize(kPieceFontBytes);
    if (file_read_at(fd, 0, bytes.data(), bytes.size()) ==
        static_cast<std::int64_t>(kPieceFontBytes))
      status = piece_file_status::ok;
    else
      bytes.clear();
  }
  file_close(fd);
  return status;
}

}  // namespace

piece_file_status piece_file_check(const std::string& path) {
  const int fd = file_open(path.c_str(), open_mode::read_only);
  if (fd < 0) return piece_file_status::missing;
  const bool right = file_size(fd) == static_cast<std::int64_t>(kPieceFontBytes);
  file_close(fd);
  return right ? piece_file_status::ok : piece_file_status::wrong_size;
}

piece_file_status piece_file_load(const std::string& path, int colormode, glyph_store& glyphs) {
  const piece_file_status status = piece_file_check(path);
  if (status != piece_file_status::ok) return status;
  // The check has closed the file by now, and the section is read through the path again. A
  // failure here is reported as missing, even though the file has just passed the check.
  return piece_font_read_section(path.c_str(), colormode, glyphs) == 0
             ? piece_file_status::ok
             : piece_file_status::missing;
}

piece_file_status piece_file_save(const std::string& path, int colormode, int side, int kind,
                                  int face, const unsigned char* record) {
  std::vector<unsigned char> bytes;
  const piece_file_status status = read_whole(path, bytes);
  if (status != piece_file_status::ok) return status;
  const std::size_t size = piece_glyph_bytes(colormode);
  // Within a section the side varies fastest, then the face, then the kind: kind 2, face 1, side 0
  // gives record 10, which starts ten record sizes into the section. An unchosen -1 would point at
  // a wrong record, so the caller rules it out first.
  const std::int64_t offset = piece_font_offset(colormode) +
                              static_cast<std::int64_t>(kind * 4 + face * 2 + side) *
                                  static_cast<std::int64_t>(size);
  std::memcpy(bytes.data() + offset, record, size);
  // On write_failed the editor prints strerror(errno), so errno has to survive from this call to
  // the caller.
  return file_replace_whole(path.c_str(), bytes.data(), bytes.size()) == 0
             ? piece_file_status::ok
             : piece_file_status::write_failed;
}

}  // namespace mox
