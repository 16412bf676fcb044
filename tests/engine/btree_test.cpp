// The B-tree against std::map / std::multimap, with an independent reader of
// the index file that checks every structural rule of the format; damaged
// nodes; and failing the N-th file call.
#include "engine/btree.h"

#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mox {
namespace {

namespace fs = std::filesystem;

using pair_list = std::vector<std::pair<std::string, std::int32_t>>;

// A file that cannot be opened gives an empty vector, which check_index_file reports as a bad file
// size.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

// The old contents are cut off first, so a damaged image shorter than the healthy file leaves no
// old tail behind.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Put together byte by byte, so the result does not depend on the machine's byte order. The top
// byte is made unsigned before the shift, as it may reach the sign bit. FE FF FF FF reads as -2.
std::int32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
// The cast brings back the sign: FC FF reads as -4, which lets the checks see negative used bytes.
std::int16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
// Going through an unsigned value makes the shifts well defined for the negative marks -1 and -2.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}
void put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// What the file reader finds: the entries in order and the shape.
struct file_report {
  // Only the first broken rule is kept, since later ones may merely follow from it.
  std::string fault;  // empty when every rule holds
  // Taken in key order from all levels: inner nodes hold entries of their own as well as links to
  // children.
  pair_list entries;
  int height = 0;
  int live_nodes = 0;  // besides the root
  int free_nodes = 0;
  std::int32_t free_head = -1;
  std::vector<std::int32_t> node_addresses;  // live nodes, in visiting order
  std::vector<int> leaf_used;
};

// Reads an index file straight from disk and checks it: sizes, used bytes,
// terminators, own addresses, links, equal leaf depth, key order (strict in
// a unique index), the free list, and that every node is live or free.
file_report check_index_file(const std::string& path, bool unique) {
  file_report r;
  std::vector<std::uint8_t> b = read_bytes(path);
  // Returns the report so that the outer function can return it directly. Inside walk the comma
  // operator drops that value and returns false instead.
  auto bad = [&](const std::string& why) {
    if (r.fault.empty()) r.fault = why;
    return r;
  };
  // The first 1030 bytes are the root node of 1024, the free-list head of 4 and the height of 2.
  // Whole nodes of 1024 follow, so a file with two nodes has 3078 bytes.
  if (b.size() < 1030 || (b.size() - 1030) % 1024 != 0) return bad("file size");
  r.height = le16(b, 1028);
  r.free_head = le32(b, 1024);
  // Checked before the walk because the height decides which level is the leaf level and so bounds
  // the recursion.
  if (r.height < 1 || r.height > 8) return bad("height");
  std::size_t nslots = (b.size() - 1030) / 1024;
  // One mark for each node after the header block. The root has no slot, so a link back to it
  // counts as a link out of the file.
  std::vector<int> state(nslots, 0);  // 0 unseen, 1 live, 2 free
  // Turns a file address into a slot number: 1030 is slot 0 and 2054 is slot 1. Addresses in the
  // header block, off a node boundary or past the end give -1.
  auto slot_of = [&](std::int32_t a) -> long {
    if (a < 1030 || (a - 1030) % 1024 != 0) return -1;
    std::size_t s = static_cast<std::size_t>(a - 1030) / 1024;
    return s < nslots ? static_cast<long>(s) : -1;
  };
  // Walk in order with an explicit recursion.
  std::string last_key;
  // The first key has nothing before it to be compared with.
  bool have_last = false;
  // Visits one node and everything under it in key order. A node is its own address (4 bytes),
  // used bytes (2), leftmost child (4), then entries from offset 10. An entry is a child link (4),
  // a record number (4) and a key ending in NUL. last_key lives outside the walk, so order is
  // checked across node borders too.
  std::function<bool(std::size_t, int, bool)> walk = [&](std::size_t at, int level,
                                                          bool is_root) -> bool {
    int used = le16(b, at + 4);
    std::int32_t left = le32(b, at + 6);
    // The height alone says what a leaf is. A branch that is too short then shows as a link out of
    // the file, and one that is too long as a child in a leaf.
    bool leaf = level == r.height - 1;
    // 1014 is the node size less the 10 bytes before the entries.
    if (used < 0 || used > 1014) return bad("used bytes"), false;
    if (!is_root && le32(b, at) != static_cast<std::int32_t>(at)) return bad("own address"), false;
    // Only the root may be empty, and then the tree has no entries.
    if (!is_root && used == 0) return bad("empty node"), false;
    if (leaf) r.leaf_used.push_back(used);
    std::vector<std::pair<std::int32_t, std::size_t>> children;  // child, entry index
    auto visit_child = [&](std::int32_t c) -> bool {
      if (leaf) {
        if (c != -1) return bad("child in a leaf"), false;
        return true;
      }
      long s = slot_of(c);
      if (s < 0) return bad("link out of the file"), false;
      if (state[s] != 0) return bad("node reached twice"), false;
      // Marked before the descent, so a link back to a node still being visited is caught instead
      // of recursing without end.
      state[s] = 1;
      ++r.live_nodes;
      r.node_addresses.push_back(c);
      return walk(static_cast<std::size_t>(c), level + 1, false);
    };
    // The leftmost child holds the keys before the first entry, so it comes first. In a leaf this
    // call only checks that the link is -1.
    if (!visit_child(left)) return false;
    std::size_t o = 0;
    while (o < static_cast<std::size_t>(used)) {
      std::size_t e = at + 10 + o;
      // Nine bytes is the shortest entry: two fields of four and the terminator of an empty key.
      if (used - o < 9) return bad("entry cut short"), false;
      std::size_t k = e + 8;
      std::size_t n = 0;
      while (o + 8 + n < static_cast<std::size_t>(used) && b[k + n] != 0) ++n;
      // The terminator must lie within the used bytes; a zero byte beyond them does not count.
      if (o + 8 + n >= static_cast<std::size_t>(used)) return bad("key terminator"), false;
      if (n > 99) return bad("key length"), false;
      std::string key(reinterpret_cast<const char*>(&b[k]), n);
      if (have_last) {
        // strcmp compares bytes as unsigned values. Equal neighbours are a fault only in a unique
        // index.
        int c = std::strcmp(last_key.c_str(), key.c_str());
        if (c > 0 || (unique && c == 0)) return bad("key order"), false;
      }
      last_key = key;
      have_last = true;
      r.entries.emplace_back(key, le32(b, e + 4));
      // An entry's child holds the keys between it and the next entry, so it is visited right
      // after the entry itself.
      if (!visit_child(le32(b, e))) return false;
      o += 9 + n;
    }
    return true;
  };
  if (!walk(0, 0, true)) return r;
  // A free node keeps the address of the next one where a live node has its own address, and -2 in
  // place of the leftmost child. The marks in state stop a list that loops or runs into the tree.
  std::int32_t f = r.free_head;
  while (f != -1) {
    long s = slot_of(f);
    if (s < 0) return bad("free link out of the file");
    if (state[s] == 1) return bad("free node in use");
    if (state[s] == 2) return bad("free list cycle");
    state[s] = 2;
    ++r.free_nodes;
    if (le32(b, static_cast<std::size_t>(f) + 6) != -2) return bad("free node not marked");
    f = le32(b, static_cast<std::size_t>(f));
  }
  // A node left unseen was lost: no link leads to it, and no later split could use it.
  for (int s : state)
    if (s == 0) return bad("node neither live nor free");
  return r;
}

// Does not check the length: the tests pass keys of at most 99 bytes. Searches that go by key
// alone can leave recno at 0.
rdb_btree_entry entry(const std::string& key, std::int32_t recno = 0) {
  rdb_btree_entry e;
  std::memcpy(e.key, key.data(), key.size());
  e.key[key.size()] = 0;
  e.recno = recno;
  return e;
}

// rdb_bt_first only takes its place in front of the first entry, and the first rdb_bt_next returns
// it. The walk must stop with kBtEnd, so a read failure is not taken for a short tree.
pair_list walk_forward(rdb_btree* bt) {
  pair_list out;
  EXPECT_EQ(rdb_bt_first(bt), 0);
  rdb_btree_entry e;
  int r;
  while ((r = rdb_bt_next(&e, bt)) == kBtYes) out.emplace_back(e.key, e.recno);
  EXPECT_EQ(r, kBtEnd);
  return out;
}

pair_list walk_backward(rdb_btree* bt) {
  pair_list out;
  EXPECT_EQ(rdb_bt_last(bt), 0);
  rdb_btree_entry e;
  int r;
  while ((r = rdb_bt_prev(&e, bt)) == kBtYes) out.emplace_back(e.key, e.recno);
  EXPECT_EQ(r, kBtEnd);
  // Turned round so that the list can be compared with the same model as the forward walk.
  std::reverse(out.begin(), out.end());
  return out;
}

// Equal to the model: the same keys in order and, for each key, the same
// record numbers (their order among equal keys is the tree's own).
::testing::AssertionResult same_as(const pair_list& got,
                                   const std::multimap<std::string, std::int32_t>& model) {
  // With the sizes equal, the index i below stays within got.
  if (got.size() != model.size())
    return ::testing::AssertionFailure() << got.size() << " entries, model " << model.size();
  std::size_t i = 0;
  for (auto it = model.begin(); it != model.end();) {
    auto range = model.equal_range(it->first);
    // Multisets, because equal keys may come in another order in the tree than in the model, yet
    // no record may be missing or doubled.
    std::multiset<std::int32_t> want, have;
    for (auto j = range.first; j != range.second; ++j, ++i) {
      want.insert(j->second);
      if (got[i].first != it->first)
        return ::testing::AssertionFailure() << "entry " << i << " key " << got[i].first;
      have.insert(got[i].second);
    }
    if (want != have) return ::testing::AssertionFailure() << "records of " << it->first;
    it = range.second;
  }
  return ::testing::AssertionSuccess();
}

// Gives each test a new directory with one index path in it.
class BTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/moxbtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/t.ix0";
  }
  void TearDown() override {
    // An injected fault and the cache size outlast the handle that met them, so both are set back
    // before the next test.
    file_fault_clear();
    fs::remove_all(dir_);
    (void)rdb_bt_set_cache_slots(4096);
  }
  std::string dir_, path_;
};

