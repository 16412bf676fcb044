// gamebank's other menu and its screens: the game output, registering the
// current game, reading games of a CSA file into the browser one at a time,
// registering every game of a CSA file, the deletion screen and the command
// interpreter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/game_record.h"

namespace mox {

struct win_desc;
struct button_dialog;

// The menu; the game to show afterwards (null only when no new record could
// be made after a registration).
[[nodiscard]] game_record* other_menu(game_record* game, std::int16_t& modified);

// The registration dialog over the game's header window: -1 no dialog, 0
// not registered, 1 registered (number its game number).
int register_current_game(game_record& game, std::int32_t& number);

// The CSA registration screen, and its run over one file.
void csa_registration_menu();
void register_csa_file(const std::string& name);

// The CSA reading screen; the game to show afterwards.
[[nodiscard]] game_record* csa_import_menu(game_record* game, std::int16_t& modified);
// The next game of the open file (null: a message) into the header window.
[[nodiscard]] game_record* read_next_csa_game(button_dialog& dialog, win_desc* header,
                                              std::FILE* file, const std::string& name,
                                              game_record* game, std::int16_t& modified);

// The CSA file name of both screens: the database directory, "/" unless it
// ends in "\" or "/", and "kifout.csa".
[[nodiscard]] std::string default_csa_name();
// Edits the name at cell 9 of the dialog; true when it changed.
bool edit_csa_name(win_desc* dialog, std::string& name);
void show_csa_name(win_desc* dialog, const std::string& name);

// Runs the words of the setting `variable` (fallback when unset or blank)
// with `file` as the last argument when not empty, with the graphics left
// meanwhile (the caller closes and reopens its windows). Its exit status, or
// kRunNotStarted after the reason on standard error.
int run_external(const char* variable, const char* fallback, const std::string& file);

}  // namespace mox
