// A menu source from a menu data file.
//
// The file is read through the codec and checked as it is read: every
// position must lie inside the file and every text must end inside it. The
// texts are then turned back into what the source held: packed text loses
// its blank runs and line breaks (each stood for one blank), a converted
// submit text gets its "$" forms back. Each text is tried: formatted again
// (with and without justification) or converted again, it must give the
// stored bytes. Last, the file is written again in the order in which pass 2
// writes it, and compared byte for byte; a difference is a layout that the
// compiler does not write.
#include "prep/layout/decompile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/data_codec.h"
#include "common/visible_text.h"
#include "prep/core/run_state.h"
#include "prep/parse/formatter.h"
#include "prep/parse/lexer.h"
#include "prep/parse/menu_parser.h"

namespace dreskal {

using namespace datafile;

// ---- Text put together ---------------------------------------------------------

void out_bytes(text_out& out, const char* bytes, size_t length) {
  if (out.failed) return;
  if (out.length + length + 1 > out.room) {
    size_t room = out.room * 2 + length + 256;
    char* grown = static_cast<char*>(std::realloc(out.bytes, room));
    if (grown == nullptr) {
      out.failed = true;
      return;
    }
    out.bytes = grown;
    out.room = room;
  }
  if (length > 0) std::memcpy(out.bytes + out.length, bytes, length);
  out.length += length;
  out.bytes[out.length] = 0;
}

void out_text(text_out& out, const char* text) { out_bytes(out, text, std::strlen(text)); }

void out_vprintf(text_out& out, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) {
    out.failed = true;
    return;
  }
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  out_bytes(out, text, static_cast<size_t>(length));
  std::free(text);
}

void out_printf(text_out& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  out_vprintf(out, format, args);
  va_end(args);
}

void free_text_out(text_out& out) {
  std::free(out.bytes);
  out = text_out{};
}

void free_decompile_result(decompile_result& result) {
  free_text_out(result.source);
  free_text_out(result.messages);
}