// Both length limits are included. High bytes are allowed, so a comparison that took bytes as
// signed would show up as a wrong order.
std::string random_key(std::mt19937& rng, int min_len, int max_len) {
  std::uniform_int_distribution<int> len(min_len, max_len);
  std::uniform_int_distribution<int> byte(0x02, 0xFF);  // any byte but NUL (0x01 is padding)
  std::string k(static_cast<std::size_t>(len(rng)), ' ');
  for (char& c : k) c = static_cast<char>(byte(rng));
  return k;
}

// ---- Model-based random test -------------------------------------------------

struct ModelCase {
  const char* name;
  std::int16_t kind;
  int distinct;  // 0: fresh random keys; else a pool of this many keys
  int slots;     // node-cache slots
};

class BTreeModel : public BTree, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(BTreeModel, AgreesWithTheModelThroughInsertsDeletesAndReopen) {
  const ModelCase& mc = GetParam();
  ASSERT_TRUE(rdb_bt_set_cache_slots(mc.slots));
  // The seed leaves out the cache size, so the two unique cases run on the same random stream with
  // a large and a small cache.
  std::mt19937 rng(20261221u + static_cast<unsigned>(mc.kind) * 7u + static_cast<unsigned>(mc.distinct));
  bool unique = mc.kind == kBtUnique;
  std::vector<std::string> pool;
  // With a dozen keys for thousands of entries, runs of equal keys spread over many nodes.
  for (int i = 0; i < mc.distinct; ++i) pool.push_back(random_key(rng, 1, 99));
  auto next_key = [&] {
    if (pool.empty()) return random_key(rng, 1, 99);
    return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
  };
  std::multimap<std::string, std::int32_t> model;
  // Goes up with every insert tried, refused ones too, so no record number is used twice and each
  // pair of key and number names one entry.
  std::int32_t recno = 0;
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, mc.kind), 0);

  // Compares the tree with the model by walking both ways, by reading the file and by searching. A
  // failed ASSERT leaves only this lambda.
  auto check_phase = [&](const char* phase) {
    SCOPED_TRACE(phase);
    EXPECT_TRUE(same_as(walk_forward(&bt), model));
    EXPECT_TRUE(same_as(walk_backward(&bt), model));
    // The file reader goes past the node cache, so changed nodes must reach the disk first.
    ASSERT_EQ(rdb_bt_flush(&bt), 0);
    file_report fr = check_index_file(path_, unique);
    ASSERT_EQ(fr.fault, "");
    EXPECT_TRUE(same_as(fr.entries, model));
    EXPECT_EQ(fr.height, rdb_bt_height(&bt));
    EXPECT_EQ(fr.free_head, rdb_bt_free_head(&bt));
    // Searches: present keys give the first of their equal keys in file order.
    for (int i = 0; i < 40 && !model.empty(); ++i) {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
      rdb_btree_entry e = entry(it->first);
      ASSERT_EQ(rdb_bt_find(&e, &bt), kBtYes);
      // The model does not fix an order among equal keys, so the file's own order says which one
      // is first.
      auto first = std::find_if(fr.entries.begin(), fr.entries.end(),
                                [&](const auto& p) { return p.first == it->first; });
      EXPECT_EQ(e.recno, first->second);
      // Unlike a find by key, rdb_bt_locate is given the record number too and must reach that
      // very entry among equal keys.
      e = entry(it->first, it->second);
      EXPECT_EQ(rdb_bt_locate(&e, &bt), kBtYes);
      EXPECT_EQ(e.recno, it->second);
      // The entry after a find is the next one in order.
      rdb_btree_entry n;
      std::size_t at = static_cast<std::size_t>(first - fr.entries.begin());
      e = entry(it->first);
      // The locate above may have moved the handle to another equal key, so it is placed on the
      // first one again.
      ASSERT_EQ(rdb_bt_find(&e, &bt), kBtYes);
      if (at + 1 < fr.entries.size()) {
        ASSERT_EQ(rdb_bt_next(&n, &bt), kBtYes);
        EXPECT_EQ(std::string(n.key), fr.entries[at + 1].first);
        EXPECT_EQ(n.recno, fr.entries[at + 1].second);
      } else {
        EXPECT_EQ(rdb_bt_next(&n, &bt), kBtEnd);
      }
    }
    // At-or-after searches with random keys.
    for (int i = 0; i < 40; ++i) {
      // Random keys mostly fall between stored ones or after the last. std::string also orders
      // bytes as unsigned, so lower_bound names the entry that the tree should find.
      std::string k = random_key(rng, 1, 99);
      rdb_btree_entry e = entry(k);
      int r = rdb_bt_find_ge(&e, &bt);
      auto it = model.lower_bound(k);
      if (it == model.end()) {
        EXPECT_EQ(r, kBtEnd);
      } else {
        EXPECT_EQ(r, it->first == k ? kBtYes : kBtNo);
        EXPECT_EQ(std::string(e.key), it->first);
      }
    }
  };

  // Phase 1: grow to height 3 or more.
  while (model.size() < 3000) {
    std::string k = next_key();
    rdb_btree_entry e = entry(k, recno);
    // Looked up before the insert, because the model is changed right after it.
    bool exists = model.count(k) > 0;
    int r = rdb_bt_insert(&e, &bt);
    if (unique && exists) {
      // A unique index refuses a stored key with kBtNo, which is an answer and not a failure; the
      // model stays as it was.
      ASSERT_EQ(r, kBtNo);
    } else {
      ASSERT_EQ(r, kBtYes);
      model.emplace(k, recno);
    }
    ++recno;
  }
  // At height 3 there are inner nodes besides the root, so the deletes below can reach those as
  // well as leaves.
  ASSERT_GE(rdb_bt_height(&bt), 3);
  check_phase("after growing");

  // Phase 2: mixed inserts and deletes, with absent pairs too.
  for (int i = 0; i < 6000; ++i) {
    if (rng() % 2 == 0 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
      // Copied from the model before the erase, which makes the iterator invalid.
      rdb_btree_entry e = entry(it->first, it->second);
      ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtYes);
      model.erase(it);
      // Built from e, since the model's entry is gone by now. In a unique index neither the pair
      // nor its key may be left.
      rdb_btree_entry gone = entry(e.key, e.recno);
      if (unique) {
        ASSERT_EQ(rdb_bt_locate(&gone, &bt), kBtNo);
      }
    } else if (rng() % 5 == 0) {
      // Record numbers count up from 0, so -7 matches nothing even when the key itself is stored.
      rdb_btree_entry e = entry(next_key(), -7);  // a pair that is never stored
      ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtNo);
    } else {
      std::string k = next_key();
      rdb_btree_entry e = entry(k, recno);
      bool exists = model.count(k) > 0;
      int r = rdb_bt_insert(&e, &bt);
      ASSERT_EQ(r, unique && exists ? kBtNo : kBtYes);
      if (r == kBtYes) model.emplace(k, recno);
      ++recno;
    }
  }
  check_phase("after mixing");

  ASSERT_EQ(rdb_bt_close(&bt), 0);
  // The check after this works from what close left on disk, not from nodes still held by the old
  // handle.
  ASSERT_EQ(rdb_bt_open(path_.c_str(), &bt, mc.kind), 0);
  check_phase("after reopening");

  // Phase 3: delete down to nothing; the tree shrinks back to its root.
  std::vector<std::pair<std::string, std::int32_t>> all(model.begin(), model.end());
  // A random order empties nodes all over the tree instead of from one end.
  std::shuffle(all.begin(), all.end(), rng);
  std::size_t n = 0;
  for (const auto& [k, v] : all) {
    rdb_btree_entry e = entry(k, v);
    ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtYes) << k.size();
    // Erasing by key would drop all its equal keys from the model, so the exact pair is looked up.
    model.erase(std::find(model.begin(), model.end(), std::pair<const std::string, std::int32_t>(k, v)));
    // Checks once midway, while merges and shrinking are still going on.
    if (++n == all.size() / 2) check_phase("half deleted");
  }
  check_phase("emptied");
  EXPECT_EQ(rdb_bt_height(&bt), 1);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  file_report fr = check_index_file(path_, unique);
  EXPECT_EQ(fr.fault, "");
  // The file also passed the rule that every node is live or free, so with no live node all of
  // them are on the free list.
  EXPECT_EQ(fr.live_nodes, 0);
}

