// The move time at the head of a stored move comment, as the registration
// writes it (minutes "%3d分", seconds "%2d秒", then "。"). It is looked for
// only in the first 11 bytes (10 when the 11th would be the first half of a
// double-byte character), so a comment that merely mentions minutes later on
// is not taken for a time.
#pragma once

#include <string>

namespace mox {

struct comment_time {
  std::string minutes;   // the head up to and including its 分 (standard form), or empty
  bool has_time = false; // a time mark was found
  int seconds = 0;       // minutes * 60 + seconds (CSA form)
  std::string rest;      // the comment after the time, or the whole comment
};

[[nodiscard]] comment_time split_comment_time(const std::string& comment);

}  // namespace mox
