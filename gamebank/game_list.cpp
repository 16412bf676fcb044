// The game list: dbbno.mox, the list window and dialog, and loading a
// listed game.
#include "gamebank/game_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/board_ops.h"
#include "core/game_registration.h"
#include "core/game_tables.h"
#include "core/move_notation.h"
#include "core/position_code.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// The label order is tied to the kCell values that select_games switches on. This shorter menu has
// only the first four, so the select-all, cancel and run cells cannot come from it; there a mouse
// press ends the choice.
const char* const kListOneChoiceMenu[] = {" 次    頁 ", " 前    頁 ", " 先頭　頁 ",
                                          " 最終  頁 ", nullptr};
const char* const kListSeveralMenu[] = {" 次    頁 ", " 前    頁 ", " 先頭　頁 ",
                                        " 最終  頁 ", " 全数選択 ", " 全数取消 ",
                                        " 中　　止 ", " 実    行 ", nullptr};

namespace {

constexpr int kGameKind = 1;
constexpr int kCommentKind = 3;

const char* const kListTitle =
    "対局NO 対局日   対局者                結果   戦型       棋戦名      ";

enum {
  kCellNext,
  kCellPrevious,
  kCellFirst,
  kCellLast,
  kCellAll,
  kCellNone,
  kCellCancel,
  kCellRun
};

// The pointer rectangle of the caller while a list window is open.
struct saved_clip {
  int x1, y1, x2, y2;
};
// There is a single saved rectangle, so list windows cannot be nested: a second open would
// overwrite the clip the first one has to restore.
saved_clip list_clip{0, 0, 639, 399};

std::string cut(const char* text, int n) {
  std::string s = text;
  s.resize(static_cast<std::size_t>(sjis_cut_length(s.c_str(), static_cast<int>(s.size()), n)));
  return s;
}

// Which line of the list the pointer is over, and the marking done while a
// button is held.
struct list_pointer {
  // The line numbers here are relative to the page on display, so the state is reset whenever the
  // page is drawn again.
  int previous = -1;  // line highlighted last
  int mode = 0;       // 1 marking, 2 unmarking (several), 0 both buttons up
  int handled = -1;   // the line the held button dealt with last
};

// The line under the pointer; -1 when it is off the lines shown.
int line_at(const win_desc& w, int x, int y, int shown) {
  if (x < w.column * 8 || x >= (w.column + w.width) * 8 || y < w.row * 16) return -1;
  const int line = (y - w.row * 16) / 16;
  // Lines below the last entry shown count as outside, which keeps base + line within the entries.
  return line < shown ? line : -1;
}

// Called on every poll of select_games. It moves the highlight, then applies the buttons. In the
// several mode marks change here and are drawn at once; in the one-choice mode a left press only
// sets the mark and the caller ends the selection.
int list_hit(win_desc* w, std::vector<result_entry>& entries, const mouse_state& m, int page,
             int shown, bool several, list_pointer& p) {
  const int line = line_at(*w, m.x, m.y, shown);
  const int base = page * kListLines;
  if (line != p.previous) {
    // The line just left is drawn by its mark, which removes a mere pointer highlight but keeps a
    // marked line reversed.
    if (p.previous >= 0 && p.previous < shown)
      draw_list_line(w, p.previous, entries[static_cast<std::size_t>(base + p.previous)].mark != 0);
    p.previous = line;
    // In the one-choice mode the line under the pointer is drawn opposite to its mark, so it
    // stands out whether marked or not.
    if (line >= 0 && !several)
      draw_list_line(w, line, entries[static_cast<std::size_t>(base + line)].mark == 0);
  }
  // Only with both buttons up is the drag forgotten, so pressing again on the same line works as a
  // new press.
  if (m.left == 0 && m.right == 0) {
    p.mode = 0;
    p.handled = -1;
  }
  if (line < 0) return -1;
  result_entry& e = entries[static_cast<std::size_t>(base + line)];
  if (!several) {
    if (m.left != 0) e.mark = 1;
    return line;
  }
  if (m.left != 0 && (p.mode != 1 || p.handled != line)) {
    e.mark = 1;
    draw_list_line(w, line, true);
    p.mode = 1;
    p.handled = line;
  } else if (m.right != 0 && m.left == 0 && (p.mode != 2 || p.handled != line)) {
    e.mark = 0;
    draw_list_line(w, line, false);
    p.mode = 2;
    p.handled = line;
  }
  return line;
}

}  // namespace

std::string result_file_path() { return work_file_path("dbbno.mox"); }