// The small caches of 64 slots make nodes leave memory during the run. Each case's name becomes
// part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BTreeModel,
    ::testing::Values(ModelCase{"unique", kBtUnique, 0, 4096},
                      ModelCase{"unique_small_cache", kBtUnique, 0, 64},
                      ModelCase{"duplicates_few_keys", kBtDuplicates, 12, 4096},
                      ModelCase{"duplicates_small_cache", kBtDuplicates, 300, 64}),
    [](const auto& info) { return std::string(info.param.name); });


// The node cache is larger than the historical eight slots; its size must not
// show in the file: the same operations leave the same bytes with a cache so
// small that dirty nodes are written back mid-way and with one that holds the
// whole tree until close.
TEST_F(BTree, TheCacheSizeDoesNotShowInTheFile) {
  std::vector<std::vector<std::uint8_t>> files;
  for (int slots : {64, 4096}) {
    ASSERT_TRUE(rdb_bt_set_cache_slots(slots));
    // Seeded afresh for each cache size, so both runs make the same choices in the same order.
    std::mt19937 rng(77);
    rdb_btree bt;
    ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtDuplicates), 0);
    std::vector<std::pair<std::string, std::int32_t>> stored;
    for (int i = 0; i < 5000; ++i) {
      // Every third step deletes, so the tree grows while freed nodes are taken into use again.
      if (i % 3 == 2 && !stored.empty()) {
        std::size_t at = rng() % stored.size();
        rdb_btree_entry e = entry(stored[at].first, stored[at].second);
        ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtYes);
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        std::string k = random_key(rng, 1, 60);
        rdb_btree_entry e = entry(k, i);
        ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
        stored.emplace_back(k, i);
      }
    }
    // Makes sure that the tree is deep enough for the comparison to cover splits above the leaves.
    ASSERT_GE(rdb_bt_height(&bt), 3);
    ASSERT_EQ(rdb_bt_close(&bt), 0);
    files.push_back(read_bytes(path_));
    // The second run has to create its file from nothing, as the first did.
    fs::remove(path_);
  }
  EXPECT_EQ(files[0].size(), files[1].size());
  EXPECT_TRUE(files[0] == files[1]);
}

