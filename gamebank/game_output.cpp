// The game output screen: settings, file output and printing.
#include "gamebank/game_output.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/game_registration.h"
#include "core/record_writers.h"
#include "core/view/message_window.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/dialog.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "platform/file_io.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Runs a button dialog that edits one output_settings value and acts on it. output_menu loads the
// settings and the hit list, then loops over the chosen cells; each edit changes the settings in
// memory and redraws the field concerned. Writing sends marked games from the tables, or the
// current game, through a stream that expands line ends. Printing reads that written file back and
// feeds it through the same kind of stream to lpr. The file must therefore have been written
// before it can be shown or printed, and edits reach kifout.mox only through the save cell.
enum {
  // The first two cell numbers double as the form values: output_menu stores the chosen cell
  // straight into s.form, and that number goes into kifout.mox. show_output_settings also compares
  // its argument with the plain numbers 8, 16, 18 and 24, so renumbering a cell means changing it
  // there too.
  kCellStandard = 0,
  kCellCsa = 1,
  kCellName = 8,
  kCellLines = 16,
  kCellChars = 18,
  kCellSelect = 24,
  kCellWrite = 32,
  kCellShow = 33,
  kCellSave = 34,
  kCellPrint = 40,
  kCellEnd = 43,
};

// show_output_settings takes the labels of the two form buttons from elements 0 and 1, so these
// must stay the first two entries, in this order.
const std::vector<dialog_cell> kOutputCells = {
    {kCellStandard, " 標準形式"}, {kCellCsa, " CSA 形式"},  {kCellName, " FILE 名"},
    {kCellLines, " 行数/頁"},     {kCellChars, " 行文字数"}, {kCellSelect, " 棋譜選択"},
    {kCellWrite, " FILE出力"},    {kCellShow, " FILE表示"},  {kCellSave, " 設定保存"},
    {kCellPrint, " FILE印刷"},    {kCellEnd, " 終    了"}};

// Text columns of the sunken fields (their pixel widths / 8).
constexpr int kFormColumns = 240 / 8, kWideColumns = 328 / 8, kNumberColumns = 48 / 8;

// Kept in lower case, because is_suite_file_name folds the typed name to lower case before
// comparing.
const char* const kSuiteDataFiles[] = {"sysdef.mac", "dbbsql.hlp", "komafnt.ft2", "sujifnt.ft1",
                                       "title.wb", "kmfont.wb"};

// Little-endian whatever the host's byte order, and signed: the bytes 3C 00 give 60, FF FF give
// -1, which the range checks of unpack_output_settings then reject.
std::int16_t get16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
void put16(std::uint8_t* p, std::int16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Changes A to Z only, independent of the locale; other bytes pass through as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The players field, up to its terminator or its full width.
std::string players_of(const game_header& h) {
  return std::string(h.players, strnlen(h.players, sizeof h.players));
}

// Polls once without waiting for an answer: a pressed right button or Esc (27) counts as a stop.
// write_game_records asks between games, so a stop never cuts a game in half.
bool user_stops() {
  std::int16_t left = 0, right = 0, x = 0, y = 0;
  const key_code key = evt_poll(left, right, x, y);
  return right != 0 || key == 27;
}

// ---- the CR LF stream ---------------------------------------------------------

struct crlf_cookie {
  // Owned by the stream that open_crlf_stream makes; closed in crlf_close.
  int fd;
};

// A write may take only part of the bytes, above all on a pipe, so the rest is offered again until
// nothing is left. A call interrupted by a signal is repeated; another error ends it with errno
// still set.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Puts a CR before each LF and must return the count of bytes it was given, not of those sent:
// "a\nb" is 3 bytes in and 4 out, and 3 is returned. A CR already in front of the LF is not
// noticed and would come out doubled, so callers pass bare "\n"; print_file strips the CR for this
// reason.
ssize_t crlf_write(void* cookie, const char* buf, std::size_t size) {
  const int fd = static_cast<crlf_cookie*>(cookie)->fd;
  std::string out;
  out.reserve(size + size / 8);
  for (std::size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out += '\r';
    out += buf[i];
  }
  return write_all(fd, out.data(), out.size()) ? static_cast<ssize_t>(size) : -1;
}

// Called by fclose. The result of close is handed back so that a late error shows in fclose's
// return value, which write_game_records and close_printer check.
int crlf_close(void* cookie) {
  auto* c = static_cast<crlf_cookie*>(cookie);
  const int status = ::close(c->fd);
  delete c;
  return status;
}

// ---- the printer stream: a pipe to lpr ------------------------------------------

struct printer_stream {
  std::FILE* out = nullptr;
  // -1 while there is no child to wait for.
  pid_t pid = -1;
};

// Starts lpr with an argument vector and its standard input on a pipe. An
// exec that fails is reported back through a close-on-exec pipe, so a
// missing lpr is known before anything is written.
bool open_printer(printer_stream& p) {
  int data[2], report[2];
  if (::pipe(data) != 0) return false;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  // Empties pending output before the fork, so that parent and child do not both hold a copy of
  // it. The child also leaves by _exit, which does not flush stdio buffers.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {data[0], data[1], report[0], report[1]}) ::close(fd);
    return false;
  }
  // The child must close its copy of the pipe's write end: if lpr kept it open, it would never see
  // the end of its own input.
  if (pid == 0) {
    ::close(report[0]);
    ::close(data[1]);
    if (::dup2(data[0], 0) < 0) ::_exit(127);
    ::close(data[0]);
    char lpr[] = "lpr";
    char* argv[] = {lpr, nullptr};
    ::execvp(lpr, argv);
    // Saved at once, before another call can change errno; the parent only needs to see that some
    // bytes arrive.
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(data[0]);
  ::close(report[1]);
  int err = 0;
  ssize_t got;
  // Waits for the outcome of the exec. A successful exec closes the child's write end and the read
  // gives 0; a failed one delivers the error number, so got > 0. The parent has to close its own
  // report[1] first, or the read would never come to an end.
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    ::close(data[1]);
    (void)::waitpid(pid, nullptr, 0);
    return false;
  }
  p.pid = pid;
  p.out = open_crlf_stream(data[1]);
  // open_crlf_stream has already closed data[1] on failure, so lpr reaches the end of its input
  // and the wait can finish.
  if (p.out == nullptr) {
    (void)::waitpid(pid, nullptr, 0);
    return false;
  }
  return true;
}