std::string result_line(std::int32_t number, int move) {
  char buf[32];
  // The readers find a line by multiplying its index, so every line must have the same length. The
  // remainder keeps the number to six digits and the clamp the move to three: game 42 at move 5
  // gives "000042 005" and the line end, 12 bytes.
  std::snprintf(buf, sizeof buf, "%06ld %03d\r\n", static_cast<long>(number % 1000000),
                std::clamp(move, 0, 999));
  return buf;
}

// The message goes to the sink and the code to the caller, who decides what it means:
// delete_marked_games passes over a game that is not found but stops at any other failure.
rdb_code read_listed_header(const message_sink& sink, const game_tables& tables,
                            std::int32_t number, game_header& row) {
  const rdb_code read = rdb_read_record(tables.b->index_set->rf, number, &row);
  if (read == kRdbNotFound) {
    sink_printf(&sink, "対局(対局番号=%06ld)は登録されていません。\n", static_cast<long>(number));
  } else if (read != kRdbOk) {
    sink_printf(&sink, "対局DBが読み出せません(%d,recno=%06ld)。\n", read, static_cast<long>(number));
  }
  return read;
}

// -1 means the file could not be read and its message was shown; 0 is an empty list, for which the
// caller gives its own message.
int load_result_list(std::vector<result_entry>& entries) {
  entries.clear();
  std::string bytes;
  const int read = read_file_bytes(result_file_path(), bytes);
  if (read != 0) {
    (void)gamebank_message(read == 1 ? kMsgResultOpen : kMsgResultRead);
    return -1;
  }
  // The division drops an incomplete line at the end of the file.
  const std::size_t count = bytes.size() / kResultLineBytes;
  entries.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char* line = bytes.data() + i * kResultLineBytes;
    entries[i].number = digits_to_long(line, 6);
    // The move starts at offset 7, after six digits and a blank, as result_line writes it.
    entries[i].move = digits_to_int(line + 7, 3);
  }
  return static_cast<int>(count);
}

// It reads just line n by seeking to it, so the whole list need not be loaded. number and move are
// set only on success.
int read_result_entry(int n, std::int32_t& number, std::int16_t& move) {
  std::FILE* f = std::fopen(result_file_path().c_str(), "rb");
  if (f == nullptr) {
    (void)gamebank_message(kMsgResultOpen);
    return 1;
  }
  char line[kResultLineBytes];
  // A negative n is refused before the seek, and an n past the end shows up as a short read, since
  // seeking beyond the end can itself succeed.
  const bool ok = n >= 0 && std::fseek(f, static_cast<long>(n) * kResultLineBytes, SEEK_SET) == 0 &&
                  std::fread(line, 1, sizeof line, f) == sizeof line;
  std::fclose(f);
  if (!ok) {
    (void)gamebank_message(kMsgResultRead);
    return 99;
  }
  number = digits_to_long(line, 6);
  move = digits_to_int(line + 7, 3);
  return 0;
}

win_desc* open_list_window(int row) {
  win_desc* w = gamebank_open(kListTitle, 6, row, kListWidth, kListLines, 8, 8);
  if (w == nullptr) return nullptr;
  evt_get_clip(list_clip.x1, list_clip.y1, list_clip.x2, list_clip.y2);
  // The pointer must also reach the menu outside the window, so the clip becomes the whole 640 by
  // 400 screen, not the window's frame as in the dialogs.
  evt_set_clip(0, 0, 639, 399);
  (void)evt_push_target(w, kTargetMenu);
  return w;
}

void close_list_window(win_desc* w) {
  // Null is accepted because select_games uses one cleanup for all its exits, including those
  // before a window existed; the clip and target are then left alone.
  if (w == nullptr) return;
  win_dispose(w);
  evt_set_clip(list_clip.x1, list_clip.y1, list_clip.x2, list_clip.y2);
  evt_pop_target();
}

// The columns are fixed so the lines stand under kListTitle: each text is cut to its width with
// double-byte characters kept whole, then padded. An empty opening or event gets a placeholder.
// short_event takes one column off the last field, for the bottom line of the window.
std::string list_line_text(const game_header& header, bool short_event) {
  header_view v{};
  make_header_view(header, v);
  const std::string players = cut((std::string(v.first) + "-" + v.second).c_str(), 21);
  const std::string opening = v.opening[0] != '\0' ? cut(v.opening, 10) : "戦型不詳";
  const int event_width = short_event ? 11 : 12;
  const std::string event = v.event[0] != '\0' ? cut(v.event, event_width) : "棋戦不詳";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %8s %-21s %6s %-10s %-*s", v.number, v.date, players.c_str(),
                v.result, opening.c_str(), event_width, event.c_str());
  return buf;
}

