// The fetch cursor: planning a clause into nested-loop levels, walking each
// level in record order or along an index, and merging the groups of an or.
//
// Levels walked in record order read rows ahead in growing blocks, kept from
// one fetch call to the next while no record file has been written (between
// calls the caller may change the table: the next call then reads again). Levels walked along an index use a B-tree handle
// of their own (not the table's index cursor, which the caller's row changes
// reuse), so the walk keeps its place when entries around it change; each
// such level remembers the rows it passed since its restart and never
// delivers one twice, even when an update moved the row's key ahead.
#include <memory>
#include <new>
#include <string>

#include "engine/btree.h"
#include "engine/query_eval.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/file_io.h"

namespace mox {
namespace {

constexpr int kAheadFirstRows = 8;            // rows read ahead after a change
constexpr std::size_t kAheadMaxBytes = 256 * 1024;

// When an index walk stops: the walk's rule is monotone in key order, so the
// first entry past the bound ends it.
enum class stop_rule { none, above, at_or_above };

struct level {
  int slot = 0;
  int index = -1;  // -1: record order
  bool restart = true;
  std::int32_t recno = -1;
  std::vector<rdb_term*> terms;  // the first drives the walk, the others filter

  // Index walk.
  rdb_btree bt;
  bool bt_open = false;
  bool pending = false;          // entry holds the first entry of the walk, not yet taken
  rdb_btree_entry entry;
  bool no_rows = false;          // the walk can find nothing (literal wider than the field)
  stop_rule stop = stop_rule::none;
  bool text_rule = true;         // how the bound compares
  std::vector<std::uint8_t> bound;
  // The walk's own place: the key of the entry last taken, and the tree's
  // change mark seen with it. When the tree changed meanwhile (the caller
  // deleted or updated rows), the walk seeks that key again instead of
  // trusting where the handle stands.
  bool have_place = false;
  char place_key[kBtKeyArea] = {};
  std::uint64_t place_change = 0;
  std::vector<std::uint8_t> seen;      // bit per record number passed since the restart
  std::vector<std::int32_t> seen_list; // the bits set, to clear them cheaply

  // Record-order read-ahead.
  std::vector<std::uint8_t> ahead;
  std::int32_t ahead_first = 0;
  std::int32_t ahead_count = 0;
  std::uint64_t ahead_changes = ~std::uint64_t{0};  // rdb_record_changes() at the read
  int ahead_rows = kAheadFirstRows;
};

struct plan {
  std::vector<std::unique_ptr<level>> levels;
  std::vector<std::vector<std::uint8_t>> rows;  // one row buffer per table slot
  std::vector<const std::uint8_t*> row_ptrs;    // the rows the terms look at
};

struct cursor {
  rdb_where* where = nullptr;
  rdb_query* query = nullptr;
  bool has_or = false;
  std::vector<std::unique_ptr<plan>> plans;
  std::vector<bool> active;
  int current = 0;
  std::vector<char> text_buf;
};

std::unique_ptr<cursor> g_cursor;
bool g_use_indexes = true;

void close_handles(cursor& c) {
  for (auto& p : c.plans)
    for (auto& l : p->levels)
      if (l->bt_open) {
        (void)rdb_bt_close(&l->bt);
        l->bt_open = false;
      }
}

void end_cursor() {
  if (g_cursor) close_handles(*g_cursor);
  g_cursor.reset();
}

rdb_table* table_of(const rdb_query& q, int slot) {
  return q.slots[static_cast<std::size_t>(slot)].table;
}

// The first index (lowest number) whose first key field is the column.
int index_for(const rdb_query& q, rdb_column_ref c) {
  const rdb_table* t = table_of(q, c.slot);
  for (int i = 0; i < t->nindexes; ++i)
    if (t->indexes[static_cast<std::size_t>(i)].keys[0] == c.field) return i;
  return -1;
}

// ---- Planning ---------------------------------------------------------------

struct planner {
  const rdb_query& q;
  plan& p;
  std::vector<int> slot_level;

