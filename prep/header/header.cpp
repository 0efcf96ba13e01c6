// The header section: the first part of pass 1. It reads the screen texts,
// the clock and date settings and the colours, in the fixed-line form (six
// items in a fixed order, then keyword lines) or the keyword form (keyword
// lines only), and puts the four screen texts into the scratch file after the
// two fixed texts.
#include "prep/header/header.h"

#include <cstring>

#include "prep/driver/diagnostics.h"
#include "prep/driver/driver.h"
#include "prep/header/formatter.h"
#include "prep/parse/lexer.h"

using namespace datafile;

char cursor_text[TEXT_BUFFER_SIZE];
char screen_title[TEXT_BUFFER_SIZE];
char version_text[TEXT_BUFFER_SIZE];
char main_title_text[TEXT_BUFFER_SIZE];
bool cursor_text_set = false;
bool screen_title_set = false;
bool version_text_set = false;
bool main_title_text_set = false;
uint32_t cursor_text_pos = 0;
uint32_t screen_title_pos = 0;
uint32_t version_text_pos = 0;
uint32_t main_title_text_pos = 0;

int16_t hour_indicator = 0;
uint8_t date_format[DATE_GROUP_SIZE] = {0, 0, 0, 0, 0};
uint8_t attribute_bytes[ATTRIBUTE_COUNT] = {0x03, 0x0E, 0x2F, 0x1F, 0x20, 0x10, 0x0E, 0x00, 0x0E};
bool header_incomplete = false;
int name_delimiter = 0;

