// Move times at the head of comments.
#include "tools/gametool/comment_time.h"

#include <vector>

#include "engine/decimal_field.h"
#include "engine/regex.h"  // sjis_lead

namespace mox {
namespace {

constexpr const char* kFun = "分";
constexpr const char* kByo = "秒";
constexpr const char* kMaru = "。";

bool at(const std::string& s, std::size_t i, const char* two) {
  return i + 2 <= s.size() && s[i] == two[0] && s[i + 1] == two[1];
}

}  // namespace

comment_time split_comment_time(const std::string& c) {
  comment_time t;
  // The window and the character starts inside it.
  std::size_t window = c.size() < 11 ? c.size() : 11;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < window;) {
    std::size_t step = sjis_lead(static_cast<unsigned char>(c[i])) ? 2 : 1;
    if (i + step > window) {
      window = i;
      break;
    }
    starts.push_back(i);
    i += step;
  }
  auto find_mark = [&](const char* first) -> std::size_t {
    // A two-character mark (first, 。) lying wholly inside the window.
    for (std::size_t i : starts) {
      if (at(c, i, first) && i + 4 <= window && at(c, i + 2, kMaru)) return i;
    }
    return std::string::npos;
  };
  std::size_t fun_maru = find_mark(kFun);
  std::size_t byo_maru = find_mark(kByo);
  if (fun_maru != std::string::npos) {
    t.minutes = c.substr(0, fun_maru + 2);
    t.has_time = true;
    t.seconds = digits_to_int(c.data(), static_cast<int>(fun_maru)) * 60;
    t.rest = c.substr(fun_maru + 4);
    return t;
  }
  if (byo_maru != std::string::npos) {
    t.has_time = true;
    int secs = byo_maru >= 2 ? digits_to_int(c.data() + byo_maru - 2, 2) : 0;
    int mins = 0;
    // The 分 just before the two characters of the seconds.
    if (byo_maru >= 4 && at(c, byo_maru - 4, kFun)) {
      t.minutes = c.substr(0, byo_maru - 2);
      mins = digits_to_int(c.data(), static_cast<int>(byo_maru - 4));
    }
    t.seconds = mins * 60 + secs;
    t.rest = c.substr(byo_maru + 4);
    return t;
  }
  t.rest = c;
  return t;
}

}  // namespace mox