// ---- Edge cases of the format ------------------------------------------------

std::string fixed_key(int i) {
  // The leading zeros make byte order the same as number order. An entry takes 8 + 20 + 1 = 29
  // bytes, so a node of 1014 holds 34.
  char buf[32];
  std::snprintf(buf, sizeof buf, "k%019d", i);  // 20 bytes: entries of 29 bytes
  return buf;
}

std::int64_t size_of_file(const std::string& path) {
  return static_cast<std::int64_t>(fs::file_size(path));
}

TEST_F(BTree, NewFileIsTheHeaderBlockAndStaysSoWhileTheRootHoldsAll) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  // The header block is on disk as soon as the file is created, before any flush.
  EXPECT_EQ(size_of_file(path_), 1030);
  for (int i = 0; i < 3; ++i) {
    rdb_btree_entry e = entry(fixed_key(i), i);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  EXPECT_EQ(size_of_file(path_), 1030);
  std::vector<std::uint8_t> b = read_bytes(path_);
  EXPECT_EQ(le32(b, 0), 0);         // the root's own address
  EXPECT_EQ(le16(b, 4), 3 * 29);    // used bytes
  EXPECT_EQ(le32(b, 6), -1);        // a leaf
  EXPECT_EQ(le32(b, 1024), -1);     // no free node
  EXPECT_EQ(le16(b, 1028), 1);      // height
}