namespace {

constexpr int MAIN_MENU = -1;  // the menu index of the main menu

struct decoded_entry {
  entry_fields fields;
  entry_layout layout;
  text_span description;
  text_span submit;  // the converted submit text of a command entry
  int submenu;       // index of its submenu, or -1
};

struct decoded_menu {
  uint32_t block;  // the count byte
  uint32_t end;    // the end byte of its entries
  int count;
  decoded_entry entries[MAX_ENTRIES];
};

struct decoded_file {
  image_view image;
  header_record header;
  header_layout header_at;
  decoded_menu main;
  decoded_menu submenus[MAX_ENTRIES];
  int submenu_owner[MAX_ENTRIES];  // the main-menu entry of each submenu
  int submenu_count;
};

struct decompiler {
  const char* name;  // the data file's name in the messages
  decompile_result* result;
  decoded_file* file;
  // The entry that the source ends with: the last one of the main menu, or
  // the last one of its submenu when it has one.
  const decoded_entry* last_entry = nullptr;
  bool source_ended = false;  // the source has ended with an open block
};

// The entry whose text the compiler read last.
const decoded_entry* last_entry_of(const decoded_file& f) {
  if (f.main.count == 0) return nullptr;
  const decoded_entry* last = &f.main.entries[f.main.count - 1];
  if (last->submenu >= 0 && f.submenus[last->submenu].count > 0) {
    const decoded_menu& sub = f.submenus[last->submenu];
    last = &sub.entries[sub.count - 1];
  }
  return last;
}

// "NAME: KIND: HEAD" and the formatted text, on a line of its own.
void message(decompiler& d, const char* kind, const char* head, const char* format,
             va_list args) {
  out_printf(d.result->messages, "%s: %s: %s", d.name, kind, head);
  out_vprintf(d.result->messages, format, args);
  out_text(d.result->messages, "\n");
}

__attribute__((format(printf, 2, 3))) void warn(decompiler& d, const char* format, ...) {
  va_list args;
  va_start(args, format);
  message(d, "warning", "", format, args);
  va_end(args);
  ++d.result->warnings;
}

__attribute__((format(printf, 3, 4))) bool damaged(decompiler& d, uint32_t offset,
                                                   const char* format, ...) {
  char head[32];
  std::snprintf(head, sizeof head, "offset %lu: ", static_cast<unsigned long>(offset));
  va_list args;
  va_start(args, format);
  message(d, "error", head, format, args);
  va_end(args);
  ++d.result->errors;
  return false;
}

// "entry 2 of the main menu" or "entry 1 of the submenu of entry 3".
void entry_name(const decompiler& d, int menu, int index, char* out, size_t size) {
  if (menu == MAIN_MENU) {
    std::snprintf(out, size, "entry %d of the main menu", index + 1);
  } else {
    std::snprintf(out, size, "entry %d of the submenu of entry %d", index + 1,
                  d.file->submenu_owner[menu] + 1);
  }
}

// The visible form of a text for a message, at most `size` - 1 bytes.
void shown(text_span text, char* out, size_t size) {
  visible::form(reinterpret_cast<const char*>(text.bytes), text.length, out, size);
}

// ---- Reading and checking ----------------------------------------------------------

// A text at `position` that must lie inside the file and end there.
bool check_text(decompiler& d, uint32_t field, uint32_t position, const char* what) {
  const image_view& image = d.file->image;
  if (position >= image.size) {
    return damaged(d, field, "%s: the position %lu lies outside the file (%lu bytes)", what,
                   static_cast<unsigned long>(position), static_cast<unsigned long>(image.size));
  }
  text_span text = read_text_at(image, position, nullptr);
  if (position + text.length >= image.size) {
    return damaged(d, position, "%s runs to the end of the file without its end byte", what);
  }
  return true;
}

bool read_menu(decompiler& d, uint32_t position, int menu, decoded_menu& out);

bool read_entry(decompiler& d, uint32_t& position, int menu, int index, decoded_entry& e) {
  const image_view& image = d.file->image;
  char name[64];
  entry_name(d, menu, index, name, sizeof name);
  char what[128];
  uint32_t start = position;
  position = read_entry_at(image, position, &e.fields, &e.layout);
  std::snprintf(what, sizeof what, "%s: its name", name);
  if (!check_text(d, start, start, what)) return false;
  if (e.layout.target_field + 4 > image.size) {
    return damaged(d, e.layout.kind, "%s is cut short by the end of the file", name);
  }
  e.submenu = -1;
  e.submit = text_span{nullptr, 0};
  std::snprintf(what, sizeof what, "%s: its description position", name);
  if (!check_text(d, e.layout.description_field, e.fields.description_position, what))
    return false;
  e.description = read_text_at(image, e.fields.description_position, nullptr);
  if (e.fields.kind == KIND_COMMAND) {
    std::snprintf(what, sizeof what, "%s: its submit text position", name);
    if (!check_text(d, e.layout.target_field, e.fields.target_position, what)) return false;
    e.submit = read_text_at(image, e.fields.target_position, nullptr);
  } else if (e.fields.kind == KIND_SUBMENU) {
    if (menu == MAIN_MENU && e.fields.target_position != 0) {
      if (e.fields.target_position >= image.size) {
        return damaged(d, e.layout.target_field,
                       "%s: its submenu position %lu lies outside the file (%lu bytes)", name,
                       static_cast<unsigned long>(e.fields.target_position),
                       static_cast<unsigned long>(image.size));
      }
      decoded_file& f = *d.file;
      int sub = f.submenu_count++;
      f.submenu_owner[sub] = index;
      e.submenu = sub;
      if (!read_menu(d, e.fields.target_position, sub, f.submenus[sub])) return false;
    }
  } else {
    return damaged(d, e.layout.kind, "%s: its kind byte %u is neither 0 nor 1", name,
                   static_cast<unsigned>(e.fields.kind));
  }
  return true;
}

bool read_menu(decompiler& d, uint32_t position, int menu, decoded_menu& out) {
  const image_view& image = d.file->image;
  char name[64];
  if (menu == MAIN_MENU) {
    std::snprintf(name, sizeof name, "the main menu");
  } else {
    std::snprintf(name, sizeof name, "the submenu of entry %d", d.file->submenu_owner[menu] + 1);
  }
  out.block = position;
  int count = read_entry_count(image, position);
  if (count == END_MARKER) {
    return damaged(d, position, "the entry block of %s lies outside the file (%lu bytes)", name,
                   static_cast<unsigned long>(image.size));
  }
  if (count > MAX_ENTRIES) {
    return damaged(d, position, "the entry block of %s counts %d entries; a menu holds at most %d",
                   name, count, MAX_ENTRIES);
  }
  out.count = count;
  ++position;
  for (int i = 0; i < count; ++i) {
    if (!read_entry(d, position, menu, i, out.entries[i])) return false;
  }
  out.end = position;
  if (read_byte_at(image, position) == END_MARKER) {
    return damaged(d, position, "the entry block of %s has no end byte", name);
  }
  return true;
}

bool read_file(decompiler& d) {
  decoded_file& f = *d.file;
  const image_view& image = f.image;
  if (image.size > static_cast<uint32_t>(MAX_DATA_FILE_SIZE)) {
    return damaged(d, static_cast<uint32_t>(MAX_DATA_FILE_SIZE),
                   "the file is %lu bytes; a data file holds at most %ld",
                   static_cast<unsigned long>(image.size), MAX_DATA_FILE_SIZE);
  }
  read_header_record(image, &f.header, &f.header_at);
  static const char* const TEXT_NAMES[HEADER_TEXT_COUNT] = {
      "header text 1", "header text 2", "the cursor movement line",
      "the screen title", "the version header", "the main menu title"};
  for (int i = 0; i < HEADER_TEXT_COUNT; ++i) {
    if (!check_text(d, f.header_at.texts[i], f.header_at.texts[i], TEXT_NAMES[i])) return false;
  }
  if (f.header_at.flags + HEADER_FIXED_BYTES > image.size) {
    return damaged(d, f.header_at.flags, "the header's flags, date group, size and colours are "
                   "cut short by the end of the file (%lu bytes)",
                   static_cast<unsigned long>(image.size));
  }
  f.submenu_count = 0;
  return read_menu(d, f.header_at.end, MAIN_MENU, f.main);
}

// ---- Texts back to their source form ------------------------------------------------

// True for a byte that a string of the source can hold. The character
// 0x1A is one, though a byte 0x1A ends the source: the byte 0x9A gives it,
// since the top bit of every source byte is cleared (`source_byte_of`).
bool string_byte(unsigned char b) {
  return b >= 0x01 && b < 0x80 && b != '"' && b != '\n' && b != '\r' && b != '\t';
}

// The byte that the source holds for the character `c` of a text.
char source_byte_of(char c) {
  return c == SOURCE_EOF_MARK ? static_cast<char>(SOURCE_EOF_MARK | 0x80) : c;
}

// Text as the source holds it: `source_byte_of` each character.
void out_source_bytes(text_out& out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char c = source_byte_of(text[i]);
    out_bytes(out, &c, 1);
  }
}

