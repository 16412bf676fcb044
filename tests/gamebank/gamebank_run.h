// Running gamebank end to end: the program installed in a scratch program
// directory (its name holds a blank) with its data files and a stub moxmenu,
// driven on the headless screen by an input script whose `text` steps
// record the text plane.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/tools/tool_run.h"

namespace mox::gamebank_run {

// Pixel points of the screens (centres of cells and lines).
inline constexpr int kMenuY = 8;
inline int menu_x(int cell) { return cell * 80 + 40; }
// The search window's buttons (window at column 15, row 6).
inline int search_x(int cell) { return ((cell % 4) * 11 + 17) * 8 + 39; }
inline int search_y(int cell) { return (cell / 4 + 7) * 16 + 7; }
// Line k of the game list opened by the selection (row 6).
inline int list_y(int line) { return (6 + line) * 16 + 8; }
inline constexpr int kListX = 300;
// A point of the board, away from every window.
inline constexpr int kBoardX = 300, kBoardY = 250;

// The command line the journeys start gamebank with.
inline const std::vector<std::string> kArgs = {"3", "20", "20", "10"};

// ---- script steps (each waits for the program to answer) ----

inline std::string click(int x, int y, const char* button = "L") {
  return std::string("click ") + button + " " + std::to_string(x) + " " + std::to_string(y) +
         "\nwait 300\n";
}
// Cell `cell` of the menu line.
inline std::string menu(int cell) { return click(menu_x(cell), kMenuY); }
// The middle of button `cell` of a dialog whose text area is at column, row.
inline std::string button(int column, int row, int cell) {
  return click(((cell % 4) * 11 + column + 2) * 8 + 39, (cell / 4 + row + 1) * 16 + 7);
}
inline std::string search_button(int cell) { return click(search_x(cell), search_y(cell)); }
// 終了 of the menu line.
inline const std::string kQuit = menu(7);

// ---- reading text captures ----

// Line `row` of a text capture.
inline std::string row_of(const std::string& text, int row) {
  std::size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

// The part of a row from byte `at` on (empty when the row is shorter).
inline std::string tail(const std::string& row, std::size_t at) {
  return row.size() > at ? row.substr(at) : std::string();
}

struct install {
  std::string dir;    // with a trailing '/'
  std::string tools;  // stub editors and pagers, a path without blanks (the
                      // EDITOR and PAGER settings are split at blanks)
  std::string program;
  // The program `name` (gamebank, or bookbank which shares its screens).
  explicit install(const std::string& name = "gamebank") {
    char tmpl[] = "/tmp/gamebank run-XXXXXX";
    char* d = mkdtemp(tmpl);
    dir = d != nullptr ? std::string(d) + "/" : "";
    char tools_tmpl[] = "/tmp/gamebank-tools-XXXXXX";
    char* t = mkdtemp(tools_tmpl);
    tools = t != nullptr ? std::string(t) + "/" : "";
    program = dir + name;
    std::filesystem::copy_file(testing::program_path(name), program);
    for (const char* f : {"komafnt.ft2", "sujifnt.ft1", "sysdef.mac", "DBBSQL.HLP"})
      std::filesystem::copy_file(testing::program_path(f), dir + f);
    write_script(path("moxmenu"), "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/menu.txt\"\n");
  }
  ~install() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(tools, ec);
  }
  install(const install&) = delete;
  install& operator=(const install&) = delete;
  std::string path(const std::string& name) const { return dir + name; }
  // A stub program in the tools directory; its path.
  std::string tool(const std::string& name, const std::string& body) const {
    write_script(tools + name, body);
    return tools + name;
  }
  // An executable shell script.
  static void write_script(const std::string& file, const std::string& body) {
    testing::write_text_file(file, "#!/bin/sh\n" + body);
    chmod(file.c_str(), 0755);
  }
};

struct run_result {
  testing::tool_result result;
  std::map<std::string, std::string> texts;  // text plane captures by name (UTF-8)
};

// Runs gamebank with the arguments on the database directory `db`. The
// script's `text NAME` lines write the text plane to NAME in the program
// directory; they are read back into texts.
inline run_result run(const install& in, const std::vector<std::string>& args,
                      const std::string& db, const std::string& script,
                      std::map<std::string, std::string> env = {}) {
  testing::write_text_file(in.path("script.txt"), script);
  testing::tool_call c;
  c.args = args;
  env.emplace("MOXSCREEN", "headless");
  env.emplace("MOXSCRIPT", in.path("script.txt"));
  env.emplace("MOXDB", db);
  c.env = env;
  c.unset = {"MOXSHOT", "MOXSCRIPT_STATE", "MOXHW", "EDITOR", "PAGER"};
  c.cwd = in.dir;
  run_result r;
  r.result = testing::run_program_at(in.program, c);
  std::size_t at = 0;
  while ((at = script.find("text ", at)) != std::string::npos) {
    if (at == 0 || script[at - 1] == '\n') {
      const std::size_t end = script.find('\n', at);
      const std::string name = script.substr(at + 5, end - at - 5);
      r.texts[name] = testing::read_text_file(in.path(name));
    }
    at += 5;
  }
  return r;
}

// The UTF-8 of a test source's literal as the text plane shows it.
inline std::string shown(const char8_t* text) { return testing::u8s(text); }

// Whether a capture holds the literal as shown.
inline bool has(const std::string& text, const char8_t* part) {
  return text.find(shown(part)) != std::string::npos;
}

}  // namespace mox::gamebank_run
