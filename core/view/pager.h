// The external pager and editor of the game screens, and the wait for a
// click after a message.
//
// Both programs are started with an argument vector (the words of PAGER or
// EDITOR, then the file), never through a shell, so a file name can hold
// any character. Under a UTF-8 locale the file they get is UTF-8 (a
// converted copy for the pager; the working file itself for the editor,
// converted back to Shift-JIS afterwards), so the stored bytes stay
// Shift-JIS. The callers leave the graphics around these calls
// (screen_suspend / screen_resume).
//
// comment.mox, the working file of the editor, lives in the program
// directory. It is written as a fresh file renamed into place, so a link
// planted under its name cannot redirect the write.
#pragma once

#include "screen/console.h"

namespace mox {

struct win_desc;

inline constexpr const char* kDefaultPager = "more";
inline constexpr const char* kDefaultEditor = "vi";
inline constexpr const char* kCommentFileName = "comment.mox";
inline constexpr const char* kCommentFileError = "注釈文編集ファイルエラーです";

// Shows a text file through the pager. When it cannot be read: "ファイル(%s)
// が読めません。" on text row 1 for two seconds, and -1. Otherwise the
// pager's exit status, or -1 when it could not be started.
int page_file(const char* path);

// Lets the user edit a comment (null: none) with the editor through the
// program directory's comment.mox. Returns the comment to keep, which the
// caller owns: the old text itself when nothing changed (changed is then
// not touched), else the new text, or null for an empty one, with changed
// set to 1 and the old text released. The lines the editor wrote are joined
// without their line ends. A file error, a text over the comment limit
// (4500 bytes) or no memory is told on the message line and keeps the old
// text.
[[nodiscard]] char* edit_comment(char* old_text, int& changed);
// The same with the working file at `path`.
[[nodiscard]] char* edit_comment_file(const char* path, char* old_text, int& changed);

// With beep the bell sounds; with prompt "マウス釦、または何かキーを押して
// ください。" is written into the window (null: no window, nothing written).
// Then waits for a key or a mouse button and for both buttons to be up
// again; returns the last key code (0 for a button).
key_code wait_click_in_window(win_desc* window, int beep, int prompt);

}  // namespace mox