// The stand-in for a byte that no string can hold.
char stand_in(unsigned char b) {
  if (b == '"') return '\'';
  if (b == '\t' || b == '\n' || b == '\r') return ' ';
  return '?';
}

// `b` as a string holds it: the byte itself, or its stand-in, counted in
// `bad`.
char string_form(unsigned char b, int& bad) {
  if (string_byte(b)) return static_cast<char>(b);
  ++bad;
  return stand_in(b);
}

// Packed text back to the string it came from, in `out` (TEXT_BUFFER_SIZE
// bytes): a blank run or a line break stood for one blank. Returns the
// number of bytes that no string can hold (each replaced by a stand-in).
int unpack(text_span packed, char* out) {
  int bad = 0;
  uint32_t length = 0;
  for (uint32_t i = 0; i < packed.length && length < TEXT_BUFFER_SIZE - 1; ++i) {
    unsigned char b = packed.bytes[i];
    if (b == ESC && i + 1 < packed.length && packed.bytes[i + 1] != LINE_END &&
        packed.bytes[i + 1] < 0x80) {
      out[length++] = static_cast<char>(b);
      unsigned char next = packed.bytes[++i];
      if (length < TEXT_BUFFER_SIZE - 1) out[length++] = string_form(next, bad);
      continue;
    }
    out[length++] = b >= 0x80 || b == LINE_END ? ' ' : string_form(b, bad);
  }
  out[length] = 0;
  return bad;
}

// A plain text (a title) as a string: the same bytes, stand-ins for those
// that no string can hold. Returns their number.
int plain(text_span text, char* out) {
  int bad = 0;
  uint32_t length = 0;
  for (uint32_t i = 0; i < text.length && length < TEXT_BUFFER_SIZE - 1; ++i) {
    out[length++] = string_form(text.bytes[i], bad);
  }
  out[length] = 0;
  return bad;
}

// How many leading bytes of the string `text`, formatted as the compiler
// formats it, are the packed bytes; packed.length + 1 when all are, the end
// of the text included.
size_t formatted_match(const char* text, text_span packed, int width, int lines,
                       bool no_justify) {
  run_state trial;
  trial.console.silent = true;
  trial.no_justify = no_justify;
  char buffer[TEXT_BUFFER_SIZE];
  size_t length = std::strlen(text);
  if (length >= sizeof buffer) return 0;
  std::memcpy(buffer, text, length + 1);
  format_text_block(trial, buffer, static_cast<uint16_t>(width), static_cast<uint16_t>(lines),
                    DESCRIPTION_BLOCK_NAME);
  size_t same = 0;
  while (same <= packed.length && same <= length &&
         static_cast<unsigned char>(buffer[same]) ==
             (same < packed.length ? packed.bytes[same] : 0))
    ++same;
  return same;
}

// True when the string `text`, formatted as the compiler formats it, gives
// the packed bytes.
bool formats_to(const char* text, text_span packed, int width, int lines, bool no_justify) {
  return formatted_match(text, packed, width, lines, no_justify) == packed.length + 1;
}

