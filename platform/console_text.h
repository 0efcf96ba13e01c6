// The compiler's messages in the form a Windows console takes them. The
// messages are UTF-8 (a source's characters, the file names), and a console
// shows bytes in its own code page, so a message that is UTF-8 and holds
// characters outside ASCII goes to the console as UTF-16 through its
// wide-character output; "\n" becomes CR LF there, as the C runtime's text
// mode makes it for bytes. A message that is plain ASCII, or not UTF-8 at
// all (a source in the console's own code page), goes out as its bytes.
// Pure functions, for files_win32.cpp and the tests of both hosts.
#pragma once

#include <cstddef>
#include <cstdint>

// The most UTF-16 code units that `length` bytes of a message become.
constexpr size_t console_utf16_room(size_t length) { return 2 * length; }

// The UTF-16 form of `length` bytes of a message for the console: the number
// of its code units when the bytes are UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF) and hold at least one character outside
// ASCII, written to `out` as far as `room` units go; 0, with nothing
// written, when they are to go out as they are.
inline size_t console_utf16(const char* bytes, size_t length, char16_t* out, size_t room) {
  // The bytes are looked through first, so that nothing is written for a
  // message that goes out as bytes.
  bool wide = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t units = 0;
  for (int write = 0; write < 2; ++write) {
    units = 0;
    auto put = [&](char16_t unit) {
      if (write && units < room) out[units] = unit;
      ++units;
    };
    for (size_t i = 0; i < length;) {
      unsigned char lead = p[i];
      if (lead < 0x80) {
        if (lead == '\n') put(u'\r');
        put(static_cast<char16_t>(lead));
        ++i;
        continue;
      }
      size_t count = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
      if (count == 0 || length - i < count) return 0;
      uint32_t code = lead & (0x7F >> count);
      size_t k = 1;
      for (; k < count && (p[i + k] & 0xC0) == 0x80; ++k) code = code << 6 | (p[i + k] & 0x3F);
      if (k < count) return 0;
      static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < least[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
      if (code >= 0x10000) {
        code -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (code >> 10)));
        put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      } else {
        put(static_cast<char16_t>(code));
      }
      wide = true;
      i += count;
    }
    if (!wide) return 0;
  }
  return units;
}