void show_list_line(win_desc* w, const game_header& header, bool short_event) {
  // This also leaves the header in gb.view, so after a page is drawn that view holds the last game
  // listed.
  make_header_view(header, gb.view);
  window_line(w, list_line_text(header, short_event).c_str(), short_event);
}

// The result is the number of lines really drawn, and callers must use it as the limit for line
// numbers: it is smaller than kListLines on a short last page or when a record could not be read.
int show_list_page(const std::vector<result_entry>& entries, int page, rdb_table* b, win_desc* w) {
  const int count = static_cast<int>(entries.size());
  const int first = page * kListLines;
  int shown = 0;
  game_header header{};
  win_clear(w);
  win_locate(w, 0, 0);
  for (int i = first; i < count && shown < kListLines; ++i) {
    const rdb_code st =
        rdb_read_record(b->index_set->rf, entries[static_cast<std::size_t>(i)].number, &header);
    if (st != kRdbOk) {
      (void)gamebank_message(st == kRdbNotFound ? kMsgGameMissing : kMsgGamesRead);
      // Stopping at the first unreadable game, rather than skipping it, keeps line k of the page
      // equal to entry first + k, which the marking relies on.
      break;
    }
    const bool last = shown == kListLines - 1;
    show_list_line(w, header, last);
    ++shown;
  }
  // Marked lines are reversed in a second pass because draw_list_line takes their text from the
  // window's copy, which the first pass fills.
  for (int line = 0; line < shown; ++line) {
    if (entries[static_cast<std::size_t>(first + line)].mark != 0) draw_list_line(w, line, true);
  }
  return shown;
}

// It repaints a line without reading the database again: the characters come from the low bytes of
// the window's text copy. The line must have been written to the window before.
void draw_list_line(win_desc* w, int line, bool reversed) {
  if (w == nullptr || w->text_copy == nullptr || line < 0 || line >= w->height) return;
  // The bottom line is repainted one cell short, like the shorter event field with which it was
  // written.
  const int cells = line == w->height - 1 ? w->width - 1 : w->width;
  std::string bytes;
  for (int c = 0; c < cells; ++c)
    bytes += static_cast<char>(w->text_copy[line * w->width + c] & 0xFF);
  // A lead byte cut off by the short last cell stays out.
  bytes.resize(static_cast<std::size_t>(sjis_cut_length(bytes.c_str(), cells, cells)));
  mouse_hide();
  con_locate(w->column, w->row + line);
  con_color(g_settings.Winmjclr);
  if (reversed) con_attr(7);
  (void)con_write(bytes.data(), static_cast<int>(bytes.size()));
  con_attr(0);
  con_color(7);
  // Writing through the console moved the cursor, so it is put back where the window's own output
  // expects it.
  win_locate(w, w->cursor_column, w->cursor_row);
  mouse_show();
}

