#include "common/answer_quoting_cmd.h"

#include <cstring>

#include "common/ascii.h"

namespace quoting {

namespace {

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The commands that read their text a second time.
bool is_reread_word(const cmd_scanner& scanner) {
  // The word has no terminator, so the length must match as well: "calls" has length 5 and is not
  // taken for "call".
  const char* word = scanner.word;
  int length = scanner.word_length;
  return (length == 4 && std::memcmp(word, "call", 4) == 0) ||
         (length == 3 && (std::memcmp(word, "cmd", 3) == 0 || std::memcmp(word, "for", 3) == 0));
}

void end_word(cmd_scanner* scanner) {
  // The flag stays set until the line ends, because a later word on the line does not undo the
  // second reading.
  if (is_reread_word(*scanner)) scanner->reread = true;
  scanner->word_length = 0;
}

// The % expansion, which comes before everything else and knows no quotes.
void scan_percent(cmd_scanner* scanner, uint8_t byte) {
  // "%PATH%" goes to pending at the first %, to name at P and back to none at the closing %. "%%"
  // and "%1" are back at none after two bytes.
  switch (scanner->percent) {
    case cmd_percent::none:
      if (byte == '%') scanner->percent = cmd_percent::pending;
      break;
    case cmd_percent::pending:
      if (byte == '%' || byte == '*' || ascii::is_digit(byte))
        scanner->percent = cmd_percent::none;  // %% or an argument
      else if (byte == '~')
        scanner->percent = cmd_percent::modifiers;
      else
        scanner->percent = cmd_percent::name;
      break;
    case cmd_percent::name:
      if (byte == '%') scanner->percent = cmd_percent::none;
      break;
    case cmd_percent::modifiers:
      if (ascii::is_digit(byte))
        scanner->percent = cmd_percent::none;
      else if (!is_letter(byte))
        scanner->lost = true;  // cmd.exe gives up the batch file there
      break;
  }
}

}  // namespace

cmd_scanner start_cmd_scanner() {
  cmd_scanner scanner;
  // Zero has to keep meaning cmd_percent::none, so that enumerator must stay first.
  std::memset(&scanner, 0, sizeof scanner);
  return scanner;
}

// Called after the answer's written form was read: outside quotes it ended
// with a quote of its own.
void cmd_scan_answer(cmd_scanner* scanner) { scanner->answer_closed = !scanner->quoted; }

void cmd_scan_byte(cmd_scanner* scanner, uint8_t byte) {
  if (byte == '\n') {
    end_word(scanner);
    scanner->percent = cmd_percent::none;
    if (scanner->escaped) return;  // ^ and the line break: the line goes on
    bool lost = scanner->lost;
    bool refused = scanner->refused;
    *scanner = start_cmd_scanner();
    scanner->lost = lost;
    scanner->refused = refused;
    return;
  }
  if (byte == '"') {
    // "" in quotes, \" and ^" split otherwise in the C runtime.
    // (A " that opens right after one that closed: cmd.exe opens a quoted
    // part again, the C runtime takes a " inside the one still open.)
    bool reopens = !scanner->quoted && !scanner->escaped && scanner->last == '"';
    if (scanner->answer_closed && reopens) scanner->refused = true;
    if (reopens || scanner->last == '\\' || (scanner->escaped && !scanner->quoted))
      scanner->crt_differs = true;
  }
  if (byte == '|' && !scanner->quoted && !scanner->escaped) scanner->pipe = true;
  scanner->answer_closed = false;
  scanner->last = byte;
  scan_percent(scanner, byte);
  if (byte == '!') scanner->bang_open = !scanner->bang_open;
  if (is_letter(byte)) {
    if (scanner->word_length < sizeof scanner->word)
      scanner->word[scanner->word_length++] = static_cast<char>(ascii::to_lower(byte));
  } else if (byte != '"' && !(byte == '^' && !scanner->quoted && !scanner->escaped)) {
    // cmd.exe takes c^md and c"m"d for cmd.
    end_word(scanner);
  }
  if (scanner->escaped) {
    scanner->escaped = false;  // taken as it stands, a " too
  } else if (byte == '"') {
    scanner->quoted = !scanner->quoted;
  } else if (byte == '^' && !scanner->quoted) {
    scanner->escaped = true;
  }
}

void cmd_scan_text(cmd_scanner* scanner, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) cmd_scan_byte(scanner, static_cast<uint8_t>(text[i]));
}

cmd_place cmd_place_of(const cmd_scanner& scanner) {
  // The word still being read is tested too, as end_word has not yet seen it when the text stops
  // right after "call".
  if (scanner.lost || scanner.reread || is_reread_word(scanner) || scanner.escaped ||
      scanner.bang_open || scanner.percent != cmd_percent::none)
    return cmd_place::unsafe;
  return scanner.quoted ? cmd_place::double_quoted : cmd_place::outside_quotes;
}

bool cmd_runtime_differs(const cmd_scanner& scanner) { return scanner.crt_differs; }

bool cmd_answer_char_allowed(char c) {
  // Bytes above 127 fail whether char is signed (negative) or unsigned (above 126).
  return c >= 32 && c <= 126 && c != '"' && c != '^' && c != '!';
}

int cmd_char_bytes(cmd_place place, char c) {
  if (place == cmd_place::unsafe || !cmd_answer_char_allowed(c)) return -1;
  if (c == '%') return 2;
  if (c == '\\') return 2;
  return 1;
}

int cmd_frame_bytes(cmd_place place) {
  switch (place) {
    case cmd_place::outside_quotes: return 2;
    case cmd_place::double_quoted: return 0;
    case cmd_place::unsafe: return -1;
  }
  return -1;
}

int cmd_encoded_length(cmd_place place, const char* answer, bool quote_follows) {
  return cmd_encode_answer(place, answer, quote_follows, nullptr, -1);
}

// With `out` null only measures (and `room` is not looked at).
int cmd_encode_answer(cmd_place place, const char* answer, bool quote_follows, char* out,
                      int room) {
  int frame = cmd_frame_bytes(place);
  if (frame < 0) return -1;
  size_t characters = std::strlen(answer);
  bool own_quotes = place == cmd_place::outside_quotes;
  // The backslashes that end the answer, doubled before a quote.
  size_t trailing = 0;
  // Without a quote after the answer the count stays 0 and its last backslashes are written
  // singly.
  if (own_quotes || quote_follows)
    while (trailing < characters && answer[characters - 1 - trailing] == '\\') ++trailing;
  int length = frame;
  for (size_t i = 0; i < characters; ++i) {
    char c = answer[i];
    if (!cmd_answer_char_allowed(c)) return -1;
    length += c == '%' || i >= characters - trailing ? 2 : 1;
  }
  if (!out) return length;
  if (length > room) return -1;
  char* next = out;
  if (own_quotes) *next++ = '"';
  for (size_t i = 0; i < characters; ++i) {
    char c = answer[i];
    if (c == '%' || i >= characters - trailing) *next++ = c;
    *next++ = c;
  }
  if (own_quotes) *next++ = '"';
  *next = 0;
  return length;
}

}  // namespace quoting