TEST_F(BTree, AFullRootSplitsIntoTwoNewNodesAndTheHeaderSaysSoAtOnce) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  for (int i = 0; i < 34; ++i) {  // 34 x 29 = 986 bytes: full
    rdb_btree_entry e = entry(fixed_key(i), i);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  EXPECT_EQ(rdb_bt_height(&bt), 1);
  // A 35th entry would make 35 * 29 = 1015 bytes, one more than the root can hold, so this insert
  // must split it.
  rdb_btree_entry e = entry(fixed_key(34), 34);
  ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  EXPECT_EQ(rdb_bt_height(&bt), 2);
  // Without a flush or close: the split-off half, the old root's copy and
  // the header with the new height are already in the file.
  EXPECT_EQ(size_of_file(path_), 1030 + 2 * 1024);
  std::vector<std::uint8_t> b = read_bytes(path_);
  EXPECT_EQ(le16(b, 1028), 2);
  // The split-off half was placed first and got 1030; the copy of the old root got the next node,
  // 2054.
  EXPECT_EQ(le32(b, 6), 2054);             // leftmost child: the old root's copy
  EXPECT_EQ(le32(b, 10), 1030);            // the separator's child: the split-off half
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  file_report fr = check_index_file(path_, true);
  EXPECT_EQ(fr.fault, "");
  // 17 entries in each leaf and the separator, which is an entry in its own right, make 35.
  EXPECT_EQ(fr.entries.size(), 35u);
}

TEST_F(BTree, EqualKeysInOneLeafGoRightAfterTheFirstEqualKey) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtDuplicates), 0);
  for (int r = 1; r <= 3; ++r) {
    rdb_btree_entry e = entry("A", r);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  pair_list got = walk_forward(&bt);
  ASSERT_EQ(got.size(), 3u);
  // Record 2 goes in behind 1; then 3 also goes right behind 1 and pushes 2 back, which gives 1,
  // 3, 2.
  EXPECT_EQ(got[0].second, 1);
  EXPECT_EQ(got[1].second, 3);
  EXPECT_EQ(got[2].second, 2);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
}

TEST_F(BTree, ARefusedKeyLeavesTheFileUnchanged) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  for (int i = 0; i < 200; ++i) {
    // 7 and 200 have no common factor, so i * 7 % 200 takes each value from 0 to 199 once, in a
    // scattered order.
    rdb_btree_entry e = entry(fixed_key(i * 7 % 200), i);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  // The snapshot must hold all that the inserts changed; otherwise close would write those nodes
  // later and the files would differ.
  ASSERT_EQ(rdb_bt_flush(&bt), 0);
  std::vector<std::uint8_t> before = read_bytes(path_);
  rdb_btree_entry e = entry(fixed_key(50), 999);
  // The record number is new but the key is stored, and in a unique index the key alone decides.
  EXPECT_EQ(rdb_bt_insert(&e, &bt), kBtNo);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  EXPECT_EQ(read_bytes(path_), before);
}

TEST_F(BTree, DeletingTheOnlyEntryLeavesAnEmptyRoot) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  rdb_btree_entry e = entry("only", 5);
  ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtYes);
  ASSERT_EQ(rdb_bt_first(&bt), 0);
  EXPECT_EQ(rdb_bt_next(&e, &bt), kBtEnd);
  // With no entry to stand on, steps both ways report the end instead of failing.
  EXPECT_EQ(rdb_bt_prev(&e, &bt), kBtEnd);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  EXPECT_EQ(size_of_file(path_), 1030);
}

TEST_F(BTree, AMergedNodeHeadsTheFreeListAndTheNextSplitReusesIt) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  for (int i = 0; i < 35; ++i) {  // height 2: two leaves of 17 and 17 entries
    rdb_btree_entry e = entry(fixed_key(i), i);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  ASSERT_EQ(rdb_bt_height(&bt), 2);
  ASSERT_EQ(rdb_bt_free_head(&bt), -1);
  // Deleting from the left leaf until it fits with its right sibling.
  int deleted = 0;
  // A merge puts both leaves and their separator into one node, which holds at most 34 such
  // entries. The test does not fix how many deletes that takes; the limit only stops a tree that
  // never merges.
  while (rdb_bt_free_head(&bt) == -1) {
    rdb_btree_entry e = entry(fixed_key(deleted), deleted);
    ASSERT_EQ(rdb_bt_delete(&e, &bt), kBtYes);
    ++deleted;
    ASSERT_LT(deleted, 30);
  }
  std::int32_t freed = rdb_bt_free_head(&bt);
  // Without a separator the root has one child left and takes over its contents, which brings the
  // height back to 1.
  EXPECT_EQ(rdb_bt_height(&bt), 1);  // the root lost its only separator
  // The header on disk already names the freed node; the freed node is marked.
  std::vector<std::uint8_t> b = read_bytes(path_);
  std::int32_t second = le32(b, 1024);
  EXPECT_EQ(second, freed);
  EXPECT_EQ(le32(b, static_cast<std::size_t>(freed) + 6), -2);
  EXPECT_EQ(le16(b, 1028), 1);
  EXPECT_EQ(le32(b, 0), 0);  // the root's own address after taking its child's place
  // Fill again until the root splits: the first new node is the freed one.
  for (int i = 0; rdb_bt_height(&bt) == 1; ++i) {
    rdb_btree_entry e = entry(fixed_key(i), 100 + i);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
    ASSERT_LT(i, 40);
  }
  ASSERT_EQ(rdb_bt_close(&bt), 0);
  file_report fr = check_index_file(path_, true);
  EXPECT_EQ(fr.fault, "");
  ASSERT_EQ(fr.node_addresses.size(), 2u);
  // The node may serve as either of the two new leaves; the test asks only that it is in use
  // again.
  EXPECT_TRUE(std::find(fr.node_addresses.begin(), fr.node_addresses.end(), freed) !=
              fr.node_addresses.end());
}

