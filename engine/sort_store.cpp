// Sort store (rows in memory, overflow in a temporary file) and the sorted
// selection built on it and on the fetch cursor.
#include "engine/sort_store.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/query_eval.h"
#include "platform/file_io.h"
#include "platform/temp_file.h"

namespace mox {
namespace {

// Collects fixed-length rows by number, in memory up to a limit and in a temporary file beyond it,
// and runs a whole selection on top of that. A selection opens the query, compiles its condition,
// derives the result columns, puts each fetched row into the store, sorts row numbers and writes
// the rows out in that order. The store is one program-wide object, so opening it discards the
// rows of the previous user, and it must be open before rows are put or read.
constexpr std::size_t kDefaultMemoryBytes = 256u * 1024 * 1024;
// Threshold at which write_rows hands its collected rows to the output stream.
constexpr std::size_t kOutputBlockBytes = 256 * 1024;

struct sort_store {
  bool open = false;
  int length = 0;
  std::int32_t count = 0;
  // Fixed when the store opens, so a row's number alone decides whether it lives in memory or in
  // the file, and it never moves between them.
  std::int32_t memory_rows = 0;      // rows 0..memory_rows-1 live in memory
  std::vector<std::uint8_t> memory;  // grows as rows arrive
  int fd = -1;                       // the temporary file, created on first need
  std::string path;
};

sort_store g_store;
std::size_t g_memory_limit = kDefaultMemoryBytes;

// The file holds only the overflow rows, so numbering restarts there: with 1000 memory rows of 50
// bytes, row 1002 is at (1002 - 1000) * 50 = 100. The product is taken in 64 bits because the file
// may outgrow an int.
std::int64_t file_offset(std::int32_t n) {
  return static_cast<std::int64_t>(n - g_store.memory_rows) * g_store.length;
}

}  // namespace

rdb_code rdb_sort_open(int length) {
  rdb_sort_close();
  if (length < 1 || length > 65535) return kRdbBadArgument;
  g_store.length = length;
  g_store.count = 0;
  // Whole rows only: the default limit of 268435456 bytes holds 2684354 rows of 100 bytes. A limit
  // below one row gives 0, and then every row goes to the file.
  std::size_t rows = g_memory_limit / static_cast<std::size_t>(length);
  if (rows > 0x7FFFFFFF) rows = 0x7FFFFFFF;
  g_store.memory_rows = static_cast<std::int32_t>(rows);
  g_store.open = true;
  return kRdbOk;
}

// Can be called repeatedly, also on a store that was never opened: the descriptor is reset to -1,
// so the file is closed and removed once.
void rdb_sort_close() {
  if (g_store.fd >= 0) {
    (void)file_close(g_store.fd);
    (void)file_remove(g_store.path.c_str());
  }
  g_store.fd = -1;
  g_store.path.clear();
  // Swapping with an empty vector releases the memory; clear() would keep its capacity.
  std::vector<std::uint8_t>().swap(g_store.memory);
  g_store.open = false;
  g_store.count = 0;
}

rdb_code rdb_sort_put(std::int32_t n, const void* row) {
  // A row may replace an existing one or be appended directly after the last, so the numbers have
  // no gaps.
  if (!g_store.open || n < 0 || n > g_store.count) return kRdbBadArgument;
  const auto len = static_cast<std::size_t>(g_store.length);
  if (n < g_store.memory_rows) {
    std::size_t end = (static_cast<std::size_t>(n) + 1) * len;
    if (g_store.memory.size() < end) {
      try {
        // Doubling the capacity keeps the copying small over many appends: with 100-byte rows and
        // a capacity of 400, the fifth row needs 500 bytes and 800 are reserved.
        if (g_store.memory.capacity() < end) g_store.memory.reserve(std::max(end, 2 * g_store.memory.capacity()));
        g_store.memory.resize(end);
      } catch (const std::bad_alloc&) {
        return kRdbNoMemory;
      }
    }
    std::memcpy(g_store.memory.data() + static_cast<std::size_t>(n) * len, row, len);
  } else {
    if (g_store.fd < 0) {
      g_store.fd = file_create_temp(temp_directory().c_str(), "st", &g_store.path);
      if (g_store.fd < 0) return kRdbOpenFailed;
    }
    std::int64_t w = file_write_at(g_store.fd, file_offset(n), row, len);
    if (w < 0) return kRdbSyntax;  // positioning or writing failed
    if (w != static_cast<std::int64_t>(len)) return kRdbSortNoQuery;
  }
  // Reached only after the row has been stored, so a failed put leaves the count as it was;
  // overwriting a row does not change it either.
  if (n == g_store.count) ++g_store.count;
  return kRdbOk;
}

rdb_code rdb_sort_get(std::int32_t n, void* buf) {
  if (!g_store.open || n < 0 || n >= g_store.count) return kRdbBadArgument;
  const auto len = static_cast<std::size_t>(g_store.length);
  if (n < g_store.memory_rows) {
    std::memcpy(buf, g_store.memory.data() + static_cast<std::size_t>(n) * len, len);
    return kRdbOk;
  }
  if (g_store.fd < 0) return kRdbOpenFailed;
  std::int64_t r = file_read_at(g_store.fd, file_offset(n), buf, len);
  if (r != static_cast<std::int64_t>(len)) return kRdbSortRead;
  return kRdbOk;
}

// Compares raw bytes, whatever the column's type. Both rows are copied out first, so either may
// live in memory or in the file.
int rdb_sort_compare(std::int32_t i, std::int32_t j, int offset, int length) {
  if (offset < 0 || length < 0 || offset + length > g_store.length) return kRdbSyntax;
  std::vector<std::uint8_t> a(static_cast<std::size_t>(g_store.length));
  std::vector<std::uint8_t> b(a.size());
  if (rdb_sort_get(i, a.data()) != 0 || rdb_sort_get(j, b.data()) != 0) return kRdbSyntax;
  int c = std::memcmp(a.data() + offset, b.data() + offset, static_cast<std::size_t>(length));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Both rows are read before either is written, since the first put overwrites row i.
rdb_code rdb_sort_swap(std::int32_t i, std::int32_t j) {
  std::vector<std::uint8_t> a(static_cast<std::size_t>(g_store.length > 0 ? g_store.length : 1));
  std::vector<std::uint8_t> b(a.size());
  rdb_code rc = rdb_sort_get(i, a.data());
  if (rc == 0) rc = rdb_sort_get(j, b.data());
  if (rc == 0) rc = rdb_sort_put(i, b.data());
  if (rc == 0) rc = rdb_sort_put(j, a.data());
  return rc;
}

std::int32_t rdb_sort_count() { return g_store.open ? g_store.count : 0; }

// Yields a permutation of row numbers and leaves the rows where they are. Without keys the order
// is that of arrival.
rdb_code rdb_sort_order(const std::vector<rdb_sort_key>& keys, std::vector<std::int32_t>* order) {
  const std::int32_t n = rdb_sort_count();
  try {
    order->resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) (*order)[static_cast<std::size_t>(i)] = i;
    if (keys.empty() || n < 2) return kRdbOk;
    // Each row's order-by columns, side by side, so that the sort touches
    // only them (and never the temporary file).
    std::size_t width = 0;
    for (const rdb_sort_key& k : keys) width += static_cast<std::size_t>(k.length);
    std::vector<std::uint8_t> key_bytes(width * static_cast<std::size_t>(n));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(g_store.length));
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t* r;
      if (i < g_store.memory_rows) {
        r = g_store.memory.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(g_store.length);
      } else {
        rdb_code rc = rdb_sort_get(i, row.data());
        if (rc != 0) return rc;
        r = row.data();
      }
      // The keys of row i start at i * width: with key lengths 4 and 6, those of row 3 start at
      // byte 30.
      std::uint8_t* dst = key_bytes.data() + static_cast<std::size_t>(i) * width;
      for (const rdb_sort_key& k : keys) {
        std::memcpy(dst, r + k.offset, static_cast<std::size_t>(k.length));
        dst += k.length;
      }
    }
    const std::uint8_t* base = key_bytes.data();
    // The first key that differs decides, and desc reverses that key only. Fully equal rows must
    // give false in both directions, as std::stable_sort requires of its comparison.
    auto less = [&](std::int32_t a, std::int32_t b) {
      const std::uint8_t* x = base + static_cast<std::size_t>(a) * width;
      const std::uint8_t* y = base + static_cast<std::size_t>(b) * width;
      for (const rdb_sort_key& k : keys) {
        const auto len = static_cast<std::size_t>(k.length);
        int c = k.text ? compare_text(x, len, y, len) : std::memcmp(x, y, len);
        if (c != 0) return k.desc ? c > 0 : c < 0;
        x += len;
        y += len;
      }
      return false;
    };
    // Stability keeps rows with equal keys in their order of arrival, under descending keys too.
    std::stable_sort(order->begin(), order->end(), less);
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  return kRdbOk;
}

