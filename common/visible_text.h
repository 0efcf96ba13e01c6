// Text of a file, a file name or the environment as the messages of both
// programs show it: every control character in a visible form, so that no
// byte of a file can move the terminal's cursor, set its title, reach its
// clipboard or start a control sequence.
//
//   C0 controls 0x00 to 0x1F and DEL   ^@ ^A ... ^[ ... ^_ and ^?
//   C1 controls U+0080 to U+009F        \x80 ... \x9b ... \x9f
//
// A text that is valid UTF-8 is read as UTF-8: its C1 controls are the two
// bytes C2 80 to C2 9F, and every other character is shown as it stands. In
// a text that is not, each byte 0x80 to 0x9F is a C1 control of its own
// (as an 8-bit terminal would take it) and the other bytes stand as they are.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace visible {

// Puts the visible form of `length` bytes into `out`, as snprintf does: at
// most `size` - 1 bytes and a terminator (a form is never cut in two), none
// when `size` is 0. Returns the length of the whole visible form.
size_t form(const char* bytes, size_t length, char* out, size_t size);

// The visible form as a string, for the tests; both programs use `form`
// and no C++ library.
inline std::string text(const char* bytes, size_t length) {
  std::string shown(form(bytes, length, nullptr, 0), '\0');
  form(bytes, length, shown.data(), shown.size() + 1);
  return shown;
}
// Of a zero-terminated text (null gives an empty text).
inline std::string text(const char* bytes) {
  return bytes ? text(bytes, std::strlen(bytes)) : std::string();
}
inline std::string text(const std::string& bytes) { return text(bytes.data(), bytes.size()); }

}  // namespace visible