// Closes the pipe and waits for lpr: true when everything was taken and lpr
// ended with 0.
bool close_printer(printer_stream& p) {
  // The order matters: fclose sends the buffered rest and closes the pipe, which gives lpr its end
  // of input; waiting first would block both sides. Both fields are reset afterwards, so a second
  // call does nothing and returns true.
  bool ok = true;
  if (p.out != nullptr) ok = std::fclose(p.out) == 0;
  p.out = nullptr;
  int status = 0;
  if (p.pid > 0) {
    while (::waitpid(p.pid, &status, 0) < 0)
      if (errno != EINTR) {
        ok = false;
        break;
      }
    // The status is looked at only when the wait succeeded. An lpr ended by a signal counts as a
    // failure, as does an exit code other than 0.
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  p.pid = -1;
  return ok;
}

// ---- the dialog ------------------------------------------------------------------

struct output_dialog {
  button_dialog d;
};

// The field positions 2, 9, 17, 19 and 25 are the ones show_output_settings writes to, and the
// widths come from the same column constants; change both places together.
bool open_output_dialog(output_dialog& o) {
  if (!open_button_dialog(o.d, "  棋譜出力の設定", 12, 6, 55, 13, kOutputCells, kCellEnd))
    return false;
  win_desc* w = o.d.window;
  dialog_field(*w, 2, kFormColumns * 8);
  dialog_field(*w, 9, kWideColumns * 8);
  dialog_field(*w, 17, kNumberColumns * 8);
  dialog_field(*w, 19, kNumberColumns * 8);
  dialog_field(*w, 25, kWideColumns * 8);
  return true;
}

// Draws the part of the dialog that belongs to cell `which`, or with -1 the whole of it including
// the two form buttons. Both 0 and 1 redraw the form text only; the buttons themselves are then
// left to the caller, as output_menu does.
void show_output_settings(output_dialog& o, const output_settings& s, int which) {
  win_desc* w = o.d.window;
  if (which == -1) {
    mouse_hide();
    btn_draw(*w, kCellStandard, s.form == 0 ? 1 : 0);
    btn_label(w, kCellStandard, kOutputCells[0].label);
    btn_draw(*w, kCellCsa, s.form == 1 ? 1 : 0);
    btn_label(w, kCellCsa, kOutputCells[1].label);
    mouse_show();
  }
  char text[96];
  if (which == -1 || which == 0 || which == 1)
    dialog_field_text(w, 2, s.form == 0 ? "標準形式で出力します。" : "CSA 形式で出力します。",
                      kFormColumns);
  if (which == -1 || which == 8) dialog_field_text(w, 9, field_shown(s.name).c_str(), kWideColumns);
  if (which == -1 || which == 16) {
    std::snprintf(text, sizeof text, "%4d", s.lines);
    dialog_field_text(w, 17, text, kNumberColumns);
  }
  if (which == -1 || which == 18) {
    std::snprintf(text, sizeof text, "%3d", s.chars);
    dialog_field_text(w, 19, text, kNumberColumns);
  }
  if (which == -1 || which == 24) {
    // Counts marks afresh from the entries. With 0 marked the text announces the current game,
    // which is the same choice write_game_records makes.
    int marked = 0;
    for (const result_entry& e : s.entries) marked += e.mark != 0 ? 1 : 0;
    if (marked > 0)
      std::snprintf(text, sizeof text, "データベースから %d 局 出力します。", marked);
    else
      std::snprintf(text, sizeof text, "現在選択されている対局を出力します。");
    dialog_field_text(w, 25, text, kWideColumns);
  }
}

// Returns true only when the name has changed and the field needs redrawing. An empty input, the
// same name, a name too long or one belonging to the suite leaves the settings untouched.
bool edit_output_name(output_dialog& o, output_settings& s) {
  const std::string input = prompt_in_dialog(*o.d.window, 17, 41, 8, "%41s", s.name);
  const std::string word = first_word(input);
  if (word.empty() || word == s.name) return false;
  // The file field holds 128 bytes with its terminator, so 127 bytes is the longest name accepted.
  if (word.size() >= static_cast<std::size_t>(kOutputNameBytes)) {
    row1_notice("ファイル名が長すぎます。");
    return false;
  }
  if (is_suite_file_name(word)) {
    row1_notice(word + " には出力できません。");
    return false;
  }
  s.name = word;
  return true;
}

// Asks again until the number is in range, starting from the present value each time. Text without
// a leading number parses as 0, below both minimums, so an empty input also leads to the notice
// and a new prompt.
void edit_output_number(output_dialog& o, int cell, output_settings& s) {
  const bool lines = cell == kCellLines;
  std::int16_t& value = lines ? s.lines : s.chars;
  const int least = lines ? kMinLinesPerPage : kMinCharsPerLine;
  const int most = lines ? kMaxLinesPerPage : kMaxCharsPerLine;
  for (;;) {
    char start[16];
    std::snprintf(start, sizeof start, lines ? "%-4d" : "%-3d", value);
    const std::string input = prompt_in_dialog(*o.d.window, lines ? 25 : 27, lines ? 4 : 3, 4,
                                               lines ? "%4s" : "%3s", start);
    char* end = nullptr;
    const long n = std::strtol(input.c_str(), &end, 10);
    if (n >= least && n <= most) {
      // An unchanged number needs no redraw.
      if (n != value) {
        value = static_cast<std::int16_t>(n);
        show_output_settings(o, s, cell);
      }
      return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d 以上の値を入力してください。", least);
    row1_notice(text);
  }
}

}  // namespace

// Takes over fd in every case: on success crlf_close closes it and frees the cookie at fclose, on
// failure both are released here. Callers must not close fd themselves.
std::FILE* open_crlf_stream(int fd) {
  auto* c = new crlf_cookie{fd};
  cookie_io_functions_t io{};
  io.write = crlf_write;
  io.close = crlf_close;
  std::FILE* f = fopencookie(c, "w", io);
  if (f == nullptr) {
    ::close(fd);
    delete c;
  }
  return f;
}

std::string output_settings_path() { return work_file_path("kifout.mox"); }

// A dot counts only when it lies in the last path component: "a/out.kif" with ".csa" becomes
// "a/out.csa", while "db.1/out" keeps its directory and becomes "db.1/out.csa".
std::string set_output_extension(const std::string& name, const char* ext) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos)
    return name.substr(0, dot) + ext;
  return name + ext;
}

