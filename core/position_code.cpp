// Position code, move code and position hash. See position_code.h for the
// byte layout and the canonical order within a kind group.
#include "core/position_code.h"

#include <bit>
#include <cstring>

#include "core/board_ops.h"

namespace mox {
namespace {

constexpr int kCountWidth[8] = {2, 2, 2, 3, 3, 3, 3, 5};
constexpr int kCountShift[8] = {0, 2, 4, 6, 9, 12, 15, 18};

// Sort keys of apply_move_code: unpromoted pieces in play below 256,
// promoted ones from 256, and the box after all of them, which is the order
// pack_position writes.
constexpr int kKeyPromoted = 256;
constexpr int kKeyBox = 0x300;

bool square_place(int place) { return place >= 11 && place <= 99 && place % 10 != 0; }

// A place of a location byte or a move code's destination.
bool location_valid(int place) {
  return place == kPlaceFirstHand || place == kPlaceSecondHand || place == kPlaceBox ||
         square_place(place);
}

// The two place tests as tables over the 7-bit place.
struct place_tables {
  bool square[128] = {};
  bool valid[128] = {};
  constexpr place_tables() {
    for (int p = 0; p < 128; ++p) {
      square[p] = p >= 11 && p <= 99 && p % 10 != 0;
      valid[p] = square[p] || p == kPlaceFirstHand || p == kPlaceSecondHand || p == kPlaceBox;
    }
  }
};
constexpr place_tables kPlaces;
constexpr const bool* kSquarePlace = kPlaces.square;
constexpr const bool* kLocationValid = kPlaces.valid;

// The sort key of each location byte before promotion is added: -1 for a
// place that is none, kKeyBox for the box, place * 2 for a hand, and
// place * 2 + side for a square.
// written_back: the byte is the one written back for its key (the box as
// 127, a hand without bit 7).
struct byte_key_table {
  std::int16_t key[256] = {};
  bool written_back[256] = {};
  constexpr byte_key_table() {
    for (int b = 0; b < 256; ++b) {
      const int place = b & 0x7F;
      if (!kPlaces.valid[place]) {
        key[b] = -1;
      } else if (place == kPlaceBox) {
        key[b] = kKeyBox;
        written_back[b] = b == kPlaceBox;
      } else {
        key[b] = static_cast<std::int16_t>(place * 2 + (kPlaces.square[place] ? b >> 7 : 0));
        written_back[b] = kPlaces.square[place] || b == place;
      }
    }
  }
};
constexpr byte_key_table kByteKeys;

int byte_place(std::uint8_t b) { return b & 0x7F; }

// The side of the piece of a location byte: bit 7 on the board, the place
// for a hand, 0 in the box.
int byte_side(std::uint8_t b) {
  int place = byte_place(b);
  if (place == kPlaceFirstHand || place == kPlaceSecondHand) return place;
  if (place == kPlaceBox) return 0;
  return b >> 7;
}

void put_count_word(position_code& code, std::uint32_t word) {
  for (int i = 0; i < 4; ++i)
    code.bytes[kCountWordOffset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::uint32_t pack_counts(const int counts[8]) {
  std::uint32_t word = 0;
  for (int k = 7; k >= 0; --k) {
    word = (word << kCountWidth[k]) + static_cast<std::uint32_t>(counts[k]);
  }
  return word;
}

// First free (box) slot of the kind's group, or -1.
int free_slot(const position_code& code, int kind) {
  for (int i = kGroupFirst[kind]; i < kGroupFirst[kind] + kGroupSize[kind]; ++i) {
    if (code.bytes[i] == kPlaceBox) return i;
  }
  return -1;
}

// The piece code of a slot as the decoders read it.
board_word slot_piece(const position_code& code, int slot) {
  return make_piece(byte_side(code.bytes[slot]), slot_kind(slot), slot_promoted(code, slot));
}

// A square place 11..99 as file*100 + rank*10 (a board square code).
board_word square_to_place(int place) {
  return static_cast<board_word>(place / 10 * 100 + place % 10 * 10);
}

// The first slot other than `skip` whose place byte (either side) is place,
// or -1. Eight bytes at a time: a byte equal to the place becomes zero, and
// every zero byte is flagged (a flag above a zero byte may be false, so each
// flag is checked against the byte itself).
int first_on_place(const position_code& code, int place, int skip) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t pattern = kOnes * static_cast<std::uint64_t>(place);
    for (int w = 0; w < kPieceSlots; w += 8) {
      std::uint64_t word;
      std::memcpy(&word, code.bytes + w, 8);
      const std::uint64_t y = (word & ~kHigh) ^ pattern;
      std::uint64_t flags = (y - kOnes) & ~y & kHigh;
      while (flags != 0) {
        const int i = w + std::countr_zero(flags) / 8;
        if (i != skip && (code.bytes[i] & 0x7F) == place) return i;
        flags &= flags - 1;
      }
    }
    return -1;
  } else {
    for (int i = 0; i < kPieceSlots; ++i) {
      if (i != skip && (code.bytes[i] & 0x7F) == place) return i;
    }
    return -1;
  }
}

}  // namespace

std::uint32_t code_count_word(const position_code& code) {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = (word << 8) | code.bytes[kCountWordOffset + i];
  return word;
}

int code_kind_count(const position_code& code, int kind) {
  return static_cast<int>((code_count_word(code) >> kCountShift[kind]) &
                          ((1u << kCountWidth[kind]) - 1));
}

int slot_kind(int slot) {
  for (int k = 0; k < 8; ++k) {
    if (slot < kGroupFirst[k] + kGroupSize[k]) return k;
  }
  return 7;
}

int slot_promoted(const position_code& code, int slot) {
  if (code.bytes[slot] == kPlaceBox) return 0;
  int kind = slot_kind(slot);
  return slot - kGroupFirst[kind] >= code_kind_count(code, kind) ? 1 : 0;
}

void init_position_code(position_code& code, int even) {
  for (int i = 0; i < kPieceSlots; ++i) code.bytes[i] = kPlaceBox;
  put_count_word(code, 0);
  if (even == 0) return;
  static constexpr std::uint8_t kEvenPieces[22] = {
      179, 59,            // kings
      28,  210,           // rooks
      150, 88,            // bishops
      169, 49,  189, 69,  // golds
      159, 39,  199, 79,  // silvers
      149, 29,  209, 89,  // knights
      139, 19,  219, 99,  // lances
  };
  for (int i = 0; i < 22; ++i) code.bytes[i] = kEvenPieces[i];
  for (int f = 1; f <= 9; ++f) {
    code.bytes[22 + 2 * (f - 1)] = static_cast<std::uint8_t>(128 + f * 10 + 3);
    code.bytes[23 + 2 * (f - 1)] = static_cast<std::uint8_t>(f * 10 + 7);
  }
  const int counts[8] = {2, 2, 2, 4, 4, 4, 4, 18};
  put_count_word(code, pack_counts(counts));
}

int pack_position(const board_array& board, position_code& code) {
  position_code out;
  init_position_code(out, 0);
  int counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int side = 0; side < 2; ++side) {
    for (int s = 1; s <= 9; ++s) {
      board_word entry = board.w[kHandBase[side] + s];
      if (entry < 0) continue;
      if (entry >= 200 || entry / 10 % 10 > 7) return kCodeBadPiece;
      int kind = entry / 10 % 10;
      for (int n = entry % 10; n > 0; --n) {
        int slot = free_slot(out, kind);
        if (slot < 0) return kCodeTooMany;
        out.bytes[slot] = static_cast<std::uint8_t>(side);
        ++counts[kind];
      }
    }
  }
  // Unpromoted pieces on the squares first, then the promoted ones.
  for (int promoted = 0; promoted <= 1; ++promoted) {
    for (int f = 1; f <= 9; ++f) {
      for (int r = 1; r <= 9; ++r) {
        board_word piece = board.w[f * 10 + r];
        if (piece < 0) continue;
        if (!piece_code_valid(piece)) return kCodeBadPiece;
        if (piece_promoted(piece) != promoted) continue;
        int kind = piece_kind_of(piece);
        int slot = free_slot(out, kind);
        if (slot < 0) return kCodeTooMany;
        out.bytes[slot] = static_cast<std::uint8_t>(piece_side(piece) * 128 + f * 10 + r);
        if (promoted == 0) ++counts[kind];
      }
    }
  }
  put_count_word(out, pack_counts(counts));
  code = out;
  return kCodeOk;
}

