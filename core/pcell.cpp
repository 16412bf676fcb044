// The move-cell pool: blocks taken from far memory once, handed out cell by
// cell in block order the first time and from a stack of returned cells
// after that, and a count of the engine positions that use it. The stack is
// an array of cell addresses rather than a list threaded through the cells,
// so taking cells reads one run of memory instead of following a link into
// each cell in turn.
#include "core/pcell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/rules.h"
#include "engine/memory_block.h"

namespace mox {
namespace {

constexpr long kPoolCells = static_cast<long>(kPoolBlocks) * kCellsPerBlock;

struct cell_pool {
  move_cell* block[kPoolBlocks];
  long free_count;
  int users;
  int blocks;
  // Cells never handed out: from cell `fresh_cell` of block `fresh_block` on.
  int fresh_block;
  int fresh_cell;
  long returned;  // cells on the stack of returned cells
};

cell_pool g_pool;                   // zero: not set up
move_cell* g_returned[kPoolCells];  // the stack of returned cells, last on top
int g_fail_at;                      // fault injector: block requests left before refusals

// The first cell never handed out (the pool is known to hold one), cleared.
move_cell* fresh_cell() {
  move_cell* c = &g_pool.block[g_pool.fresh_block][g_pool.fresh_cell];
  if (++g_pool.fresh_cell == kCellsPerBlock) {
    ++g_pool.fresh_block;
    g_pool.fresh_cell = 0;
  }
  *c = move_cell{};
  return c;
}

// The next free cell (the pool is known not to be empty): the last one
// returned, else the first never handed out.
move_cell* pop_cell() {
  if (g_pool.returned > 0) return g_returned[--g_pool.returned];
  return fresh_cell();
}

void* take_block() {
  if (g_fail_at > 0) {
    if (g_fail_at == 1) return nullptr;  // stays refusing until turned off
    --g_fail_at;
  }
  return dos_alloc(sizeof(move_cell) * kCellsPerBlock);
}

// Ends the program when the pool cannot give n cells.
void need_cells(long n) {
  if (n > 0 && n <= g_pool.free_count) return;
  engine_message("メモリエラー(get_cell): 残りセル=%ld\n", g_pool.free_count);
  std::exit(1);
}

}  // namespace

void pcell_fault_inject(int n) { g_fail_at = n > 0 ? n : 0; }

int init_cell() {
  if (g_pool.block[0] != nullptr) {
    ++g_pool.users;
    return 1;
  }
  g_pool = cell_pool{};
  for (int b = 0; b < kPoolBlocks; ++b) {
    auto* cells = static_cast<move_cell*>(take_block());
    if (cells == nullptr) break;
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
  need_cells(1);
  move_cell* c = pop_cell();
  --g_pool.free_count;
  c->next = nullptr;
  c->child = nullptr;
  c->value = 0;
  c->from = pos->piece[id].square;
  c->to = static_cast<std::uint8_t>(to);
  c->piece = static_cast<std::uint8_t>(id * 2 + (promote ? 1 : 0));
  c->captured = static_cast<std::uint8_t>(captured_byte(pos, to));
  return c;
}

move_cell* take_move_cells(const cell_move* moves, long n) {
  need_cells(n);
  g_pool.free_count -= n;
  move_cell head;
  move_cell* last = &head;
  // The stack's height is kept here while the cells are filled: the byte
  // stores into them could otherwise be taken to change it.
  long top = g_pool.returned;
  for (long i = 0; i < n; ++i) {
    move_cell* c = top > 0 ? g_returned[--top] : fresh_cell();
    std::memcpy(c, &moves[i], sizeof(cell_move));
    c->value = 0;
    c->child = nullptr;
    last->next = c;
    last = c;
  }
  g_pool.returned = top;
  last->next = nullptr;
  return head.next;
}

// A cell came back to the pool twice (more cells back than it holds).
constexpr const char* kReturnedTwice = "同じセルが二度プールへ返された\n";

void ret_cell(move_cell* cell) {
  if (cell == nullptr) {
    engine_message("NULLがプールへ返された\n");
    std::exit(1);
  }
  if (g_pool.returned == kPoolCells) {
    // More cells back than the pool holds: one came back twice.
    engine_message(kReturnedTwice);
    std::exit(1);
  }
  g_returned[g_pool.returned++] = cell;
  ++g_pool.free_count;
}

void free_cell_tree(move_cell* cell) {
  if (cell == nullptr) return;
  // Every cell of the tree goes onto the stack of returned cells, and the
  // stack itself is the work list: the cells above `at` still have their
  // child and next links to follow. No call stack is needed however wide or
  // deep the tree, and the links of several cells can be on their way from
  // memory at once.
  long start = g_pool.returned;
  long top = start;
  auto push = [&top](move_cell* c) {
    if (top == kPoolCells) {
      engine_message(kReturnedTwice);
      std::exit(1);
    }
    __builtin_prefetch(c);
    g_returned[top++] = c;
  };
  push(cell);
  for (long at = start; at < top; ++at) {
    move_cell* c = g_returned[at];
    if (c->child != nullptr) push(c->child);
    if (c->next != nullptr) push(c->next);
  }
  g_pool.returned = top;
  g_pool.free_count += top - start;
}

int pool_users() { return g_pool.users; }
long pool_free_cells() { return g_pool.free_count; }
int pool_block_count() { return g_pool.blocks; }

}  // namespace mox
