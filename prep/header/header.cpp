// The header section: the first part of pass 1. It reads the screen texts,
// the clock and date settings and the colours, in the fixed-line form (six
// items in a fixed order, then keyword lines) or the keyword form (keyword
// lines only), and puts the four screen texts into the scratch file after the
// two fixed texts.
#include "prep/header/header.h"

#include <cstdio>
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

// The keyword line that sets each text, for the note of a missing one.
struct missing_note {
  const char* item;
  const char* note;
};
constexpr missing_note MISSING_NOTES[] = {
    {CURSOR_ITEM, "the header has no CURSOR_TXT line"},
    {SCREEN_TITLE_ITEM,
     "the header has no THE_TITLE line (the title on the screen's top row; MENU_TITLE is the "
     "main menu's)"},
    {VERSION_ITEM, "the header has no VERSION line"},
    {MAIN_TITLE_ITEM, "the header has no MENU_TITLE line"},
};

// The names of the sixteen colours, as a menu author may write them for
// the number (lower case, without blanks, "-" or "_").
struct colour_name {
  const char* name;
  int number;
};
constexpr colour_name COLOUR_NAMES[] = {
    {"black", 0},         {"blue", 1},          {"green", 2},        {"cyan", 3},
    {"red", 4},           {"magenta", 5},       {"brown", 6},        {"grey", 7},
    {"gray", 7},          {"lightgrey", 7},     {"lightgray", 7},    {"darkgrey", 8},
    {"darkgray", 8},      {"lightblue", 9},     {"lightgreen", 10},  {"lightcyan", 11},
    {"lightred", 12},     {"lightmagenta", 13}, {"yellow", 14},      {"white", 15},
};

// The number of a colour's name, or -1.
int colour_number(const char* word) {
  char name[32];
  size_t length = 0;
  for (const char* p = word; *p != 0 && length + 1 < sizeof name; ++p)
    if (*p != '-' && *p != '_' && *p != ' ') name[length++] = static_cast<char>(ascii::to_lower(*p));
  name[length] = 0;
  for (const colour_name& c : COLOUR_NAMES)
    if (std::strcmp(name, c.name) == 0) return c.number;
  return -1;
}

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
[[noreturn]] void refuse_line(lex_state& ls, const char* first, const char* second) {
  run_state& run = *ls.run;
  report_here(run, DIAGNOSTIC_ERROR, "%s%s", first, second);
  note_ran_on(ls);
  report(run, DIAGNOSTIC_NOTE, run.token_place, "\nCheck the instructions and try again");
  abort_run(run, 1);
}

// "\nerror: %s invalid at line %d" for a header item, the note of a string
// that ran on, and the stop.
[[noreturn]] void invalid_item(lex_state& ls, const char* item) {
  report_invalid(*ls.run, item, ls.run->line_number);
  note_ran_on(ls);
  abort_run(*ls.run, 1);
}

// Reads a text keyword's string: must be a string, then checked for length.
void read_text_keyword(lex_state& ls, char* value, bool& is_set, int limit, const char* item) {
  if (!expect_token(ls, TOKEN_STRING)) invalid_item(ls, item);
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
    refuse_line(ls, "\nThe first line in the .TXT file", " must be the cursor movement line");
  }
  format_text_block(run, ls.text_buffer, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, CURSOR_BLOCK_NAME);
  h.cursor_text_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(ls, "\nThe second line in the .TXT file must be a", "\nmenu screen title");
  }
  check_length(ls, ls.text_buffer, SCREEN_TITLE_LIMIT, SCREEN_TITLE_ITEM);
  h.screen_title_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(ls, "\nThe third line in the .TXT file must be", "\na version header.");
  }
  check_length(ls, ls.text_buffer, VERSION_TEXT_LIMIT, VERSION_ITEM);
  h.version_text_pos = put_scratch_text(run, ls.text_buffer);

  if (!expect_token(ls, TOKEN_STRING)) {
    refuse_line(ls, "\nThe fourth line in the .TXT file must be", "\nthe main menu title");
  }
  check_length(ls, ls.text_buffer, NAME_LIMIT, MAIN_TITLE_ITEM);
  h.main_title_text_pos = put_scratch_text(run, ls.text_buffer);

  // Line 5, the hour form, may be left out.
  if (next_token(ls) == TOKEN_NUMBER) {
    if (ls.token_number != 12 && ls.token_number != 24) {
      refuse_line(ls, "\nThe fifth line in the .TXT file must be", "\nthe 24/12 hour indicator");
    }
    h.hour_indicator = ls.token_number;
    next_token(ls);
  }

  // Line 6, the date format, or the first keyword line.
  if (ls.token_kind == TOKEN_STRING) {
    if (!apply_date_format(h, ls.text_buffer)) {
      refuse_line(ls, "\nThe sixth line in the .TXT file must be", "\nthe date format");
    }
  } else if (ls.token_kind == TOKEN_OTHER) {
    header_keyword_line(ls, h);
  }

  while (next_token(ls) == TOKEN_OTHER) header_keyword_line(ls, h);
}

}  // namespace