namespace {

// Item names used in the messages.
constexpr const char CURSOR_ITEM[] = "cursor movement line";
constexpr const char SCREEN_TITLE_ITEM[] = "menu title";
constexpr const char VERSION_ITEM[] = "menu version";
constexpr const char MAIN_TITLE_ITEM[] = "main menu title";
constexpr const char HOUR_ITEM[] = "24/12 hour indicator";
constexpr const char DATE_ITEM[] = "date format";
constexpr const char COLOR_ITEM[] = "color attribute";
constexpr const char LABEL_ITEM[] = "label";

// The keyword table in its search order (index = header_keyword).
constexpr const char* KEYWORD_NAMES[] = {
    "CURSOR_TXT",  "THE_TITLE", "VERSION",   "MENU_TITLE", "HOUR_FLAG",
    "DATE_FORMAT", "BORDER",    "TITLE",     "M1-TITLE",   "M2-TITLE",
    "M1-TEXT",     "M2-TEXT",   "HIGHLIGHT", "BACKGROUND", "HELP",
};
constexpr int KEYWORD_COUNT = sizeof(KEYWORD_NAMES) / sizeof(KEYWORD_NAMES[0]);

// The name of the keyword line being read.
char keyword_name[KEYWORD_NAME_SIZE];

// Length of `text`, looking at no more than `limit` bytes.
size_t bounded_length(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

int to_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int to_lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Keeps a copy of the current text (at most TEXT_BUFFER_SIZE - 1 bytes).
void keep_text(char* value, bool& is_set, const char* text) {
  size_t length = bounded_length(text, TEXT_BUFFER_SIZE - 1);
  std::memcpy(value, text, length);
  value[length] = 0;
  is_set = true;
}

// A fixed header line that is not what it must be: the two parts of its
// message, the advice, and the stop.
[[noreturn]] void refuse_line(const char* first, const char* second) {
  console_text(first);
  console_text(second);
  console_text("\nCheck the instructions and try again");
  abort_run(1);
}

// Reads a text keyword's string: must be a string, then checked for length.
void read_text_keyword(char* value, bool& is_set, int limit, const char* item) {
  if (!expect_token(TOKEN_STRING)) fatal_invalid(item, line_number);
  check_length(text_buffer, limit, item);
  keep_text(value, is_set, text_buffer);
}

// The keyword form: keyword lines only, the four texts required.
void read_keyword_header() {
  while (token_kind == TOKEN_OTHER) {
    header_keyword_line();
    if (next_token() == TOKEN_EOF) break;
  }
  if (!cursor_text_set) report_missing(CURSOR_ITEM);
  if (!screen_title_set) report_missing(SCREEN_TITLE_ITEM);
  if (!version_text_set) report_missing(VERSION_ITEM);
  if (!main_title_text_set) report_missing(MAIN_TITLE_ITEM);
  if (header_incomplete) abort_run(1);
  cursor_text_pos = put_scratch_text(cursor_text);
  screen_title_pos = put_scratch_text(screen_title);
  version_text_pos = put_scratch_text(version_text);
  main_title_text_pos = put_scratch_text(main_title_text);
}

// The fixed-line form: four texts, the optional hour line, the date format,
// then any keyword lines. `first_kind` is the kind of the first token.
void read_fixed_header(int first_kind) {
  if (first_kind != TOKEN_STRING) {
    refuse_line("\nThe first line in the .TXT file", " must be the cursor movement line");
  }
  format_text_block(text_buffer, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, CURSOR_BLOCK_NAME);
  cursor_text_pos = put_scratch_text(text_buffer);

  if (!expect_token(TOKEN_STRING)) {
    refuse_line("\nThe second line in the .TXT file must be a", "\nmenu screen title");
  }
  check_length(text_buffer, SCREEN_TITLE_LIMIT, SCREEN_TITLE_ITEM);
  screen_title_pos = put_scratch_text(text_buffer);

  if (!expect_token(TOKEN_STRING)) {
    refuse_line("\nThe third line in the .TXT file must be", "\na version header.");
  }
  check_length(text_buffer, VERSION_TEXT_LIMIT, VERSION_ITEM);
  version_text_pos = put_scratch_text(text_buffer);

  if (!expect_token(TOKEN_STRING)) {
    refuse_line("\nThe fourth line in the .TXT file must be", "\nthe main menu title");
  }
  check_length(text_buffer, NAME_LIMIT, MAIN_TITLE_ITEM);
  main_title_text_pos = put_scratch_text(text_buffer);

  // Line 5, the hour form, may be left out.
  if (next_token() == TOKEN_NUMBER) {
    if (token_number != 12 && token_number != 24) {
      refuse_line("\nThe fifth line in the .TXT file must be", "\nthe 24/12 hour indicator");
    }
    hour_indicator = token_number;
    next_token();
  }

  // Line 6, the date format, or the first keyword line.
  if (token_kind == TOKEN_STRING) {
    if (!apply_date_format(text_buffer)) {
      refuse_line("\nThe sixth line in the .TXT file must be", "\nthe date format");
    }
  } else if (token_kind == TOKEN_OTHER) {
    header_keyword_line();
  }

  while (next_token() == TOKEN_OTHER) header_keyword_line();
}

}  // namespace

void report_missing(const char* item_name) {
  console_printf("error: missing %s from header\n", item_name);
  header_incomplete = true;
}

bool expect_token(int kind) { return next_token() == kind; }

int read_keyword_name(char* buffer) {
  int length = 0;
  for (;;) {
    int c = skip_blanks();
    if (c == 0 || c == '(' || c == ':' || c == '=') {
      buffer[length] = 0;
      return c;
    }
    // A name that runs on (a missing delimiter) keeps its first characters
    // only; it then names no keyword.
    if (length < KEYWORD_NAME_SIZE - 1) buffer[length++] = static_cast<char>(to_upper(c));
  }
}

header_keyword lookup_keyword(const char* name) {
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    if (std::strcmp(name, KEYWORD_NAMES[i]) == 0) return static_cast<header_keyword>(i);
  }
  return KEYWORD_NONE;
}

uint8_t read_color_attribute() {
  if (name_delimiter != '(') {
    console_printf("Expected opening  '(' in Line %d\n", line_number);
    abort_run(1);
  }
  if (!expect_token(TOKEN_NUMBER)) {
    console_printf("Expected Foreground attribute in Line #-%d\n", line_number);
    abort_run(1);
  }
  int foreground = token_number;
  if (!expect_token(TOKEN_COMMA)) {
    console_printf("Attributes must be delimited by a comma; error in Line %d\n", line_number);
    abort_run(1);
  }
  if (!expect_token(TOKEN_NUMBER)) {
    console_printf("Expected Background attribute in Line %d\n", line_number);
    abort_run(1);
  }
  int background = token_number;
  if (skip_blanks() != ')') {
    console_printf("Missing closing ')' in Line %d\n", line_number);
    abort_run(1);
  }
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    fatal_invalid(COLOR_ITEM, line_number);
  }
  return static_cast<uint8_t>(background * 16 + foreground);
}

