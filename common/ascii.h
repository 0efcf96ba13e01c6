// Character classes of the 7-bit texts both programs handle. They never
// depend on the locale, unlike <cctype>.
#pragma once

namespace ascii {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace ascii