// A converted submit text back to the block that the source held, in `out`
// (room for 2 * TEXT_BUFFER_SIZE bytes). Returns false when some code in
// it has no "$" form (the closest block is still made). A question with the
// digit 0 is written "$0" and its text, or with `short_questions` "$" and
// its text, as the source may have written it: one character less.
bool unconvert(text_span converted, char* out, size_t room, bool short_questions) {
  bool exact = true;
  int bad = 0;  // bytes of a prompt that no string can hold
  size_t length = 0;
  auto put = [&](char c) {
    if (length + 1 < room) out[length++] = c;
  };
  for (uint32_t i = 0; i < converted.length; ++i) {
    unsigned char b = converted.bytes[i];
    if (b == ANSWER_MARK) {
      if (i + 1 < converted.length && ascii::is_digit(converted.bytes[i + 1])) {
        put('$');
        put(static_cast<char>(converted.bytes[++i]));
      } else {
        exact = false;
      }
    } else if (b == PROMPT_MARK) {
      unsigned char digit = i + 1 < converted.length ? converted.bytes[i + 1] : 0;
      if (!ascii::is_digit(digit)) {
        exact = false;
        continue;
      }
      put('$');
      if (digit != '0' || !short_questions) put(static_cast<char>(digit));
      put('"');
      i += 2;
      while (i < converted.length && converted.bytes[i] != PROMPT_END) {
        put(string_form(converted.bytes[i++], bad));
      }
      if (i >= converted.length) exact = false;
      put('"');
    } else if (b >= 0x80 || b == '\r' || b == '\t' || b == 0) {
      exact = false;
      put(stand_in(b));
    } else {
      put(static_cast<char>(b));
    }
  }
  out[length] = 0;
  return exact && bad == 0;
}

// What keeps a block from reaching the lexer as it stands, or null. A block
// that ends the source (`at_end`) is left open: the end of the file ends it,
// so that its text may end with a single "*".
const char* block_fault(const char* block, bool at_end) {
  size_t length = std::strlen(block);
  if (length > 0 && static_cast<unsigned char>(block[0]) <= 0x20)
    return "it begins with a blank or a control character";
  for (size_t i = 0; i + 1 < length; ++i) {
    if (block[i] == '\n' && (block[i + 1] == ' ' || block[i + 1] == '\t'))
      return "a line of it begins with a blank";
    if (block[i] == '*' && block[i + 1] == '*') return "it holds \"**\"";
  }
  if (length > 0 && block[length - 1] == '*' && !at_end) return "it ends with \"*\"";
  if (length >= TEXT_BUFFER_SIZE) return "it is longer than 1023 characters";
  return nullptr;
}

// True when the block, converted as the compiler converts it, gives the
// stored bytes.
bool converts_to(const char* block, text_span converted) {
  run_state trial;
  trial.console.silent = true;
  lex_state ls{&trial};
  char out[2 * TEXT_BUFFER_SIZE + 1];
  int length = -1;
  // A stop of the trial (the fifth counted error) ends only the trial.
  int code = run_guarded(trial, [&] { length = convert_submit_into(ls, block, out); });
  return code < 0 && length >= 0 && static_cast<uint32_t>(length) == converted.length &&
         (length == 0 || std::memcmp(out, converted.bytes, converted.length) == 0);
}

// ---- Writing the source ----------------------------------------------------------------

constexpr size_t WRAP_COLUMN = 72;

// A string of the source; a long one is broken over lines at single blanks
// (a line break in a string reads as one blank, and the blanks that begin
// the next line are dropped), each further line indented by `indent`.
void put_string(text_out& out, const char* text, const char* indent) {
  out_text(out, "\"");
  size_t column = std::strlen(indent) + 1;
  size_t length = std::strlen(text);
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    bool breakable = text[i] == ' ' && i + 1 < length && text[i + 1] != ' ' && i > start;
    if (breakable && column + (i - start) > WRAP_COLUMN) {
      out_source_bytes(out, text + start, i - start);
      out_text(out, "\n");
      out_text(out, indent);
      column = std::strlen(indent);
      start = i + 1;
    }
  }
  out_source_bytes(out, text + start, length - start);
  out_text(out, "\"");
}

// A submit block: each line of it indented; the closing "**" on a line of
// its own after a last line break, right after the text otherwise. An open
// block has no closing "**": the source ends with its text.
void put_block(text_out& out, const char* block, const char* indent, bool open) {
  out_printf(out, "%s**\n", indent);
  size_t length = std::strlen(block);
  bool line_start = true;
  for (size_t i = 0; i < length; ++i) {
    if (line_start) out_text(out, indent);
    out_source_bytes(out, block + i, 1);
    line_start = block[i] == '\n';
  }
  if (open) return;
  if (line_start) out_text(out, indent);
  out_text(out, "**\n");
}