TEST_F(BTree, SearchesAtOrAfterAKey) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  for (const char* k : {"b", "d", "f"}) {
    rdb_btree_entry e = entry(k, k[0]);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  // Covers a key before the first, exact hits, gaps, and a key after the last. "dd" sorts after
  // "d" because a prefix comes first.
  struct Case {
    const char* key;
    int result;
    const char* found;
  } cases[] = {{"a", kBtNo, "b"}, {"b", kBtYes, "b"}, {"c", kBtNo, "d"},
               {"dd", kBtNo, "f"}, {"f", kBtYes, "f"}, {"g", kBtEnd, nullptr}};
  for (const Case& c : cases) {
    rdb_btree_entry e = entry(c.key);
    EXPECT_EQ(rdb_bt_find_ge(&e, &bt), c.result) << c.key;
    // At the end of the index no entry is found, so e is not looked at.
    if (c.found) {
      EXPECT_STREQ(e.key, c.found) << c.key;
    }
  }
  rdb_btree_entry e = entry("c");
  // The exact search refuses the key for which the search above went on to "d".
  EXPECT_EQ(rdb_bt_find(&e, &bt), kBtNo);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
}

TEST_F(BTree, AUniqueKeyWithAnotherRecordNumberIsNeitherLocatedNorDeleted) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
  rdb_btree_entry e = entry("key", 1);
  ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  // Locate and delete compare the whole pair, so a stale record number cannot remove another
  // record's entry.
  rdb_btree_entry other = entry("key", 2);
  EXPECT_EQ(rdb_bt_locate(&other, &bt), kBtNo);
  EXPECT_EQ(rdb_bt_delete(&other, &bt), kBtNo);
  e = entry("key");
  // The refused delete left the stored entry and its record number as they were.
  ASSERT_EQ(rdb_bt_find(&e, &bt), kBtYes);
  EXPECT_EQ(e.recno, 1);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
}

TEST_F(BTree, AnExactSearchAmongDuplicatesFindsTheFirstOfThem) {
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtDuplicates), 0);
  // 300 equal keys between others span several leaves and inner entries.
  for (int r = 0; r < 300; ++r) {
    // Such an entry takes 49 bytes, so a node holds at most 20 and the 300 equal keys need 15
    // nodes or more. A search that stopped at the first match it met could land in the middle of
    // them.
    rdb_btree_entry e = entry(std::string(40, 'm'), r);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
    // Odd numbers give keys before the equal run and even ones keys after it, so it has neighbours
    // on both sides.
    e = entry(std::string(40, r % 2 ? 'a' : 'z') + std::to_string(r), r);
    ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
  }
  ASSERT_GE(rdb_bt_height(&bt), 3);
  // The order of equal keys is the tree's own, so a forward walk tells which record comes first.
  pair_list all = walk_forward(&bt);
  auto first = std::find_if(all.begin(), all.end(),
                            [](const auto& p) { return p.first == std::string(40, 'm'); });
  rdb_btree_entry e = entry(std::string(40, 'm'));
  ASSERT_EQ(rdb_bt_find(&e, &bt), kBtYes);
  EXPECT_EQ(e.recno, first->second);
  // Stepping back from it leaves the equal keys.
  rdb_btree_entry p;
  ASSERT_EQ(rdb_bt_prev(&p, &bt), kBtYes);
  EXPECT_EQ(p.key[0], 'a');
  // 39 letters are a prefix of the stored 40 and sort just before them: there is no exact match,
  // and the next entry is the first of the run.
  e = entry(std::string(39, 'm'));
  ASSERT_EQ(rdb_bt_find_ge(&e, &bt), kBtNo);
  EXPECT_EQ(e.recno, first->second);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
}

TEST_F(BTree, OneFileOpenedTwiceSharesOneTree) {
  rdb_btree a, b;
  // Both handles are open on the same path at once, the second while the first is still in use.
  ASSERT_EQ(rdb_bt_create(path_.c_str(), &a, kBtUnique), 0);
  ASSERT_EQ(rdb_bt_open(path_.c_str(), &b, kBtUnique), 0);
  std::map<std::string, std::int32_t> model;
  for (int i = 0; i < 400; ++i) {
    rdb_btree_entry e = entry(fixed_key(i), i);
    // Inserts go through the two handles in turn, so each must see the nodes and the root that the
    // other has just changed.
    ASSERT_EQ(rdb_bt_insert(&e, i % 2 ? &a : &b), kBtYes);
    model[fixed_key(i)] = i;
  }
  // b stands on a key that a then deletes; b's next step goes on after it.
  rdb_btree_entry e = entry(fixed_key(100));
  ASSERT_EQ(rdb_bt_find(&e, &b), kBtYes);
  for (int i = 100; i < 110; ++i) {
    rdb_btree_entry d = entry(fixed_key(i), i);
    ASSERT_EQ(rdb_bt_delete(&d, &a), kBtYes);
    model.erase(fixed_key(i));
  }
  // Keys 100 to 109 are gone, the one that b stood on among them, so the next one after that place
  // is 110.
  ASSERT_EQ(rdb_bt_next(&e, &b), kBtYes);
  EXPECT_EQ(std::string(e.key), fixed_key(110));
  ASSERT_EQ(rdb_bt_next(&e, &b), kBtYes);
  EXPECT_EQ(std::string(e.key), fixed_key(111));
  // a splits nodes all over the tree; b steps back from where it stood.
  for (int i = 2000; i < 2600; ++i) {
    rdb_btree_entry d = entry(fixed_key(i), i);
    ASSERT_EQ(rdb_bt_insert(&d, &a), kBtYes);
    model[fixed_key(i)] = i;
  }
  // b stood on 111, so it steps back to 110 and then over the deleted keys to 99.
  ASSERT_EQ(rdb_bt_prev(&e, &b), kBtYes);
  EXPECT_EQ(std::string(e.key), fixed_key(110));
  ASSERT_EQ(rdb_bt_prev(&e, &b), kBtYes);
  EXPECT_EQ(std::string(e.key), fixed_key(99));
  // Closing one handle leaves the other working; neither overwrites the root.
  ASSERT_EQ(rdb_bt_close(&a), 0);
  // Key 1000 falls in the gap between 399 and 2000, so it goes into the middle of the tree and not
  // at an end.
  e = entry(fixed_key(1000), 1000);
  ASSERT_EQ(rdb_bt_insert(&e, &b), kBtYes);
  model[fixed_key(1000)] = 1000;
  ASSERT_EQ(rdb_bt_close(&b), 0);
  file_report fr = check_index_file(path_, true);
  ASSERT_EQ(fr.fault, "");
  // The keys are unique, so the lists can be compared directly, order included.
  EXPECT_EQ(fr.entries, pair_list(model.begin(), model.end()));
}

