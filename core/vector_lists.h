// The move vectors of every piece status, each list ended by a step of 0,
// for the tables that the rules engine and the square sets build from them
// at compile time.
#pragma once

#include "core/rules.h"

namespace mox::vector_lists {

// Holds the step lists as pairs of a step and a flag that is 1 on lines a piece slides along and 0
// on single steps. Steps are differences of ban squares, so 10 is one rank and 1 is one file.
// Readers pick a list by status through kByStatus and walk it to the step of 0, so a list without
// that end would be read past its bounds.
inline constexpr move_vector kKingB[] = {{-10, 0}, {-9, 0}, {-11, 0}, {-1, 0}, {1, 0},
                                         {9, 0},   {11, 0}, {10, 0},  {0, 0}};
inline constexpr move_vector kKingW[] = {{10, 0}, {9, 0},   {11, 0},  {-1, 0}, {1, 0},
                                         {-9, 0}, {-11, 0}, {-10, 0}, {0, 0}};
// The same list serves both sides, because turning the board round maps these four lines onto each
// other.
inline constexpr move_vector kRook[] = {{-10, 1}, {-1, 1}, {1, 1}, {10, 1}, {0, 0}};
inline constexpr move_vector kBishop[] = {{-9, 1}, {-11, 1}, {9, 1}, {11, 1}, {0, 0}};
inline constexpr move_vector kGoldB[] = {{-10, 0}, {-9, 0}, {-11, 0}, {-1, 0},
                                         {1, 0},   {10, 0}, {0, 0}};
inline constexpr move_vector kGoldW[] = {{10, 0}, {9, 0}, {11, 0}, {-10, 0},
                                         {-1, 0}, {1, 0}, {0, 0}};
inline constexpr move_vector kSilverB[] = {{-9, 0}, {-10, 0}, {-11, 0}, {9, 0}, {11, 0}, {0, 0}};
inline constexpr move_vector kSilverW[] = {{-9, 0}, {-11, 0}, {9, 0}, {10, 0}, {11, 0}, {0, 0}};
// From file 5, rank 9 (ban square 105) the steps lead to 84 and 86, files 4 and 6 of rank 7.
inline constexpr move_vector kKnightB[] = {{-21, 0}, {-19, 0}, {0, 0}};
inline constexpr move_vector kKnightW[] = {{21, 0}, {19, 0}, {0, 0}};
inline constexpr move_vector kLanceB[] = {{-10, 1}, {0, 0}};
inline constexpr move_vector kLanceW[] = {{10, 1}, {0, 0}};
inline constexpr move_vector kPawnB[] = {{-10, 0}, {0, 0}};
inline constexpr move_vector kPawnW[] = {{10, 0}, {0, 0}};
inline constexpr move_vector kDragon[] = {{-10, 1}, {-1, 1}, {1, 1},  {10, 1}, {-9, 0},
                                          {-11, 0}, {9, 0},  {11, 0}, {0, 0}};
inline constexpr move_vector kHorse[] = {{-9, 1}, {-11, 1}, {9, 1},  {11, 1}, {-10, 0},
                                         {-1, 0}, {1, 0},   {10, 0}, {0, 0}};
// Ends at once, so statuses without a piece need no null check.
inline constexpr move_vector kNone[] = {{0, 0}};

// Indexed by status: kind + 8 * promoted + 16 * second player.
inline constexpr const move_vector* kByStatus[32] = {
    kKingB, kRook,   kBishop, kGoldB, kSilverB, kKnightB, kLanceB, kPawnB,
    kNone,  kDragon, kHorse,  kNone,  kGoldB,   kGoldB,   kGoldB,  kGoldB,
    kKingW, kRook,   kBishop, kGoldW, kSilverW, kKnightW, kLanceW, kPawnW,
    kNone,  kDragon, kHorse,  kNone,  kGoldW,   kGoldW,   kGoldW,  kGoldW,
};

}  // namespace mox::vector_lists
