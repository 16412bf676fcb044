// The row of the problems table MOXDB_C (160 bytes, fixed-width text fields;
// a text field ends at a NUL inside its width), and the CSA keywords of its
// fields.
//
//   offset  width  field (CSA keyword)
//   0       18     作者 author ("作者:")
//   18      4      詰手数 length of the mate in moves, digits ("詰手数:")
//   22      40     ヒント hint ("ヒント:")
//   62      14     難易度 difficulty ("難易度:")
//   76      50     表題 title ("表題:")
//   126     14     登録日時 registration time yyyymmddhhmmss ("登録日時:")
//   140     8      出題図 position id of the diagram in MOXDB_A, "%08ld"
//   148     6      詰将棋番号 problem number "%06ld" = the row's record number
//                  ("詰将棋番号:")
//   154     6      reserved, zero bytes
//
// A problem's moves are MOXDB_D rows of kind 2 under its number; its
// comments MOXDB_F rows of kind 4 keyed "%06ld%03d" (number, move; move 000
// is the problem's own comment). Its diagram is a MOXDB_A row of its own,
// use count 1.
#pragma once

namespace mox {

inline constexpr int kProblemRowBytes = 160;
inline constexpr int kPrAuthor = 0, kPrAuthorWidth = 18;
inline constexpr int kPrMateLength = 18, kPrMateLengthWidth = 4;
inline constexpr int kPrHint = 22, kPrHintWidth = 40;
inline constexpr int kPrDifficulty = 62, kPrDifficultyWidth = 14;
inline constexpr int kPrTitle = 76, kPrTitleWidth = 50;
inline constexpr int kPrRegistered = 126, kPrRegisteredWidth = 14;
inline constexpr int kPrDiagram = 140, kPrDiagramWidth = 8;
inline constexpr int kPrNumber = 148, kPrNumberWidth = 6;
inline constexpr int kPrReserved = 154, kPrReservedWidth = 6;

inline constexpr int kProblemMoveKind = 2;     // MOXDB_D
inline constexpr int kProblemCommentKind = 4;  // MOXDB_F

// The diagram field's name, by which the diagram search finds it.
inline constexpr const char* kDiagramField = "出題図";

// The CSA keywords of the problem fields, in table order; the last, "注釈:",
// has no field (the problem's comment).
struct problem_keyword {
  const char* keyword;
  int offset;
  int width;
};
inline constexpr int kProblemKeywords = 8;
inline constexpr problem_keyword problem_keywords[kProblemKeywords] = {
    {"作者:", kPrAuthor, kPrAuthorWidth},       {"詰手数:", kPrMateLength, kPrMateLengthWidth},
    {"ヒント:", kPrHint, kPrHintWidth},         {"難易度:", kPrDifficulty, kPrDifficultyWidth},
    {"表題:", kPrTitle, kPrTitleWidth},         {"登録日時:", kPrRegistered, kPrRegisteredWidth},
    {"詰将棋番号:", kPrNumber, kPrNumberWidth}, {"注釈:", 0, 0},
};
inline constexpr int kKeyMateLength = 1;
inline constexpr int kKeyRegistered = 5;
inline constexpr int kKeyNumber = 6;
inline constexpr int kKeyNote = 7;

}  // namespace mox