// ---- Damaged files -------------------------------------------------------------

struct DamageCase {
  const char* name;
  // Changes the bytes of a healthy file of height 2 whose first leaf (the
  // split-off half) is at 1030.
  std::function<void(std::vector<std::uint8_t>&)> damage;
};

TEST_F(BTree, ADamagedFileGivesTheReadFailureNeverACrash) {
  // The first node after the header block. Its entries start at leaf + 10, and the root's own
  // entries start at offset 10 of the file.
  constexpr std::size_t leaf = 1030;
  // Many cases miss a rule by the least amount: 1015 used bytes for a limit of 1014, address 2055
  // next to the boundary 2054, one used byte less so that the last terminator falls outside.
  const DamageCase cases[] = {
      {"used bytes above 1014", [](auto& b) { put16(b, leaf + 4, 1015); }},
      {"negative used bytes", [](auto& b) { put16(b, leaf + 4, -4); }},
      {"last key without its terminator",
       [](auto& b) { put16(b, leaf + 4, le16(b, leaf + 4) - 1); }},
      {"key of 100 bytes",
       [](auto& b) {
         // Builds one entry that is sound but for its length: a link of -1, record number 0, 100
         // letters and the terminator, so 8 + 100 + 1 = 109 used bytes. Only the limit of 99 can
         // refuse it.
         put32(b, leaf + 10, -1);
         put32(b, leaf + 14, 0);
         std::memset(&b[leaf + 18], 'z', 100);
         b[leaf + 118] = 0;
         put16(b, leaf + 4, 109);
       }},
      {"own address of another node", [](auto& b) { put32(b, leaf, 2054); }},
      {"child in a leaf", [](auto& b) { put32(b, leaf + 10, 2054); }},
      {"leaf marked as freed", [](auto& b) { put32(b, leaf + 6, -2); }},
      {"link beyond the file", [](auto& b) { put32(b, 10, 1030 + 1024 * 1000); }},
      {"link not on a node boundary", [](auto& b) { put32(b, 6, 2055); }},
      {"link to the header block", [](auto& b) { put32(b, 6, 0); }},
      {"root used bytes above 1014", [](auto& b) { put16(b, 4, 2000); }},
      {"root entries cut short", [](auto& b) { put16(b, 4, le16(b, 4) + 3); }},
      {"height 9", [](auto& b) { put16(b, 1028, 9); }},
      {"height 0", [](auto& b) { put16(b, 1028, 0); }},
      {"height 3 over two levels", [](auto& b) { put16(b, 1028, 3); }},
      {"height 1 over two levels", [](auto& b) { put16(b, 1028, 1); }},
      {"free-list head not on a node boundary", [](auto& b) { put32(b, 1024, 1500); }},
      {"free-list head at a live node", [](auto& b) { put32(b, 1024, 2054); }},
      {"short header block", [](auto& b) { b.resize(1000); }},
      {"last node cut short", [](auto& b) { b.resize(b.size() - 100); }},
  };
  // The healthy file: 60 keys of 20 bytes, two leaves under the root.
  {
    rdb_btree bt;
    ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
    for (int i = 0; i < 60; ++i) {
      // Only even numbers are stored, which leaves the odd ones for the inserts made after the
      // damage.
      rdb_btree_entry e = entry(fixed_key(i * 2), i);
      ASSERT_EQ(rdb_bt_insert(&e, &bt), kBtYes);
    }
    ASSERT_EQ(rdb_bt_height(&bt), 2);
    ASSERT_EQ(rdb_bt_close(&bt), 0);
  }
  const std::vector<std::uint8_t> healthy = read_bytes(path_);
  // Shows that the file is sound before it is damaged, so each failure below comes from its own
  // case.
  ASSERT_EQ(check_index_file(path_, true).fault, "");
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new copy, so damage does not add up.
    std::vector<std::uint8_t> b = healthy;
    c.damage(b);
    write_bytes(path_, b);
    rdb_btree bt;
    int r = rdb_bt_open(path_.c_str(), &bt, kBtUnique);
    // Damage may be met at once when the file is opened or only when the damaged node is read;
    // either way the result must be kBtFailRead.
    bool failed = r == kBtFailRead;
    if (r == 0) {
      // Walk, search and insert until the damage is met.
      rdb_btree_entry e;
      // rdb_bt_first answers 0 and rdb_bt_next answers kBtYes, so the loop goes on for both and
      // stops at the end or at a failure.
      int s = rdb_bt_first(&bt);
      while (s == 0 || s == kBtYes) s = rdb_bt_next(&e, &bt);
      failed = s == kBtFailRead;
      // A walk does not need the free list, so a bad head may stay hidden until an insert splits a
      // node and asks for a new one. The odd keys run through the whole range and past it, and
      // bring on such splits.
      for (int i = 0; i < 120 && !failed; ++i) {
        e = entry(fixed_key(i), i);
        failed = rdb_bt_find_ge(&e, &bt) == kBtFailRead;
        e = entry(fixed_key(i * 2 + 1), 1000 + i);
        if (!failed) failed = rdb_bt_insert(&e, &bt) == kBtFailRead;
      }
      (void)rdb_bt_close(&bt);
    } else {
      // After a failed open the handle holds no file, so there is nothing to close.
      EXPECT_EQ(bt.file, nullptr);
    }
    EXPECT_TRUE(failed) << "result " << r;
  }
}