bool apply_date_format(const char* text) {
  size_t length = bounded_length(text, 6);
  if (length != 4 && length != 5) return false;
  char form[5];
  std::memcpy(form, text, length);
  for (size_t i = length - 3; i < length; ++i) form[i] = static_cast<char>(to_lower(form[i]));
  bool has_m = std::memchr(form, 'm', length) != nullptr;
  bool has_d = std::memchr(form, 'd', length) != nullptr;
  bool has_y = std::memchr(form, 'y', length) != nullptr;
  if (!has_m || !has_d || !has_y) return false;
  if (length == 5) {
    std::memcpy(date_format, form, 5);
  } else {
    date_format[0] = ':';
    std::memcpy(date_format + 1, form, 4);
  }
  return true;
}

void header_keyword_line() {
  name_delimiter = read_keyword_name(keyword_name);
  header_keyword keyword = lookup_keyword(keyword_name);
  switch (keyword) {
    case KEYWORD_CURSOR_TXT:
      if (!expect_token(TOKEN_STRING)) fatal_invalid(CURSOR_ITEM, line_number);
      format_text_block(text_buffer, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, CURSOR_BLOCK_NAME);
      keep_text(cursor_text, cursor_text_set, text_buffer);
      break;
    case KEYWORD_THE_TITLE:
      read_text_keyword(screen_title, screen_title_set, SCREEN_TITLE_LIMIT, SCREEN_TITLE_ITEM);
      break;
    case KEYWORD_VERSION:
      read_text_keyword(version_text, version_text_set, VERSION_TEXT_LIMIT, VERSION_ITEM);
      break;
    case KEYWORD_MENU_TITLE:
      read_text_keyword(main_title_text, main_title_text_set, NAME_LIMIT, MAIN_TITLE_ITEM);
      break;
    case KEYWORD_HOUR_FLAG:
      if (!expect_token(TOKEN_NUMBER)) fatal_invalid(HOUR_ITEM, line_number);
      hour_indicator = token_number;
      break;
    case KEYWORD_DATE_FORMAT:
      if (!expect_token(TOKEN_STRING)) fatal_invalid(DATE_ITEM, line_number);
      if (!apply_date_format(text_buffer)) fatal_invalid(DATE_ITEM, line_number);
      break;
    case KEYWORD_BORDER:
    case KEYWORD_TITLE:
    case KEYWORD_M1_TITLE:
    case KEYWORD_M2_TITLE:
    case KEYWORD_M1_TEXT:
    case KEYWORD_M2_TEXT:
    case KEYWORD_HIGHLIGHT:
    case KEYWORD_BACKGROUND:
    case KEYWORD_HELP: attribute_bytes[keyword - KEYWORD_BORDER] = read_color_attribute(); break;
    case KEYWORD_NONE: fatal_invalid(LABEL_ITEM, line_number);
  }
}

void read_header() {
  put_scratch_text(HEADER_TEXT_1);
  put_scratch_text(HEADER_TEXT_2);
  console_printf("\nPass 1:\nReading %s\n[1]", source_name.c_str());
  pass_number = 1;
  at_eof = 0;
  line_number = 1;
  int first_kind = next_token();
  if (first_kind == TOKEN_OTHER) {
    read_keyword_header();
  } else {
    read_fixed_header(first_kind);
  }
}

void reset_header_state() {
  std::memset(cursor_text, 0, sizeof cursor_text);
  std::memset(screen_title, 0, sizeof screen_title);
  std::memset(version_text, 0, sizeof version_text);
  std::memset(main_title_text, 0, sizeof main_title_text);
  cursor_text_set = screen_title_set = version_text_set = main_title_text_set = false;
  cursor_text_pos = screen_title_pos = version_text_pos = main_title_text_pos = 0;
  hour_indicator = 0;
  std::memset(date_format, 0, sizeof date_format);
  std::memcpy(attribute_bytes, DEFAULT_ATTRIBUTES, sizeof attribute_bytes);
  header_incomplete = false;
  name_delimiter = 0;
  std::memset(keyword_name, 0, sizeof keyword_name);
}
