// BOOKTOOL kf, kf -c and rm -f: the book tree below each position of the
// file, down to the range, listed as text or as a book file (CSA), or
// listed as text and deleted move by move.
//
// A position whose side to move the file does not give is listed for the
// first player when it is its own mirror image, else for both sides. A
// position that comes back on the line being listed is not descended into
// again.
#include <cstring>
#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "bookbank/book_table.h"
#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/move_notation.h"
#include "tools/booktool/booktool.h"
#include "tools/booktool/booktool_verbs.h"
#include "tools/frame/tool_board.h"

namespace mox {
namespace {

const char* const kRankKanji[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};

// One book move of a position as the listing found it.
struct book_entry {
  position_code code;  // the position as looked up
  position_id id;      // the id under which the book holds it
  bool turned;         // the book holds the position turned
  std::int16_t value;
  move_code move;  // on the looked-up position
  std::int16_t attribute;
};

struct path_step {
  position_code code;
  int side;
};

enum class list_mode { text, csa, remove };

struct list_run {
  rdb_table* tables[3] = {};
  list_mode mode = list_mode::text;
  long moves = 0;               // moves looked up in the current tree
  int book_number = 1;          // the book number at depth 1
  bool at_start = true;         // the text output stands at the start of a line
  bool listed = false;          // a position has been listed before
  std::vector<path_step> path;  // index depth - 1
  move_record previous{};
  bool has_previous = false;
};

rdb_table* A(list_run* r) { return r->tables[kBookTableA]; }
rdb_table* E(list_run* r) { return r->tables[kBookTableE]; }
rdb_table* F(list_run* r) { return r->tables[kBookTableF]; }

// The key of the position's comment and of the entry's move comment, as the
// book holds them.
std::string position_key(const book_entry& x, int side) {
  return book_position_comment_key(x.id, x.turned ? side ^ 1 : side);
}
std::string move_key(const book_entry& x) {
  move_code held = x.move;
  if (x.turned) {
    position_code mirror = x.code;
    mirror_position_key(mirror);
    held = mirror_move_code(x.code, x.move, mirror);
  }
  return book_move_comment_key(x.id, held);
}

// The comment of a kind and key: true with its text, false when absent.
bool read_comment(list_run* r, int kind, const std::string& key, std::string* out) {
  return tool_read_comment(F(r), kind, key.c_str(), out);
}

// The book moves of a position. 0, or the failing status after its message.
int book_lookup(list_run* r, const position_code& code, int side, std::vector<book_entry>* out) {
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  rdb_code rc = DBE_FirstBplay(A(r), E(r), code, side, value, mc, attribute);
  while (rc == 0) {
    book_entry x;
    x.code = code;
    position_id id = -1, turned_id = -1;
    rdb_code hs = DBE_HSCheck(A(r), code, id, turned_id);
    if (hs != 0) {
      tool_err("盤面検索エラーです(DBE_HSCheck=%d)。\n", hs);
      return hs;
    }
    x.turned = id < 0;
    x.id = x.turned ? turned_id : id;
    x.value = value;
    x.move = mc;
    x.attribute = attribute;
    out->push_back(x);
    ++r->moves;
    rc = DBE_NextBplay(value, mc, attribute);
  }
  if (rc != kRdbNotFound) {
    tool_err("定跡の検索に失敗しました。(%d)\n", rc);
    return rc;
  }
  return 0;
}

void print_book_board(const position_code& code, int side) {
  const board_array b = tool_board_of(code, side);
  tool_out("後手持駒: ");
  tool_print_hand(b, 1);
  tool_out("\n 9  8  7  6  5  4  3  2  1\n");
  for (int rank = 1; rank <= 9; ++rank) {
    for (int file = 9; file >= 1; --file) {
      const board_word p = b.w[file * 10 + rank];
      if (p < 0) {
        tool_out(" %s", "・");
      } else {
        tool_out("%c%s", piece_side(p) == 0 ? ' ' : 'v',
                 kToolPieceKanji[piece_kind_of(p)][piece_promoted(p)]);
      }
    }
    tool_out("%s\n", kRankKanji[rank - 1]);
  }
  tool_out("先手持駒: ");
  tool_print_hand(b, 0);
  tool_out("\n手番:%s\n", side == 0 ? "先手(自分)" : "後手(相手)");
}

// The position before its first book move: the text head or the CSA one.
void print_position_head(list_run* r, const book_entry& x, int side) {
  std::string comment;
  const bool has_comment = read_comment(r, 1, position_key(x, side), &comment);
  if (r->mode == list_mode::csa) {
    if (r->listed) tool_out("/\n");
    tool_out("'============= 定跡局面 ============\n");
    tool_print_csa_position(x.code);
    tool_out(side == 0 ? "+\n" : "-\n");
    tool_out("'%s%d\n", "形勢評価値:", x.value);
    if (has_comment) {
      each_text_line(comment.c_str(), true,
                     [](const std::string& l) { tool_out("'%s%s\n", "注釈:", l.c_str()); });
    }
  } else {
    if (r->listed) tool_out("\n");
    tool_out("============= 定跡局面 ============\n");
    print_book_board(x.code, side);
    tool_out("%s%d\n", "形勢評価値:", x.value);
    if (has_comment) {
      tool_out("%s\n", comment.c_str());
    } else {
      tool_out("\n");
    }
  }
  r->listed = true;
}

// The line of one entry in the text listing, with its move comment.
void print_text_entry(list_run* r, const book_entry& x, const char* text, int depth) {
  const bool even = depth % 2 == 0;
  if (r->at_start && even) tool_out("%35s", "");
  tool_out(" %3d:%-12s %s%4d(%04xh) ", depth, text, "属性:", x.attribute,
           static_cast<unsigned>(static_cast<std::uint16_t>(x.attribute)));
  r->at_start = false;
  std::string comment;
  if (read_comment(r, 2, move_key(x), &comment)) {
    bool first = true;
    each_text_line(comment.c_str(), false, [&](const std::string& l) {
      if (first) {
        tool_out("\n %3d手目:%s\n", depth, l.c_str());
        first = false;
      } else {
        tool_out("         %s\n", l.c_str());
      }
      r->at_start = true;
    });
  }
  if (!r->at_start && even) {
    tool_out("\n");
    r->at_start = true;
  }
}

void print_csa_entry(list_run* r, const book_entry& x, const move_record& m) {
  tool_print_csa_move(m);
  tool_out("\n'%s%d\n", "属性:", x.attribute);
  std::string comment;
  if (read_comment(r, 2, move_key(x), &comment)) {
    each_text_line(comment.c_str(), true,
                   [](const std::string& l) { tool_out("'%s%s\n", "注釈:", l.c_str()); });
  }
}

// Deletes the entry's move (and its position when no move is left). 0, or
// 1 after the message.
int remove_entry(list_run* r, const book_entry& x, int side) {
  bool position_failed = false;
  rdb_code rc = remove_book_move(A(r), E(r), F(r), x.code, x.move, side, &position_failed);
  if (rc == 0) return 0;
  if (rc == kRdbBusy) {
    tool_err("%s", kToolDatabaseBusy);
  } else if (position_failed) {
    tool_err("定跡局面(%08ld)の削除に失敗しました。(%d)\n", static_cast<long>(x.id), rc);
  } else {
    tool_err("定跡手の削除に失敗しました。(%d)\n", rc);
  }
  return 1;
}

// The tree below (code, side), down to `remaining` plies. 0, or 1 after
// Ctrl-C, a failed output or a failure.
int print_tree(list_run* r, const position_code& code, int side, int remaining, int depth) {
  if (tool_must_stop()) return 1;
  if (remaining <= 0) return 0;
  for (int d = 0; d + 1 < depth; ++d) {
    const path_step& p = r->path[static_cast<std::size_t>(d)];
    if (p.side == side && std::memcmp(p.code.bytes, code.bytes, kPositionCodeBytes) == 0) return 0;
  }
  r->path.resize(static_cast<std::size_t>(depth));
  r->path.back() = {code, side};
  std::vector<book_entry> entries;
  if (book_lookup(r, code, side, &entries) != 0) return 1;
  const bool text = r->mode != list_mode::csa;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const book_entry& x = entries[i];
    if (depth == 1) {
      if (i == 0) print_position_head(r, x, side);
      if (text) {
        if (!r->at_start) tool_out("\n");
        tool_out("定跡 %d:\n", r->book_number);
        r->at_start = true;
      } else {
        tool_out("'%s%d\n", "手数目:", 1);
      }
      r->has_previous = false;
    }
    board_array board = tool_board_of(x.code, side);
    move_record m{};
    char move_text_buf[kMoveTextBytes] = "";
    if (unpack_move_code(x.code, x.move, m) == kCodeOk) {
      (void)move_text(board, m, r->has_previous ? &r->previous : nullptr, move_text_buf, 0, 0);
    }
    if (text) {
      print_text_entry(r, x, move_text_buf, depth);
    } else {
      print_csa_entry(r, x, m);
    }
    if (r->mode == list_mode::remove && remove_entry(r, x, side) != 0) return 1;
    r->previous = m;
    r->has_previous = true;
    position_code after = x.code;
    (void)apply_move_code(after, x.move);
    if (print_tree(r, after, side ^ 1, remaining - 1, depth + 1) != 0) return 1;
    if (i + 1 < entries.size() && depth > 1) {
      if (text) {
        if (!r->at_start) tool_out("\n");
        tool_out("定跡 %d(%d手目):\n", r->book_number, depth);
        r->at_start = true;
      } else {
        tool_out("'%s%d\n", "手数目:", depth);
      }
    }
    if (depth == 1) ++r->book_number;
    r->has_previous = false;
  }
  return 0;
}

// The tree of one position and side: the moves looked up, or -1.
long list_tree(list_run* r, const position_code& code, int side) {
  r->moves = 0;
  r->book_number = 1;
  r->at_start = true;
  r->path.clear();
  r->has_previous = false;
  if (print_tree(r, code, side, g_book.range, 1) != 0) return -1;
  if (r->mode != list_mode::csa && !r->at_start) tool_out("\n");
  return r->moves;
}

// The positions of the book file in, each listed (or deleted) with its tree.
// 0, or 1 after a message.
int list_file(list_run* r, std::FILE* in) {
  book_reader reader;
  reader.in.file = in;
  book_position pos;
  long positions = 0, total = 0;
  int result = 0;
  while (read_book_position(&reader, kDefaultBookValue, &pos) == 0) {
    // The moves of the part are not listed from the file: skip them.
    while (reader.have && reader.current() != "/") (void)reader.next();
    int sides[2] = {pos.side, -1};
    if (pos.side < 0) {
      position_code mirror = pos.code;
      mirror_position_key(mirror);
      const bool symmetric = std::memcmp(mirror.bytes, pos.code.bytes, kPositionCodeBytes) == 0;
      sides[0] = 0;
      sides[1] = symmetric ? -1 : 1;
    }
    for (int side : sides) {
      if (side < 0) continue;
      const long moves = list_tree(r, pos.code, side);
      if (moves < 0) {
        result = 1;
        break;
      }
      if (moves > 0) {
        if (r->mode == list_mode::text) tool_out("%ld手 検索しました。\n", moves);
        if (r->mode == list_mode::remove) tool_out("%ld手 削除しました。\n", moves);
        total += moves;
        ++positions;
      }
    }
    if (result != 0) break;
  }
  if (result == 0 && r->mode != list_mode::csa && total != 0 && positions > 1) {
    if (r->mode == list_mode::text) {
      tool_out("\n合計 %ld局面 %ld手 検索しました。\n", positions, total);
    } else {
      tool_out("\n合計 %ld指定局面 %ld手 削除しました。\n", positions, total);
    }
  }
  return result;
}

}  // namespace

int book_list_verb(std::FILE* in) {
  list_run run;
  if (g_tool.verb == kBookVerbRm) {
    run.mode = list_mode::remove;
  } else if (g_tool.option == kToolOptCsa) {
    run.mode = list_mode::csa;
  }
  if (open_book_tool_tables(run.tables, false) != 0) return 1;
  // rm looks moves up and deletes them under one exclusive lock, so that no
  // other program changes the tree between a lookup and its deletion.
  const int result = run.mode == list_mode::remove ? tool_hold_run([&] { return list_file(&run, in); })
                                                   : list_file(&run, in);
  close_book_tool_tables(run.tables);
  return result;
}

}  // namespace mox
