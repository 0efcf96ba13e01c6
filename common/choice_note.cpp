/*
 * Turns a note into lines of text and parses such text back. Formatting sends each piece through a
 * bounded writer that remembers the first overflow, so only the end result needs checking. Reading
 * goes line by line, fills the caller's note directly and succeeds only at an end line that closes
 * the input; after a failure the note may be partly filled.
 */
#include "common/choice_note.h"

#include <cstring>

namespace choicenote {

namespace {

constexpr const char FIRST[] = "talvern-choice\n";
constexpr const char TITLE[] = "title ";
constexpr const char ANSWER[] = "answer ";
constexpr const char END[] = "end\n";
constexpr char HEX[] = "0123456789abcdef";

struct writer {
  char* out;
  size_t size;
  size_t at;
  bool fits;
  void put(const char* text, size_t length) {
    // at stays <= size, so the subtraction cannot wrap. After one piece fails, later ones are
    // dropped too, even if they would fit, so no text with a hole is made.
    if (!fits || length > size - at) {
      fits = false;
      return;
    }
    std::memcpy(out + at, text, length);
    at += length;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put_number(unsigned value) {
    char digits[8];
    int n = 0;
    // Digits come out lowest first (407 gives 7, 0, 4) and are written backwards; the do loop
    // makes 0 a "0".
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n > 0) put(&digits[--n], 1);
  }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool starts(const char* text, size_t length, const char* word) {
  size_t n = std::strlen(word);
  return length >= n && std::memcmp(text, word, n) == 0;
}

// A decimal number of at most five digits up to `stop`; `*at` past it.
bool read_number(const char* line, size_t length, size_t* at, char stop, unsigned* value) {
  size_t digits = 0;
  *value = 0;
  // Five digits keep the value at 99999 or less, so it cannot overflow; 70000 is then refused
  // below because it exceeds 16 bits.
  while (*at < length && line[*at] >= '0' && line[*at] <= '9' && digits < 5) {
    *value = *value * 10 + static_cast<unsigned>(line[*at] - '0');
    ++*at;
    ++digits;
  }
  if (digits == 0 || *value > 0xFFFF) return false;
  // A stop of 0 means the number must end the line.
  if (stop == 0) return *at == length;
  if (*at >= length || line[*at] != stop) return false;
  ++*at;
  return true;
}

}  // namespace

size_t format_note(const note& n, char* out, size_t size) {
  // Checked first, since the counts bound the array indexes below.
  if (n.title_count < 0 || n.title_count > MAX_TITLES || n.span_count < 0 || n.span_count > MAX_SPANS)
    return 0;
  writer w{out, size, 0, true};
  w.put(FIRST);
  for (int i = 0; i < n.title_count; ++i) {
    if (n.title_lengths[i] > TITLE_ROOM) return 0;
    w.put(TITLE);
    for (size_t k = 0; k < n.title_lengths[i]; ++k) {
      // Unsigned, so that a byte from 0x80 up cannot give a negative index into HEX; 0x53 becomes
      // "53".
      unsigned char byte = static_cast<unsigned char>(n.titles[i][k]);
      char pair[2] = {HEX[byte >> 4], HEX[byte & 15]};
      w.put(pair, 2);
    }
    w.put("\n");
  }
  for (int i = 0; i < n.span_count; ++i) {
    w.put(ANSWER);
    w.put_number(n.spans[i].line);
    w.put(" ");
    w.put_number(n.spans[i].start);
    w.put(" ");
    w.put_number(n.spans[i].length);
    w.put("\n");
  }
  w.put(END);
  // The text gets no terminator; the caller has to use the returned length.
  return w.fits ? w.at : 0;
}

bool read_note(const char* bytes, size_t length, note* n) {
  n->title_count = 0;
  n->span_count = 0;
  if (!starts(bytes, length, FIRST)) return false;
  size_t at = sizeof FIRST - 1;
  while (at < length) {
    const char* line = bytes + at;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', length - at));
    if (!end) return false;
    size_t line_length = static_cast<size_t>(end - line);
    at += line_length + 1;
    // line_length leaves out the LF, hence the bare word here instead of END. Bytes after this
    // line make the note invalid.
    if (line_length == 3 && std::memcmp(line, "end", 3) == 0) return at == length;
    if (starts(line, line_length, TITLE)) {
      size_t digits = line_length - (sizeof TITLE - 1);
      const char* hex = line + sizeof TITLE - 1;
      // Checked before any byte is stored: two digits make one byte, so up to 512 digits fill a
      // title, which has no terminator.
      if (n->title_count >= MAX_TITLES || digits % 2 != 0 || digits / 2 > TITLE_ROOM) return false;
      char* title = n->titles[n->title_count];
      for (size_t k = 0; k < digits; k += 2) {
        int high = hex_value(hex[k]), low = hex_value(hex[k + 1]);
        if (high < 0 || low < 0) return false;
        title[k / 2] = static_cast<char>(high * 16 + low);
      }
      n->title_lengths[n->title_count++] = digits / 2;
      continue;
    }
    if (starts(line, line_length, ANSWER)) {
      if (n->span_count >= MAX_SPANS) return false;
      size_t p = sizeof ANSWER - 1;
      unsigned values[3];
      if (!read_number(line, line_length, &p, ' ', &values[0]) ||
          !read_number(line, line_length, &p, ' ', &values[1]) ||
          !read_number(line, line_length, &p, 0, &values[2]))
        return false;
      // The casts lose nothing, as read_number refuses values above 0xFFFF.
      n->spans[n->span_count++] = {static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                                   static_cast<uint16_t>(values[2])};
      continue;
    }
    return false;
  }
  // The lines ran out before an end line, so the note was cut.
  return false;
}

}  // namespace choicenote