const char* output_extension(int form) { return form == 1 ? ".csa" : ".kif"; }

std::string default_output_name(const char* ext) {
  std::string dir = shown_database_dir();
  // A directory that already ends in either kind of separator gets no second one.
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '/';
  return dir + "kifout" + ext;
}

// The array starts zeroed, which supplies the name's terminator and the six unused bytes at the
// end. The offsets 2, 130 and 132 must agree with unpack_output_settings.
std::array<std::uint8_t, kOutputSettingsBytes> pack_output_settings(const output_settings& s) {
  std::array<std::uint8_t, kOutputSettingsBytes> b{};
  put16(b.data(), s.form);
  std::memcpy(b.data() + 2, s.name.data(),
              std::min(s.name.size(), static_cast<std::size_t>(kOutputNameBytes - 1)));
  put16(b.data() + 130, s.lines);
  put16(b.data() + 132, s.chars);
  return b;
}

void unpack_output_settings(const std::uint8_t* bytes, output_settings& s, std::string& bad) {
  bad.clear();
  auto note = [&bad](const char* field) {
    if (!bad.empty()) bad += ' ';
    bad += field;
  };
  s.form = get16(bytes);
  if (s.form != 0 && s.form != 1) {
    s.form = 0;
    note("form");
  }
  const char* name = reinterpret_cast<const char*>(bytes + 2);
  // n equal to the full 128 means that no terminator was found; such a name is replaced as an
  // empty one is.
  const std::size_t n = strnlen(name, kOutputNameBytes);
  if (n == 0 || n == static_cast<std::size_t>(kOutputNameBytes)) {
    s.name = default_output_name(output_extension(s.form));
    note("name");
  } else {
    s.name.assign(name, n);
  }
  s.lines = get16(bytes + 130);
  if (s.lines < kMinLinesPerPage || s.lines > kMaxLinesPerPage) {
    s.lines = kDefaultLinesPerPage;
    note("lines");
  }
  s.chars = get16(bytes + 132);
  if (s.chars < kMinCharsPerLine || s.chars > kMaxCharsPerLine) {
    s.chars = kDefaultCharsPerLine;
    note("chars");
  }
}