int unpack_position(const position_code& code, board_array& board) {
  bool taken[100] = {};
  for (int i = 0; i < kPieceSlots; ++i) {
    int place = byte_place(code.bytes[i]);
    if (!location_valid(place)) return kCodeBadPlace;
    if (square_place(place)) {
      if (taken[place]) return kCodeCorrupt;
      taken[place] = true;
    }
  }
  for (int f = 1; f <= 9; ++f) {
    for (int r = 1; r <= 9; ++r) board.w[f * 10 + r] = kNoPiece;
  }
  for (int side = 0; side < 2; ++side) {
    for (int s = 1; s <= 9; ++s) board.w[kHandBase[side] + s] = kNoPiece;
  }
  for (int i = 0; i < kPieceSlots; ++i) {
    int place = byte_place(code.bytes[i]);
    if (place == kPlaceBox) continue;
    board_word piece = slot_piece(code, i);
    if (square_place(place)) {
      board.w[place] = piece;
    } else {
      // A group holds no more pieces than a hand can, so this never refuses.
      (void)hand_add(board, piece, 0, place);
    }
  }
  return kCodeOk;
}

move_code make_move_code(const position_code& code, int from, int to, int promote, int second,
                         int kind) {
  if (!location_valid(to) || kind < 0 || kind > 7) return kNoMove;
  int slot = -1;
  if (square_place(from)) {
    for (int i = 0; i < kPieceSlots; ++i) {
      if (byte_place(code.bytes[i]) == from) {
        slot = i;
        break;
      }
    }
  } else if (from == kPlaceFirstHand || from == kPlaceSecondHand || from == kPlaceBox) {
    for (int i = kGroupFirst[kind]; i < kGroupFirst[kind] + kGroupSize[kind]; ++i) {
      if (byte_place(code.bytes[i]) == from) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return kNoMove;
  int mc = slot + to * 64;
  if (promote != 0) mc |= 1 << 13;
  if (second != 0) mc |= 1 << 14;
  return static_cast<move_code>(mc);
}

move_code pack_move_record(const move_record& record, const position_code& code) {
  if (!piece_code_valid(record.piece_before)) return kNoMove;
  const int kind = piece_kind_of(record.piece_before);
  int a, b, where;
  split_place(record.from, a, b, where);
  if (!place_valid(a, b, where)) return kNoMove;
  int from_byte;
  if (where == 0) {
    from_byte = piece_side(record.piece_before) * 128 + a * 10 + b;
  } else if (where == 1) {
    from_byte = b;
  } else {
    from_byte = kPlaceBox;
  }
  int slot = -1;
  for (int i = kGroupFirst[kind]; i < kGroupFirst[kind] + kGroupSize[kind]; ++i) {
    if (code.bytes[i] == from_byte) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return kNoMove;
  split_place(record.to, a, b, where);
  if (!place_valid(a, b, where)) return kNoMove;
  int to_place = where == 0 ? a * 10 + b : where == 1 ? b : kPlaceBox;
  int mc = slot + to_place * 64;
  const board_word after = record.piece_after;
  if (after >= 0 && piece_side(after) == 1) mc |= 1 << 14;
  if (after >= 0 && piece_promoted(after) == 1 && piece_promoted(record.piece_before) == 0) {
    mc |= 1 << 13;
  }
  return static_cast<move_code>(mc);
}

int unpack_move_code(const position_code& code, int mc, move_record& record) {
  if (mc < 0 || mc > 0x7FFF) return kCodeBadSlot;
  const int slot = mc & 63;
  if (slot >= kPieceSlots) return kCodeBadSlot;
  const int dest = (mc >> 6) & 127;
  const int source = byte_place(code.bytes[slot]);
  if (!location_valid(dest) || !location_valid(source)) return kCodeBadPlace;
  const int kind = slot_kind(slot);
  move_record out;
  out.piece_before = slot_piece(code, slot);
  if (square_place(source)) {
    out.from = square_to_place(source);
  } else if (source == kPlaceBox) {
    out.from = kPieceBoxPlace;
  } else {
    out.from = static_cast<board_word>(source * 10 + 1);
  }
  if (square_place(dest)) {
    out.to = square_to_place(dest);
    int promoted = (piece_promoted(out.piece_before) == 1 || (mc & (1 << 13)) != 0) ? 1 : 0;
    out.piece_after = make_piece((mc >> 14) & 1, kind, promoted);
    out.captured = kNoPiece;
    for (int i = 0; i < kPieceSlots; ++i) {
      if (i != slot && byte_place(code.bytes[i]) == dest) {
        out.captured = slot_piece(code, i);
        break;
      }
    }
  } else {
    out.to = dest == kPlaceBox ? kPieceBoxPlace : static_cast<board_word>(dest * 10 + 1);
    out.piece_after = make_piece(0, kind, 0);
    out.captured = kNoPiece;
  }
  record = out;
  return kCodeOk;
}

int apply_move_code(position_code& code, int mc) {
  if (mc < 0) return kCodeOk;
  if (mc > 0x7FFF) return kCodeBadSlot;
  const int slot = mc & 63;
  if (slot >= kPieceSlots) return kCodeBadSlot;
  const int dest = (mc >> 6) & 127;
  if (!kLocationValid[dest]) return kCodeBadPlace;
  // Sort keys, group by group: the count word is read once, and a piece is
  // promoted when its index within its group is at least its kind's count.
  // A group whose keys are in order and whose bytes are already in the form
  // written back, and which the move does not touch, comes out as it is, so
  // only its count of unpromoted pieces is needed from it.
  //
  // A code this routine has just produced is in that form in every group
  // (valid places, keys in order, bytes as written back, each count field
  // the number of unpromoted pieces in play), so when the input is the last
  // result, the groups the move does not touch are not looked at at all.
  thread_local position_code last_result;
  thread_local bool have_last = false;
  const bool known =
      have_last && std::memcmp(code.bytes, last_result.bytes, kPositionCodeBytes) == 0;
  // The first other piece on the destination (its place byte, either side).
  int captured = -1;
  if (kSquarePlace[dest]) captured = first_on_place(code, dest, slot);
  const int mover_kind = slot_kind(slot);
  const int captured_kind = captured >= 0 ? slot_kind(captured) : -1;
  int keys[kPieceSlots];
  bool as_is[8];
  std::uint32_t unpromoted_in[8];
  const std::uint32_t counts_in = code_count_word(code);
  for (int k = 0; k < 8; ++k) {
    const int first = kGroupFirst[k];
    const int unpromoted =
        static_cast<int>((counts_in >> kCountShift[k]) & ((1u << kCountWidth[k]) - 1));
    if (known && k != mover_kind && k != captured_kind) {
      as_is[k] = true;
      unpromoted_in[k] = static_cast<std::uint32_t>(unpromoted);
      continue;
    }
    bool in_order = true;
    std::uint32_t count = 0;
    int previous = -1;
    for (int i = first; i < first + kGroupSize[k]; ++i) {
      const std::uint8_t b = code.bytes[i];
      int key = kByteKeys.key[b];
      if (key < 0) return kCodeBadPlace;
      if (key != kKeyBox) {
        if (i - first >= unpromoted) {
          key += kKeyPromoted;
        } else {
          ++count;
        }
      }
      in_order = in_order && key >= previous && kByteKeys.written_back[b];
      previous = key;
      keys[i] = key;
    }
    as_is[k] = in_order;
    unpromoted_in[k] = count;
  }
  as_is[mover_kind] = false;
  const int second = (mc >> 14) & 1;
  if (kSquarePlace[dest]) {
    if (captured >= 0) {
      keys[captured] = second * 2;  // the captured piece goes unpromoted into the mover's hand
      as_is[captured_kind] = false;
    }
    int kept = keys[slot] == kKeyBox ? 0 : keys[slot] & (kKeyPromoted | 1);
    keys[slot] = kept | dest * 2 | ((mc & (1 << 13)) != 0 ? kKeyPromoted : 0) | second;
  } else {
    keys[slot] = dest == kPlaceBox ? kKeyBox : dest * 2;
  }
  std::uint32_t counts_out = 0;
  for (int k = 0; k < 8; ++k) {
    if (as_is[k]) {
      counts_out += unpromoted_in[k] << kCountShift[k];
      continue;
    }
    int first = kGroupFirst[k];
    int last = first + kGroupSize[k];
    for (int i = first + 1; i < last; ++i) {  // insertion sort: groups are small
      int key = keys[i];
      int j = i;
      for (; j > first && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    std::uint32_t unpromoted = 0;
    for (int i = first; i < last; ++i) {
      const int key = keys[i];
      if (key == kKeyBox) {
        code.bytes[i] = kPlaceBox;
        continue;
      }
      code.bytes[i] = static_cast<std::uint8_t>((key >> 1 & 127) | (key & 1) << 7);
      if ((key & kKeyPromoted) == 0) ++unpromoted;
    }
    counts_out += unpromoted << kCountShift[k];
  }
  put_count_word(code, counts_out);
  last_result = code;
  have_last = true;
  return kCodeOk;
}

std::uint32_t position_hash(const position_code& code) {
  std::uint32_t sum = 0;
  for (int w = 0; w < kPositionCodeBytes / 4; ++w) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = (word << 8) | code.bytes[w * 4 + i];
    sum += word;
  }
  return sum % kHashModulus;
}

}  // namespace mox
