// The PC code page glyphs: every byte the screen holds is shown as the
// Unicode character of its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph of a screen byte. Byte 0 is a blank.
char32_t cp437_glyph(uint8_t byte);

// The UTF-8 bytes of one code point.
std::string utf8_of(char32_t code_point);

// A run of screen bytes as UTF-8 text.
std::string cp437_to_utf8(const uint8_t* bytes, int count);
