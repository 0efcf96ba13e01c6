// The UTF-8 decoder both programs use: the menu compiler for its sources,
// both programs for the texts they show in messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utf8 {

// Number of bytes of the sequence that starts with `lead` (1 to 4), or 0 for
// a byte that cannot start one.
inline int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the `length` bytes of one sequence; false when they are not a
// valid, shortest encoding of a character.
inline bool decode(const unsigned char* bytes, int length, uint32_t& code_point) {
  if (length < 1 || sequence_length(bytes[0]) != length) return false;
  if (length == 1) {
    code_point = bytes[0];
    return true;
  }
  uint32_t value = bytes[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return false;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // No overlong forms, no surrogates, nothing beyond U+10FFFF.
  static const uint32_t LOWEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < LOWEST[length] || value > 0x10FFFF) return false;
  if (value >= 0xD800 && value <= 0xDFFF) return false;
  code_point = value;
  return true;
}

// True when the `length` bytes are valid UTF-8 throughout.
inline bool is_valid(const char* text, size_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    int n = sequence_length(bytes[at]);
    uint32_t code_point;
    if (n == 0 || at + static_cast<size_t>(n) > length || !decode(bytes + at, n, code_point))
      return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace utf8
