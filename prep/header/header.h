// prep/header: the header section of the menu source file, the first part of
// pass 1: the screen texts, the clock and date settings and the colours, in
// the fixed-line or the keyword form, read through the lexer into a
// `header_values` record that pass 2 writes out. This layer includes only
// the layers below it (tests/layers.txt holds the order).
#pragma once

#include <cstdint>

#include "common/data_codec.h"
#include "prep/parse/lexer.h"

namespace dreskal {

// Limits and names of the header texts.
constexpr int KEYWORD_NAME_SIZE = 512;  // a keyword name keeps at most 511 characters

// The keywords of the header, in their search order.
enum header_keyword : int {
  KEYWORD_NONE = -1,
  KEYWORD_CURSOR_TXT = 0,
  KEYWORD_THE_TITLE,
  KEYWORD_VERSION,
  KEYWORD_MENU_TITLE,
  KEYWORD_HOUR_FLAG,
  KEYWORD_DATE_FORMAT,
  KEYWORD_BORDER,  // the nine colour keywords follow in attribute order
  KEYWORD_TITLE,
  KEYWORD_M1_TITLE,
  KEYWORD_M2_TITLE,
  KEYWORD_M1_TEXT,
  KEYWORD_M2_TEXT,
  KEYWORD_HIGHLIGHT,
  KEYWORD_BACKGROUND,
  KEYWORD_HELP,
};

// Values kept for pass 2. The four texts go into the scratch file after the
// two fixed texts, and pass 2 takes each from its recorded position; in the
// keyword form the copies below are filled first and written when the header
// ends.
struct header_values {
  char cursor_text[datafile::TEXT_BUFFER_SIZE] = {};      // packed, at most 3 lines of 50 columns
  char screen_title[datafile::TEXT_BUFFER_SIZE] = {};     // at most 30 characters
  char version_text[datafile::TEXT_BUFFER_SIZE] = {};     // at most 22 characters
  char main_title_text[datafile::TEXT_BUFFER_SIZE] = {};  // at most 20 characters
  bool cursor_text_set = false;
  bool screen_title_set = false;
  bool version_text_set = false;
  bool main_title_text_set = false;
  // Scratch positions of the four texts once written (0 until then); pass 2
  // writes the header texts from them.
  uint32_t cursor_text_pos = 0;
  uint32_t screen_title_pos = 0;
  uint32_t version_text_pos = 0;
  uint32_t main_title_text_pos = 0;

  int16_t hour_indicator = 0;  // 0 not given; 24 the 24-hour clock; others 12-hour
  // Time separator, date separator, three of m d y; all 0 if not given.
  uint8_t date_format[datafile::DATE_GROUP_SIZE] = {0, 0, 0, 0, 0};
  // BORDER ... HELP, the data file's defaults until the source sets them.
  uint8_t attribute_bytes[datafile::ATTRIBUTE_COUNT] = {
      datafile::DEFAULT_ATTRIBUTES[0], datafile::DEFAULT_ATTRIBUTES[1],
      datafile::DEFAULT_ATTRIBUTES[2], datafile::DEFAULT_ATTRIBUTES[3],
      datafile::DEFAULT_ATTRIBUTES[4], datafile::DEFAULT_ATTRIBUTES[5],
      datafile::DEFAULT_ATTRIBUTES[6], datafile::DEFAULT_ATTRIBUTES[7],
      datafile::DEFAULT_ATTRIBUTES[8]};
  static_assert(datafile::ATTRIBUTE_COUNT == 9, "one initialiser for each attribute");
  bool header_incomplete = false;  // set by report_missing
};

// Reads the header section from the start of the source file (pass 1 banner
// included) into `header`. On return the first token after the header is the
// current token. Every error stops the run.
void read_header(lex_state& ls, header_values& header);

// Reads and applies one keyword line; the current token is of kind 7.
void header_keyword_line(lex_state& ls, header_values& header);

// Reads a keyword name into `buffer` (KEYWORD_NAME_SIZE bytes), upper-cased,
// without blanks, tabs or line breaks. Returns the character that ended it
// ('(', ':' or '='), or 0 at the end of the file.
int read_keyword_name(lex_state& ls, char* buffer);

// The keyword that `name` is (exact comparison in table order), or KEYWORD_NONE.
header_keyword lookup_keyword(const char* name);

// True if `next_token` returns `kind`.
bool expect_token(lex_state& ls, int kind);

// Reads "(fore, back)" after a colour keyword, whose name must have ended
// with "(" (`name_delimiter`, the character that ended it, 0 at the end of
// the file); returns background * 16 + foreground. Every error stops the run;
// in the editors' form of the messages its notes name what was read and the
// form of the line with `keyword_name` (the colour keyword, "NAME" if null).
uint8_t read_color_attribute(lex_state& ls, int name_delimiter,
                             const char* keyword_name = nullptr);

// Prints "error: missing %s from header\n" and sets `header_incomplete`; in
// the editors' form a note names the keyword line that is missing.
void report_missing(lex_state& ls, header_values& header, const char* item_name);

// Checks a date format text and stores it in `date_format`; false if it
// breaks the rules (4 or 5 characters, each of m, d, y present).
bool apply_date_format(header_values& header, const char* text);

}  // namespace dreskal
