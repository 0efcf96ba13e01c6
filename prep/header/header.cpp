// The header section: the first part of pass 1. It reads the screen texts,
// the clock and date settings and the colours, in the fixed-line form (six
// items in a fixed order, then keyword lines) or the keyword form (keyword
// lines only), and puts the four screen texts into the scratch file after the
// two fixed texts.
#include "prep/header/header.h"

#include <cstring>

#include "common/ascii.h"
#include "prep/core/diagnostics.h"
#include "prep/parse/formatter.h"

namespace dreskal {

using namespace datafile;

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

// Length of `text`, looking at no more than `limit` bytes.
size_t bounded_length(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// Keeps a copy of the current text (at most TEXT_BUFFER_SIZE - 1 bytes).
void keep_text(char* value, bool& is_set, const char* text) {
  size_t length = bounded_length(text, TEXT_BUFFER_SIZE - 1);
  std::memcpy(value, text, length);
  value[length] = 0;
  is_set = true;
}

// A fixed header line that is not what it must be: the two parts of its
// message, the advice, and the stop.
[[noreturn]] void refuse_line(run_state& run, const char* first, const char* second) {
  report_here(run, DIAGNOSTIC_ERROR, "%s%s", first, second);
  report(run, DIAGNOSTIC_NOTE, run.token_place, "\nCheck the instructions and try again");
  abort_run(run, 1);
}

// Reads a text keyword's string: must be a string, then checked for length.
void read_text_keyword(lex_state& ls, char* value, bool& is_set, int limit, const char* item) {
  if (!expect_token(ls, TOKEN_STRING)) fatal_invalid(*ls.run, item, ls.run->line_number);
  check_length(ls, ls.text_buffer, limit, item);
  keep_text(value, is_set, ls.text_buffer);
}

// The keyword form: keyword lines only, the four texts required.
void read_keyword_header(lex_state& ls, header_values& h) {
  run_state& run = *ls.run;
  while (ls.token_kind == TOKEN_OTHER) {
    header_keyword_line(ls, h);
    if (next_token(ls) == TOKEN_EOF) break;
  }
  if (!h.cursor_text_set) report_missing(ls, h, CURSOR_ITEM);
  if (!h.screen_title_set) report_missing(ls, h, SCREEN_TITLE_ITEM);
  if (!h.version_text_set) report_missing(ls, h, VERSION_ITEM);
  if (!h.main_title_text_set) report_missing(ls, h, MAIN_TITLE_ITEM);
  if (h.header_incomplete) abort_run(run, 1);
  h.cursor_text_pos = put_scratch_text(run, h.cursor_text);
  h.screen_title_pos = put_scratch_text(run, h.screen_title);
  h.version_text_pos = put_scratch_text(run, h.version_text);
  h.main_title_text_pos = put_scratch_text(run, h.main_title_text);
}

// The fixed-line form: four texts, the optional hour line, the date format,
// then any keyword lines. `first_kind` is the kind of the first token.
void read_fixed_header(lex_state& ls, header_values& h, int first_kind) {
  run_state& run = *ls.run;
  if (first_kind != TOKEN_STRING) {
    refuse_line(run, "\nThe first line in the .TXT file", " must be the cursor movement line");
  }
  format_text_block(run, ls.text_buffer, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, CURSOR_BLOCK_NAME);
  h.cursor_text_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(run, "\nThe second line in the .TXT file must be a", "\nmenu screen title");
  }
  check_length(ls, ls.text_buffer, SCREEN_TITLE_LIMIT, SCREEN_TITLE_ITEM);
  h.screen_title_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(run, "\nThe third line in the .TXT file must be", "\na version header.");
  }
  check_length(ls, ls.text_buffer, VERSION_TEXT_LIMIT, VERSION_ITEM);
  h.version_text_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(run, "\nThe fourth line in the .TXT file must be", "\nthe main menu title");
  }
  check_length(ls, ls.text_buffer, NAME_LIMIT, MAIN_TITLE_ITEM);
  h.main_title_text_pos = put_scratch_text(run, ls.text_buffer);

  // Line 5, the hour form, may be left out.
  if (next_token(ls) == TOKEN_NUMBER) {
    if (ls.token_number != 12 && ls.token_number != 24) {
      refuse_line(run, "\nThe fifth line in the .TXT file must be", "\nthe 24/12 hour indicator");
    }
    h.hour_indicator = ls.token_number;
    next_token(ls);
  }

  // Line 6, the date format, or the first keyword line.
  if (ls.token_kind == TOKEN_STRING) {
    if (!apply_date_format(h, ls.text_buffer)) {
      refuse_line(run, "\nThe sixth line in the .TXT file must be", "\nthe date format");
    }
  } else if (ls.token_kind == TOKEN_OTHER) {
    header_keyword_line(ls, h);
  }

  while (next_token(ls) == TOKEN_OTHER) header_keyword_line(ls, h);
}

}  // namespace