// Takes effect at the next rdb_sort_open, where the limit is turned into a row count.
void rdb_sort_set_memory_limit(std::size_t bytes) { g_memory_limit = bytes; }

std::string rdb_sort_file_name() { return g_store.fd >= 0 ? g_store.path : std::string(); }

rdb_result* rdb_result_build(const rdb_query* q) {
  rdb_errno = 0;
  if (q == nullptr) {
    rdb_errno = kRdbSortNoQuery;
    return nullptr;
  }
  try {
    // Held by a unique_ptr until complete, so running out of memory midway frees the columns added
    // so far.
    auto r = std::make_unique<rdb_result>();
    int total = 0;
    for (const rdb_column_ref& c : q->columns) {
      const rdb_field_entry& f = field_of(*q, c);
      rdb_result_column col;
      col.table = q->slots[static_cast<std::size_t>(c.slot)].name;
      // The length is bounded by the name's array, so the copy stays inside it even without a NUL.
      col.field.assign(f.name, strnlen(f.name, kFieldNameBytes));
      col.type = f.type;
      col.length = f.length;
      total += f.length;
      r->columns.push_back(std::move(col));
    }
    r->row_length = static_cast<std::int16_t>(total);
    return r.release();
  } catch (const std::bad_alloc&) {
    rdb_errno = kRdbNoMemory;
    return nullptr;
  }
}

