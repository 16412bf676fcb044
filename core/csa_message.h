// Where the CSA reader and the game-record writers send their messages.
//
// A message_sink is one end that takes finished texts: standard error for
// callers without a screen, a string for callers that show the text
// elsewhere (and for tests), and a window once the screen layer gives one
// (any function with a context will do). A null sink means standard error.
// The sink never changes what the reader does: it only carries the text.
#pragma once

#include <string>

namespace mox {

struct message_sink {
  void (*write)(void* context, const char* text);  // takes one finished message
  void* context;
};

// The standard-error end: the text's bytes unchanged.
[[nodiscard]] message_sink stderr_sink();

// An end that appends every message to out (which must outlive the sink).
[[nodiscard]] message_sink string_sink(std::string& out);

// Formats like printf and hands the whole text to the sink (null: standard
// error).
void sink_printf(const message_sink* sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The reader's messages; "%s" is the offending statement.
inline constexpr const char* kCsaNameError = "対局者指定エラーです。(%s)\n";
inline constexpr const char* kCsaPositionError = "駒配置指定エラーです。(%s)\n";
inline constexpr const char* kCsaSideError = "手番指定エラーです。(%s)\n";
inline constexpr const char* kCsaGrammarError = "文法エラーです。(%s)\n";
inline constexpr const char* kCsaMoveSideError = "指し手の手番が間違っています(%s)\n";
inline constexpr const char* kCsaMoveFormError = "指し手の形式が間違っています(%s)\n";
inline constexpr const char* kCsaMoveFromError = "指し手の移動元が間違っています(%s)\n";
inline constexpr const char* kCsaMoveToError = "指し手の移動先が間違っています(%s)\n";
inline constexpr const char* kCsaMovePieceError = "指し手の駒種が間違っています(%s)\n";
inline constexpr const char* kCsaMoveError = "指し手が間違っています(%s)\n";
inline constexpr const char* kCsaNoMemory = "メモリが足りません。\n";

}  // namespace mox
