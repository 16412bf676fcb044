/*
 * Turns boards and moves as shown into position codes and move codes, then reads or changes the
 * opening book tables through the DBE_ and DBF_ calls. The book may hold a position as its mirror,
 * so comment keys are built from the id, side and move code of the row as held, while the DBE_
 * calls get the unturned code. The two functions that change the book each work inside a
 * journal_scope and commit only at the end, so an early return leaves the tables as they were.
 * Callers open the three tables first and pass them to every operation.
 */
#include "bookbank/book_ops.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "engine/table.h"

namespace mox {

namespace {

void log_line(const book_log& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

void log_line(const book_log& log, const char* format, ...) {
  // Longer lines are cut to 255 characters plus the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (log.write) log.write(text);
}

// The board and move turned back to the real orientation.
board_array real_board(const board_array& shown, bool reversed) {
  board_array b;
  reverse_board(b, shown, reversed ? 1 : 0);
  return b;
}

// The key of the row found by the last DBE_FindPosition.
std::string key_of_row(const book_record& row) {
  // Side and id both come from the row, so a position held as its mirror gives the mirror's key,
  // whatever side the caller asked about.
  return book_position_comment_key(book_row_id(row), book_row_side(row));
}

bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

// Deletes a comment; "not there" is fine.
rdb_code drop_comment(rdb_table* f, int kind, const std::string& key) {
  // Lets callers delete before every write without first asking whether a comment exists.
  rdb_code rc = DBF_Delete(f, kind, key.c_str());
  return rc == kRdbNotFound ? 0 : rc;
}

// The first book row of the board as it really stands, whose position code
// is `code`; turned_id >= 0 when the row found is the turned position's,
// whose code is then `mirror`.
rdb_code find_row_of_board(rdb_table* a, rdb_table* e, const board_array& real,
                           const position_code& code, book_record& row, position_id& turned_id,
                           position_code& mirror) {
  // The id returned here is dropped; callers take it from the row, which is right for both
  // orientations.
  position_id own = -1;
  return DBE_FindPosition(a, e, code, real.w[kSideToMoveWord], own, turned_id, mirror, row);
}

}  // namespace

std::string book_position_comment_key(position_id id, int side) {
  char text[32];
  // Id 123 with side 1 gives "000001231". Any nonzero side becomes 1, so the side stays one digit.
  std::snprintf(text, sizeof text, "%08ld%d", static_cast<long>(id), side != 0 ? 1 : 0);
  return text;
}

std::string book_move_comment_key(position_id id, move_code move) {
  char text[32];
  // Id 123 with move 0x1a2b gives "000001231a2b". The 16-bit cast keeps the move part at four
  // digits even for a negative code.
  std::snprintf(text, sizeof text, "%08ld%04x", static_cast<long>(id),
                static_cast<unsigned>(static_cast<std::uint16_t>(move)));
  return text;
}

int open_book_tables(const message_sink* window, rdb_table*& a, rdb_table*& e, rdb_table*& f) {
  // Cleared first, so that after a failure at any table close_book_tables can be called and closes
  // just those that were opened.
  a = e = f = nullptr;
  const char* names[3] = {"MOXDB_A", "MOXDB_E", "MOXDB_F"};
  rdb_table** slots[3] = {&a, &e, &f};
  for (int i = 0; i < 3; ++i) {
    std::string path;
    if (make_table_path(path, names[i]) != 0) return 1;
    *slots[i] = rdb_open_table(path.c_str());
    if (*slots[i] == nullptr) {
      sink_bell(window);
      sink_printf(window, "%s(%s) オープンエラー\n", names[i], path.c_str());
      return 1;
    }
  }
  return 0;
}

void close_book_tables(rdb_table*& a, rdb_table*& e, rdb_table*& f) {
  // Works on the caller's own pointers and nulls them, so a second call does nothing.
  for (rdb_table** t : {&a, &e, &f}) {
    if (*t != nullptr) {
      // Must come before the close, while the table pointer is still valid.
      DBD_Forget(*t);
      (void)rdb_close_table(*t);
      *t = nullptr;
    }
  }
}

rdb_code book_position_key(rdb_table* a, rdb_table* e, const board_array& board, bool reversed,
                           position_id& id, int& turned, std::string* key) {
  const board_array real = real_board(board, reversed);
  position_code code;
  if (pack_position(real, code) != kCodeOk) return kRdbBadArgument;
  book_record row;
  position_id turned_id = -1;
  position_code mirror;
  rdb_code rc = find_row_of_board(a, e, real, code, row, turned_id, mirror);
  if (rc != 0) return rc;
  id = book_row_id(row);
  // A turned_id of 0 or more is the sign that the row belongs to the mirrored position. The
  // outputs are written only after a successful lookup.
  turned = turned_id >= 0 ? 1 : 0;
  if (key != nullptr) *key = key_of_row(row);
  return 0;
}

rdb_code book_move_key(rdb_table* a, rdb_table* e, const board_array& board, bool reversed,
                       const move_record& move, position_id& id, move_code& stored,
                       std::string* key) {
  const board_array real = real_board(board, reversed);
  move_record real_move;
  // The move has to be turned together with the board, since it is packed against the code of the
  // real position.
  reverse_move(real_move, move, reversed ? 1 : 0);
  position_code code;
  if (pack_position(real, code) != kCodeOk) return kRdbBadArgument;
  const move_code mc = pack_move_record(real_move, code);
  if (mc < 0) return kRdbBadArgument;
  book_record row;
  position_id turned_id = -1;
  position_code mirror;
  rdb_code rc = find_row_of_board(a, e, real, code, row, turned_id, mirror);
  if (rc != 0) return rc;
  id = book_row_id(row);
  // A mirrored row lists its moves in mirrored form, so the code must be converted before it can
  // match the row or form its comment key.
  stored = turned_id >= 0 ? mirror_move_code(code, mc, mirror) : mc;
  if (key != nullptr) *key = book_move_comment_key(id, stored);
  return 0;
}

std::unique_ptr<candidate_list> collect_book_moves(rdb_table* a, rdb_table* e,
                                                   const board_array& board, bool reversed,
                                                   const move_record* previous) {
  auto list = std::make_unique<candidate_list>();
  // With no book moves the caller gets a list with count 0 and value 0, not null.
  std::memset(list.get(), 0, sizeof *list);
  const board_array real = real_board(board, reversed);
  position_code code;
  if (pack_position(real, code) != kCodeOk) return nullptr;
  const int side = real.w[kSideToMoveWord] != 0 ? 1 : 0;

  // The walk over the moves is finished before any other position is looked up: DBE_NextBplay
  // takes no position and goes on from where the last call stopped.
  std::vector<candidate_move> found;
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  rdb_code rc = DBE_FirstBplay(a, e, code, side, value, mc, attribute);
  while (rc == 0) {
    candidate_move c{};
    // Stays at 100 unless the second pass finds the resulting position in the book.
    c.value_after = 100;
    c.attribute = attribute;
    c.move = mc;
    move_record rec, shown;
    // A code that cannot be unpacked still gets its entry, with an empty text.
    if (unpack_move_code(code, mc, rec) == kCodeOk) {
      reverse_move(shown, rec, reversed ? 1 : 0);
      (void)move_text(board, shown, previous, c.text, reversed ? 1 : 0, 0);
    }
    found.push_back(c);
    list->value = value;
    rc = DBE_NextBplay(value, mc, attribute);
  }
  // kRdbNotFound is the normal end of the walk; another status means the list may be incomplete,
  // so it is discarded.
  if (rc != kRdbNotFound) return nullptr;

  for (candidate_move& c : found) {
    position_code after = code;
    if (apply_move_code(after, c.move) != kCodeOk) continue;
    position_id id = -1, turned_id = -1;
    position_code mirror;
    book_record row;
    // After the move the other side is to play, hence the flipped side. The value is read from the
    // row found, mirrored or not.
    rc = DBE_FindPosition(a, e, after, side != 0 ? 0 : 1, id, turned_id, mirror, row);
    if (rc == 0) {
      c.value_after = book_row_value(row);
    } else if (rc != kRdbNotFound) {
      break;
    }
  }
  // Entries (50,1), (100,0), (50,3) as value and attribute become (100,0), (50,3), (50,1). Full
  // ties keep the order of the book.
  std::stable_sort(found.begin(), found.end(),
                   [](const candidate_move& x, const candidate_move& y) {
                     if (x.value_after != y.value_after) return x.value_after > y.value_after;
                     return x.attribute > y.attribute;
                   });
  // The cut comes after sorting, so the entries beyond kMaxCandidates that are lost are the lowest
  // ranked.
  const std::size_t n = std::min<std::size_t>(found.size(), kMaxCandidates);
  std::copy(found.begin(), found.begin() + static_cast<long>(n), list->moves);
  list->count = static_cast<std::int16_t>(n);
  return list;
}

rdb_code register_book_move(const book_log& log, rdb_table* a, rdb_table* e, rdb_table* f,
                            const board_array& board, bool reversed, const move_record& move,
                            const move_record* previous, std::int16_t value, std::int16_t attribute,
                            const char* position_comment, const char* move_comment,
                            bool keep_move_comment) {
  const board_array real = real_board(board, reversed);
  move_record real_move;
  reverse_move(real_move, move, reversed ? 1 : 0);
  position_code code;
  if (pack_position(real, code) != kCodeOk) return kRdbBadArgument;
  const int side = real.w[kSideToMoveWord] != 0 ? 1 : 0;
  const move_code mc = pack_move_record(real_move, code);
  if (mc < 0) return kRdbBadArgument;
  char text[kMoveTextBytes] = {};
  move_record shown = move;
  (void)move_text(board, shown, previous, text, reversed ? 1 : 0, 0);

  book_store_report report;
  // This line ends in a comma without a newline; the move's line, or a failure line, continues it.
  // The lambdas refer to locals of this function, which is sound because store_book_move calls
  // them before it returns.
  report.position = [&](position_id id, std::int16_t v, bool added) {
    log_line(log, added ? "局面(%08ld,評値%d)登録," : "局面(%08ld,評値%d)更新,",
             static_cast<long>(id), v);
  };
  report.move = [&](bool added) {
    if (added) {
      log_line(log,
               log.mode == 1 ? "定跡手:%s(属性%d)を登録\n" : "定跡手:%s(属性%d)を登録しました。\n",
               text, attribute);
    } else {
      log_line(log,
               log.mode == 1 ? "定跡手:%s(属性%d)に更新\n" : "定跡手:%s(属性%d)を更新しました。\n",
               text, attribute);
    }
  };
  report.failure = [&](const char* line) {
    if (log.write) log.write(line);
  };
  return store_book_move(report, a, e, f, code, side, mc, value, attribute, position_comment,
                         move_comment, keep_move_comment);
}

rdb_code store_book_move(const book_store_report& report, rdb_table* a, rdb_table* e, rdb_table* f,
                         const position_code& code, int side, move_code mc, std::int16_t value,
                         std::int16_t attribute, const char* position_comment,
                         const char* move_comment, bool keep_move_comment) {
  // Only reports; each caller still has to return the status itself.
  auto fail = [&](const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    if (report.failure) report.failure(text);
  };
  // Every return before the commit at the end abandons the whole unit, including steps that had
  // already succeeded.
  journal_scope scope;
  if (rdb_code st = scope.status(); st != 0) {
    // Another program kept the database, or a dead unit could not be undone.
    if (st == kRdbBusy) {
      fail("%s", kDatabaseBusyLine);
    } else {
      fail("定跡DBの更新に失敗しました。(rc=%d)\n", st);
    }
    return st;
  }
  position_id id = -1;
  int turned = 0;
  rdb_code rc = DBE_AddPosition(a, e, code, side, value, id, turned);
  // A duplicate key means the position is already in the book; id and turned are still used below,
  // and only its value needs updating.
  if (rc != 0 && rc != kRdbDuplicateKey) {
    fail("局面(%08ld)の登録に失敗しました。(rc=%d)\n", static_cast<long>(id), rc);
    return rc;
  }
  const bool position_added = rc == 0;
  if (!position_added) {
    rc = DBE_SetValue(a, e, code, side, value);
    if (rc != 0) {
      fail("局面の評価値の更新に失敗しました。(DBE_SetValue=%d)\n", rc);
      return rc;
    }
  }
  if (report.position) report.position(id, value, position_added);
  // Mirroring swaps the players, so a position with side 0 held as its mirror is keyed with side
  // 1. This must give the same key as key_of_row, or readers would miss the comment.
  const int held_side = turned != 0 ? (side != 0 ? 0 : 1) : side;
  const std::string position_key = book_position_comment_key(id, held_side);
  if (has_text(position_comment)) {
    // The old comment is removed first so that the write meets no existing key.
    rc = drop_comment(f, 1, position_key);
    if (rc == 0) rc = DBF_Write(f, 1, position_key.c_str(), position_comment);
    if (rc != 0) {
      fail("局面の注釈文の更新に失敗しました。(DBF_Write=%d)\n", rc);
      return rc;
    }
  }
  // DBE_AddPosition tells only that the position is turned, so the mirror's code is worked out
  // here for converting the move.
  position_code mirror = code;
  mirror_position_key(mirror);
  const move_code stored = turned != 0 ? mirror_move_code(code, mc, mirror) : mc;
  const std::string move_key = book_move_comment_key(id, stored);

  // Setting the attribute doubles as the test for existence: 0 means the move was there and is
  // updated, kRdbNotFound means it has to be added. The call takes mc, not the stored form, which
  // serves only the comment key.
  rc = DBE_SetAttribute(a, e, code, side, mc, attribute);
  bool added = false;
  if (rc == 0) {
    // A given text replaces the old comment; an empty one deletes it, unless keep_move_comment is
    // set, when the comment is not touched.
    if (has_text(move_comment) || !keep_move_comment) {
      rc = drop_comment(f, 2, move_key);
      if (rc == 0 && has_text(move_comment)) rc = DBF_Write(f, 2, move_key.c_str(), move_comment);
      if (rc != 0) {
        fail("注釈文の更新に失敗しました。(DBF_Write=%d)\n", rc);
        return rc;
      }
    }
  } else if (rc == kRdbNotFound) {
    rc = DBE_WriteBplay(a, e, code, mc, attribute);
    if (rc != 0) {
      fail("定跡手の登録に失敗しました。(DBE_WriteBplay=%d)\n", rc);
      return rc;
    }
    added = true;
    if (has_text(move_comment)) {
      // A comment left under the key by an earlier move is replaced.
      rc = drop_comment(f, 2, move_key);
      if (rc == 0) rc = DBF_Write(f, 2, move_key.c_str(), move_comment);
      if (rc != 0) {
        fail("注釈文の登録に失敗しました。(DBF_Write=%d)\n", rc);
        return rc;
      }
    }
  } else {
    fail("定跡手の属性の更新に失敗しました。(DBE_SetAttribute=%d)\n", rc);
    return rc;
  }
  // The move's line only once the move and its comment are stored.
  if (report.move) report.move(added);
  scope.commit();
  return 0;
}

rdb_code remove_book_move(rdb_table* a, rdb_table* e, rdb_table* f, const position_code& code,
                          move_code move, int side, bool* position_failed) {
  if (position_failed != nullptr) *position_failed = false;
  journal_scope scope;
  if (rdb_code st = scope.status(); st != 0) return st;
  position_id id = -1, turned_id = -1;
  position_code mirror;
  book_record row;
  // The side is taken from bit 14 of the move code (0x4000 gives 1), while the steps after the
  // deletion use the side argument, so the two must agree.
  rdb_code rc = DBE_FindPosition(a, e, code, (move >> 14) & 1, id, turned_id, mirror, row);
  if (rc != 0) return rc;
  const move_code stored = turned_id >= 0 ? mirror_move_code(code, move, mirror) : move;
  // The key is built before the move is deleted, from the row and orientation just found.
  const std::string move_key = book_move_comment_key(book_row_id(row), stored);
  rc = DBE_DeleteBplay(a, e, code, move);
  if (rc != 0) return rc;
  rc = drop_comment(f, 2, move_key);
  if (rc != 0) return rc;
  std::int16_t value = 0, attribute = 0;
  move_code next = kNoMove;
  // Asks only whether a move remains; the values read are not used. Success means the position
  // still has moves and must stay.
  rc = DBE_FirstBplay(a, e, code, side, value, next, attribute);
  if (rc == kRdbNotFound) {
    // The row is looked up again because the deletion came after the first lookup. Its comment
    // goes before the position does, as the key needs the row.
    rc = DBE_FindPosition(a, e, code, side, id, turned_id, mirror, row);
    if (rc == 0) rc = drop_comment(f, 1, key_of_row(row));
    if (rc == 0) rc = DBE_DeletePosition(a, e, code, side);
    // Set only for failures in removing the emptied position; a failed search for remaining moves
    // leaves the flag false.
    if (rc != 0 && position_failed != nullptr) *position_failed = true;
  }
  if (rc != 0) return rc;
  scope.commit();
  return 0;
}

}  // namespace mox