// What stands in a string for the byte that the cut of a word too long for
// its line lost: any character that carries the word on.
constexpr char LOST_BYTE = '_';

// Settles, line by line, what each line break of the packed text stood for
// in `text`: a blank, or a byte of a word too long for its line, lost at
// the cut (the formatter cuts such a word by bytes, so a word holding ESC
// pairs is cut before it fills its columns and a blank would end it
// there). The line breaks not settled yet stand for lost bytes: a longer
// word passes the width wherever a shorter one does, so they cannot move
// a line break already settled. True when the text then gives the packed
// bytes.
bool settle_line_breaks(char* text, const uint32_t* breaks, int count, text_span packed,
                        int width, int lines, bool no_justify) {
  for (int k = 0; k < count; ++k) text[breaks[k]] = LOST_BYTE;
  for (int k = 0; k < count; ++k) {
    bool settled = false;
    for (char choice : {' ', LOST_BYTE}) {
      text[breaks[k]] = choice;
      if (formatted_match(text, packed, width, lines, no_justify) > breaks[k]) {
        settled = true;
        break;
      }
    }
    if (!settled) break;
  }
  if (formats_to(text, packed, width, lines, no_justify)) return true;
  for (int k = 0; k < count; ++k) text[breaks[k]] = ' ';
  return false;
}

// The string that gives the packed text under the one mode, in `unpacked`
// (TEXT_BUFFER_SIZE bytes); false when none does (the closest is there).
// Each line break stood for a blank, or else for a byte lost at the cut of
// a word too long for its line. A text that filled all its lines may have
// had more, cut off after the last line, which was then justified like any
// full line: a last word that fits no line brings that about again, after
// a blank, or as the rest of a word cut there (a word cut by bytes before
// its columns were full, which as it stands would fit the line before).
bool try_packed(text_span packed, int width, int lines, bool no_justify, char* unpacked) {
  unpack(packed, unpacked);
  size_t length = std::strlen(unpacked);
  uint32_t breaks[TEXT_BUFFER_SIZE];
  int count = 0;
  for (uint32_t i = 0; i < packed.length && i < length; ++i)
    if (packed.bytes[i] == LINE_END) breaks[count++] = i;
  bool filled = count == lines - 1 && length + 1 + static_cast<size_t>(width) < TEXT_BUFFER_SIZE;
  static const char CUT_WORD[] = "more-text-cut-off-here";
  // The ends the text may have had: its own, or more after a blank or in
  // the middle of a word.
  const char tails[] = {0, ' ', LOST_BYTE};
  for (bool settle : {false, true}) {
    for (char tail : tails) {
      if (tail != 0 && !filled) break;
      if (tail != 0) {
        unpacked[length] = tail;
        for (int i = 0; i < width; ++i)
          unpacked[length + 1 + i] = i < static_cast<int>(sizeof CUT_WORD - 1) ? CUT_WORD[i] : '-';
        unpacked[length + 1 + width] = 0;
      }
      if (!settle && formats_to(unpacked, packed, width, lines, no_justify)) return true;
      if (settle && count > 0 &&
          settle_line_breaks(unpacked, breaks, count, packed, width, lines, no_justify))
        return true;
      unpacked[length] = 0;
    }
  }
  return false;
}

const char* const COLOUR_KEYWORDS[ATTRIBUTE_COUNT] = {
    "BORDER", "TITLE", "M1-TITLE", "M2-TITLE", "M1-TEXT", "M2-TEXT", "HIGHLIGHT", "BACKGROUND",
    "HELP"};

// A header text as its keyword line.
void put_header_text(decompiler& d, const char* keyword, text_span text, int limit,
                     const char* what) {
  char value[TEXT_BUFFER_SIZE];
  if (plain(text, value) > 0)
    warn(d, "%s holds characters that no source string can hold; they are replaced", what);
  if (static_cast<int>(text.length) > limit)
    warn(d, "%s is %lu characters long; the compiler keeps at most %d", what,
         static_cast<unsigned long>(text.length), limit);
  out_printf(d.result->source, "%s = ", keyword);
  put_string(d.result->source, value, "  ");
  out_text(d.result->source, "\n");
}

