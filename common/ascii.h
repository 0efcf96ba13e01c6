// Character classes of the 7-bit texts both programs handle. They never
// depend on the locale, unlike <cctype>.
#pragma once

namespace ascii {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline int to_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace ascii
