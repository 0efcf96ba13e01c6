// The source lexer.
#include "prep/parse/lexer.h"

#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/ascii_form.h"
#include "common/utf8.h"
#include "common/visible_text.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

using namespace datafile;
using ascii::is_digit;

namespace {

constexpr int TEXT_LIMIT = TEXT_BUFFER_SIZE - 1;  // characters a text keeps

void start_text(lex_state& ls, const char* overflow_message, const char* open_note) {
  ls.text_length = 0;
  ls.text_overflowed = false;
  ls.text_overflow_message = overflow_message;
  ls.text_open_note = open_note;
  ls.text_buffer[0] = '\0';
}

void store_char(lex_state& ls, int c, source_place place) {
  if (ls.text_length < TEXT_LIMIT) {
    ls.text_places[ls.text_length] = place;
    ls.text_buffer[ls.text_length++] = static_cast<char>(c);
    return;
  }
  if (!ls.text_overflowed) {
    // Noticed at the first character beyond the limit; the text began at
    // the current token.
    ls.text_overflowed = true;
    ls.text_buffer[ls.text_length] = '\0';
    report(*ls.run, DIAGNOSTIC_ERROR, place, ls.text_overflow_message, ls.run->line_number);
    report_note(*ls.run, ls.run->token_place, ls.text_open_note);
    count_error(*ls.run);
  }
}

// Keeps the place of a character that `read_char` returns.
void remember_place(lex_state& ls, source_place place) {
  ls.recent[1] = ls.recent[0];
  ls.recent[0] = place;
}

// The column after a byte that takes a column of its own at `column`: a tab
// goes on to the next tab stop (every 8 columns), anything else one column.
inline long next_column(long column, int byte) {
  return byte == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

// Counts one byte taken from the file into its reading position and gives
// the byte's place. A byte that continues a character in UTF-8 takes no
// column of its own.
source_place count_file_byte(lex_state& ls, int byte) {
  if (ls.file_after_break) {
    ++ls.file_line;
    ls.file_column = 0;
    ls.file_after_break = false;
  }
  source_place place{ls.file_line, ls.file_column + 1};
  if ((byte & 0xC0) == 0x80 && ls.utf8_source) {
    place.column = ls.file_column;
  } else {
    ls.file_column = next_column(ls.file_column, byte);
  }
  if ((byte & 0x7F) == LINE_BREAK && (byte < 0x80 || !ls.utf8_source)) ls.file_after_break = true;
  return place;
}

void end_text(lex_state& ls) { ls.text_buffer[ls.text_length] = '\0'; }

// Fills the block of source bytes read ahead when it is used up; false at
// the end of the file.
bool fill_block(lex_state& ls);

// True when the character that the lexer reads next begins a word (a
// letter, a digit, anything but a blank, a line break or the syntax that
// may follow a string), looked at without taking it; false when it is not
// at hand in the bytes read ahead.
bool next_opens_word(lex_state& ls) {
  if (ls.pushback_count > 0 || ls.form_next < ls.form_length) return false;
  if (!fill_block(ls)) return false;
  unsigned char byte = ls.block[ls.block_next];
  if (byte >= 0x80) return ls.utf8_source;
  return byte > 0x20 && byte < 0x7F && std::strchr(",*{}-\"", byte) == nullptr;
}

// "..." after the opening quote.
void read_string(lex_state& ls) {
  start_text(ls, "\nString too long at line %ld", STRING_BEGAN_NOTE);
  ls.text_kind = TEXT_STRING;
  ls.string_ran_on = false;
  ls.string_open_place = ls.run->token_place;
  bool closed = false;
  bool spans_lines = false;
  // A line of the string after its first that begins as a submit block or
  // a brace does: `line_column` counts the characters of the line read so
  // far (-1 on the first line).
  bool structure_line = false;
  int line_column = -1;
  int line_first = 0;
  for (;;) {
    int c = read_char(ls);
    if (c == 0) break;
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == LINE_BREAK) {
      spans_lines = true;
      line_column = 0;
    } else if (line_column >= 0) {
      if (line_column == 0) line_first = c;
      if (line_column == 0 && (c == '{' || c == '}')) structure_line = true;
      if (line_column == 1 && line_first == '*' && c == '*') structure_line = true;
      ++line_column;
    }
    store_char(ls, c == LINE_BREAK ? ' ' : c, last_char_place(ls));
  }
  end_text(ls);
  ls.text_kind = TEXT_NONE;
  if (!closed || (spans_lines && (structure_line || next_opens_word(ls)))) ls.string_ran_on = true;
}

// The part of a submit block that the next character belongs to: a prompt
// text runs from a double quote right after "$" or "$" and a digit to the
// next double quote or line break, as the conversion of the block reads it.
struct submit_reader {
  int previous = 0;
  int before_previous = 0;
};

void follow_submit_char(lex_state& ls, submit_reader& reader, int c) {
  if (ls.text_kind == TEXT_COMMAND) {
    bool opens = c == '"' && (reader.previous == '$' ||
                              (is_digit(reader.previous) && reader.before_previous == '$'));
    if (opens) ls.text_kind = TEXT_PROMPT;
  } else if (c == '"' || c == LINE_BREAK) {
    ls.text_kind = TEXT_COMMAND;
    c = 0;  // a closing quote opens nothing
  }
  reader.before_previous = reader.previous;
  reader.previous = c;
}

void store_submit_char(lex_state& ls, submit_reader& reader, int c, source_place place) {
  follow_submit_char(ls, reader, c);
  // A line that begins with a double quote, as an entry's title does.
  if (c == '"' && (ls.text_length == 0 || ls.text_buffer[ls.text_length - 1] == LINE_BREAK))
    ls.block_ran_on = true;
  store_char(ls, c, place);
}

// "** ... **" after the opening "**".
void read_submit_block(lex_state& ls) {
  start_text(ls, "\nSubmit block too long at line %ld", BLOCK_BEGAN_NOTE);
  ls.text_kind = TEXT_COMMAND;
  ls.block_open_place = ls.run->token_place;
  ls.block_ran_on = false;
  ls.string_ran_on = false;
  submit_reader reader;
  int c = skip_blanks(ls);
  ls.block_close_place = end_of_file_place(ls);
  while (c != 0) {
    if (c == '*') {
      source_place star = last_char_place(ls);
      int d = read_char(ls);
      if (d == '*') {
        ls.block_close_place = star;
        break;
      }
      store_submit_char(ls, reader, '*', star);
      if (d == 0) break;
      store_submit_char(ls, reader, d, last_char_place(ls));
    } else {
      store_submit_char(ls, reader, c, last_char_place(ls));
    }
    c = read_char(ls);
  }
  end_text(ls);
  ls.text_kind = TEXT_NONE;
  if (c == 0) {
    // No closing "**": the end of the file ends the block.
    ls.block_close_place = end_of_file_place(ls);
    run_state& run = *ls.run;
    if (run.extra_warnings) {
      report(run, DIAGNOSTIC_WARNING, ls.block_close_place,
             "\nThe file ends inside a submit block, line %ld", run.line_number);
      report_note(run, ls.block_open_place, BLOCK_BEGAN_NOTE);
    }
  }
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

// Reads the next block of the source file once the last one is taken;
// false at the end of the file.
[[gnu::noinline]] bool fill_block(lex_state& ls) {
  if (ls.block_next < ls.block_end) return true;
  FILE* source = ls.run->source_file;
  if (source == nullptr) return false;
  size_t got = std::fread(ls.block, 1, sizeof ls.block, source);
  ls.block_next = 0;
  ls.block_end = static_cast<int>(got);
  return got > 0;
}

// The next byte of the source file, or EOF.
inline int source_byte(lex_state& ls) {
  if (ls.block_next < ls.block_end || fill_block(ls)) return ls.block[ls.block_next++];
  return EOF;
}

// True for a byte that `read_char` takes as a character of its own in the
// middle of a line: not a line break, no end mark, nothing outside ASCII.
inline bool plain_byte(unsigned char byte) {
  return byte != LINE_BREAK && byte != SOURCE_EOF_MARK && byte < 0x80;
}

// Passes over the plain bytes of a comment up to the next byte that needs
// `read_char` (the line break that ends it, above all), taking them as
// `read_char` would: in the middle of a line, with nothing handed back or
// handed out, each of them changes nothing but the position.
void pass_over_comment(lex_state& ls) {
  if (ls.at_eof || ls.at_line_start || ls.pushback_count > 0 || ls.form_next < ls.form_length)
    return;
  while (fill_block(ls)) {
    const unsigned char* p = ls.block + ls.block_next;
    const unsigned char* end = ls.block + ls.block_end;
    while (p < end && plain_byte(*p)) {
      // Each byte keeps its column, as `read_char` counts it.
      ls.file_column = next_column(ls.file_column, *p);
      ++p;
    }
    ls.block_next = static_cast<int>(p - ls.block);
    if (p < end) return;
  }
}

// Hands back the byte that `source_byte` gave last.
void unread_source_byte(lex_state& ls) {
  if (ls.block_next > 0) --ls.block_next;
}

// The source file's position of the next byte to take, or -1 for a source
// that cannot be read twice (a pipe).
long source_position(lex_state& ls) {
  FILE* source = ls.run->source_file;
  long position = source != nullptr ? std::ftell(source) : -1;
  return position < 0 ? -1 : position - (ls.block_end - ls.block_next);
}

// Takes the source file back to `position`, with nothing read ahead.
bool seek_source(lex_state& ls, long position) {
  ls.block_next = 0;
  ls.block_end = 0;
  return std::fseek(ls.run->source_file, position, SEEK_SET) == 0;
}

// The byte order mark that may open a file in UTF-8.
constexpr unsigned char BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

// Looks through the source from its current position `start` to its end
// mark; the position is put back. True when every sequence is valid UTF-8
// and at least one character lies outside ASCII.
bool source_is_utf8(lex_state& ls, long start) {
  bool outside_ascii = false;
  for (;;) {
    // Runs of ASCII are passed over a block at a time.
    while (ls.block_next < ls.block_end) {
      unsigned char byte = ls.block[ls.block_next];
      if (byte >= 0x80 || byte == SOURCE_EOF_MARK) break;
      ++ls.block_next;
    }
    int lead = source_byte(ls);
    if (lead == EOF || lead == SOURCE_EOF_MARK) break;
    if (lead < 0x80) continue;
    outside_ascii = true;
    unsigned char sequence[4] = {static_cast<unsigned char>(lead)};
    int length = utf8::sequence_length(sequence[0]);
    bool valid = length > 1;
    for (int i = 1; valid && i < length; ++i) {
      int next = source_byte(ls);
      valid = next != EOF;
      sequence[i] = static_cast<unsigned char>(next);
    }
    uint32_t code_point;
    if (!valid || !utf8::decode(sequence, length, code_point)) {
      outside_ascii = false;
      break;
    }
  }
  return seek_source(ls, start) && outside_ascii;
}

// Prints the warning of the line that has just ended, if it has one.
void end_line_note(lex_state& ls) {
  if (ls.line_note_length == 0) return;
  report(*ls.run, DIAGNOSTIC_WARNING, source_place{ls.file_line, 1},
         "\nNon-ASCII text at line %ld: %s", ls.run->line_number, ls.line_note);
  ls.line_note_length = 0;
  ls.line_note[0] = 0;
}

// Adds `character` (its UTF-8 bytes) and its form to the line's warning,
// once; what does not fit is left out, the line is named all the same.
void note_character(lex_state& ls, const char* character, const char* form) {
  char shown[8];  // one character's form: at most four bytes
  visible::form(character, std::strlen(character), shown, sizeof shown);
  char item[32];
  std::snprintf(item, sizeof item, "\"%s\" as \"%s\"", shown, form);
  if (std::strstr(ls.line_note, item) != nullptr) return;
  size_t length = std::strlen(item) + (ls.line_note_length > 0 ? 2 : 0);
  if (ls.line_note_length + length >= static_cast<size_t>(LINE_NOTE_SIZE)) return;
  std::snprintf(ls.line_note + ls.line_note_length, LINE_NOTE_SIZE - ls.line_note_length, "%s%s",
                ls.line_note_length > 0 ? ", " : "", item);
  ls.line_note_length += static_cast<int>(length);
}

// A byte of a UTF-8 source with its top bit set: reads the rest of its
// character and makes the character's form the next characters to hand out
// (none for a form that is empty). False when the bytes are no character,
// which in a source found valid happens only where `read_source_bytes`
// stopped inside one: that byte is then read as in any other source.
bool take_character(lex_state& ls, int lead) {
  unsigned char sequence[4] = {static_cast<unsigned char>(lead)};
  int length = utf8::sequence_length(sequence[0]);
  if (length < 2) return false;
  for (int i = 1; i < length; ++i) {
    int next = source_byte(ls);
    if (next == EOF || (next & 0xC0) != 0x80) {
      if (next != EOF) unread_source_byte(ls);
      return false;
    }
    sequence[i] = static_cast<unsigned char>(next);
  }
  uint32_t code_point;
  if (!utf8::decode(sequence, length, code_point)) return false;
  char character[5] = {};
  for (int i = 0; i < length; ++i) character[i] = static_cast<char>(sequence[i]);

  const char* form = ascii::UNKNOWN_FORM;
  if (ls.text_kind == TEXT_COMMAND) {
    // A command is never changed behind the user's back.
    run_state& run = *ls.run;
    char shown[32];
    visible::form(character, std::strlen(character), shown, sizeof shown);
    report(run, DIAGNOSTIC_ERROR, last_char_place(ls),
           "\nNon-ASCII character %s in a command at line %ld", shown, run.line_number);
    stop_unchanged(run);
  }
  if (ls.text_kind != TEXT_NONE) {
    form = ascii::ascii_form(code_point);
    note_character(ls, character, form);
  }
  ls.form_length = static_cast<int>(std::strlen(form));
  std::memcpy(ls.form, form, static_cast<size_t>(ls.form_length));
  ls.form_next = 0;
  return true;
}

}  // namespace

void start_pass_one(lex_state& ls) {
  ls.run->pass_number = 1;
  ls.at_eof = 0;
  ls.run->line_number = 1;
  long start = source_position(ls);
  ls.utf8_source = start >= 0 && source_is_utf8(ls, start);
  if (!ls.utf8_source) return;
  unsigned char first[3] = {};
  int got = 0;
  for (int byte; got < 3 && (byte = source_byte(ls)) != EOF; ++got) {
    first[got] = static_cast<unsigned char>(byte);
  }
  if (got != 3 || std::memcmp(first, BYTE_ORDER_MARK, sizeof first) != 0) seek_source(ls, start);
}

int read_char(lex_state& ls) {
  if (ls.at_eof) return 0;
  if (ls.pushback_count > 0) {
    --ls.pushback_count;
    int c = ls.pushback[ls.pushback_count];
    remember_place(ls, ls.pushback_place[ls.pushback_count]);
    if (c == LINE_BREAK) progress_tick(*ls.run);
    return c;
  }
  source_place place = ls.recent[0];
  for (;;) {
    int c;
    if (ls.form_next < ls.form_length) {
      c = static_cast<unsigned char>(ls.form[ls.form_next++]);
    } else {
      int byte = source_byte(ls);
      if (byte == EOF || byte == SOURCE_EOF_MARK) {
        end_line_note(ls);
        ls.at_eof = 1;
        return 0;
      }
      place = count_file_byte(ls, byte);
      if (byte >= 0x80 && ls.utf8_source && take_character(ls, byte)) continue;
      c = byte & 0x7F;
      if (c == LINE_BREAK) end_line_note(ls);
    }
    if (c == LINE_BREAK) progress_tick(*ls.run);
    if ((c == ' ' || c == '\t') && ls.at_line_start) continue;
    if (c == '\r' || c == 0) continue;
    ls.at_line_start = c == LINE_BREAK ? 1 : 0;
    remember_place(ls, place);
    return c == '\t' ? ' ' : c;
  }
}

void unread_char(lex_state& ls, int c) {
  if (c == 0) return;
  if (ls.pushback_count >= PUSHBACK_SIZE) return;
  if (c == LINE_BREAK) --ls.run->line_number;
  ls.pushback_place[ls.pushback_count] = ls.recent[0];
  ls.recent[0] = ls.recent[1];
  ls.pushback[ls.pushback_count++] = c;
}

source_place end_of_file_place(const lex_state& ls) {
  // After a last line break: that line break's own place, at the end of its line.
  if (ls.file_after_break) return source_place{ls.file_line, ls.file_column > 0 ? ls.file_column : 1};
  return source_place{ls.file_line, ls.file_column + 1};
}

int skip_blanks(lex_state& ls) {
  for (;;) {
    int c = read_char(ls);
    if (c != LINE_BREAK && c != '\r' && c != '\t' && c != ' ') return c;
  }
}

void note_ran_on(lex_state& ls) {
  if (ls.block_ran_on) report_note(*ls.run, ls.block_open_place, BLOCK_BEGAN_NOTE);
  if (ls.string_ran_on) report_note(*ls.run, ls.string_open_place, STRING_BEGAN_NOTE);
  ls.block_ran_on = false;
  ls.string_ran_on = false;
}

int next_token(lex_state& ls) {
  for (;;) {
    // A message about the end of the file names the place where it ends.
    if (ls.at_eof) {
      ls.run->token_place = end_of_file_place(ls);
      return TOKEN_EOF;
    }
    int c = skip_blanks(ls);
    if (ls.at_eof) {
      ls.run->token_place = end_of_file_place(ls);
      return TOKEN_EOF;
    }
    ls.run->token_place = last_char_place(ls);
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
          pass_over_comment(ls);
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
  size_t length = std::strlen(text);
  if (static_cast<long>(length) <= limit) return;
  report_here(*ls.run, DIAGNOSTIC_WARNING, "\n%s too long at line %ld", name, ls.run->line_number);
  size_t kept = limit > 0 ? static_cast<size_t>(limit - 1) : 0;
  text[kept] = '\0';
  report_notef(*ls.run, ls.run->token_place, "the text kept: \"%s\" (%zu of %zu characters)", text,
               kept, length);
}

int read_source_bytes(lex_state& ls, char* buffer, int count) {
  if (ls.run->source_file == nullptr || count <= 0) return 0;
  // What the lexer has read ahead comes first.
  int taken = ls.block_end - ls.block_next;
  if (taken > count) taken = count;
  std::memcpy(buffer, ls.block + ls.block_next, static_cast<size_t>(taken));
  ls.block_next += taken;
  int got = taken;
  if (taken < count)
    got += static_cast<int>(
        std::fread(buffer + taken, 1, static_cast<size_t>(count - taken), ls.run->source_file));
  for (int i = 0; i < got; ++i) count_file_byte(ls, static_cast<unsigned char>(buffer[i]));
  return got;
}

}  // namespace dreskal
