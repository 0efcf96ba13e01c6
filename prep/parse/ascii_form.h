// Text the data file cannot hold: the data file keeps 7-bit text, so the
// characters outside ASCII of a source in UTF-8 are stored in a readable
// ASCII form ("é" as "e", "ß" as "ss", "€" as "EUR", "─" as "-").
//
// The forms come from one table of both programs (common/ascii_form.h), so
// that a data file does not depend on the locale, the C library or the system
// it is built on.
// No form holds a double quote, an asterisk, a dollar sign or a line break:
// a converted character never ends a text or starts a parameter.
#pragma once

#include <cstdint>

#include "common/ascii_form.h"

namespace dreskal {

// The form of a character that has no better one.
constexpr const char* UNKNOWN_FORM = ascii::UNKNOWN_FORM;

// The ASCII form of a character outside ASCII: at most 5 printable ASCII
// characters, possibly none (combining accents, zero-width characters).
const char* ascii_form(uint32_t code_point);

// Number of bytes of the UTF-8 sequence that starts with `lead` (1 to 4), or
// 0 for a byte that cannot start one.
int utf8_length(unsigned char lead);

// Decodes the `length` bytes of one UTF-8 sequence; false when they are not
// a valid, shortest encoding of a character.
bool decode_utf8(const unsigned char* bytes, int length, uint32_t& code_point);

}  // namespace dreskal