  level& open(int slot, int index) {
    auto l = std::make_unique<level>();
    l->slot = slot;
    l->index = index;
    p.levels.push_back(std::move(l));
    slot_level[static_cast<std::size_t>(slot)] = static_cast<int>(p.levels.size()) - 1;
    return *p.levels.back();
  }
  level* at(int slot) {
    int k = slot_level[static_cast<std::size_t>(slot)];
    return k < 0 ? nullptr : p.levels[static_cast<std::size_t>(k)].get();
  }
};

void prepare_rows(const rdb_query& q, plan& p) {
  p.rows.resize(q.slots.size());
  p.row_ptrs.resize(q.slots.size());
  for (std::size_t s = 0; s < q.slots.size(); ++s) {
    p.rows[s].assign(q.slots[s].row.size(), 0);
    p.row_ptrs[s] = p.rows[s].data();
  }
}

// The plan of one group of and-ed terms, when the clause has no or.
void plan_group(const rdb_query& q, const std::vector<rdb_term*>& terms, plan& p) {
  planner pl{q, p, std::vector<int>(q.slots.size(), -1)};
  // Pass 1: literal terms on a column that leads an index.
  for (rdb_term* t : terms) {
    if (t->right.slot >= 0) continue;
    int ix = index_for(q, t->column);
    if (ix < 0) continue;
    level* l = pl.at(t->column.slot);
    if (l == nullptr) l = &pl.open(t->column.slot, ix);
    l->terms.push_back(t);
  }
  // Pass 2: the other literal terms.
  for (rdb_term* t : terms) {
    if (t->right.slot >= 0 || index_for(q, t->column) >= 0) continue;
    level* l = pl.at(t->column.slot);
    if (l == nullptr) l = &pl.open(t->column.slot, -1);
    l->terms.push_back(t);
  }
  // Pass 3: column comparisons, placed as their tables get levels.
  std::vector<rdb_term*> rest;
  for (rdb_term* t : terms)
    if (t->right.slot >= 0) rest.push_back(t);
  while (!rest.empty()) {
    bool placed = false;
    for (std::size_t k = 0; k < rest.size() && !placed; ++k) {
      rdb_term* t = rest[k];
      level* ll = pl.at(t->column.slot);
      level* rl = pl.at(t->right.slot);
      if ((ll == nullptr) != (rl == nullptr)) {
        rdb_column_ref other = ll == nullptr ? t->column : t->right;
        pl.open(other.slot, index_for(q, other)).terms.push_back(t);
        placed = true;
      } else if (ll != nullptr) {
        int a = pl.slot_level[static_cast<std::size_t>(t->column.slot)];
        int b = pl.slot_level[static_cast<std::size_t>(t->right.slot)];
        p.levels[static_cast<std::size_t>(a > b ? a : b)]->terms.push_back(t);
        placed = true;
      }
      if (placed) rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (placed) continue;
    // Only terms between tables without levels are left: the first opens them.
    rdb_term* t = rest.front();
    rest.erase(rest.begin());
    if (t->column.slot == t->right.slot) {
      pl.open(t->column.slot, -1).terms.push_back(t);
    } else {
      rdb_column_ref first = t->column.slot < t->right.slot ? t->column : t->right;
      rdb_column_ref second = t->column.slot < t->right.slot ? t->right : t->column;
      pl.open(first.slot, index_for(q, first));
      pl.open(second.slot, index_for(q, second)).terms.push_back(t);
    }
  }
  // Tables without a level, in slot order.
  for (std::size_t s = 0; s < q.slots.size(); ++s)
    if (pl.slot_level[s] < 0) pl.open(static_cast<int>(s), -1);
  if (!g_use_indexes)
    for (auto& l : p.levels) l->index = -1;
}

// The plan of one group of an or: every table in slot order and record order,
// each term tested at the level of the later of its tables. Every group then
// produces its combinations in the same order (record numbers in slot
// order), which the merge relies on to deliver each combination once.
void plan_or_group(const rdb_query& q, const std::vector<rdb_term*>& terms, plan& p) {
  planner pl{q, p, std::vector<int>(q.slots.size(), -1)};
  for (std::size_t s = 0; s < q.slots.size(); ++s) pl.open(static_cast<int>(s), -1);
  for (rdb_term* t : terms) {
    int s = t->column.slot;
    if (t->right.slot > s) s = t->right.slot;
    p.levels[static_cast<std::size_t>(s)]->terms.push_back(t);
  }
}

// ---- Walking a level --------------------------------------------------------

// 1 all of the level's terms hold on the current rows, 0 one fails, -1 one
// cannot be evaluated.
int level_test(cursor& c, plan& p, level& l) {
  for (rdb_term* t : l.terms) {
    int r = term_test(*c.query, *t, p.row_ptrs.data(), c.text_buf);
    if (r != 1) return r;
  }
  return 1;
}

// Row n of the level's table for a record-order walk: from the read-ahead
// block when it holds it, else a new block is read.
const std::uint8_t* ahead_row(level& l, const rdb_recfile& rf, int length, std::int32_t n,
                              std::int32_t limit) {
  if (l.ahead_changes != rdb_record_changes()) {
    l.ahead_changes = rdb_record_changes();
    l.ahead_count = 0;
    l.ahead_rows = kAheadFirstRows;
  } else if (n >= l.ahead_first && n < l.ahead_first + l.ahead_count) {
    return l.ahead.data() + static_cast<std::size_t>(n - l.ahead_first) * static_cast<std::size_t>(length);
  } else if (static_cast<std::size_t>(l.ahead_rows) * 2 * static_cast<std::size_t>(length) <= kAheadMaxBytes) {
    l.ahead_rows *= 2;
  }
  std::int32_t rows = l.ahead_rows;
  if (rows > limit - n) rows = limit - n;
  if (rows < 1) rows = 1;
  std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(length);
  if (l.ahead.size() < bytes) l.ahead.resize(bytes);
  std::int64_t got = file_read_at(rf.dat, static_cast<std::int64_t>(n) * length, l.ahead.data(), bytes);
  l.ahead_first = n;
  l.ahead_count = got < 0 ? 0 : static_cast<std::int32_t>(got / length);
  if (l.ahead_count == 0) return nullptr;
  return l.ahead.data();
}

rdb_code walk_records(cursor& c, plan& p, level& l) {
  rdb_table* t = table_of(*c.query, l.slot);
  const rdb_recfile& rf = t->index_set->rf;
  const int length = t->index_set->length;
  std::vector<std::uint8_t>& row = p.rows[static_cast<std::size_t>(l.slot)];
  std::int32_t n = l.restart ? 0 : l.recno + 1;
  l.restart = false;
  const std::int32_t limit = 8 * static_cast<std::int32_t>(rdb_bitmap_bytes(rf));
  for (; n < limit; ++n) {
    if (!rdb_record_used(rf, n)) continue;
    const std::uint8_t* r = ahead_row(l, rf, length, n, limit);
    if (r == nullptr) {
      // Not readable in bulk: the record layer reports why.
      rdb_code rc = rdb_read_record(rf, n, row.data());
      if (rc == kRdbNotFound) continue;
      if (rc != 0) return rc;
      r = row.data();
    }
    p.row_ptrs[static_cast<std::size_t>(l.slot)] = r;
    int ok = level_test(c, p, l);
    p.row_ptrs[static_cast<std::size_t>(l.slot)] = row.data();
    if (ok < 0) return kRdbBadArgument;
    if (ok == 1) {
      if (r != row.data()) std::memcpy(row.data(), r, static_cast<std::size_t>(length));
      l.recno = n;
      return kRdbOk;
    }
  }
  l.recno = limit;
  return kRdbNotFound;
}

bool seen_test(const level& l, std::int32_t n) {
  std::size_t byte = static_cast<std::size_t>(n) / 8;
  return byte < l.seen.size() && (l.seen[byte] & (1u << (n % 8)));
}

void seen_set(level& l, std::int32_t n) {
  std::size_t byte = static_cast<std::size_t>(n) / 8;
  if (byte >= l.seen.size()) l.seen.resize(byte + 1 + byte / 2, 0);
  l.seen[byte] = static_cast<std::uint8_t>(l.seen[byte] | (1u << (n % 8)));
  l.seen_list.push_back(n);
}

void seen_clear(level& l) {
  for (std::int32_t n : l.seen_list) l.seen[static_cast<std::size_t>(n) / 8] = 0;
  l.seen_list.clear();
}

rdb_code bt_result(int r) {
  int fault = rdb_bt_fault(r);
  return fault ? static_cast<rdb_code>(100 + fault) : kRdbOk;
}

// Sets up an index walk at its restart: where it starts and where it stops,
// from the driving term and the rows of the outer levels.
rdb_code start_index_walk(cursor& c, plan& p, level& l) {
  rdb_table* t = table_of(*c.query, l.slot);
  if (!l.bt_open) {
    std::string path = t->index_set->path + ".ix" + std::to_string(l.index);
    int r = rdb_bt_open(path.c_str(), &l.bt, t->indexes[static_cast<std::size_t>(l.index)].kind);
    if (r != 0) return bt_result(r) ? bt_result(r) : kRdbIndexOpen;
    l.bt_open = true;
  }
  seen_clear(l);
  l.have_place = false;
  l.pending = false;
  l.no_rows = false;
  l.stop = stop_rule::none;
  l.bound.clear();

  const rdb_term* d = l.terms.empty() ? nullptr : l.terms.front();
  const rdb_field_entry& key_field =
      t->fields[static_cast<std::size_t>(t->indexes[static_cast<std::size_t>(l.index)].keys[0])];
  const auto width = static_cast<std::size_t>(key_field.length);
  int op = -1;
  if (d != nullptr && d->op != kOpMatches && !(d->right.slot == d->column.slot)) {
    const rdb_field_entry& lf = field_of(*c.query, d->column);
    if (d->right.slot < 0) {
      op = d->op;
      l.text_rule = lf.type == kFieldText;
      l.bound.assign(d->literal.begin(), d->literal.end());
    } else {
      // A join: the other side's field in its current row is the value,
      // compared by the text rule; seen from the right side the operator is
      // mirrored.
      bool this_left = d->column.slot == l.slot;
      rdb_column_ref other = this_left ? d->right : d->column;
      const rdb_field_entry& of = field_of(*c.query, other);
      const std::uint8_t* v = p.row_ptrs[static_cast<std::size_t>(other.slot)] + of.offset;
      std::size_t vn = 0;
      while (vn < static_cast<std::size_t>(of.length) && v[vn] != 0) ++vn;
      l.bound.assign(v, v + vn);
      l.text_rule = true;
      op = this_left ? d->op : op_mirror(d->op);
    }
  }
  if (l.text_rule) {
    // A text bound ends at its first NUL.
    std::size_t n = 0;
    while (n < l.bound.size() && l.bound[n] != 0) ++n;
    l.bound.resize(n);
  } else if (l.bound.size() > width) {
    l.bound.resize(width);  // only the literal's first width bytes count
  }
  // The seek key: the bound as the key's leading bytes (up to a NUL).
  std::size_t seek_len = 0;
  while (seek_len < l.bound.size() && seek_len < width && l.bound[seek_len] != 0) ++seek_len;
  bool seek = false;
  switch (op) {
    case kOpEqual:
      if (l.text_rule && l.bound.size() > width) l.no_rows = true;  // cannot fit the field
      l.stop = stop_rule::above;
      seek = true;
      break;
    case kOpGreater:
    case kOpGreaterEqual:
      seek = true;
      break;
    case kOpLess:
      l.stop = stop_rule::at_or_above;
      break;
    case kOpLessEqual:
      l.stop = stop_rule::above;
      break;
    default:
      break;
  }
  if (l.no_rows) return kRdbOk;
  int r;
  if (seek && seek_len > 0) {
    std::memcpy(l.entry.key, l.bound.data(), seek_len);
    l.entry.key[seek_len] = 0;
    r = rdb_bt_find_ge(&l.entry, &l.bt);
    if (r == kBtYes || r == kBtNo) {
      l.pending = true;
      r = 0;
    } else if (r == kBtEnd) {
      l.no_rows = true;
      r = 0;
    }
  } else {
    r = rdb_bt_first(&l.bt);
  }
  l.place_change = l.bt.seen_change;
  return bt_result(r);
}

// The first key field of a key as the record holds it (key read-back).
void read_back_first(const char* key, std::size_t width, std::uint8_t* out) {
  std::size_t i = 0;
  for (; i < width && key[i] != 0; ++i) {
    auto b = static_cast<std::uint8_t>(key[i]);
    out[i] = b == 1 ? 0 : b;
  }
  for (; i < width; ++i) out[i] = 0;
}

rdb_code walk_index(cursor& c, plan& p, level& l) {
  if (l.restart) {
    l.restart = false;
    rdb_code rc = start_index_walk(c, p, l);
    if (rc != 0) return rc;
  }
  if (l.no_rows) return kRdbNotFound;
  rdb_table* t = table_of(*c.query, l.slot);
  const rdb_recfile& rf = t->index_set->rf;
  const int ix = l.index;
  const rdb_field_entry& key_field =
      t->fields[static_cast<std::size_t>(t->indexes[static_cast<std::size_t>(ix)].keys[0])];
  const auto width = static_cast<std::size_t>(key_field.length);
  std::vector<std::uint8_t>& row = p.rows[static_cast<std::size_t>(l.slot)];
  std::uint8_t field[kKeyAreaBytes];
  for (;;) {
    if (l.pending) {
      l.pending = false;
    } else {
      int r = rdb_bt_next(&l.entry, &l.bt);
      if (l.have_place && l.bt.seen_change != l.place_change) {
        // The tree changed since the last step: from the first entry with
        // the key last taken on, the entries already passed are skipped.
        std::memcpy(l.entry.key, l.place_key, sizeof l.place_key);
        r = rdb_bt_find_ge(&l.entry, &l.bt);
        if (r == kBtNo) r = kBtYes;
      }
      l.place_change = l.bt.seen_change;
      if (r == kBtEnd) return kRdbNotFound;
      if (rdb_code rc = bt_result(r)) return rc;
    }
    l.have_place = true;
    std::memcpy(l.place_key, l.entry.key, sizeof l.place_key);
    if (l.stop != stop_rule::none) {
      // The key's field is never above the row's own field, and grows along
      // the index, so past the bound no later entry can pass.
      read_back_first(l.entry.key, width, field);
      int cmp = l.text_rule ? compare_text(field, width, l.bound.data(), l.bound.size())
                            : compare_bytes(field, width, l.bound.data(), l.bound.size());
      if (cmp > 0 || (cmp == 0 && l.stop == stop_rule::at_or_above)) {
        l.no_rows = true;
        return kRdbNotFound;
      }
    }
    std::int32_t n = l.entry.recno;
    if (seen_test(l, n)) continue;
    seen_set(l, n);
    rdb_code rc = rdb_read_record(rf, n, row.data());
    if (rc == kRdbNotFound) continue;  // an entry whose row went away meanwhile
    if (rc != 0) return rc;
    int ok = level_test(c, p, l);
    if (ok < 0) return kRdbBadArgument;
    if (ok == 1) {
      l.recno = n;
      return kRdbOk;
    }
  }
}

rdb_code next_candidate(cursor& c, plan& p, level& l) {
  return l.index < 0 ? walk_records(c, p, l) : walk_index(c, p, l);
}

// One step of the nested loop from level `from`: 0 a combination, 10 none
// left, or a failure.
rdb_code step(cursor& c, plan& p, std::size_t from) {
  std::size_t k = from;
  const std::size_t last = p.levels.size() - 1;
  for (;;) {
    level& l = *p.levels[k];
    rdb_code r = next_candidate(c, p, l);
    if (r == kRdbOk) {
      if (k == last) return kRdbOk;
      ++k;
      continue;
    }
    if (r != kRdbNotFound) return r;
    if (k == 0) return kRdbNotFound;
    l.recno = -1;
    l.restart = true;
    --k;
  }
}

// The combination of a plan as record numbers in slot order.
std::vector<std::int32_t> vector_of(const plan& p) {
  std::vector<std::int32_t> v(p.levels.size());
  for (const auto& l : p.levels) v[static_cast<std::size_t>(l->slot)] = l->recno;
  return v;
}

void deliver(cursor& c, void* out) {
  plan& p = *c.plans[static_cast<std::size_t>(c.current)];
  auto* dst = static_cast<std::uint8_t*>(out);
  for (const rdb_column_ref& col : c.query->columns) {
    const rdb_field_entry& f = field_of(*c.query, col);
    std::memcpy(dst, p.rows[static_cast<std::size_t>(col.slot)].data() + f.offset,
                static_cast<std::size_t>(f.length));
    dst += f.length;
  }
  // The query's own row buffers hold the combination too.
  for (std::size_t s = 0; s < c.query->slots.size(); ++s) c.query->slots[s].row = p.rows[s];
}

// Among the active groups, the one with the smallest combination becomes
// current; false when none is active.
bool choose_current(cursor& c) {
  if (c.plans.size() == 1) {  // one group: nothing to compare
    c.current = c.active[0] ? 0 : -1;
    return c.active[0];
  }
  int best = -1;
  std::vector<std::int32_t> best_v;
  for (std::size_t g = 0; g < c.plans.size(); ++g) {
    if (!c.active[g]) continue;
    std::vector<std::int32_t> v = vector_of(*c.plans[g]);
    if (best < 0 || v < best_v) {
      best = static_cast<int>(g);
      best_v = std::move(v);
    }
  }
  c.current = best;
  return best >= 0;
}

rdb_code fail(rdb_code rc) {
  end_cursor();
  return rc;
}

}  // namespace

rdb_code rdb_fetch_first(rdb_where* w, void* row) {
  end_cursor();
  if (w == nullptr || w->query == nullptr || row == nullptr) return kRdbSyntax;
  for (const rdb_term& t : w->terms)
    if (t.pattern_error) return kRdbBadArgument;
  try {
    auto c = std::make_unique<cursor>();
    c->where = w;
    c->query = w->query;
    // Groups end at each term joined to the next by or.
    std::vector<std::vector<rdb_term*>> groups(1);
    for (std::size_t k = 0; k < w->terms.size(); ++k) {
      groups.back().push_back(&w->terms[k]);
      if (w->terms[k].connector == kConnOr && k + 1 < w->terms.size()) groups.emplace_back();
    }
    c->has_or = groups.size() > 1;
    for (const auto& g : groups) {
      auto p = std::make_unique<plan>();
      prepare_rows(*c->query, *p);
      if (c->has_or) plan_or_group(*c->query, g, *p);
      else plan_group(*c->query, g, *p);
      c->plans.push_back(std::move(p));
    }
    c->active.assign(c->plans.size(), false);
    g_cursor = std::move(c);
  } catch (const std::bad_alloc&) {
    return fail(kRdbNoMemory);
  }
  cursor& c = *g_cursor;
  try {
    for (std::size_t g = 0; g < c.plans.size(); ++g) {
      rdb_code rc = step(c, *c.plans[g], 0);
      if (rc != kRdbOk && rc != kRdbNotFound) return fail(rc);
      c.active[g] = rc == kRdbOk;
    }
    if (!choose_current(c)) return fail(kRdbNotFound);
    deliver(c, row);
  } catch (const std::bad_alloc&) {
    return fail(kRdbNoMemory);
  }
  return kRdbOk;
}

rdb_code rdb_fetch_next(void* row) {
  if (!g_cursor) return kRdbSyntax;
  cursor& c = *g_cursor;
  try {
    std::size_t cur = static_cast<std::size_t>(c.current);
    // Every group standing on the same combination moves on with it, so the
    // combination is delivered once (with one group there is no other).
    std::vector<std::int32_t> v;
    if (c.plans.size() > 1) v = vector_of(*c.plans[cur]);
    for (std::size_t g = 0; g < c.plans.size(); ++g) {
      if (!c.active[g] || (g != cur && vector_of(*c.plans[g]) != v)) continue;
      plan& p = *c.plans[g];
      rdb_code rc = step(c, p, p.levels.size() - 1);
      if (rc != kRdbOk && rc != kRdbNotFound) return fail(rc);
      c.active[g] = rc == kRdbOk;
    }
    if (!choose_current(c)) return fail(kRdbNotFound);
    deliver(c, row);
  } catch (const std::bad_alloc&) {
    return fail(kRdbNoMemory);
  }
  return kRdbOk;
}

std::int32_t rdb_current_recno(int n) {
  if (!g_cursor || g_cursor->current < 0) return -1;
  const plan& p = *g_cursor->plans[static_cast<std::size_t>(g_cursor->current)];
  if (n < 0 || static_cast<std::size_t>(n) >= p.levels.size()) return -1;
  return p.levels[static_cast<std::size_t>(n)]->recno;
}

void rdb_cursor_use_indexes() { g_use_indexes = true; }
void rdb_cursor_no_indexes() { g_use_indexes = false; }
void rdb_fetch_end() { end_cursor(); }

void cursor_forget_query(const rdb_query* q) {
  if (g_cursor && g_cursor->query == q) end_cursor();
}

void cursor_forget_where(const rdb_where* w) {
  if (g_cursor && g_cursor->where == w) end_cursor();
}

}  // namespace mox
