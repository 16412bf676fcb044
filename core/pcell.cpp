// The move-cell pool: blocks taken from far memory once, one free list
// threaded through the cells' next links, and a count of the engine
// positions that use it.
#include "core/pcell.h"

#include <cstdio>
#include <cstdlib>

#include "core/rules.h"
#include "engine/memory_block.h"

namespace mox {
namespace {

struct cell_pool {
  move_cell* block[kPoolBlocks];
  move_cell* free_list;
  long free_count;
  int users;
  int blocks;
};

cell_pool g_pool;  // zero: not set up
int g_fail_at;     // fault injector: block requests left before refusals

void* take_block() {
  if (g_fail_at > 0) {
    if (g_fail_at == 1) return nullptr;  // stays refusing until turned off
    --g_fail_at;
  }
  return dos_alloc(sizeof(move_cell) * kCellsPerBlock);
}

}  // namespace

void pcell_fault_inject(int n) { g_fail_at = n > 0 ? n : 0; }

int init_cell() {
  if (g_pool.block[0] != nullptr) {
    ++g_pool.users;
    return 1;
  }
  g_pool = cell_pool{};
  move_cell* tail = nullptr;
  for (int b = 0; b < kPoolBlocks; ++b) {
    auto* cells = static_cast<move_cell*>(take_block());
    if (cells == nullptr) break;
    for (int i = 0; i < kCellsPerBlock; ++i) {
      cells[i] = move_cell{};
      cells[i].next = i + 1 < kCellsPerBlock ? &cells[i + 1] : nullptr;
    }
    if (tail == nullptr) {
      g_pool.free_list = cells;
    } else {
      tail->next = cells;
    }
    tail = &cells[kCellsPerBlock - 1];
    g_pool.block[b] = cells;
    g_pool.free_count += kCellsPerBlock;
    g_pool.blocks = b + 1;
  }
  if (g_pool.block[0] == nullptr) {
    // Joining failed: the caller is not a user, so the count stays as it was
    // and a later last user still frees the pool.
    engine_message("PCELL:メモリ確保出来ません\n");
    return 0;
  }
  g_pool.users = 1;
  return 1;
}

void term_cell() {
  --g_pool.users;
  if (g_pool.users > 0) return;
  for (move_cell* b : g_pool.block) dos_free(b);
  g_pool = cell_pool{};
}

move_cell* get_cell(const engine_position* pos, int id, int to, int promote) {
  move_cell* c = g_pool.free_list;
  if (c == nullptr) {
    engine_message("メモリエラー(get_cell): 残りセル=%ld\n", g_pool.free_count);
    std::exit(1);
  }
  g_pool.free_list = c->next;
  --g_pool.free_count;
  c->next = nullptr;
  c->child = nullptr;
  c->value = 0;
  c->from = pos->piece[id].square;
  c->to = static_cast<std::uint8_t>(to);
  c->piece = static_cast<std::uint8_t>(id * 2 + (promote ? 1 : 0));
  int captured = pos->map[to];
  if (captured == kBorder) captured = 0;
  c->captured = static_cast<std::uint8_t>(
      captured == 0 ? 0 : captured * 2 + ((pos->piece[captured].status & kStatusPromoted) ? 1 : 0));
  return c;
}

move_cell* take_cells(long n) {
  if (n <= 0 || n > g_pool.free_count) {
    engine_message("メモリエラー(get_cell): 残りセル=%ld\n", g_pool.free_count);
    std::exit(1);
  }
  move_cell* first = g_pool.free_list;
  move_cell* last = first;
  for (long i = 1; i < n; ++i) last = last->next;
  g_pool.free_list = last->next;
  g_pool.free_count -= n;
  last->next = nullptr;
  return first;
}

void ret_cell(move_cell* cell) {
  if (cell == nullptr) {
    engine_message("NULLがプールへ返された\n");
    std::exit(1);
  }
  cell->next = g_pool.free_list;
  g_pool.free_list = cell;
  ++g_pool.free_count;
}

void free_cell_tree(move_cell* cell) {
  // A cell's child list and its siblings form a binary tree (child left,
  // next right). Rotating each left subtree into the right chain frees the
  // whole tree in one loop without a stack, however wide or deep it is.
  while (cell != nullptr) {
    if (cell->child != nullptr) {
      move_cell* left = cell->child;
      cell->child = left->next;
      left->next = cell;
      cell = left;
    } else {
      move_cell* next = cell->next;
      ret_cell(cell);
      cell = next;
    }
  }
}

int pool_users() { return g_pool.users; }
long pool_free_cells() { return g_pool.free_count; }
int pool_block_count() { return g_pool.blocks; }

}  // namespace mox
