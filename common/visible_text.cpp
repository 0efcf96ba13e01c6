#include "common/visible_text.h"

#include "common/utf8.h"

namespace visible {

namespace {

constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char C1_FIRST = 0x80;
constexpr unsigned char C1_LAST = 0x9F;
constexpr unsigned char C1_LEAD = 0xC2;  // the lead byte of U+0080 to U+00BF
constexpr size_t LONGEST_FORM = 4;       // \x9b

// The visible form of the character at p[at] in `shown`; returns the bytes
// of the text it stands for.
size_t form_of(const unsigned char* p, size_t at, size_t length, bool as_utf8, char* shown,
               size_t* shown_length) {
  static const char HEX[] = "0123456789abcdef";
  unsigned char byte = p[at];
  if (byte < 0x20 || byte == DELETE) {
    shown[0] = '^';
    shown[1] = byte == DELETE ? '?' : static_cast<char>(byte + '@');
    *shown_length = 2;
    return 1;
  }
  size_t taken = 1;
  unsigned char code = 0;
  if (as_utf8 && byte == C1_LEAD && at + 1 < length && p[at + 1] <= C1_LAST) {
    code = p[at + 1];
    taken = 2;
  } else if (!as_utf8 && byte >= C1_FIRST && byte <= C1_LAST) {
    code = byte;
  } else {
    shown[0] = static_cast<char>(byte);
    *shown_length = 1;
    return 1;
  }
  shown[0] = '\\';
  shown[1] = 'x';
  shown[2] = HEX[code >> 4];
  shown[3] = HEX[code & 0x0F];
  *shown_length = 4;
  return taken;
}

}  // namespace

size_t form(const char* bytes, size_t length, char* out, size_t size) {
  size_t total = 0;
  size_t written = 0;
  bool full = size == 0;
  if (bytes != nullptr) {
    bool as_utf8 = utf8::is_valid(bytes, length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t at = 0; at < length;) {
      char shown[LONGEST_FORM];
      size_t shown_length = 0;
      at += form_of(p, at, length, as_utf8, shown, &shown_length);
      // Once a form does not fit, no later one is put in either.
      if (!full && written + shown_length < size) {
        std::memcpy(out + written, shown, shown_length);
        written += shown_length;
      } else {
        full = true;
      }
      total += shown_length;
    }
  }
  if (size > 0) out[written] = '\0';
  return total;
}

}  // namespace visible
