// The CSA reader's message texts; the reader writes them into a message
// sink (core/message_sink.h).
#pragma once

#include "core/message_sink.h"

namespace mox {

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