void report_missing(lex_state& ls, header_values& header, const char* item_name) {
  report_here(*ls.run, DIAGNOSTIC_ERROR, "error: missing %s from header\n", item_name);
  for (const missing_note& m : MISSING_NOTES)
    if (std::strcmp(m.item, item_name) == 0) report_note(*ls.run, ls.run->token_place, m.note);
  note_ran_on(ls);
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

namespace {

// The note about what stands in a colour line where `wanted` belongs:
// `read` when given, otherwise the current token in words: the word a
// kind-7 token begins (read on; the run stops after the note), the number,
// the string or the character. A colour's name gets its number.
void note_read(lex_state& ls, const char* wanted, const char* read) {
  run_state& run = *ls.run;
  if (!run.console.gnu) return;
  if (read != nullptr) {
    report_notef(run, run.token_place, "read %s where %s belongs", read, wanted);
    return;
  }
  if (ls.at_eof) {
    report_notef(run, run.token_place, "read the end of the file where %s belongs", wanted);
    return;
  }
  switch (ls.token_kind) {
    case TOKEN_NUMBER:
      report_notef(run, run.token_place, "read %d where %s belongs", ls.token_number, wanted);
      return;
    case TOKEN_STRING:
      report_notef(run, run.token_place, "read the string \"%.40s\" where %s belongs",
                   ls.text_buffer, wanted);
      return;
    case TOKEN_COMMA: report_notef(run, run.token_place, "read ',' where %s belongs", wanted); return;
    case TOKEN_OPEN: report_notef(run, run.token_place, "read '{' where %s belongs", wanted); return;
    case TOKEN_CLOSE: report_notef(run, run.token_place, "read '}' where %s belongs", wanted); return;
    case TOKEN_SUBMIT:
      report_notef(run, run.token_place, "read a submit block where %s belongs", wanted);
      return;
    default: break;
  }
  char word[41];
  size_t length = 0;
  int c = read_char(ls);
  while (c != 0 && length + 1 < sizeof word &&
         (ascii::is_alpha(c) || ascii::is_digit(c) || c == '-' || c == '_')) {
    word[length++] = static_cast<char>(c);
    c = read_char(ls);
  }
  word[length] = 0;
  int number = colour_number(word);
  if (length == 0 && c > 0x20)
    report_notef(run, run.token_place, "read '%c' where %s belongs", c, wanted);
  else if (length == 0)
    report_notef(run, run.token_place, "read the end of the line where %s belongs", wanted);
  else if (number >= 0)
    report_notef(run, run.token_place, "read \"%s\" where %s belongs; %s is the number %d", word,
                 wanted, word, number);
  else
    report_notef(run, run.token_place, "read \"%s\" where %s belongs", word, wanted);
}

// The end of a colour line that is not what it must be, after its message
// and the note of what was read: the form of the line, then the stop.
[[noreturn]] void refuse_colour(lex_state& ls, const char* keyword_name) {
  run_state& run = *ls.run;
  report_notef(run, run.token_place,
               "a colour line is %s (foreground, background), each a number from 0 to 15",
               keyword_name != nullptr ? keyword_name : "NAME");
  note_ran_on(ls);
  abort_run(run, 1);
}

}  // namespace

uint8_t read_color_attribute(lex_state& ls, int name_delimiter, const char* keyword_name) {
  run_state& run = *ls.run;
  char shown[8];
  // The "(" that ended the keyword's name, when it did.
  source_place open_place = last_char_place(ls);
  if (name_delimiter != '(') {
    run.token_place = last_char_place(ls);
    report_here(run, DIAGNOSTIC_ERROR, "Expected opening  '(' in Line %ld\n", run.line_number);
    std::snprintf(shown, sizeof shown, "'%c'", name_delimiter);
    note_read(ls, "'('", name_delimiter == 0 ? "the end of the file" : shown);
    refuse_colour(ls, keyword_name);
  }
  if (!expect_token(ls, TOKEN_NUMBER)) {
    report_here(run, DIAGNOSTIC_ERROR, "Expected Foreground attribute in Line #-%ld\n",
                run.line_number);
    note_read(ls, "the foreground", nullptr);
    refuse_colour(ls, keyword_name);
  }
  int foreground = ls.token_number;
  source_place foreground_place = run.token_place;
  if (!expect_token(ls, TOKEN_COMMA)) {
    report_here(run, DIAGNOSTIC_ERROR,
                "Attributes must be delimited by a comma; error in Line %ld\n", run.line_number);
    note_read(ls, "','", nullptr);
    refuse_colour(ls, keyword_name);
  }
  if (!expect_token(ls, TOKEN_NUMBER)) {
    report_here(run, DIAGNOSTIC_ERROR, "Expected Background attribute in Line %ld\n",
                run.line_number);
    note_read(ls, "the background", nullptr);
    refuse_colour(ls, keyword_name);
  }
  int background = ls.token_number;
  source_place background_place = run.token_place;
  int closing = skip_blanks(ls);
  if (closing != ')') {
    run.token_place = ls.at_eof ? end_of_file_place(ls) : last_char_place(ls);
    report_here(run, DIAGNOSTIC_ERROR, "Missing closing ')' in Line %ld\n", run.line_number);
    std::snprintf(shown, sizeof shown, "'%c'", closing);
    note_read(ls, "')'", closing == 0 ? "the end of the file" : shown);
    report_note(run, open_place, "the '(' was opened here");
    refuse_colour(ls, keyword_name);
  }
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    // The message names the colour that is out of range.
    run.token_place = foreground < 0 || foreground > 15 ? foreground_place : background_place;
    report_invalid(run, COLOR_ITEM, run.line_number);
    refuse_colour(ls, keyword_name);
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
      if (!expect_token(ls, TOKEN_STRING)) invalid_item(ls, CURSOR_ITEM);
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
      if (!expect_token(ls, TOKEN_NUMBER)) invalid_item(ls, HOUR_ITEM);
      h.hour_indicator = ls.token_number;
      break;
    case KEYWORD_DATE_FORMAT:
      if (!expect_token(ls, TOKEN_STRING)) invalid_item(ls, DATE_ITEM);
      if (!apply_date_format(h, ls.text_buffer)) invalid_item(ls, DATE_ITEM);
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
      h.attribute_bytes[keyword - KEYWORD_BORDER] =
          read_color_attribute(ls, name_delimiter, KEYWORD_NAMES[keyword]);
      break;
    case KEYWORD_NONE:
      {
        // The name as read (upper-cased, without blanks) and the keyword
        // it may have meant.
        source_place name_place = run.token_place;
        report_invalid(run, LABEL_ITEM, run.line_number);
        if (keyword_name[0] == 0) {
          report_note(run, name_place, "the line has no keyword name");
        } else {
          const char* closest = closest_name(keyword_name, KEYWORD_NAMES, KEYWORD_COUNT);
          if (closest != nullptr)
            report_notef(run, name_place, "the name read is %.80s; the keyword nearest to it is %s",
                         keyword_name, closest);
          else
            report_notef(run, name_place, "the name read is %.80s, which is no keyword", keyword_name);
        }
        note_ran_on(ls);
        abort_run(run, 1);
      }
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