void put_header(decompiler& d, const char* cursor_text) {
  const header_record& h = d.file->header;
  text_out& out = d.result->source;
  if (h.fixed_text_1.length != std::strlen(HEADER_TEXT_1) ||
      std::memcmp(h.fixed_text_1.bytes, HEADER_TEXT_1, h.fixed_text_1.length) != 0)
    warn(d, "header text 1 is not the compiler's fixed text");
  if (h.fixed_text_2.length != std::strlen(HEADER_TEXT_2) ||
      std::memcmp(h.fixed_text_2.bytes, HEADER_TEXT_2, h.fixed_text_2.length) != 0)
    warn(d, "header text 2 is not the compiler's fixed text");

  out_text(out, "CURSOR_TXT = ");
  put_string(out, cursor_text, "  ");
  out_text(out, "\n");
  put_header_text(d, "THE_TITLE", h.screen_title, SCREEN_TITLE_LIMIT, "the screen title");
  put_header_text(d, "VERSION", h.version_text, VERSION_TEXT_LIMIT, "the version header");
  put_header_text(d, "MENU_TITLE", h.main_title, NAME_LIMIT, "the main menu title");

  if ((h.flags & ~(HOUR_CODE_MASK | EXPERT_FLAG)) != 0)
    warn(d, "the flags byte 0x%02x has bits set that the compiler never sets",
         static_cast<unsigned>(h.flags));
  switch (hour_code_of(h.flags)) {
    case HOUR_CODE_COUNTRY: break;
    case HOUR_CODE_24: out_text(out, "HOUR_FLAG = 24\n"); break;
    case HOUR_CODE_12: out_text(out, "HOUR_FLAG = 12\n"); break;
    default:
      warn(d, "the hour code 3 is written by no source; the source gives 12");
      out_text(out, "HOUR_FLAG = 12\n");
  }

  if (h.time_separator == 0) {
    if (h.date_separator != 0 || h.date_order[0] != 3 || h.date_order[1] != 3 ||
        h.date_order[2] != 3)
      warn(d, "the date group has no time separator but a date separator or order; "
              "the source gives no date format");
  } else {
    static const char LETTERS[] = "mdyx";
    char form[6] = {static_cast<char>(h.time_separator), static_cast<char>(h.date_separator)};
    bool exact = string_byte(h.time_separator) && string_byte(h.date_separator);
    for (int i = 0; i < 3; ++i) {
      uint8_t order = h.date_order[i];
      if (order > 3) exact = false;
      form[2 + i] = LETTERS[order > 3 ? 3 : order];
    }
    for (int i = 0; i < 2; ++i)
      if (!string_byte(static_cast<unsigned char>(form[i]))) form[i] = stand_in(form[i]);
    bool has_all = std::memchr(form, 'm', 5) && std::memchr(form, 'd', 5) && std::memchr(form, 'y', 5);
    if (!exact || !has_all)
      warn(d, "the date group (0x%02x 0x%02x %u %u %u) is written by no date format",
           static_cast<unsigned>(h.time_separator), static_cast<unsigned>(h.date_separator),
           static_cast<unsigned>(h.date_order[0]), static_cast<unsigned>(h.date_order[1]),
           static_cast<unsigned>(h.date_order[2]));
    out_text(out, "DATE_FORMAT = ");
    put_string(out, form, "  ");
    out_text(out, "\n");
  }
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) {
    out_printf(out, "%s (%u, %u)\n", COLOUR_KEYWORDS[i], h.attributes[i] & 0x0Fu,
               static_cast<unsigned>(h.attributes[i] >> 4));
  }
  uint16_t units = file_units_for(static_cast<long>(d.file->image.size));
  if (h.file_units != units)
    warn(d, "the size field says %u units of 128 bytes; the file has %u",
         static_cast<unsigned>(h.file_units), static_cast<unsigned>(units));
}

void put_menu(decompiler& d, const decoded_menu& menu, int menu_index, const char* indent);