// 0 means the selection ended, not that something was chosen: callers look at the marks. 1 means
// an empty list or a table or window that would not open.
int select_games(std::vector<result_entry>& entries, bool several) {
  const int count = static_cast<int>(entries.size());
  if (count <= 0) return 1;
  // The copy lets the cancel cell bring back all the marks as they were on entry, whatever was
  // changed on any page.
  const std::vector<result_entry> saved = entries;
  menu_table menu = several ? kListSeveralMenu : kListOneChoiceMenu;
  const int cells = menu_draw(menu);
  if (several)
    show_hint(43, "-左釦で対局選択、右釦で選択取消-");
  else
    show_hint(46, "-左釦で対局選択、右釦で中止-");
  // All exits after the menu is drawn go through here. Either argument may be null, which is how
  // the early failures undo only what they had opened.
  auto finish = [&](rdb_table* b, win_desc* w) {
    close_list_window(w);
    if (b != nullptr) (void)rdb_close_table(b);
    (void)menu_clear(menu);
    clear_message_row();
  };
  rdb_table* b = rdb_open_table(gb.table_b.c_str());
  if (b == nullptr) {
    (void)gamebank_message(kMsgGamesOpen);
    finish(nullptr, nullptr);
    return 1;
  }
  win_desc* w = open_list_window(6);
  if (w == nullptr) {
    finish(b, nullptr);
    return 1;
  }
  // Pages count from 0, and the -1 keeps an exactly full page from adding an empty one: kListLines
  // games give last page 0, one more gives 1.
  const int last_page = (count - 1) / kListLines;
  int page = 0;
  int first_marked = -1;
  for (int i = 0; i < count && first_marked < 0; ++i)
    if (entries[static_cast<std::size_t>(i)].mark != 0) first_marked = i;
  // With marks already set, the list opens on the page of the first one with the pointer in the
  // middle of its line.
  if (first_marked >= 0) {
    page = first_marked / kListLines;
    mouse_set_pos((w->column + w->width / 2) * 8, (w->row + first_marked % kListLines) * 16 + 8);
  }
  int shown = show_list_page(entries, page, b, w);
  list_pointer pointer;
  // The click that led here must be released first, or it would mark or choose the line under the
  // pointer.
  wait_buttons_up();
  for (;;) {
    mouse_state m{};
    const int cell = menu_poll(cells, m.left, m.right, m.x, m.y);
    if (cell >= 0) {
      int next = page;
      switch (cell) {
        case kCellNext:
          if (page >= last_page)
            con_beep();
          else
            next = page + 1;
          break;
        case kCellPrevious:
          if (page <= 0)
            con_beep();
          else
            next = page - 1;
          break;
        case kCellFirst:
          next = 0;
          break;
        case kCellLast:
          next = last_page;
          break;
        case kCellAll:
        case kCellNone:
          for (result_entry& e : entries) e.mark = cell == kCellAll ? 1 : 0;
          break;
        case kCellCancel:
          entries = saved;
          finish(b, w);
          return 0;
        case kCellRun:
          finish(b, w);
          return 0;
        default:
          break;
      }
      // At either end the next and previous cells only beep and leave next equal to page, so
      // nothing is redrawn. The other four redraw even on the same page; after select-all or
      // clear-all that is what shows the new marks.
      if (next != page || cell == kCellFirst || cell == kCellLast || cell == kCellAll ||
          cell == kCellNone) {
        page = next;
        shown = show_list_page(entries, page, b, w);
        // The old highlight belonged to the lines just replaced, so the pointer state starts
        // afresh.
        pointer = list_pointer{};
      }
      menu_wait_release(cell);
      continue;
    }
    (void)list_hit(w, entries, m, page, shown, several, pointer);
    // In the one-choice mode any press below the top text row ends the screen. list_hit has
    // already marked the line for a left press on it; a right press, or a left one beside the
    // list, ends it without a new mark.
    if (!several && (m.left != 0 || m.right != 0) && m.y >= 16) {
      wait_buttons_up();
      finish(b, w);
      return 0;
    }
    con_delay_short();
  }
}

// Two results must be checked: 1 means no list could be offered, while 0 with index still -1 means
// the user left without choosing. The index counts from 0 and can be passed to load_listed_game.
int choose_game(int& index) {
  index = -1;
  std::vector<result_entry> entries;
  const int n = load_result_list(entries);
  if (n < 0) return 1;
  if (n == 0) {
    (void)gamebank_message(kMsgNoGames);
    return 1;
  }
  if (select_games(entries, false) != 0) return 1;
  for (int i = 0; i < n; ++i) {
    if (entries[static_cast<std::size_t>(i)].mark != 0) {
      index = i;
      break;
    }
  }
  return 0;
}

int count_stored_moves(std::int32_t number) {
  rdb_table* d = rdb_open_table(gb.table_d.c_str());
  if (d == nullptr) {
    (void)gamebank_message(kMsgMovesOpen);
    return -1;
  }
  int n = 0;
  db_status = kRdbOk;
  for (move_code c = DBD_First(d, kGameKind, number, 1); c >= 0; c = DBD_Next()) ++n;
  // The status is taken before the cleanup calls, so it is the one the walk ended with. Not found
  // is an ordinary end, also for a game without moves, which gives 0.
  const rdb_code st = db_status;
  DBD_Forget(d);
  (void)rdb_close_table(d);
  if (st != kRdbOk && st != kRdbNotFound) {
    (void)gamebank_message(kMsgMovesRead);
    return -1;
  }
  return n;
}

namespace {

// The tables load_game opens, closed on every path.
struct load_tables {
  rdb_table* t = nullptr;
  explicit load_tables(const std::string& path) : t(rdb_open_table(path.c_str())) {}
  ~load_tables() {
    if (t != nullptr) {
      // DBD_Next takes no table, so the walk's place is kept outside this object; it is dropped
      // before the table it refers to is closed.
      DBD_Forget(t);
      (void)rdb_close_table(t);
    }
  }
  load_tables(const load_tables&) = delete;
  load_tables& operator=(const load_tables&) = delete;
};

// Move 0 stands for the comment on the whole game and moves count from 1: game 42 gives
// "000042000" for itself and "000042005" for its fifth move.
std::string comment_key(std::int32_t number, int move) {
  char key[32];
  std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(number), move);
  return key;
}

}  // namespace

