// The PC code page glyphs: every byte the screen holds is shown as the
// Unicode character of its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph of a screen byte. Byte 0 is a blank.
char32_t cp437_glyph(uint8_t byte);

// The screen byte whose glyph is the code point: the code point itself for
// ASCII, the code page byte above it, or -1 when the code page has no such
// glyph.
int cp437_byte_of(char32_t code_point);

// Writes the UTF-8 bytes of one code point into `out` (room for 4) and
// returns how many there are.
int utf8_encode(char32_t code_point, char* out);

// A run of screen bytes as UTF-8 text, for the tests and the in-memory
// backend (kept inline, so that the terminal backend needs no string class).
inline std::string cp437_to_utf8(const uint8_t* bytes, int count) {
  std::string out;
  char glyph[4];
  for (int i = 0; i < count; ++i)
    out.append(glyph, static_cast<size_t>(utf8_encode(cp437_glyph(bytes[i]), glyph)));
  return out;
}