void put_entry(decompiler& d, const decoded_entry& e, int menu, int index, const char* indent) {
  text_out& out = d.result->source;
  char name[64];
  entry_name(d, menu, index, name, sizeof name);
  char title[TEXT_BUFFER_SIZE];
  if (plain(e.fields.name, title) > 0)
    warn(d, "%s: its name holds characters that no source string can hold; they are replaced",
         name);
  if (e.fields.name.length > static_cast<uint32_t>(NAME_LIMIT))
    warn(d, "%s: its name is %lu characters long; the compiler keeps at most %d", name,
         static_cast<unsigned long>(e.fields.name.length), NAME_LIMIT);
  unsigned user = e.fields.user_number;
  if (user > 15) {
    warn(d, "%s: its user number %u is above 15; the source gives 15", name, user);
    user = 15;
  }
  out_text(out, indent);
  put_string(out, title, indent);
  out_printf(out, ", %u\n", user);

  char inner[32];
  std::snprintf(inner, sizeof inner, "%s  ", indent);
  char description[TEXT_BUFFER_SIZE];
  if (!try_packed(e.description, DESCRIPTION_WIDTH, DESCRIPTION_LINES, d.result->no_justify,
                  description)) {
    char seen[80];
    shown(text_span{e.description.bytes, e.description.length > 24 ? 24 : e.description.length},
          seen, sizeof seen);
    warn(d, "%s: its description (\"%s...\") is not what the compiler makes of any text; "
            "the source gives the closest text",
         name, seen);
  }
  out_text(out, inner);
  put_string(out, description, inner);
  out_text(out, "\n");

  if (e.fields.kind == KIND_COMMAND) {
    char block[2 * TEXT_BUFFER_SIZE + 1];
    bool exact = unconvert(e.submit, block, sizeof block, false);
    // A block near its limit of 1023 characters may have had its questions
    // of digit 0 without the digit.
    if (std::strlen(block) >= TEXT_BUFFER_SIZE)
      exact = unconvert(e.submit, block, sizeof block, true);
    // Only the end of the file ends a block right after a single "*": the
    // block of the entry that the source ends with may end so.
    size_t length = std::strlen(block);
    bool open = &e == d.last_entry && length > 0 && block[length - 1] == '*';
    const char* fault = block_fault(block, open);
    if (!exact || fault != nullptr || !converts_to(block, e.submit)) {
      warn(d, "%s: its submit text is not what the compiler makes of any submit block%s%s; "
              "the source gives the closest block",
           name, fault != nullptr ? ": " : "", fault != nullptr ? fault : "");
    }
    put_block(out, block, inner, open);
    d.source_ended = open;
  } else if (menu != MAIN_MENU) {
    warn(d, "%s opens a submenu inside a submenu, which the compiler refuses; the source "
            "gives an empty one, which it reports as an error",
         name);
    out_printf(out, "%s{ }\n", inner);
  } else if (e.submenu < 0) {
    out_printf(out, "%s{ }\n", inner);
  } else {
    out_printf(out, "%s{\n", inner);
    char entries[40];
    std::snprintf(entries, sizeof entries, "%s  ", inner);
    put_menu(d, d.file->submenus[e.submenu], e.submenu, entries);
    // A source that ended inside the submenu has no "}": the end of the
    // file ends the submenu.
    if (!d.source_ended) out_printf(out, "%s}\n", inner);
  }
}

void put_menu(decompiler& d, const decoded_menu& menu, int menu_index, const char* indent) {
  for (int i = 0; i < menu.count; ++i) {
    if (menu_index == MAIN_MENU) out_text(d.result->source, "\n");
    put_entry(d, menu.entries[i], menu_index, i, indent);
  }
}

// ---- The layout that pass 2 writes ---------------------------------------------------

void write_blocks(image_writer* out, const decoded_file& f, const decoded_menu& menu,
                  uint32_t* slots) {
  put_entry_count(out, menu.count);
  for (int i = 0; i < menu.count; ++i) {
    entry_fields entry = menu.entries[i].fields;
    entry.description_position = 0;
    entry.target_position = 0;
    slots[i] = put_entry(out, entry, nullptr);
  }
  put_entry_list_end(out);
  if (menu.count == 0) return;
  store_position(out, slots[0], put_text(out, menu.entries[0].description));
  for (int i = 0; i < menu.count; ++i) {
    const decoded_entry& e = menu.entries[i];
    if (e.submenu < 0 || f.submenus[e.submenu].count == 0) continue;
    store_position(out, slots[i] + 4, out->length);
    write_blocks(out, f, f.submenus[e.submenu], slots + MAX_ENTRIES * (e.submenu + 1));
  }
}

void write_texts(image_writer* out, const decoded_file& f, const decoded_menu& menu,
                 const uint32_t* slots) {
  for (int i = 0; i < menu.count; ++i) {
    const decoded_entry& e = menu.entries[i];
    if (i > 0) store_position(out, slots[i], put_text(out, e.description));
    if (e.fields.kind == KIND_COMMAND) store_position(out, slots[i] + 4, put_text(out, e.submit));
  }
  for (int i = 0; i < menu.count; ++i) {
    const decoded_entry& e = menu.entries[i];
    if (e.submenu < 0 || f.submenus[e.submenu].count == 0) continue;
    write_texts(out, f, f.submenus[e.submenu], slots + MAX_ENTRIES * (e.submenu + 1));
  }
}

// What stands at `offset` of the file, for a message.
void field_at(const decompiler& d, uint32_t offset, char* out, size_t size) {
  const decoded_file& f = *d.file;
  if (offset < f.header_at.end) {
    std::snprintf(out, size, "the header");
    return;
  }
  for (int m = -1; m < f.submenu_count; ++m) {
    const decoded_menu& menu = m < 0 ? f.main : f.submenus[m];
    const char* owner = m < 0 ? "the main menu" : "a submenu";
    if (offset == menu.block) {
      std::snprintf(out, size, "the entry count of %s", owner);
      return;
    }
    if (offset == menu.end) {
      std::snprintf(out, size, "the end byte of the entries of %s", owner);
      return;
    }
    for (int i = 0; i < menu.count; ++i) {
      const entry_layout& at = menu.entries[i].layout;
      if (offset < at.name || offset >= at.end) continue;
      char name[64];
      entry_name(d, m < 0 ? MAIN_MENU : m, i, name, sizeof name);
      const char* part = offset < at.kind                ? "its name"
                         : offset == at.kind             ? "its kind"
                         : offset < at.description_field ? "its user number"
                         : offset < at.target_field      ? "its description position"
                                                         : "its target position";
      std::snprintf(out, size, "%s, %s", name, part);
      return;
    }
  }
  std::snprintf(out, size, "the texts after the entry blocks");
}

