// bookbank, the opening-book browser: its program-wide state, the main
// screen, the book walk and edit, the candidate list, the registration of
// games into the book and the game search. The screenless book operations
// are bookbank/book_ops.h, which the command-line BOOKTOOL links without
// these screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "core/game_record.h"
#include "screen/window.h"

namespace mox {

// The program: start-up, main loop and way out. Returns only the exit code
// of a refused command line.
int bookbank_main(int argc, char** argv);

// The edit state of the walk: edit flag (0 walk, 1 edit), the value and the
// attribute that edit mode registers; value and attribute keep their
// settings for the whole run.
struct book_edit_state {
  std::int16_t edit = 0;
  std::int16_t value = 100;
  std::int16_t attribute = 100;
};
extern book_edit_state book_edit;

// The five table paths (MOXDB_A, MOXDB_B, MOXDB_D, MOXDB_E, MOXDB_F) from the
// current database directory. 0, or 1 at the first that fails.
int open_all_tables();
[[nodiscard]] const std::string& book_table_e_path();

// The book tables opened with the screen's failure report: the open error at
// text row 1 with the bell for 3 seconds, then the row cleared. 0 or 1
// (tables opened before a failure stay open; close them).
int open_book_tables_on_screen(rdb_table*& a, rdb_table*& e, rdb_table*& f);

// A value the user typed into a number field, read wide: true and the
// number when the text is a decimal number within [low, high]. Nothing
// wraps: 65636 is refused, not read as 100.
[[nodiscard]] bool parse_field_number(const char* text, long low, long high, std::int16_t& out);
inline constexpr long kMaxBookValue = 32767;
inline constexpr long kMaxBookAttribute = 16383;

// ---- the candidate list ----------------------------------------------------------

// The list line of a candidate: "%9d,%-8d   %-5d  %-20s".
[[nodiscard]] std::string candidate_line(std::int16_t position_value, const candidate_move& c);
inline constexpr const char* kCandidateTitle = "形勢(現在,指し手後)  属性   棋譜";

// The list dialog over text lines: type 0 one choice, 1 several marks, 2
// shown only. marks (one a line) are set for the lines chosen or marked.
// 0 after a choice or an end, 1 on failure.
int select_from_list(const char* title, const std::vector<std::string>& lines,
                     std::vector<std::int16_t>& marks, int width, int type);
// Builds the candidate lines of the list and runs the dialog.
int show_candidate_list(const candidate_list& list, int type, std::vector<std::int16_t>& marks);

// The message window "定跡はありません。", until a click or a key.
void show_no_book_moves();

// Main menu cell 定跡手: the candidate list of the game's current position.
void book_move_list(game_record* game);

// ---- the walk --------------------------------------------------------------------

// The book walk and edit over the game; changed = 1 when the game's moves
// changed.
void book_browse_loop(game_record* game, int& changed);

// One move entered on the board during the walk: `move` as shown, on
// view_board as it stands before the move. Records it in the game (after
// the current move, dropping the moves that followed) and, in edit mode,
// registers it in the book with the edit value and attribute; the move is
// then made on view_board (drawn when `draw`). False when the game is full.
struct book_walk;
bool walk_enter_move(book_walk& walk, const move_record& move, int draw);

// The walk's open tables, the 定跡手 window and the previous move; made by
// open_book_walk and closed by close_book_walk (tests drive the walk's
// steps through them).
struct book_walk {
  rdb_table *a = nullptr, *e = nullptr, *f = nullptr;
  win_desc* window = nullptr;
  game_record* game = nullptr;
  bool has_previous = false;
  move_record previous{};  // as shown
  int changed = 0;
};
[[nodiscard]] bool open_book_walk(book_walk& walk, game_record* game);
void close_book_walk(book_walk& walk);

// The 定跡手 window's lines: the first eight candidates without their side
// mark, "..." as the ninth when there are more. 1 when no list could be
// made.
int show_book_moves(book_walk& walk, const board_array& board, bool reversed,
                    const move_record* previous, bool show_position_comment);

// Sub-menu cells of edit mode: the comment of the position (which 0) or of
// the current move (which 1) with the external editor; the deletion of
// marked book moves. False when the tables could not be opened again.
bool edit_book_comment(book_walk& walk, int which);
int delete_book_moves(book_walk& walk);

// The value dialog of edit mode.
void set_book_values();

// The kind-1 and kind-2 book comments (std::malloc'd, release with
// DBF_Free) or null.
[[nodiscard]] char* read_position_comment(rdb_table* a, rdb_table* e, rdb_table* f,
                                          const board_array& board, bool reversed);
[[nodiscard]] char* read_move_comment(rdb_table* a, rdb_table* e, rdb_table* f,
                                      const board_array& board, bool reversed,
                                      const move_record& move);

// ---- registering games --------------------------------------------------------------

struct book_registration {
  std::int16_t value = 100;
  std::int16_t attribute = 100;
  std::int16_t start = 0;   // moves played before the first registered move
  std::int16_t range = 60;  // moves registered from there
};

// The settings dialog of 定跡登録 and its runs; the game in memory is kept.
void register_games_to_book(game_record* game);
// Registers one game's stretch into the book, writing into the window. 0
// done, 1 failed or stopped by the user, -1 no game or nothing to register.
int register_game_to_book(win_desc* window, const book_registration& settings,
                          game_record* game, std::int32_t& total);

// ---- the game search ---------------------------------------------------------------

// Writes kyinfo.mox for the board (normal orientation): the whole position
// or its mirror (turned by 180 degrees, sides and side to move exchanged)
// after 0 to 59 moves of a game; the filter that counts positions so.
struct position_filter;
[[nodiscard]] position_filter* book_search_filter(const board_array& board);

// Runs gamebank's search screen with bookbank's position scan for the board
// (normal orientation).
void book_game_search(const board_array& board);

}  // namespace mox
