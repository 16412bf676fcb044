// The solver's CSA input and output: a mate problem read from a CSA file into
// a solver record, and a record written back as the CSA text of an answer or
// of the head of a proof file.
//
// The problem file is read in the CSA form of the suite's game files with
// the differences of a problem: the header keywords of a problem (作者 …
// 詰手数 … 注釈), no player lines ("N+", "N-" are ignored), the side to move
// always the first player ("+"; "-" is an error), and no middle part: the
// header ends at the first move once the position is complete, at "/" or at
// the end of the file. Lines end in LF or CR LF; a ^Z ends the file.
//
// Files are written in DOS text form: every "\n" goes out as CR LF.
#pragma once

#include <cstdio>
#include <string>

#include "core/board_array.h"
#include "solver/solver_message.h"
#include "solver/solver_record.h"

namespace mox {

// A text file being written: "\n" becomes CR LF; a failed write is kept so
// that the caller learns of it when it closes the file.
struct csa_out {
  std::FILE* file = nullptr;
  bool failed = false;
  void put(const char* text, std::size_t n);
  void put(const std::string& text) { put(text.data(), text.size()); }
  void put(const char* text);
};

// Reads the problem of an open file. status: 0 a problem read; 1 the file
// ended before its position was complete; -1 an error, reported through
// `messages` (null: standard output, as console_sink()). Once the header has ended the record
// passed in is released and a new one of kSolverMoves entries is the result (null with status -1
// when it cannot be made); before that the result is the record passed in, untouched. Moves beyond
// the record's capacity are not read.
[[nodiscard]] solver_record* read_problem_csa(const message_sink* messages, std::FILE* in,
                                              solver_record* record, int* status);

// Writes the record as CSA: the separator comment, the header keywords, the
// comment wrapped at `width`, the start position (no kings in the second
// player's hand), "+" and every move held. 0.
int write_record_csa(const solver_record* record, csa_out& out, int width);

// The position lines: nine ranks, then one "P+" line per first-player hand
// entry and one "P-" line per second-player entry.
void write_csa_position(const board_array& board, csa_out& out);

// `text` in lines of at most `width` bytes, later lines behind `prefix`;
// never cuts a double-byte character.
void write_wrapped(const std::string& text, int width, const char* prefix, csa_out& out);

// The CSA text of a move record ("+7776FU"): sign of the piece after, origin
// (00 from a hand), destination, name of the piece after.
[[nodiscard]] std::string csa_move_text(const move_record& m);

// The CSA name of a kind, promoted or not ("FU", "TO").
[[nodiscard]] const char* csa_piece_name(int kind, int promoted);

}  // namespace mox
