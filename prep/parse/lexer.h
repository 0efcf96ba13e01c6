// The source lexer: the only reader of the menu source file. It turns the file
// into tokens, keeps the text buffer and its length check, and counts lines
// (in the run's `line_number`) for the messages and the progress display.
#pragma once

#include <cstdint>

#include "common/data_format.h"
#include "prep/core/run_state.h"

namespace dreskal {

// Token kinds.
constexpr int TOKEN_EOF = 0;     // end of the file, or a byte 0x1A
constexpr int TOKEN_STRING = 1;  // "text": text_buffer holds the text
constexpr int TOKEN_NUMBER = 2;  // digits: token_number holds the value
constexpr int TOKEN_OPEN = 3;    // {
constexpr int TOKEN_CLOSE = 4;   // }
constexpr int TOKEN_COMMA = 5;   // ,
constexpr int TOKEN_SUBMIT = 6;  // ** text **: text_buffer holds the text
constexpr int TOKEN_OTHER = 7;   // any other character, handed back unread

// Characters that the lexer treats specially.
constexpr int LINE_BREAK = 0x0A;
constexpr int SOURCE_EOF_MARK = 0x1A;

// Characters handed back; the lexer itself never holds more than two.
constexpr int PUSHBACK_SIZE = 4;

// What the next character read belongs to; in a source in UTF-8 this decides
// what becomes of a character outside ASCII.
constexpr int16_t TEXT_NONE = 0;     // the syntax between texts, and comments: read as "?"
constexpr int16_t TEXT_STRING = 1;   // a string: stored in its ASCII form, with a warning
constexpr int16_t TEXT_COMMAND = 2;  // the command text of a submit block: stops the run
constexpr int16_t TEXT_PROMPT = 3;   // a prompt text in a submit block: as in a string

// Room for the warning about one line's characters outside ASCII.
constexpr int LINE_NOTE_SIZE = 256;

// The source is read in blocks of this many bytes.
constexpr int SOURCE_BLOCK_SIZE = 32768;

// The lexer and parser state of one run, passed first to every lexer and
// parser function. `run` is the run it reads for (the source file, the line
// counter, the console and the error exit).
struct lex_state {
  run_state* run = nullptr;
  int16_t at_eof = 0;         // the end of the source file has been met
  int16_t at_line_start = 1;  // the last character taken from the file was a line break
  int16_t token_kind = 0;     // kind of the current token (not set by TOKEN_EOF)
  int16_t token_number = 0;   // value of the most recent number token
  // Text of the most recent string or submit block, NUL-terminated, at most
  // 1023 characters.
  char text_buffer[datafile::TEXT_BUFFER_SIZE] = {};

  int pushback[PUSHBACK_SIZE] = {};
  source_place pushback_place[PUSHBACK_SIZE] = {};
  int pushback_count = 0;

  // Places in the source, for the editors' form of the messages. The file's
  // own reading position: the line and column of the last byte taken from
  // it, and whether that byte was a line break.
  long file_line = 1;
  long file_column = 0;
  bool file_after_break = false;
  // The places of the last two characters that `read_char` returned, the
  // last first (a character handed back takes its place with it).
  source_place recent[2] = {};
  // The place of every character of `text_buffer`.
  source_place text_places[datafile::TEXT_BUFFER_SIZE] = {};
  // The opening and the closing "**" of the last submit block.
  source_place block_open_place = {};
  source_place block_close_place = {};
  // The last submit block holds a line that begins with a double quote, as
  // an entry's title does: its closing "**" may be missing, so that it ran
  // on into the next entry. The next error names the block's beginning.
  bool block_ran_on = false;
  // The last string seems to have run on past a missing closing quote: it
  // ran to the end of the file, or it spans lines and either holds a line
  // that begins as a submit block or a brace does, or its closing quote is
  // followed at once by a word (the quote opened the next string). The next
  // error names where it began.
  bool string_ran_on = false;
  source_place string_open_place = {};
  // The "{" of each menu block being parsed, by depth (1 the main menu,
  // which has none, 2 a submenu, 3 a rejected third level).
  source_place open_places[4] = {};

  // Appending to text_buffer with the 1023-character limit: the first
  // character beyond it prints the message once and counts the error; the
  // rest is dropped.
  int text_length = 0;
  bool text_overflowed = false;
  const char* text_overflow_message = "";
  const char* text_open_note = "";  // the note at the text's beginning

  // Number of menu blocks being parsed: 1 inside the main menu, 2 inside a submenu.
  int16_t menu_depth = 0;

  // A source that is valid UTF-8 and holds characters outside ASCII: its
  // characters are decoded and texts get their ASCII forms. Otherwise every
  // byte is read with its top bit cleared.
  bool utf8_source = false;
  int16_t text_kind = TEXT_NONE;
  // The ASCII form being handed out, and how much of it is handed out.
  char form[8] = {};
  int form_length = 0;
  int form_next = 0;
  // The warning for the line being read: each character outside ASCII once,
  // with its form ("\"é\" as \"e\", \"€\" as \"EUR\""); printed when the line ends.
  char line_note[LINE_NOTE_SIZE] = {};
  int line_note_length = 0;

  // The bytes of the source file read ahead in one block: those from
  // `block_next` to `block_end` are not taken yet.
  unsigned char block[SOURCE_BLOCK_SIZE] = {};
  int block_next = 0;
  int block_end = 0;
};

// Starts pass 1 on the source file: `pass_number` 1, line 1, not at the end.
// Looks through the source (up to its end mark) once: when it is valid UTF-8
// and holds characters outside ASCII, `utf8_source` is set and a leading byte
// order mark is passed over. A source that cannot be read twice (a pipe) is
// read as bytes.
void start_pass_one(lex_state& ls);

// Next character, 1 to 127; 0 at the end of the file. In a UTF-8 source a
// character outside ASCII gives the characters of its ASCII form in a string
// or a prompt text (noted for the line's warning), "?" between texts, and in
// the command text of a submit block stops the run with
// "\nNon-ASCII character %s in a command at line %ld".
int read_char(lex_state& ls);
// Hands a character back; the one handed back last is read first.
void unread_char(lex_state& ls, int c);
// Next character that is not a line break, carriage return, tab or blank.
int skip_blanks(lex_state& ls);
// Kind of the next token; sets token_kind (not for TOKEN_EOF) and
// token_number or text_buffer.
int next_token(lex_state& ls);
// If `text` is longer than `limit`, prints "\n%s too long at line %d" and cuts
// it to limit - 1 characters. A warning only.
void check_length(lex_state& ls, char* text, int limit, const char* name);

// After an error that may come from a string or a submit block that ran on
// past its missing end (see `string_ran_on`, `block_ran_on`): the note
// that names where it began, once.
void note_ran_on(lex_state& ls);

// The place of the character that `read_char` returned last.
inline source_place last_char_place(const lex_state& ls) { return ls.recent[0]; }
// The place of the end of the file: right after its last character.
source_place end_of_file_place(const lex_state& ls);

// Reads up to `count` bytes straight from the menu source file, bypassing the
// lexer (no line counting, no top-bit clearing); returns the number read.
int read_source_bytes(lex_state& ls, char* buffer, int count);

}  // namespace dreskal