void rdb_result_free(rdb_result* r) { delete r; }

namespace {

// Owns everything a selection acquires, so each return of rdb_select_to_file releases it and
// closes the store. The condition, compiled from the query, is freed before it.
struct selection {
  rdb_query* q = nullptr;
  rdb_where* w = nullptr;
  rdb_result* r = nullptr;
  ~selection() {
    rdb_sort_close();
    rdb_where_free(w);
    rdb_query_close(q);
    rdb_result_free(r);
  }
};

// Writes the rows of the store in `order` to out in large blocks.
rdb_code write_rows(const std::vector<std::int32_t>& order, std::FILE* out) {
  const auto len = static_cast<std::size_t>(g_store.length);
  std::vector<std::uint8_t> block;
  // The extra row of room avoids reallocation, since a block may pass the threshold by part of a
  // row: 100-byte rows are flushed after 2622 of them, at 262200 bytes.
  block.reserve(kOutputBlockBytes + len);
  std::vector<std::uint8_t> row(len);
  for (std::int32_t n : order) {
    rdb_code rc = rdb_sort_get(n, row.data());
    if (rc != 0) return rc;
    block.insert(block.end(), row.begin(), row.end());
    if (block.size() >= kOutputBlockBytes) {
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return kRdbSortRead;
      block.clear();
    }
  }
  if (!block.empty() && std::fwrite(block.data(), 1, block.size(), out) != block.size())
    return kRdbSortRead;
  // Brings out write errors that stdio buffering would otherwise hide until after success was
  // reported.
  if (std::fflush(out) != 0) return kRdbSortRead;
  return kRdbOk;
}

}  // namespace

rdb_result* rdb_select_to_file(const char* text, std::FILE* out) {
  selection s;
  auto failed = [](rdb_code rc) -> rdb_result* {
    rdb_errno = rc;
    return nullptr;
  };
  if (out == nullptr) return failed(kRdbSortRead);
  s.q = rdb_query_open(text, 0);
  if (s.q == nullptr) return failed(kRdbSortNoQuery);
  s.w = rdb_where_compile(s.q, text);
  if (s.w == nullptr) return failed(kRdbBadArgument);
  s.r = rdb_result_build(s.q);
  if (s.r == nullptr) return failed(rdb_errno);
  const int length = s.r->row_length;
  if (length <= 0) return failed(kRdbBadArgument);
  rdb_code rc = rdb_sort_open(length);
  if (rc != 0) return failed(rc);
  std::vector<std::uint8_t> row;
  try {
    row.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return failed(kRdbNoMemory);
  }
  std::int32_t count = 0;
  for (rc = rdb_fetch_first(s.w, row.data()); rc == kRdbOk; rc = rdb_fetch_next(row.data())) {
    rdb_code put = rdb_sort_put(count, row.data());
    if (put != 0) {
      // The scan is still in progress here, so it is ended before the condition and query are
      // released.
      rdb_fetch_end();
      return failed(put);
    }
    ++count;
  }
  // Running out of rows is the normal end of the loop; any other code means that the scan failed.
  // A selection without rows goes on and succeeds with a count of 0.
  if (rc != kRdbNotFound) return failed(rc);
  // One order-by key per column, at its offset in the result row.
  std::vector<rdb_sort_key> keys;
  for (std::size_t k = 0; k < s.w->order.size(); ++k) {
    const auto pos = static_cast<std::size_t>(s.w->order[k]);
    rdb_sort_key key;
    // The offset is the sum of the column lengths before it: with columns of 10, 4 and 8 bytes,
    // ordering by column 2 gives offset 14 and length 8.
    for (std::size_t c = 0; c < pos; ++c) key.offset += s.r->columns[c].length;
    key.length = s.r->columns[pos].length;
    key.text = s.r->columns[pos].type == kFieldText;
    key.desc = s.w->desc[k] != 0;
    keys.push_back(key);
  }
  std::vector<std::int32_t> order;
  rc = rdb_sort_order(keys, &order);
  if (rc != 0) return failed(rc);
  rc = write_rows(order, out);
  if (rc != 0) return failed(rc);
  s.r->count = count;
  rdb_errno = 0;
  // Taking the result out of s passes it to the caller, who frees it with rdb_result_free;
  // otherwise the destructor of s would delete it on return.
  rdb_result* result = s.r;
  s.r = nullptr;
  return result;
}

}  // namespace mox
