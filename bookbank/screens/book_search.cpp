// The game search of bookbank: gamebank's search screen on the position
// condition written for the board, with bookbank's count of positions.
#include "bookbank/screens/bookbank_screens.h"
#include "gamebank/position_condition.h"
#include "gamebank/position_dialog.h"
#include "gamebank/search_run.h"
#include "gamebank/search_screen.h"

namespace mox {

position_filter* book_search_filter(const board_array& board) {
  position_condition c = default_position_condition();
  c.mode = 1;  // the whole position
  c.reversed = 1;
  c.start = 0;
  c.range = 60;
  c.pattern = board;
  (void)kyinfo_write(c);
  return kyinfo_position_filter(true);
}

void book_game_search(const board_array& board) {
  position_filter* before = gb_position_filter;
  gb_position_filter = book_search_filter(board);
  // The pattern is the board's position: the dialog does not edit it.
  posfilter_pattern_editable = false;
  search_screen();
  posfilter_pattern_editable = true;
  gb_position_filter = before;
}

}  // namespace mox
