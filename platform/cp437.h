// The PC code page glyphs: every byte the screen holds is shown as the
// Unicode character of its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph of a screen byte. Byte 0 is a blank.
char32_t cp437_glyph(uint8_t byte);

// Writes the UTF-8 bytes of one code point into `out` (room for 4) and
// returns how many there are.
int utf8_encode(char32_t code_point, char* out);

// The same as text, for the tests and the in-memory backend (kept inline,
// so that the terminal backend needs no string class).
inline std::string utf8_of(char32_t code_point) {
  char bytes[4];
  return std::string(bytes, static_cast<size_t>(utf8_encode(code_point, bytes)));
}

// A run of screen bytes as UTF-8 text.
inline std::string cp437_to_utf8(const uint8_t* bytes, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8_of(cp437_glyph(bytes[i]));
  return out;
}