int write_output_settings(const output_settings& s) {
  const std::string path = output_settings_path();
  const auto bytes = pack_output_settings(s);
  if (file_replace_whole(path.c_str(), bytes.data(), bytes.size()) != 0) {
    row1_notice(path + ": " + std::strerror(errno));
    return 1;
  }
  return 0;
}

int read_output_settings(output_settings& s, bool quiet) {
  const std::string path = output_settings_path();
  std::string bytes;
  const int status = read_file_bytes(path, bytes);
  if (status != 0 || bytes.size() != static_cast<std::size_t>(kOutputSettingsBytes)) {
    // A file read without error but not 140 bytes long has set no errno, so EINVAL stands in for
    // the message. On this path s is left as it was.
    const int err = status == 0 ? EINVAL : errno;
    if (!quiet) row1_notice(path + ": " + std::strerror(err));
    return 1;
  }
  std::string bad;
  unpack_output_settings(reinterpret_cast<const std::uint8_t*>(bytes.data()), s, bad);
  if (!bad.empty()) row1_notice(path + ": 設定値が範囲外です。既定値にしました。(" + bad + ")");
  return 0;
}

// The read is quiet because a first visit finds no file. When the file is missing or has the wrong
// size, the defaults, with the standard form's extension, are written in its place.
bool load_output_settings(output_settings& s) {
  // Also drops the entries and marks of an earlier visit.
  s = output_settings{};
  if (read_output_settings(s, true) != 0) {
    s = output_settings{};
    s.name = default_output_name(output_extension(0));
    (void)write_output_settings(s);
  }
  // Without a search there is no list: the current game is written.
  if (!file_exists(result_file_path().c_str())) return true;
  // An empty result file gives 0 and is no error; output_menu then refuses the selection cell and
  // the current game is written.
  return load_result_list(s.entries) >= 0;
}

// Judges the last path component only, in either separator style and without regard to case:
// "x\MOXDB_B.dat" is folded to "moxdb_b.dat" and matches by its prefix. The directory plays no
// part, so a matching name is refused elsewhere too.
bool is_suite_file_name(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string base = lower(slash == std::string::npos ? name : name.substr(slash + 1));
  if (base.rfind("moxdb_", 0) == 0) return true;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".mox") == 0) return true;
  for (const char* f : kSuiteDataFiles)
    if (base == f) return true;
  return false;
}