void report_missing(lex_state& ls, header_values& header, const char* item_name) {
  report_here(*ls.run, DIAGNOSTIC_ERROR, "error: missing %s from header\n", item_name);
  header.header_incomplete = true;
}

bool expect_token(lex_state& ls, int kind) { return next_token(ls) == kind; }

int read_keyword_name(lex_state& ls, char* buffer) {
  int length = 0;
  for (;;) {
    int c = skip_blanks(ls);
    if (c == 0 || c == '(' || c == ':' || c == '=') {
      buffer[length] = 0;
      return c;
    }
    // A name that runs on (a missing delimiter) keeps its first characters
    // only; it then names no keyword.
    if (length < KEYWORD_NAME_SIZE - 1) buffer[length++] = static_cast<char>(ascii::to_upper(c));
  }
}

header_keyword lookup_keyword(const char* name) {
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    if (std::strcmp(name, KEYWORD_NAMES[i]) == 0) return static_cast<header_keyword>(i);
  }
  return KEYWORD_NONE;
}

uint8_t read_color_attribute(lex_state& ls, int name_delimiter) {
  run_state& run = *ls.run;
  if (name_delimiter != '(') {
    report(run, DIAGNOSTIC_ERROR, last_char_place(ls), "Expected opening  '(' in Line %ld\n",
           run.line_number);
    abort_run(run, 1);
  }
  if (!expect_token(ls, TOKEN_NUMBER)) {
    report_here(run, DIAGNOSTIC_ERROR, "Expected Foreground attribute in Line #-%ld\n",
                run.line_number);
    abort_run(run, 1);
  }
  int foreground = ls.token_number;
  source_place foreground_place = run.token_place;
  if (!expect_token(ls, TOKEN_COMMA)) {
    report_here(run, DIAGNOSTIC_ERROR,
                "Attributes must be delimited by a comma; error in Line %ld\n", run.line_number);
    abort_run(run, 1);
  }
  if (!expect_token(ls, TOKEN_NUMBER)) {
    report_here(run, DIAGNOSTIC_ERROR, "Expected Background attribute in Line %ld\n",
                run.line_number);
    abort_run(run, 1);
  }
  int background = ls.token_number;
  source_place background_place = run.token_place;
  if (skip_blanks(ls) != ')') {
    source_place place = ls.at_eof ? end_of_file_place(ls) : last_char_place(ls);
    report(run, DIAGNOSTIC_ERROR, place, "Missing closing ')' in Line %ld\n", run.line_number);
    abort_run(run, 1);
  }
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    // The message names the colour that is out of range.
    run.token_place = foreground < 0 || foreground > 15 ? foreground_place : background_place;
    fatal_invalid(run, COLOR_ITEM, run.line_number);
  }
  return static_cast<uint8_t>(background * 16 + foreground);
}