// The header and start position are read before game is touched, so failures up to opening the
// comments leave it as it was. A later failure leaves it partly filled, and load_listed_game frees
// it. game->moves must have room for capacity entries.
int load_game(std::int32_t number, int stop, game_record* game, int capacity) {
  game_header header{};
  {
    load_tables b(gb.table_b);
    if (b.t == nullptr) {
      (void)gamebank_message(kMsgGamesOpen);
      return 1;
    }
    if (rdb_read_record(b.t->index_set->rf, number, &header) != kRdbOk) {
      (void)gamebank_message(kMsgGamesRead);
      return 99;
    }
  }
  position_row prow{};
  {
    load_tables a(gb.table_a);
    if (a.t == nullptr) {
      (void)gamebank_message(kMsgPositionsOpen);
      return 1;
    }
    if (DBA_Read(a.t, digits_to_long(header.start_id, 8), prow) != kRdbOk) {
      (void)gamebank_message(kMsgPositionsRead);
      return 99;
    }
  }
  load_tables f(gb.table_f);
  if (f.t == nullptr) {
    (void)gamebank_message(kMsgCommentsOpen);
    return 1;
  }
  std::free(game->comment);
  game->comment = DBF_ReadFlat(f.t, kCommentKind, comment_key(number, 0).c_str());
  game->header = header;
  // The position is held twice from here on: code for decoding the stored moves and board for
  // their text and display. Each move has to be applied to both, or later moves would be decoded
  // or written from the wrong position.
  position_code code;
  position_row_code(prow, code);
  board_array board;
  board_clear(board);
  (void)unpack_position(code, board);
  board.w[kSideToMoveWord] = header.side == '1' ? 1 : 0;
  game->board = board;
  game->current = 0;
  game->count = 0;

  load_tables d(gb.table_d);
  if (d.t == nullptr) {
    (void)gamebank_message(kMsgMovesOpen);
    return 2;
  }
  rdb_code st = kRdbOk;
  move_code c = DBD_First(d.t, kGameKind, number, 1);
  st = db_status;
  for (int i = 0; c >= 0 && i < capacity; ++i) {
    move_entry& e = game->moves[i];
    if (unpack_move_code(code, c, e.move) != kCodeOk) break;
    (void)move_text(board, e.move, i > 0 ? &game->moves[i - 1].move : nullptr, e.text, 0, 0);
    if (apply_move_code(code, c) != kCodeOk) break;
    e.comment = DBF_Read(f.t, kCommentKind, comment_key(number, i + 1).c_str());
    // The board is copied before move i is applied: with stop 3 it has three moves made, and
    // current becomes 3.
    if (i == stop) {
      game->board = board;
      game->current = static_cast<std::int16_t>(i);
    }
    (void)board_apply_move(board, e.move);
    board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
    // count is raised only once the entry is complete, so a break above leaves it at the moves
    // fully loaded.
    game->count = static_cast<std::int16_t>(i + 1);
    // Nothing is read past the last entry there is room for, so st stays that of the last move
    // used.
    if (i + 1 < capacity) {
      db_status = kRdbOk;  // DBD_Next sets it only when it reads a block row
      c = DBD_Next();
      st = db_status;
    }
  }
  // A match at the final position (after the last move) opens there.
  if (stop > 0 && stop == game->count) {
    game->board = board;
    game->current = game->count;
  }
  if (st != kRdbOk && st != kRdbNotFound) {
    (void)gamebank_message(kMsgMovesRead);
    return st;
  }
  return 0;
}

game_record* load_listed_game(int n, int capacity) {
  std::int32_t number = 0;
  std::int16_t move = 0;
  if (read_result_entry(n, number, move) != 0) return nullptr;
  const int stored = count_stored_moves(number);
  if (stored < 0) return nullptr;
  // Never fewer entries than the game has stored moves.
  const int moves = std::max(capacity, stored);
  game_record* game = game_alloc(moves);
  if (game == nullptr) return nullptr;
  if (load_game(number, move, game, moves) != 0) {
    // load_game may have filled in part of the game, so it is freed as a whole here; on success
    // the caller owns it.
    game_free(game);
    return nullptr;
  }
  return game;
}

}  // namespace mox
