// The source lexer: the only reader of the menu source file. It turns the file
// into tokens, counts lines for the messages, shows the progress display, and
// owns the text buffer, the length check and the appending to the scratch file.
#pragma once

#include <cstdint>

#include "common/data_format.h"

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

// Lexer state (one instance for the whole run).
extern int16_t at_eof;         // the end of the source file has been met
extern int16_t at_line_start;  // the last character taken from the file was a line break
extern int16_t line_number;    // source line being read (pass 2: write count)
extern int16_t pass_number;    // 1 during pass 1, 2 during pass 2
extern int16_t token_kind;     // kind of the current token (not set by TOKEN_EOF)
extern int16_t token_number;   // value of the most recent number token
// Text of the most recent string or submit block, NUL-terminated, at most
// 1023 characters.
extern char text_buffer[datafile::TEXT_BUFFER_SIZE];

// Next character, 1 to 127; 0 at the end of the file.
int read_char();
// Hands a character back; the one handed back last is read first.
void unread_char(int c);
// Next character that is not a line break, carriage return, tab or blank.
int skip_blanks();
// Kind of the next token; sets token_kind (not for TOKEN_EOF) and
// token_number or text_buffer.
int next_token();
// Adds one to line_number and prints "." or, on every 50th, "\n[%d]".
void progress_tick();
// If `text` is longer than `limit`, prints "\n%s too long at line %d" and cuts
// it to limit - 1 characters. A warning only.
void check_length(char* text, int limit, const char* name);
// Appends the text and its NUL to the scratch file; returns its position.
uint32_t put_scratch_text(const char* text);

// Reads up to `count` bytes straight from the menu source file, bypassing the
// lexer (no line counting, no top-bit clearing); returns the number read.
int read_source_bytes(char* buffer, int count);

// True when a write to the scratch file has failed in this run.
bool scratch_write_failed();

// Puts the lexer back to its program-start state (empty pushback,
// at_line_start 1, counters 0, empty text buffer).
void reset_lexer_state();
