// The rules engine: loading a board array into piece-id form, the attacker
// tables, the legality test with its numbered answers, and make and unmake.
// make_eftab, move and re_move touch only the position's fixed arrays and
// the cell pool's free list, so the solver can call them per node.
#include "core/rules.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/square_sets.h"
#include "core/vector_lists.h"
#include "engine/memory_block.h"

namespace mox {
namespace {

// Pieces of each kind in one set, and the first loading entry of each kind.
constexpr int kKindLimit[8] = {2, 2, 2, 4, 4, 4, 4, 18};
// Entries count from 1 within a kind, so the third pawn is entry 22 + 3 = 25. Entry 0 belongs to
// no piece, just as id 0 on the map means an empty square.
constexpr int kKindBase[8] = {0, 2, 4, 6, 10, 14, 18, 22};
constexpr int kLoadingEntries = kMaxPieces + 1;

// Indexed by status: kind + 8 * promoted + 16 * second player.
constexpr const auto& kVectors = vector_lists::kByStatus;

// One sink for the whole program, not one per position; while it is null, messages go to standard
// output.
void (*g_message_sink)(const char*) = nullptr;

int status_side(int status) { return (status & kStatusSecond) ? 1 : 0; }

// The first id of a kind's group that stands in `side`'s hand, or 0.
int hand_piece(const engine_position* pos, int kind, int side) {
  const kind_group& g = pos->group[kind];
  for (int id = g.first; id < g.first + g.count; ++id) {
    const piece_entry& e = pos->piece[id];
    // A piece in hand has its owner's digit, 0 or 1, as its square. Taking the lowest id makes
    // chk_move and cell_for_move pick the same piece for the same drop.
    if (e.square == side && status_side(e.status) == side) return id;
  }
  return 0;
}

// Whether any piece of `side` attacks ban square sq, by the same vector
// lists that make_eftab uses: looking out from sq along each line, the
// first piece met attacks sq when its list holds the step back towards sq
// (sliding, unless it stands next to sq); knights from their jump squares.
bool square_attacked(const engine_position* pos, int sq, int side) {
  // Squares run from 21 to 109, so a king that is in hand (square 0 or 1) counts as not attacked.
  if (sq < 21 || sq > 109) return false;
  // A step of 10 is one rank and a step of 1 is one file; knight jumps are two ranks and one file,
  // hence 19 and 21.
  static constexpr int kLines[8] = {-10, -9, -11, -1, 1, 9, 11, 10};
  static constexpr int kJumps[4] = {-21, -19, 19, 21};
  int side_bit = side ? kStatusSecond : 0;
  auto reaches = [](int status, int step, bool adjacent) {
    for (const move_vector* v = kVectors[status & 31]; v->step != 0; ++v) {
      if (v->step == step) return adjacent || v->slides != 0;
    }
    return false;
  };
  for (int d : kLines) {
    int c = sq + d;
    while (pos->map[c] == 0) c += d;
    int id = pos->map[c];
    if (id == kBorder) continue;
    int status = pos->piece[id].status;
    // The walk goes outwards by d, so a piece met there needs the opposite step -d to hit sq. A
    // piece one step away may use a non-sliding vector; one further off has to slide.
    if ((status & kStatusSecond) == side_bit && reaches(status, -d, c == sq + d)) return true;
  }
  for (int k : kJumps) {
    int c = sq + k;
    // A jump covers two ranks and can pass beyond the end of the map, so the index is tested
    // before the map is read.
    if (c < 0 || c >= kMailboxCells) continue;
    int id = pos->map[c];
    if (id == 0 || id == kBorder) continue;
    int status = pos->piece[id].status;
    if ((status & kStatusSecond) == side_bit && reaches(status, -k, true)) return true;
  }
  return false;
}

[[noreturn]] void eftab_fault(int id, int status, int square, int step) {
  engine_message("\nmake_eftab:異常な動作ベクタテーブルの参照\n");
  engine_message("    id=%d stat=%x(h) 現位置=%d 橘少ﾄ=%d\n", id, status, square, step);
  std::exit(1);
}

}  // namespace

void engine_message(const char* format, ...) {
  // Longer messages are cut to 511 characters. The buffer lives on the stack, so a sink that wants
  // to keep the text has to copy it.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_message_sink != nullptr) {
    g_message_sink(text);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

void set_engine_message_sink(void (*sink)(const char* text)) { g_message_sink = sink; }

const move_vector* const kMoveVectorLists[32] = {
    kVectors[0],  kVectors[1],  kVectors[2],  kVectors[3],  kVectors[4],  kVectors[5],
    kVectors[6],  kVectors[7],  kVectors[8],  kVectors[9],  kVectors[10], kVectors[11],
    kVectors[12], kVectors[13], kVectors[14], kVectors[15], kVectors[16], kVectors[17],
    kVectors[18], kVectors[19], kVectors[20], kVectors[21], kVectors[22], kVectors[23],
    kVectors[24], kVectors[25], kVectors[26], kVectors[27], kVectors[28], kVectors[29],
    kVectors[30], kVectors[31]};

// --- Set-up -------------------------------------------------------------------

engine_position* new_ban() {
  void* block = dos_alloc(sizeof(engine_position));
  void* loading = dos_alloc(sizeof(piece_entry) * kLoadingEntries);
  if (block == nullptr || loading == nullptr) {
    dos_free(block);
    dos_free(loading);
    engine_message("初期化失敗");
    return nullptr;
  }
  if (!init_cell()) {
    dos_free(block);
    dos_free(loading);
    return nullptr;
  }
  // The block is raw memory and the object is built in place, which is why free_ban calls the
  // destructor itself before giving the block back.
  auto* pos = new (block) engine_position{};
  pos->loading = static_cast<piece_entry*>(loading);
  for (int sq = 0; sq < kMailboxCells; ++sq) pos->map[sq] = kBorder;
  for (int rank = 1; rank <= 9; ++rank) {
    // All cells start as border and the 81 squares are then opened as rank * 10 + file + 10, from
    // 21 to 109. Cells ending in 0 stay border and separate the ranks.
    for (int file = 1; file <= 9; ++file) pos->map[rank * 10 + file + 10] = 0;
  }
  // Every piece of the set starts in the box; the two pieces of a pair (and
  // each half of the pawns) are dealt to the two sides.
  pos->loading[0] = piece_entry{255, 3};
  for (int kind = 0; kind < 8; ++kind) {
    for (int i = 0; i < kKindLimit[kind]; ++i) {
      // Gives the first half of a kind to side 0 and the rest to side 1: for four golds 0, 0, 1,
      // 1; for pawns the change comes at i = 9.
      int side = i * 2 / kKindLimit[kind];
      pos->loading[kKindBase[kind] + 1 + i] =
          piece_entry{static_cast<std::uint8_t>(kind | (side ? kStatusSecond : 0)), kInBox};
    }
  }
  pos->side = kSideNotSet;
  return pos;
}

// Answers 0 when loaded, 1 for too many of a kind, 2 for an occupied square, 3 for a bad place and
// 4 for a bad piece code. Squares above 20 are on the board; a hand piece has its side's digit as
// its square.
int load_piece(engine_position* pos, int kind, int side, int square, int promoted) {
  if (kind < 0 || kind > 7 || side < 0 || side > 1 || promoted < 0 || promoted > 1) return 4;
  bool on_square = square > 20;
  // A promoted king or gold has no moves: such a piece code is refused
  // rather than loaded as a piece that attacks nothing and can never move.
  if (on_square && promoted && (kind == kKing || kind == kGold)) return 4;
  // The count goes up before the later tests and is not taken back on a refusal, so a position
  // that refused a piece should be given up, as load_ban does by returning at once.
  int n = ++pos->load_count[kind];
  if (n > kKindLimit[kind]) return 1;
  if (on_square) {
    if (square >= kMailboxCells || pos->map[square] == kBorder) return 3;
    if (pos->map[square] != 0) return 2;
  } else if (square != side) {
    return 3;
  }
  int entry = kKindBase[kind] + n;
  int status = kind | (side ? kStatusSecond : 0) | (on_square && promoted ? kStatusPromoted : 0);
  pos->loading[entry] =
      piece_entry{static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(square)};
  // For now the map holds the loading entry, which is enough to detect a second piece on the
  // square. sort_pieces replaces it with the final id.
  if (on_square) pos->map[square] = static_cast<std::uint8_t>(entry);
  return 0;
}

int load_ban(const board_array& board, engine_position* pos) {
  if (pos->loading == nullptr) return -3;  // loaded once already
  for (int file = 1; file <= 9; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      board_word c = board.w[file * 10 + rank];
      if (c < 0) continue;
      // The board array counts file * 10 + rank, the map rank * 10 + file + 10: word 26 (file 2,
      // rank 6) becomes square 72.
      int r = load_piece(pos, piece_kind_of(c), piece_side(c), rank * 10 + file + 10,
                         piece_promoted(c));
      if (r != 0) return -r;
    }
  }
  for (int side = 0; side < 2; ++side) {
    for (int slot = 1; slot <= 9; ++slot) {
      board_word e = board.w[kHandBase[side] + slot];
      if (e < 0) continue;
      for (int n = e % 10; n > 0; --n) {
        int r = load_piece(pos, e / 10 % 10, side, side, 0);
        if (r != 0) return -r;
      }
    }
  }
  int r = sort_pieces(pos);
  // Faults of the finished position come out as -10, -20 or -30, apart from the -1 to -4 of
  // loading single pieces.
  if (r != 0) return -10 * r;
  board_word s = board.w[kSideToMoveWord];
  pos->side = static_cast<std::int16_t>(s < 0 ? kSideNotSet : s != 0 ? 1 : 0);
  return 0;
}

int sort_pieces(engine_position* pos) {
  pos->piece[0] = piece_entry{255, 3};
  int n = 0;
  for (int kind = 0; kind < 8; ++kind) {
    kind_group& g = pos->group[kind];
    g = kind_group{0, 0};
    for (int i = 1; i <= kKindLimit[kind]; ++i) {
      const piece_entry& e = pos->loading[kKindBase[kind] + i];
      // Pieces in the box get no id. The others are numbered from 1 without gaps, kind after kind,
      // so a group is fully described by its first id and its count; hand_piece and check_position
      // rely on this.
      if (e.square == kInBox) continue;
      pos->piece[++n] = e;
      if (g.count++ == 0) g.first = static_cast<std::int16_t>(n);
    }
  }
  pos->id_end = static_cast<std::int16_t>(n + 1);
  pos->board_ids[0] = pos->board_ids[1] = 0;
  pos->hand_ids[0] = pos->hand_ids[1] = 0;
  for (int id = 1; id <= n; ++id) {
    const piece_entry& e = pos->piece[id];
    // Ids are used as bit numbers in 64-bit sets, which the 40 pieces fit. For a piece in hand the
    // square is the side digit and serves directly as index into hand and hand_ids.
    if (e.square > 20) {
      pos->map[e.square] = static_cast<std::uint8_t>(id);
      pos->board_ids[status_side(e.status)] |= std::uint64_t{1} << id;
    } else {
      ++pos->hand[e.square][e.status & kStatusKind];
      pos->hand_ids[e.square] |= std::uint64_t{1} << id;
    }
  }
  // Has to run after ids and squares are settled and before check_position, whose pawn test reads
  // the square sets.
  rebuild_square_sets(pos);
  dos_free(pos->loading);
  // The null pointer also marks the position as loaded: load_ban refuses a second load by it.
  pos->loading = nullptr;
  return check_position(pos);
}

int check_position(engine_position* pos) {
  // Id 0 means that the side has no king. One king or none is accepted, and chk_move then leaves
  // out the check test for a side without one.
  pos->king[0] = pos->king[1] = 0;
  const kind_group& kings = pos->group[kKing];
  if (kings.count == 1) {
    pos->king[status_side(pos->piece[kings.first].status)] = kings.first;
  } else if (kings.count == 2) {
    int a = kings.first, b = kings.first + 1;
    int sa = status_side(pos->piece[a].status), sb = status_side(pos->piece[b].status);
    if (sa == sb) return 2;
    pos->king[sa] = static_cast<std::int16_t>(a);
    pos->king[sb] = static_cast<std::int16_t>(b);
  }
  for (int id = 1; id < pos->id_end; ++id) {
    const piece_entry& e = pos->piece[id];
    // Masking with kind and promotion together leaves out promoted pawns, which may share a file
    // with an unpromoted one.
    if ((e.status & (kStatusKind | kStatusPromoted)) == kPawn && e.square > 20 &&
        pawn_on_file(pos, e.square, status_side(e.status))) {
      return 1;
    }
    // Square 71 is on rank 6, outside both promotion zones, so the answer depends on the piece's
    // own square alone. "Must promote" there means the piece could never move on from it, such as
    // a first player's pawn on rank 1.
    if (promotion_rule(e, 71, e.square) == 2) return 3;
  }
  return 0;
}

void free_ban(engine_position* pos) {
  if (pos == nullptr) return;
  // Cells of moves still on the stack go back first, while the cell pool exists; term_cell then
  // ends the pool that new_ban set up with init_cell.
  free_cell_tree(pos->stack);
  dos_free(pos->loading);
  term_cell();
  pos->~engine_position();
  dos_free(pos);
}

// --- Rule tests -----------------------------------------------------------------

namespace {

// The single step that leads from one square to the other along a line, or the whole jump for a
// knight, or 0 when neither fits. The tens difference is the rank difference, as files take the
// digits 1 to 9.
constexpr int compute_step(int from, int to) {
  int r = to / 10 - from / 10;
  int d = to - from;
  if (r > 8 || r < -8) return 0;
  switch (r) {
    case 0:
      return d <= 0 ? -1 : 1;
    case 1:
      return (d == 9 || d == 10 || d == 11) ? d : 0;
    case -1:
      return (d == -9 || d == -10 || d == -11) ? d : 0;
    // Two ranks apart is the one distance where knights come in: 19 and 21 are returned whole,
    // while 18, 20 and 22 are two steps of 9, 10 and 11.
    case 2:
      switch (d) {
        case 18:
          return 9;
        case 19:
          return 19;
        case 20:
          return 10;
        case 21:
          return 21;
        case 22:
          return 11;
        default:
          return 0;
      }
    case -2:
      switch (d) {
        case -18:
          return -9;
        case -19:
          return -19;
        case -20:
          return -10;
        case -21:
          return -21;
        case -22:
          return -11;
        default:
          return 0;
      }
    default:
      // From three ranks on only straight and diagonal lines remain: from 87 to 57, r is -3 and d
      // is -30 = 10 * r, so the step is -10.
      if (d == 9 * r) return r > 0 ? 9 : -9;
      if (d == 10 * r) return r > 0 ? 10 : -10;
      if (d == 11 * r) return r > 0 ? 11 : -11;
      return 0;
  }
}

constexpr step_between_table make_step_table() {
  step_between_table t{};
  for (int from = 0; from < kMailboxCells; ++from) {
    for (int to = 0; to < kMailboxCells; ++to) {
      t.step[from][to] = static_cast<std::int8_t>(compute_step(from, to));
    }
  }
  return t;
}

constexpr vector_reach_table make_reach_table() {
  vector_reach_table t{};
  for (int st = 0; st < 32; ++st) {
    for (const move_vector* v = kVectors[st]; v->step != 0; ++v) {
      // Adding 22 turns the negative steps into valid indexes. The value tells how far the step
      // carries: 0 not at all, 1 one step, 2 sliding.
      t.reach[st][v->step + 22] = v->slides ? 2 : 1;
    }
  }
  return t;
}

}  // namespace

constexpr step_between_table kStepBetween = make_step_table();
constexpr vector_reach_table kVectorReach = make_reach_table();

int step_between(int from, int to) {
  // The casts turn negative squares into large numbers, so one comparison per square catches both
  // ends. Squares outside the table are computed directly.
  if (static_cast<unsigned>(from) < kMailboxCells && static_cast<unsigned>(to) < kMailboxCells)
    return kStepBetween.step[from][to];
  return compute_step(from, to);
}

int can_reach(const engine_position* pos, int status, int from, int to) {
  int s = step_between(from, to);
  if (s == 0) return 0;
  // A status's vector list holds each step at most once.
  int reach = kVectorReach.reach[status & 31][s + 22];
  if (reach == 0) return 0;
  for (int sq = from + s; sq >= 0 && sq < kMailboxCells; sq += s) {
    // The destination is tested before its contents, so an occupied one is reached. Whose piece
    // stands there is not looked at; chk_move has refused an own piece before it asks.
    if (sq == to) return 1;
    if (pos->map[sq] != 0 || reach == 1) return 0;
  }
  return 0;
}

// Answers 0 when the piece may not promote, 1 when it may choose and 2 when it must, because it
// would have no move left from its destination. Hand squares, below 21, give 0.
int promotion_rule(const piece_entry& entry, int from, int to) {
  int kind = entry.status & kStatusKind;
  if ((entry.status & kStatusPromoted) || kind == kKing || kind == kGold || from < 21 || to < 21)
    return 0;
  if (!(entry.status & kStatusSecond)) {
    // Entering, leaving or moving inside the zone is enough. For the first player it is ranks 1 to
    // 3, squares 21 to 49; for the second, ranks 7 to 9, from 81 up.
    if (from > 50 && to > 50) return 0;
    if (kind == kKnight && to <= 40) return 2;
    if ((kind == kLance || kind == kPawn) && to <= 30) return 2;
    return 1;
  }
  if (from < 81 && to < 81) return 0;
  if (kind == kKnight && to >= 91) return 2;
  if ((kind == kLance || kind == kPawn) && to >= 101) return 2;
  return 1;
}

int drop_allowed(const engine_position* pos, const piece_entry& entry, int square) {
  // Border cells are not 0 on the map, so this test refuses them together with occupied squares.
  if (square < 0 || square >= kMailboxCells || pos->map[square] != 0) return 0;
  int kind = entry.status & kStatusKind;
  bool second = entry.status & kStatusSecond;
  // The limits mirror the forced promotions above: a first player's knight needs rank 3 or beyond
  // (41 up), a lance or pawn rank 2 (31 up).
  if (kind == kKnight) return second ? square < 91 : square >= 41;
  if (kind == kLance || kind == kPawn) return second ? square < 101 : square >= 31;
  return 1;
}

int pawn_on_file(const engine_position* pos, int square, int side) {
  int file = square % 10;
  if (file < 1 || file > 9) return 0;
  // The side's unpromoted pawns on the file, the square itself left out.
  square_set others = kSquareSets.file[file - 1];
  // check_position asks for a pawn that is already on the square, which must not count as its own
  // neighbour on the file.
  if (square >= 21 && square <= 109) others &= ~square_bit(square);
  return (pos->mover_squares[side ? 1 : 0][kMovesPawn] & others) != 0 ? 1 : 0;
}

// --- Attacks ----------------------------------------------------------------------

namespace {

// Adds the attacks of the given pieces to their side's tables, highest id
// first (each square's list then holds its attackers in descending id).
void add_attacks(engine_position* pos, std::uint64_t ids) {
  while (ids != 0) {
    // Picks the highest set bit: with ids 3 and 17 in the set, 17 comes first. The loop condition
    // keeps 0 away from __builtin_clzll, whose result for 0 is undefined.
    int id = 63 - __builtin_clzll(ids);
    ids &= ~(std::uint64_t{1} << id);
    const piece_entry& e = pos->piece[id];
    int side = status_side(e.status);
    for (const move_vector* v = move_vectors(e.status); v->step != 0; ++v) {
      int sq = e.square;
      for (;;) {
        sq += v->step;
        int c = pos->map[sq];
        if (c == kBorder) break;
        if (sq < 21 || sq > 109) eftab_fault(id, e.status, e.square, v->step);
        std::uint8_t& n = pos->attack_count[side][sq];
        // Attackers beyond the limit are dropped; as ids come in descending order, those left out
        // are the lowest.
        if (n < kMaxAttackers) pos->attack_id[side][sq][n++] = static_cast<std::uint8_t>(id);
        // The square of the first piece met is counted before the walk stops, whichever side owns
        // it, so the tables show protected pieces as well as attacked ones.
        if (c != 0 || !v->slides) break;
      }
    }
  }
}

}  // namespace

void make_eftab(engine_position* pos) {
  if (pos->eftab_valid) return;
  // Clearing the counts is enough: list entries at or beyond a square's count are leftovers and
  // have no meaning.
  std::memset(pos->attack_count, 0, sizeof pos->attack_count);
  add_attacks(pos, pos->board_ids[0] | pos->board_ids[1]);
  pos->eftab_valid = 1;
}

void make_side_eftab(engine_position* pos, int side) {
  if (pos->eftab_valid) return;
  // Only one side is rebuilt and eftab_valid stays 0, so the other side's table may be out of date
  // and a later make_eftab does both again.
  std::memset(pos->attack_count[side], 0, sizeof pos->attack_count[side]);
  add_attacks(pos, pos->board_ids[side]);
}

int effect_count(const engine_position* pos, int square, int side) {
  if (square < 21 || square > 109 || side < 0 || side > 1) return 0;
  return pos->attack_count[side][square];
}

// --- Moves --------------------------------------------------------------------------

move_cell* cell_for_move(engine_position* pos, int from, int to, int kind, int promote) {
  // For a drop, from is the side digit 0 or 1 and picks the hand to search; for a board move kind
  // is not used.
  int id = from > 20 ? pos->map[from] : hand_piece(pos, kind, from);
  return get_cell(pos, id, to, promote);
}

// Plays the move without testing it; chk_move is the place for that. An answer of 1 means that no
// cell was to be had and the position is unchanged.
int move(engine_position* pos, int from, int to, int kind, int promote) {
  move_cell* c = cell_for_move(pos, from, to, kind, promote);
  if (c == nullptr) return 1;
  c->child = pos->stack;
  pos->stack = c;
  // A cell keeps the id shifted left by one with the promotion in bit 0: piece 12 promoting is 25.
  // The captured field is built the same way, its bit 0 telling that the piece was promoted when
  // taken.
  int id = c->piece >> 1;
  piece_entry& p = pos->piece[id];
  int side = status_side(p.status);
  // The square sets depend on status and square together, so the piece is taken out with its old
  // values here and put in with its new ones only after promotion and capture are done.
  if (from > 20) toggle_square(pos, p.status, from);
  p.square = static_cast<std::uint8_t>(to);
  pos->map[to] = static_cast<std::uint8_t>(id);
  if (c->piece & 1) p.status |= kStatusPromoted;
  if (from <= 20) {
    if (--pos->hand[side][p.status & kStatusKind] < 0) engine_message("move:手駒枚数Error ");
    pos->board_ids[side] |= std::uint64_t{1} << id;
    pos->hand_ids[side] &= ~(std::uint64_t{1} << id);
  } else {
    pos->map[from] = 0;
  }
  int cap = c->captured >> 1;
  if (cap != 0) {
    pos->board_ids[other_side(side)] &= ~(std::uint64_t{1} << cap);
    pos->hand_ids[side] |= std::uint64_t{1} << cap;
    piece_entry& q = pos->piece[cap];
    // This has to come before the status changes: the captured piece leaves the sets as what it
    // was, then turns unpromoted and changes owner. Its earlier promotion survives in the cell for
    // re_move.
    toggle_square(pos, q.status, to);
    ++pos->hand[side][q.status & kStatusKind];
    q.status = static_cast<std::uint8_t>((q.status & kStatusKind) | (side ? kStatusSecond : 0));
    q.square = static_cast<std::uint8_t>(side);
  }
  toggle_square(pos, p.status, to);
  pos->eftab_valid = 0;
  if (pos->side != kSideNotSet) pos->side = static_cast<std::int16_t>(other_side(side));
  return 0;
}

int re_move(engine_position* pos) {
  move_cell* c = pos->stack;
  // With no move on the stack there is nothing to undo, which counts as success.
  if (c == nullptr) return 0;
  int id = c->piece >> 1;
  piece_entry& p = pos->piece[id];
  int side = status_side(p.status);
  int cap = c->captured >> 1;
  if (cap != 0) {
    int kind = pos->piece[cap].status & kStatusKind;
    if (pos->hand[side][kind] <= 0) {
      // Checked before anything changes; the move stays on the stack.
      engine_message("re_move:手駒枚数Error side=%d code=%d", side, kind);
      return 1;
    }
  }
  if (pos->side != kSideNotSet) pos->side = static_cast<std::int16_t>(side);
  // The reverse of move: the piece leaves the sets with the status it has on the destination, and
  // only then loses a promotion gained by this move.
  toggle_square(pos, p.status, c->to);
  p.square = c->from;
  if (c->piece & 1) p.status &= ~kStatusPromoted;
  if (c->from > 20) {
    pos->map[c->from] = static_cast<std::uint8_t>(id);
    toggle_square(pos, p.status, c->from);
  } else {
    ++pos->hand[side][p.status & kStatusKind];
    p.status &= ~kStatusPromoted;
    pos->board_ids[side] &= ~(std::uint64_t{1} << id);
    pos->hand_ids[side] |= std::uint64_t{1} << id;
  }
  if (cap != 0) {
    pos->board_ids[other_side(side)] |= std::uint64_t{1} << cap;
    pos->hand_ids[side] &= ~(std::uint64_t{1} << cap);
    piece_entry& q = pos->piece[cap];
    --pos->hand[side][q.status & kStatusKind];
    // The captured piece goes back to the side opposite the mover, with its promotion taken from
    // bit 0 of the cell.
    q.status = static_cast<std::uint8_t>((q.status & kStatusKind) | (side ? 0 : kStatusSecond) |
                                         ((c->captured & 1) ? kStatusPromoted : 0));
    q.square = c->to;
    pos->map[c->to] = static_cast<std::uint8_t>(cap);
    toggle_square(pos, q.status, c->to);
  } else {
    pos->map[c->to] = 0;
  }
  // The link has to be read before ret_cell gives the cell back to the pool.
  pos->stack = c->child;
  ret_cell(c);
  pos->eftab_valid = 0;
  return 0;
}

// --- Legality -------------------------------------------------------------------------

int chk_move(engine_position* pos, int from, int to, int kind, int promote) {
  if (to < 0 || to >= kMailboxCells || from < 0 || from >= kMailboxCells) return kRuleMalformed;
  int id;
  if (from < 21) {
    if (from > 1 || kind < 0 || kind > 7 || pos->hand[from][kind] <= 0) return kRuleMalformed;
    id = hand_piece(pos, kind, from);
    if (id == 0) return kRuleMalformed;
    // For a drop, from is also the side. The second-pawn test comes before the drop test, so a
    // pawn that fails both is answered as a double pawn.
    if (kind == kPawn && pawn_on_file(pos, to, from)) return kRuleDoublePawn;
    if (promote) return kRuleCannotPromote;
    if (!drop_allowed(pos, pos->piece[id], to)) return kRuleCannotDrop;
  } else {
    id = pos->map[from];
    if (id == 0 || id == kBorder || pos->map[to] == kBorder) return kRuleMalformed;
    const piece_entry& p = pos->piece[id];
    int target = pos->map[to];
    if (target != 0 && status_side(pos->piece[target].status) == status_side(p.status))
      return kRuleCannotMove;
    if (!can_reach(pos, p.status, from, to)) return kRuleCannotMove;
    int rule = promotion_rule(p, from, to);
    if (rule == 0 && promote) return kRuleCannotPromote;
    if (rule == 2 && !promote) return kRuleMustPromote;
  }
  // Without a side to move, a move that passed the tests so far is legal; turn and check are not
  // looked at.
  if (pos->side == kSideNotSet) return kRuleLegal;
  int side = status_side(pos->piece[id].status);
  if (side != pos->side) return kRuleWrongSide;
  int king = pos->king[side];
  if (king == 0) return kRuleLegal;
  int enemy = other_side(side);
  make_eftab(pos);
  // The attackers are counted before the move to tell two answers apart at the end: a king that
  // was in check and still is, and one that this move exposes.
  int before = effect_count(pos, pos->piece[king].square, enemy);
  if (move(pos, from, to, kind, promote) != 0) return kRuleMalformed;
  // The position after the move needs only one answer: is the king (read
  // again, it may have moved) attacked. A direct scan gives it without
  // rebuilding the tables, which then still describe the position once the
  // move is unmade, so the next test at this node reuses them.
  bool after = square_attacked(pos, pos->piece[king].square, enemy);
  if (re_move(pos) != 0) return kRuleMalformed;
  // Both move and re_move clear the flag, but the position is again the one the tables were built
  // for. This holds only as long as re_move restores what move changed.
  pos->eftab_valid = 1;
  if (before > 0 && after) return kRuleStillInCheck;
  if (after) return kRuleKingAttacked;
  return kRuleLegal;
}

int check_move(const board_array& board, const move_record& m) {
  // A record that turns a promoted piece back would be made by the board
  // primitives as an unpromoted piece on the destination: refused.
  if (piece_promoted(m.piece_before) == 1 && piece_promoted(m.piece_after) == 0)
    return kRuleMalformed;
  // A board place becomes a ban square, a hand or box place its side digit;
  // a negative place or a board place off the nine files and ranks becomes
  // -1, which chk_move answers as malformed.
  auto place = [](int p) {
    if (p < 0) return -1;
    // Places ending in 0 are board squares, file * 100 + rank * 10: 260 becomes 60 + 2 + 10 = 72.
    // Others give their tens digit, so 13 becomes 1.
    if (p % 10 != 0) return p / 10 % 10;
    int file = p / 100, rank = p / 10 % 10;
    if (file < 1 || file > 9 || rank < 1) return -1;
    return rank * 10 + file + 10;
  };
  int from = place(m.from);
  int to = place(m.to);
  int kind = piece_kind_of(m.piece_after);
  // A piece that was promoted before the move is not promoting now; passing 1 for it would make
  // chk_move refuse the move.
  int promote = (piece_promoted(m.piece_before) == 0 && piece_promoted(m.piece_after) == 1) ? 1 : 0;
  engine_position* pos = new_ban();
  if (pos == nullptr) return kRuleNoEngine;
  int code = load_ban(board, pos);
  if (code != 0) {
    // Loading faults become positive hundreds: -2, two pieces on a square, gives 200, and -10, two
    // pawns on a file, gives 1000.
    code = -code * 100;
  } else {
    code = chk_move(pos, from, to, kind, promote);
  }
  free_ban(pos);
  return code;
}

}  // namespace mox