void compare_layout(decompiler& d) {
  const decoded_file& f = *d.file;
  uint32_t room = 2 * static_cast<uint32_t>(MAX_DATA_FILE_SIZE) + 2;
  auto* bytes = static_cast<uint8_t*>(std::calloc(room, 1));
  auto* slots = static_cast<uint32_t*>(std::calloc((MAX_ENTRIES + 1) * MAX_ENTRIES, sizeof(uint32_t)));
  if (bytes == nullptr || slots == nullptr) {
    std::free(bytes);
    std::free(slots);
    d.result->source.failed = true;
    return;
  }
  image_writer out = make_writer(bytes, room);
  header_layout layout;
  put_header_record(&out, f.header, &layout);
  write_blocks(&out, f, f.main, slots);
  put_region_gap(&out);
  write_texts(&out, f, f.main, slots);
  uint32_t common = out.length < f.image.size ? out.length : f.image.size;
  uint32_t first = common;
  for (uint32_t i = 0; i < common; ++i) {
    if (bytes[i] != f.image.bytes[i]) {
      first = i;
      break;
    }
  }
  if (first < common) {
    char field[160];
    field_at(d, first, field, sizeof field);
    warn(d, "offset %lu (%s): the compiler writes 0x%02x where the file holds 0x%02x: "
            "the file is laid out in an order the compiler does not write",
         static_cast<unsigned long>(first), field, static_cast<unsigned>(bytes[first]),
         static_cast<unsigned>(f.image.bytes[first]));
  } else if (out.length != f.image.size) {
    warn(d, "the file is %lu bytes; the compiler writes %lu bytes from its contents",
         static_cast<unsigned long>(f.image.size), static_cast<unsigned long>(out.length));
  }
  std::free(bytes);
  std::free(slots);
}

// Whether the descriptions and the cursor movement line were justified:
// the mode under which the most of them come out as stored (on when both
// do equally).
bool choose_no_justify(const decoded_file& f) {
  int on = 0, off = 0;
  char scratch[TEXT_BUFFER_SIZE];
  on += try_packed(f.header.cursor_text, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, false, scratch);
  off += try_packed(f.header.cursor_text, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, true, scratch);
  for (int m = -1; m < f.submenu_count; ++m) {
    const decoded_menu& menu = m < 0 ? f.main : f.submenus[m];
    for (int i = 0; i < menu.count; ++i) {
      text_span text = menu.entries[i].description;
      on += try_packed(text, DESCRIPTION_WIDTH, DESCRIPTION_LINES, false, scratch);
      off += try_packed(text, DESCRIPTION_WIDTH, DESCRIPTION_LINES, true, scratch);
    }
  }
  return off > on;
}

}  // namespace

bool decompile_image(const uint8_t* bytes, uint32_t size, const char* name,
                     decompile_result& result) {
  auto* file = static_cast<decoded_file*>(std::calloc(1, sizeof(decoded_file)));
  if (file == nullptr) {
    result.messages.failed = true;
    return false;
  }
  file->image = image_view{bytes, size};
  decompiler d{name, &result, file};
  if (!read_file(d)) {
    std::free(file);
    return false;
  }

  d.last_entry = last_entry_of(*file);

  char cursor_text[TEXT_BUFFER_SIZE];
  int bad = unpack(file->header.cursor_text, cursor_text);
  result.expert_mode = expert_flag_of(file->header.flags);
  result.no_justify = choose_no_justify(*file);

  text_out& out = result.source;
  out_printf(out, "-- A menu source made from a data file by dreskal --decompile.\n");
  out_printf(out, "-- Compile it with: dreskal%s%s\n", result.expert_mode ? " -x" : "",
             result.no_justify ? " -j" : "");
  if (bad > 0)
    warn(d, "the cursor movement line holds characters that no source string can hold; "
            "they are replaced");
  if (!try_packed(file->header.cursor_text, CURSOR_TEXT_WIDTH, CURSOR_TEXT_LINES, result.no_justify,
                  cursor_text))
    warn(d, "the cursor movement line is not what the compiler makes of any text; "
            "the source gives the closest text");
  put_header(d, cursor_text);
  put_menu(d, file->main, MAIN_MENU, "");
  compare_layout(d);
  std::free(file);
  return true;
}

}  // namespace dreskal
