// The readable ASCII forms of the characters outside ASCII ("é" as "e", "ß"
// as "ss", "€" as "EUR", "─" as "-"), for the places that can show or keep
// ASCII only: the menu compiler's data file and the menu's answers on a
// screen without the glyph.
//
// The forms come from a table of this program's own, so that they do not
// depend on the locale, the C library or the system they are made on.
// No form holds a double quote, an asterisk, a dollar sign or a line break.
#pragma once

#include <cstdint>

namespace ascii {

// The form of a character that has no better one.
constexpr const char UNKNOWN_FORM[] = "?";

// The ASCII form of a character outside ASCII: at most 5 printable ASCII
// characters, possibly none (combining accents, zero-width characters).
const char* ascii_form(uint32_t code_point);

}  // namespace ascii