// ---- Failing the N-th file call ----------------------------------------------

struct FaultMode {
  const char* name;
  bool persistent;
  bool short_transfer;
};

class BTreeFaults : public BTree, public ::testing::WithParamInterface<FaultMode> {};

TEST_P(BTreeFaults, AFailedOperationChangesNothingAndTheFileStaysConsistent) {
  const FaultMode& fm = GetParam();
  ASSERT_TRUE(rdb_bt_set_cache_slots(64));  // so that dirty nodes are written back mid-way
  std::mt19937 rng(77);
  std::map<std::string, std::int32_t> base;
  {
    rdb_btree bt;
    ASSERT_EQ(rdb_bt_create(path_.c_str(), &bt, kBtUnique), 0);
    while (base.size() < 600) {
      std::string k = random_key(rng, 1, 99);
      rdb_btree_entry e = entry(k, static_cast<std::int32_t>(base.size()));
      // A key drawn twice is refused and leaves base as it was. Since recno is the size of base,
      // the stored numbers run from 0 to 599.
      if (rdb_bt_insert(&e, &bt) == kBtYes) base[k] = e.recno;
    }
    ASSERT_EQ(rdb_bt_close(&bt), 0);
  }
  // Every run starts from these bytes, so the N-th file call falls at a repeatable place.
  const std::vector<std::uint8_t> base_bytes = read_bytes(path_);
  // The same operations in every run: inserts and deletes that split, merge
  // and rotate.
  struct op {
    bool insert;
    std::string key;
    std::int32_t recno;
  };
  // Made once, before the runs, so that only the place of the fault differs between them.
  std::vector<op> ops;
  {
    std::vector<std::string> keys;
    for (const auto& kv : base) keys.push_back(kv.first);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int i = 0; i < 120; ++i) {
      // Each stored key is deleted at most once, and no delete depends on an earlier insert. An
      // operation that fails therefore does not change the answer expected from a later one.
      ops.push_back({false, keys[static_cast<std::size_t>(i)], base[keys[static_cast<std::size_t>(i)]]});
      // Long keys fill nodes quickly and cause splits. Numbers from 5000 up cannot be mistaken for
      // those of the base entries.
      ops.push_back({true, random_key(rng, 60, 99), 5000 + i});
    }
  }
  int runs_with_fault = 0;
  // There is no upper limit: n grows until a whole run makes fewer than n file calls, which ends
  // the loop below.
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    write_bytes(path_, base_bytes);
    std::map<std::string, std::int32_t> model = base;
    // Set before the open, so the calls made by the open itself are also failed in turn.
    file_fault_inject(n, EIO, fm.persistent, fault_scope::any, fm.short_transfer);
    rdb_btree bt;
    int r = rdb_bt_open(path_.c_str(), &bt, kBtUnique);
    if (r != 0) {
      ASSERT_GT(rdb_bt_fault(r), 0);
      file_fault_clear();
      // An open that fails must not have written anything.
      EXPECT_EQ(read_bytes(path_), base_bytes);
      ++runs_with_fault;
      continue;
    }
    for (const op& o : ops) {
      rdb_btree_entry e = entry(o.key, o.recno);
      r = o.insert ? rdb_bt_insert(&e, &bt) : rdb_bt_delete(&e, &bt);
      // The model is left alone and the same handle goes on to the next operation. If a failed
      // insert or delete had been half applied, the comparison with the model would show it.
      if (rdb_bt_fault(r)) continue;  // not applied
      ASSERT_EQ(r, kBtYes);
      if (o.insert) {
        model[o.key] = o.recno;
      } else {
        model.erase(o.key);
      }
    }
    // A flush or close that fails leaves its changes in memory for the next.
    int flushed = rdb_bt_flush(&bt);
    // Asked before the fault is cleared, and after the flush, whose file calls can be the ones
    // that fail.
    bool fired = file_fault_fired();
    file_fault_clear();
    if (flushed != 0) {
      // With the fault gone the second flush must succeed, which shows that the changed nodes were
      // still held in memory.
      ASSERT_EQ(rdb_bt_flush(&bt), 0);
    }
    // The tree in memory is the model even after failures.
    EXPECT_EQ(walk_forward(&bt), pair_list(model.begin(), model.end()));
    ASSERT_EQ(rdb_bt_close(&bt), 0);
    file_report fr = check_index_file(path_, true);
    ASSERT_EQ(fr.fault, "");
    ASSERT_EQ(fr.entries, pair_list(model.begin(), model.end()));
    // The fault was never reached, so n is past the last file call. This clean run has been
    // checked like the others before the loop ends.
    if (!fired) break;
    ++runs_with_fault;
  }
  // Guards against a test that passes because the faults hardly ever took effect.
  EXPECT_GT(runs_with_fault, 100);
}

INSTANTIATE_TEST_SUITE_P(Modes, BTreeFaults,
                         ::testing::Values(FaultMode{"transient", false, false},
                                           FaultMode{"persistent", true, false},
                                           FaultMode{"short_transfer", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mox