// Question, window and file come in this order, so that a refusal or a window that cannot be
// opened leaves an existing file as it is; opening the file empties it.
void write_game_records(const output_settings& s, const game_record& current) {
  if (file_exists(s.name.c_str()) &&
      win_confirm("出力ファイルが既にあります。上書きします。") == 0)
    return;
  win_desc* w = win_msg_open(70, 10, nullptr);
  if (w == nullptr) return;
  con_color(g_settings.Winmjclr);
  const message_sink sink = window_sink(w);
  const page_settings page{s.lines, s.chars};
  const char* form = s.form == 1 ? "CSA " : "標準";
  std::FILE* out = nullptr;
  {
    const int fd = ::open(s.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      sink_printf(&sink, "出力ファイル %s が作成出来ません。(%s)\n", s.name.c_str(),
                  std::strerror(errno));
    else
      out = open_crlf_stream(fd);
  }
  bool marked = false;
  for (const result_entry& e : s.entries) marked = marked || e.mark != 0;
  game_tables tables;
  if (out != nullptr && marked) {
    if (open_game_tables(&sink, tables) == 0) {
      bool written = false;
      // Games go out in list order. A marked game whose row is gone is skipped, while a read or
      // write error ends the output; what was written before it stays in the file.
      for (const result_entry& e : s.entries) {
        if (e.mark == 0) continue;
        game_header row{};
        if (const rdb_code read = read_listed_header(sink, tables, e.number, row); read != kRdbOk) {
          if (read == kRdbNotFound) continue;
          break;  // a game that cannot be read is not passed over
        }
        // The separator line goes between CSA games, hence only once a game has been written: if
        // the first marked game is missing from the table, the file does not begin with "/".
        if (s.form == 1 && written) std::fputs("/\n", out);
        const int status = s.form == 1 ? write_csa(&sink, tables.a, tables.d, tables.f, row, out, page)
                                       : write_kifu(&sink, tables.a, tables.d, tables.f, row, out, page);
        if (status != 0) break;
        written = true;
        sink_printf(&sink, "対局(対局番号=%06ld)を%s棋譜形式で出力しました。\n",
                    static_cast<long>(e.number), form);
        if (user_stops()) {
          sink_write(&sink, "棋譜出力を中断しました。\n");
          wait_buttons_up(kRightButton);  // the press must not answer the prompt
          break;
        }
      }
    }
  } else if (out != nullptr) {
    const int status = s.form == 1 ? write_csa_buffer(current, out, page)
                                   : write_kifu_buffer(current, out, page);
    if (status == 0)
      sink_printf(&sink, "対局(%s)を%s棋譜形式で出力しました。\n",
                  players_of(current.header).c_str(), form);
    else
      sink_write(&sink, kWriteErrorMessage);
  }
  // Reached on every path, also with tables that were never opened, such as when the current game
  // was written.
  close_game_tables(tables);
  // The stream is buffered, so a full disk may show only here, when the rest is flushed.
  if (out != nullptr && std::fclose(out) != 0)
    sink_printf(&sink, "出力ファイル %s の書込みに失敗しました。(%s)\n", s.name.c_str(),
                std::strerror(errno));
  (void)win_puts(w, "\n");
  (void)wait_click_in_window(w, 0, 1);
  win_dispose(w);
  con_color(7);
}

void print_file(const output_settings& s) {
  win_desc* w = win_msg_open(70, 10, nullptr);
  if (w == nullptr) return;
  con_color(g_settings.Winmjclr);
  std::FILE* in = std::fopen(s.name.c_str(), "rb");
  if (in == nullptr) {
    con_beep();
    (void)win_printf(w, "印刷ファイル %s がオープン出来ません。\n", s.name.c_str());
  } else {
    // The length serves the progress bar only.
    std::fseek(in, 0, SEEK_END);
    const long length = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    printer_stream printer;
    // A reader that has gone away must not end the program.
    void (*old_pipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    bool failed = !open_printer(printer);
    if (!failed) {
      (void)win_puts(w, "印刷中です。ESCキーで中断します。\n\n");
      (void)win_puts(w, "0____10___20___30___40___50___60___70___80___90___100%\n\n\n");
      std::int32_t printed = 0;
      int bar = 0;
      char line[1024];
      bool stopped = false;
      while (std::fgets(line, sizeof line, in) != nullptr) {
        std::size_t n = std::strlen(line);
        // A 0x1A byte cuts its line short. With nothing in front of it the loop ends; otherwise
        // the part before it is still printed.
        if (char* z = static_cast<char*>(std::memchr(line, '\x1a', n))) {
          *z = '\0';
          n = static_cast<std::size_t>(z - line);
          if (n == 0) break;
        }
        // The printer stream adds the CR again. "ab" CR LF has n = 4, becomes "ab\n" with n = 3,
        // and the + 1 below restores the 4 bytes it took in the file.
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
          line[n - 2] = '\n';
          line[--n] = '\0';
        }
        // Flushing line by line makes a vanished lpr show at once and keeps the bar in step with
        // what has been handed over.
        if (std::fputs(line, printer.out) < 0 || std::fflush(printer.out) != 0) {
          failed = true;
          break;
        }
        printed += static_cast<std::int32_t>(n) + 1;
        // The full scale is 50 cells, 5 for each 10%: 800 of 4000 bytes give 800 * 50 / 4000 = 10
        // cells, up to the "20" of the scale. The product is formed in 64 bits against overflow,
        // and a length of 0 or less avoids the division.
        const int now = length > 0 ? static_cast<int>(static_cast<std::int64_t>(printed) * 50 / length) : 50;
        if (now != bar) {
          // Stray counts above the scale, as from lines without CR, are held to 55 cells.
          bar = std::min(now, 55);
          win_locate(w, 1, 3);
          con_attr(7);
          (void)win_printf(w, "%s\n\n", std::string(static_cast<std::size_t>(bar), ' ').c_str());
          con_attr(0);
        }
        std::int16_t left = 0, right = 0, x = 0, y = 0;
        const key_code key = evt_poll(left, right, x, y);
        if (right != 0 || key == 27) {
          con_beep();
          (void)win_puts(w, "中断しました。");
          wait_buttons_up(kRightButton);
          stopped = true;
          break;
        }
      }
      // Runs after a failure or a stop too, so that lpr is always waited for. Its bad result is
      // not reported when the user stopped the printing.
      if (!close_printer(printer) && !stopped) failed = true;
    }
    // Only after close_printer, whose final flush can still hit a broken pipe.
    std::signal(SIGPIPE, old_pipe);
    if (failed) (void)win_puts(w, "プリンタ出力エラーです。\n");
    std::fclose(in);
  }
  (void)win_puts(w, "\n");
  (void)wait_click_in_window(w, 0, 1);
  win_dispose(w);
  con_color(7);
}

void output_menu(const game_record& current) {
  output_settings s;
  if (!load_output_settings(s)) return;
  output_dialog o;
  if (!open_output_dialog(o)) return;
  show_output_settings(o, s, -1);
  for (;;) {
    const int cell = choose_dialog_cell(o.d, false);
    switch (cell) {
      case kCellStandard:
      case kCellCsa:
        mouse_hide();
        // The two form buttons exclude each other, so the other one is released before the chosen
        // one is drawn pressed.
        btn_draw(*o.d.window, cell == kCellStandard ? kCellCsa : kCellStandard, 0);
        btn_draw(*o.d.window, cell, 1);
        mouse_show();
        s.form = static_cast<std::int16_t>(cell);
        // The name follows the form: "out.kif" turns into "out.csa", which is why the name field
        // is redrawn as well.
        s.name = set_output_extension(s.name, output_extension(s.form));
        show_output_settings(o, s, 8);
        show_output_settings(o, s, 0);
        break;
      case kCellName:
        if (edit_output_name(o, s)) show_output_settings(o, s, 8);
        reactivate_dialog(o.d.window);
        break;
      case kCellLines:
      case kCellChars:
        edit_output_number(o, cell, s);
        reactivate_dialog(o.d.window);
        break;
      case kCellSelect:
        if (s.entries.empty()) {
          (void)gamebank_message(kMsgNoGames);
        } else {
          (void)select_games(s.entries, true);
          show_output_settings(o, s, 24);
          reactivate_dialog(o.d.window);
        }
        break;
      case kCellWrite:
        write_game_records(s, current);
        reactivate_dialog(o.d.window);
        break;
      // The pager needs the plain terminal, so the dialog is closed and the screen suspended
      // around it. Afterwards the dialog is built anew from s, which has kept its edits and marks;
      // if that fails, the screen is left.
      case kCellShow:
        close_button_dialog(o.d);
        (void)screen_suspend();
        (void)page_file(s.name.c_str());
        (void)screen_resume(0);
        if (!open_output_dialog(o)) return;
        show_output_settings(o, s, -1);
        break;
      case kCellSave:
        // The marks are not part of the file; they last only for this visit.
        if (win_confirm("棋譜出力条件を保存します。") != 0) (void)write_output_settings(s);
        reactivate_dialog(o.d.window);
        break;
      case kCellPrint:
        // Prints the file under the present name as it stands on disk; newly marked games appear
        // only after they have been written.
        print_file(s);
        reactivate_dialog(o.d.window);
        break;
      case kCellEnd:
        close_button_dialog(o.d);
        return;
      default:
        break;
    }
  }
}

}  // namespace mox
