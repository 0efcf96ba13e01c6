// The source lexer.
#include "prep/parse/lexer.h"

#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

using namespace datafile;
using ascii::is_digit;

namespace {

constexpr int TEXT_LIMIT = TEXT_BUFFER_SIZE - 1;  // characters a text keeps

void start_text(lex_state& ls, const char* overflow_message) {
  ls.text_length = 0;
  ls.text_overflowed = false;
  ls.text_overflow_message = overflow_message;
  ls.text_buffer[0] = '\0';
}

void store_char(lex_state& ls, int c) {
  if (ls.text_length < TEXT_LIMIT) {
    ls.text_buffer[ls.text_length++] = static_cast<char>(c);
    return;
  }
  if (!ls.text_overflowed) {
    ls.text_overflowed = true;
    ls.text_buffer[ls.text_length] = '\0';
    console_printf(*ls.run, ls.text_overflow_message, ls.run->line_number);
    count_error(*ls.run);
  }
}

void end_text(lex_state& ls) { ls.text_buffer[ls.text_length] = '\0'; }

// "..." after the opening quote.
void read_string(lex_state& ls) {
  start_text(ls, "\nString too long at line %ld");
  for (;;) {
    int c = read_char(ls);
    if (c == 0 || c == '"') break;
    store_char(ls, c == LINE_BREAK ? ' ' : c);
  }
  end_text(ls);
}

// "** ... **" after the opening "**".
void read_submit_block(lex_state& ls) {
  start_text(ls, "\nSubmit block too long at line %ld");
  int c = skip_blanks(ls);
  while (c != 0) {
    if (c == '*') {
      int d = read_char(ls);
      if (d == '*') break;
      store_char(ls, '*');
      if (d == 0) break;
      store_char(ls, d);
    } else {
      store_char(ls, c);
    }
    c = read_char(ls);
  }
  end_text(ls);
}

void read_number(lex_state& ls, int first) {
  uint16_t value = static_cast<uint16_t>(first - '0');
  for (;;) {
    int c = read_char(ls);
    if (!is_digit(c)) {
      unread_char(ls, c);
      break;
    }
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
  }
  ls.token_number = static_cast<int16_t>(value);
}

}  // namespace

void start_pass_one(lex_state& ls) {
  ls.run->pass_number = 1;
  ls.at_eof = 0;
  ls.run->line_number = 1;
}

int read_char(lex_state& ls) {
  if (ls.at_eof) return 0;
  if (ls.pushback_count > 0) {
    int c = ls.pushback[--ls.pushback_count];
    if (c == LINE_BREAK) progress_tick(*ls.run);
    return c;
  }
  FILE* source = ls.run->source_file;
  for (;;) {
    int byte = source != nullptr ? std::fgetc(source) : EOF;
    if (byte == EOF || byte == SOURCE_EOF_MARK) {
      ls.at_eof = 1;
      return 0;
    }
    int c = byte & 0x7F;
    if (c == LINE_BREAK) progress_tick(*ls.run);
    if ((c == ' ' || c == '\t') && ls.at_line_start) continue;
    if (c == '\r' || c == 0) continue;
    ls.at_line_start = c == LINE_BREAK ? 1 : 0;
    return c == '\t' ? ' ' : c;
  }
}

void unread_char(lex_state& ls, int c) {
  if (c == 0) return;
  if (ls.pushback_count >= PUSHBACK_SIZE) return;
  if (c == LINE_BREAK) --ls.run->line_number;
  ls.pushback[ls.pushback_count++] = c;
}

int skip_blanks(lex_state& ls) {
  for (;;) {
    int c = read_char(ls);
    if (c != LINE_BREAK && c != '\r' && c != '\t' && c != ' ') return c;
  }
}

int next_token(lex_state& ls) {
  for (;;) {
    if (ls.at_eof) return TOKEN_EOF;
    int c = skip_blanks(ls);
    if (ls.at_eof) return TOKEN_EOF;
    int kind;
    if (c == '"') {
      read_string(ls);
      kind = TOKEN_STRING;
    } else if (c == '*') {
      int d = read_char(ls);
      if (d == '*') {
        read_submit_block(ls);
        kind = TOKEN_SUBMIT;
      } else {
        unread_char(ls, d);
        unread_char(ls, '*');
        kind = TOKEN_OTHER;
      }
    } else if (c == ',') {
      kind = TOKEN_COMMA;
    } else if (c == '-') {
      int d = read_char(ls);
      if (d == '-') {
        // A comment runs to the end of its line.
        for (;;) {
          int e = read_char(ls);
          if (e == 0 || e == LINE_BREAK) break;
        }
        continue;
      }
      unread_char(ls, d);
      unread_char(ls, '-');
      kind = TOKEN_OTHER;
    } else if (c == '{') {
      kind = TOKEN_OPEN;
    } else if (c == '}') {
      kind = TOKEN_CLOSE;
    } else if (is_digit(c)) {
      read_number(ls, c);
      kind = TOKEN_NUMBER;
    } else {
      unread_char(ls, c);
      kind = TOKEN_OTHER;
    }
    ls.token_kind = static_cast<int16_t>(kind);
    return kind;
  }
}

void check_length(lex_state& ls, char* text, int limit, const char* name) {
  if (static_cast<long>(std::strlen(text)) <= limit) return;
  console_printf(*ls.run, "\n%s too long at line %ld", name, ls.run->line_number);
  text[limit > 0 ? limit - 1 : 0] = '\0';
}

int read_source_bytes(lex_state& ls, char* buffer, int count) {
  if (ls.run->source_file == nullptr || count <= 0) return 0;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(count), ls.run->source_file);
  return static_cast<int>(got);
}

}  // namespace dreskal
