// The source lexer.
#include "prep/parse/lexer.h"

#include <cstdio>
#include <cstring>

#include "prep/driver/diagnostics.h"
#include "prep/driver/driver.h"
#include "common/ascii.h"

using namespace datafile;
using ascii::is_digit;

int16_t at_eof = 0;
int16_t at_line_start = 1;
int16_t line_number = 0;
int16_t pass_number = 0;
int16_t token_kind = 0;
int16_t token_number = 0;
char text_buffer[TEXT_BUFFER_SIZE] = {};

namespace {

// Characters handed back; the lexer itself never holds more than two.
constexpr int PUSHBACK_SIZE = 4;
int pushback[PUSHBACK_SIZE] = {};
int pushback_count = 0;

bool scratch_failed = false;

constexpr int TEXT_LIMIT = TEXT_BUFFER_SIZE - 1;  // characters a text keeps

// Appending to text_buffer with the 1023-character limit: the first
// character beyond it prints the message once and counts the error; the
// rest is dropped.
int text_length = 0;
bool text_overflowed = false;
const char* text_overflow_message = "";

void start_text(const char* overflow_message) {
  text_length = 0;
  text_overflowed = false;
  text_overflow_message = overflow_message;
  text_buffer[0] = '\0';
}

void store_char(int c) {
  if (text_length < TEXT_LIMIT) {
    text_buffer[text_length++] = static_cast<char>(c);
    return;
  }
  if (!text_overflowed) {
    text_overflowed = true;
    text_buffer[text_length] = '\0';
    console_printf(text_overflow_message, line_number);
    count_error();
  }
}

void end_text() { text_buffer[text_length] = '\0'; }

// "..." after the opening quote.
void read_string() {
  start_text("\nString too long at line %d");
  for (;;) {
    int c = read_char();
    if (c == 0 || c == '"') break;
    store_char(c == LINE_BREAK ? ' ' : c);
  }
  end_text();
}

// "** ... **" after the opening "**".
void read_submit_block() {
  start_text("\nSubmit block too long at line %d");
  int c = skip_blanks();
  while (c != 0) {
    if (c == '*') {
      int d = read_char();
      if (d == '*') break;
      store_char('*');
      if (d == 0) break;
      store_char(d);
    } else {
      store_char(c);
    }
    c = read_char();
  }
  end_text();
}

void read_number(int first) {
  uint16_t value = static_cast<uint16_t>(first - '0');
  for (;;) {
    int c = read_char();
    if (!is_digit(c)) {
      unread_char(c);
      break;
    }
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
  }
  token_number = static_cast<int16_t>(value);
}

}  // namespace

int read_char() {
  if (at_eof) return 0;
  if (pushback_count > 0) {
    int c = pushback[--pushback_count];
    if (c == LINE_BREAK) progress_tick();
    return c;
  }
  for (;;) {
    int byte = source_file != nullptr ? std::fgetc(source_file) : EOF;
    if (byte == EOF || byte == SOURCE_EOF_MARK) {
      at_eof = 1;
      return 0;
    }
    int c = byte & 0x7F;
    if (c == LINE_BREAK) progress_tick();
    if ((c == ' ' || c == '\t') && at_line_start) continue;
    if (c == '\r' || c == 0) continue;
    at_line_start = c == LINE_BREAK ? 1 : 0;
    return c == '\t' ? ' ' : c;
  }
}

void unread_char(int c) {
  if (c == 0) return;
  if (pushback_count >= PUSHBACK_SIZE) return;
  if (c == LINE_BREAK) line_number = static_cast<int16_t>(line_number - 1);
  pushback[pushback_count++] = c;
}

int skip_blanks() {
  for (;;) {
    int c = read_char();
    if (c != LINE_BREAK && c != '\r' && c != '\t' && c != ' ') return c;
  }
}

int next_token() {
  for (;;) {
    if (at_eof) return TOKEN_EOF;
    int c = skip_blanks();
    if (at_eof) return TOKEN_EOF;
    int kind;
    if (c == '"') {
      read_string();
      kind = TOKEN_STRING;
    } else if (c == '*') {
      int d = read_char();
      if (d == '*') {
        read_submit_block();
        kind = TOKEN_SUBMIT;
      } else {
        unread_char(d);
        unread_char('*');
        kind = TOKEN_OTHER;
      }
    } else if (c == ',') {
      kind = TOKEN_COMMA;
    } else if (c == '-') {
      int d = read_char();
      if (d == '-') {
        // A comment runs to the end of its line.
        for (;;) {
          int e = read_char();
          if (e == 0 || e == LINE_BREAK) break;
        }
        continue;
      }
      unread_char(d);
      unread_char('-');
      kind = TOKEN_OTHER;
    } else if (c == '{') {
      kind = TOKEN_OPEN;
    } else if (c == '}') {
      kind = TOKEN_CLOSE;
    } else if (is_digit(c)) {
      read_number(c);
      kind = TOKEN_NUMBER;
    } else {
      unread_char(c);
      kind = TOKEN_OTHER;
    }
    token_kind = static_cast<int16_t>(kind);
    return kind;
  }
}

void progress_tick() {
  line_number = static_cast<int16_t>(line_number + 1);
  if (line_number % 50 == 0) {
    console_printf("\n[%d]", pass_number);
  } else {
    console_write(".", 1);
  }
}

void check_length(char* text, int limit, const char* name) {
  if (static_cast<long>(std::strlen(text)) <= limit) return;
  console_printf("\n%s too long at line %d", name, line_number);
  text[limit > 0 ? limit - 1 : 0] = '\0';
}

uint32_t put_scratch_text(const char* text) {
  if (scratch_file == nullptr) {
    scratch_failed = true;
    return 0;
  }
  long position = std::ftell(scratch_file);
  size_t length = std::strlen(text) + 1;
  if (position < 0 || std::fwrite(text, 1, length, scratch_file) != length) scratch_failed = true;
  return position < 0 ? 0 : static_cast<uint32_t>(position);
}

int read_source_bytes(char* buffer, int count) {
  if (source_file == nullptr || count <= 0) return 0;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(count), source_file);
  return static_cast<int>(got);
}

bool scratch_write_failed() { return scratch_failed; }

void reset_lexer_state() {
  at_eof = 0;
  at_line_start = 1;
  line_number = 0;
  pass_number = 0;
  token_kind = 0;
  token_number = 0;
  text_buffer[0] = '\0';
  pushback_count = 0;
  scratch_failed = false;
  text_length = 0;
  text_overflowed = false;
}