bool apply_date_format(header_values& header, const char* text) {
  size_t length = bounded_length(text, 6);
  if (length != 4 && length != 5) return false;
  char form[5];
  std::memcpy(form, text, length);
  for (size_t i = length - 3; i < length; ++i) form[i] = static_cast<char>(ascii::to_lower(form[i]));
  bool has_m = std::memchr(form, 'm', length) != nullptr;
  bool has_d = std::memchr(form, 'd', length) != nullptr;
  bool has_y = std::memchr(form, 'y', length) != nullptr;
  if (!has_m || !has_d || !has_y) return false;
  if (length == 5) {
    std::memcpy(header.date_format, form, 5);
  } else {
    header.date_format[0] = ':';
    std::memcpy(header.date_format + 1, form, 4);
  }
  return true;
}

void header_keyword_line(lex_state& ls, header_values& h) {
  run_state& run = *ls.run;
  // The name of the keyword line being read.
  char keyword_name[KEYWORD_NAME_SIZE];
  int name_delimiter = read_keyword_name(ls, keyword_name);
  header_keyword keyword = lookup_keyword(keyword_name);
  switch (keyword) {
    case KEYWORD_CURSOR_TXT:
      if (!expect_token(ls, TOKEN_STRING)) fatal_invalid(run, CURSOR_ITEM, run.line_number);
      format_text_block(run, ls.text_buffer, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES,
                        CURSOR_BLOCK_NAME);
      keep_text(h.cursor_text, h.cursor_text_set, ls.text_buffer);
      break;
    case KEYWORD_THE_TITLE:
      read_text_keyword(ls, h.screen_title, h.screen_title_set, SCREEN_TITLE_LIMIT,
                        SCREEN_TITLE_ITEM);
      break;
    case KEYWORD_VERSION:
      read_text_keyword(ls, h.version_text, h.version_text_set, VERSION_TEXT_LIMIT, VERSION_ITEM);
      break;
    case KEYWORD_MENU_TITLE:
      read_text_keyword(ls, h.main_title_text, h.main_title_text_set, NAME_LIMIT, MAIN_TITLE_ITEM);
      break;
    case KEYWORD_HOUR_FLAG:
      if (!expect_token(ls, TOKEN_NUMBER)) fatal_invalid(run, HOUR_ITEM, run.line_number);
      h.hour_indicator = ls.token_number;
      break;
    case KEYWORD_DATE_FORMAT:
      if (!expect_token(ls, TOKEN_STRING)) fatal_invalid(run, DATE_ITEM, run.line_number);
      if (!apply_date_format(h, ls.text_buffer)) fatal_invalid(run, DATE_ITEM, run.line_number);
      break;
    case KEYWORD_BORDER:
    case KEYWORD_TITLE:
    case KEYWORD_M1_TITLE:
    case KEYWORD_M2_TITLE:
    case KEYWORD_M1_TEXT:
    case KEYWORD_M2_TEXT:
    case KEYWORD_HIGHLIGHT:
    case KEYWORD_BACKGROUND:
    case KEYWORD_HELP:
      h.attribute_bytes[keyword - KEYWORD_BORDER] = read_color_attribute(ls, name_delimiter);
      break;
    case KEYWORD_NONE: fatal_invalid(run, LABEL_ITEM, run.line_number);
  }
}

void read_header(lex_state& ls, header_values& header) {
  run_state& run = *ls.run;
  put_scratch_text(run, HEADER_TEXT_1);
  put_scratch_text(run, HEADER_TEXT_2);
  if (!run.console.quiet) console_shown(run, "\nPass 1:\nReading %s\n[1]", run.source_name);
  start_pass_one(ls);
  int first_kind = next_token(ls);
  if (first_kind == TOKEN_OTHER) {
    read_keyword_header(ls, header);
  } else {
    read_fixed_header(ls, header, first_kind);
  }
}

}  // namespace dreskal
