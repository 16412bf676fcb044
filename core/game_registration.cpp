/*
 * Stores a game in the database tables, replaces one already stored, and deletes one.
 * register_game checks the names, the start position, every move and the comment lengths before it
 * writes, then opens a journal scope and, for an update, deletes the old game first. It then adds
 * the header row, which yields the game number, and after it the game comment, the moves and the
 * move comments under that number. A failure after the scope is opened rolls it back and restores
 * the caller's header; only a full pass commits. Callers open the tables beforehand and close them
 * afterwards.
 */
#include "core/game_registration.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"

namespace mox {

namespace {

const char* table_path(rdb_table* t) { return t->index_set->path.c_str(); }

bool six_digits(const std::string& text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

registration_names names_from_header(const game_header& header) {
  registration_names names;
  const std::string players = header_text(header.players, sizeof header.players);
  const std::size_t dash = players.find('-');
  // The split is at the first dash. Without one, dash is npos: the whole text becomes the first
  // name and the second stays empty, which register_game refuses.
  names.first_player = players.substr(0, dash);
  if (dash != std::string::npos) names.second_player = players.substr(dash + 1);
  names.number = header_text(header.number, sizeof header.number);
  return names;
}

int open_game_tables(const message_sink* window, game_tables& tables) {
  // All four pointers are nulled first, so after a failure close_game_tables can be called to
  // close just those that were opened.
  tables = game_tables{};
  const char* names[4] = {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"};
  rdb_table** slots[4] = {&tables.a, &tables.b, &tables.d, &tables.f};
  for (int i = 0; i < 4; ++i) {
    std::string path;
    if (make_table_path(path, names[i]) != 0) return 1;
    *slots[i] = rdb_open_table(path.c_str());
    if (*slots[i] == nullptr) {
      sink_printf(window, "%s(%s) オープンエラー\n", names[i], path.c_str());
      return 1;
    }
  }
  return 0;
}

void close_game_tables(game_tables& tables) {
  for (rdb_table** t : {&tables.a, &tables.b, &tables.d, &tables.f}) {
    if (*t != nullptr) {
      DBD_Forget(*t);
      (void)rdb_close_table(*t);
      *t = nullptr;
    }
  }
}

rdb_code store_move_comment(const message_sink* window, rdb_table* f, const game_record& game,
                            int n) {
  // Number 0 is the game comment; moves count from 1, so move n is entry n - 1.
  const char* text = n == 0 ? game.comment : game.moves[n - 1].comment;
  if (text == nullptr) return 0;
  char key[16];
  // Game "000123" and move 7 give "000123007". The precision in "%.6s" is needed because a full
  // number field has no terminator.
  std::snprintf(key, sizeof key, "%.6s%03d", game.header.number, n);
  rdb_code rc = DBF_Write(f, 3, key, text);
  if (rc != 0 && window != nullptr) {
    sink_printf(window, "MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)\n", table_path(f), rc, key);
  }
  return rc;
}

rdb_code delete_game_comments(rdb_table* /*d*/, rdb_table* f, const char* number_text) {
  char prefix[8];
  // Every comment key of a game begins with its number, so deleting by this prefix removes the
  // game comment and all move comments together.
  std::snprintf(prefix, sizeof prefix, "%.6s", number_text);
  return DBF_DeletePrefix(f, 3, prefix);
}

rdb_code delete_stored_game(const message_sink* window, const game_tables& tables,
                            const game_header& row) {
  char number_text[8];
  std::snprintf(number_text, sizeof number_text, "%.6s", row.number);
  const std::int32_t number = digits_to_long(row.number, 6);
  // The commit is reached only after all three deletions have gone through. register_game calls
  // this while its own scope is open.
  journal_scope scope;
  rdb_code rc = delete_game_comments(tables.d, tables.f, number_text);
  if (rc != 0) {
    sink_printf(window, "注釈DBが削除できません(%d,recno=%s)。\n", rc, number_text);
    return rc;
  }
  rc = DBD_Truncate(tables.d, 1, number, 1);
  // Finding no move rows is not an error, as there is then nothing to remove.
  if (rc != 0 && rc != kRdbNotFound) {
    sink_printf(window, "棋譜DBが削除できません(%d,recno=%s)。\n", rc, number_text);
    return rc;
  }
  rc = DBB_Delete(tables.a, tables.b, number);
  if (rc == kDbStartMissing) {
    sink_printf(window, "対局(recno=%s)の開始局面が局面DBにありませんでした。\n", number_text);
    // A missing start position is reported but does not stop the deletion, which goes on to
    // commit.
    rc = 0;
  }
  if (rc != 0) {
    sink_printf(window, "対局DBが削除できません(%d,recno=%s)。\n", rc, number_text);
    return rc;
  }
  scope.commit();
  return 0;
}

int register_game(game_record& game, const registration_names& names, std::int32_t& number_out,
                  bool update, const message_sink* window, const game_tables& tables) {
  number_out = -1;
  DBD_Forget(nullptr);
  if (names.first_player.empty() || names.second_player.empty()) {
    sink_bell(window);
    sink_printf(window, "対局者が空では登録出来ません。\n");
    return 1;
  }
  game_header stored{};
  if (update) {
    if (!six_digits(names.number)) {
      sink_bell(window);
      sink_printf(window, "この対局は更新登録できません。\n");
      return 1;
    }
    const std::int32_t number = digits_to_long(names.number.c_str(), 6);
    rdb_code rc = rdb_read_record(tables.b->index_set->rf, number, &stored);
    if (rc != 0) {
      sink_bell(window);
      sink_printf(window, "この対局(対局番号=%06ld)は登録されていません。\n",
                  static_cast<long>(number));
      return rc;
    }
    // Only the game that this record was read from may be replaced.
    if (std::memcmp(stored.registered, game.header.registered, sizeof stored.registered) != 0) {
      sink_printf(window, kOtherGameLine, static_cast<long>(number));
      update = false;
    }
  }

  // Everything that will be written is checked before anything is deleted.
  position_code start;
  int side = 0;
  if (start_position_code(game, start, side) != kCodeOk) {
    sink_printf(window, "対局DBの更新登録に失敗しました。(%d)\n", kRdbBadArgument);
    return 1;
  }
  if (game.count > kMaxStoredMoves) {
    sink_printf(window, "指し手 %d手目 %s の登録に失敗しました。(%d)\n", kMaxStoredMoves + 1,
                game.moves[kMaxStoredMoves].text, kDbFull);
    // Entry kMaxStoredMoves exists here because count is larger, so the message can name the first
    // move that does not fit.
    return kDbFull;
  }
  std::vector<move_code> codes(static_cast<std::size_t>(game.count));
  {
    position_code code = start;
    for (int i = 0; i < game.count; ++i) {
      // A move is packed against the position just before it, so the code has to advance with each
      // move. This also proves that the whole game can be replayed from the start.
      move_code mc = pack_move_record(game.moves[i].move, code);
      if (mc < 0 || apply_move_code(code, mc) != kCodeOk) {
        sink_printf(window, "指し手 %d手目 %s の登録に失敗しました。(%d)\n", i + 1,
                    game.moves[i].text, kRdbBadArgument);
        return kRdbBadArgument;
      }
      codes[static_cast<std::size_t>(i)] = mc;
    }
  }
  for (int n = 0; n <= game.count; ++n) {
    const char* text = n == 0 ? game.comment : game.moves[n - 1].comment;
    if (text != nullptr && std::strlen(text) > static_cast<std::size_t>(kMaxCommentBytes)) {
      sink_printf(window, "%d手目の注釈が%dバイトを超えています。\n", n, kMaxCommentBytes);
      return kRdbBadArgument;
    }
  }

  // The stamp and the move count are changed in the caller's header below, so fail needs this copy
  // to put it back.
  const game_header saved = game.header;
  journal_scope scope;
  auto fail = [&](int result) {
    (void)scope.rollback();
    game.header = saved;
    number_out = -1;
    return result;
  };
  if (update) {
    rdb_code rc = delete_stored_game(window, tables, stored);
    if (rc != 0) return fail(rc);
  }
  // An update keeps its first stamp, on which the comparison above depends. A new game, or one
  // whose stamp is empty, gets a fresh one.
  if (!update || game.header.registered[0] == '\0') {
    char stamp[15];
    registration_stamp(stamp);
    std::memcpy(game.header.registered, stamp, sizeof game.header.registered);
  }
  // The stored move count is the game's own, whatever the header said.
  set_move_count_field(game);
  // The comment keys are built from the number in game.header and the move rows from this result,
  // so the two must agree.
  const std::int32_t number = DBB_Add(tables.a, tables.b, game.header, start, side);
  if (number < 0) {
    sink_printf(window, "対局DBの更新登録に失敗しました。(%d)\n", db_status);
    return fail(1);
  }
  // A number given again starts clean, even if an earlier program left rows under it.
  char number_text[8];
  std::snprintf(number_text, sizeof number_text, "%.6s", game.header.number);
  if (rdb_code rc = delete_game_comments(tables.d, tables.f, number_text); rc != 0) return fail(rc);
  if (rdb_code rc = DBD_Truncate(tables.d, 1, number, 1); rc != 0 && rc != kRdbNotFound) {
    return fail(rc);
  }
  if (rdb_code rc = store_move_comment(window, tables.f, game, 0); rc != 0) return fail(rc);
  // The moves go in whole block rows (the rows are those of appending one
  // by one), then the move comments.
  int failed_at = 0;
  // failed_at counts from 0, hence the + 1 in the message.
  if (rdb_code rc = DBD_AppendBlocks(tables.d, 1, number, codes.data(), game.count, &failed_at);
      rc != 0) {
    sink_printf(window, "指し手 %d手目 %s の登録に失敗しました。(%d)\n", failed_at + 1,
                game.moves[failed_at].text, rc);
    return fail(rc);
  }
  // The move comments go in with one engine operation, as if stored one by
  // one with store_move_comment.
  std::vector<std::array<char, 16>> keys;
  std::vector<const char*> key_list, texts;
  for (int i = 1; i <= game.count; ++i) {
    const char* text = game.moves[i - 1].comment;
    if (text == nullptr) continue;
    std::array<char, 16>& key = keys.emplace_back();
    // "%.6s%03d" of the game number and the move number (1..2000).
    std::size_t at = 0;
    while (at < 6 && game.header.number[at] != '\0') {
      key[at] = game.header.number[at];
      ++at;
    }
    // Written by hand to match the "%03d" of store_move_comment: move 7 gives "007", and move 1234
    // gets its fourth digit here and becomes "1234".
    if (i >= 1000) key[at++] = static_cast<char>('0' + i / 1000);
    key[at++] = static_cast<char>('0' + i / 100 % 10);
    key[at++] = static_cast<char>('0' + i / 10 % 10);
    key[at++] = static_cast<char>('0' + i % 10);
    key[at] = '\0';
    texts.push_back(text);
  }
  // The pointers are collected only once keys is complete, because the vector moves its arrays
  // when it grows and earlier pointers would dangle.
  for (const auto& key : keys) key_list.push_back(key.data());
  int failed = 0;
  if (rdb_code rc = DBF_WriteMany(tables.f, 3, key_list.data(), texts.data(),
                                  static_cast<int>(texts.size()), &failed);
      rc != 0) {
    if (window != nullptr) {
      sink_printf(window, "MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)\n", table_path(tables.f),
                  rc, key_list[static_cast<std::size_t>(failed)]);
    }
    return fail(rc);
  }
  scope.commit();
  // Set only after the commit, so a caller sees a number other than -1 only for a game that was
  // stored.
  number_out = number;
  // update may have been cleared above, in which case the message says that a new game was
  // registered.
  sink_printf(window, "対局 %s-%s (対局番号=%06ld)を%s登録しました。\n", names.first_player.c_str(),
              names.second_player.c_str(), static_cast<long>(number), update ? "更新" : "新規");
  return 0;
}

}  // namespace mox
