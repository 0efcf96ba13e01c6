// Safe answers: where a typed answer lands in a command line, as the
// command interpreter will read that line, and how the answer must be
// written there so that the command gets it exactly as typed. Both
// programs use it: the menu program to write its batch lines, the compiler
// to warn about places where no writing of an answer is sound.
//
// A scanner reads the command text in front of the answer byte by byte
// (the literal bytes and the answers already written) and keeps the
// interpreter's quoting state; context_of names the place, and the
// encoders write an answer for that place. Each interpreter is a dialect:
// the scanner's rules and the encoders switch on it, so another dialect
// goes beside the POSIX shell's in the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/answer_quoting_cmd.h"

namespace quoting {

// The command interpreters that run the batch lines.
enum class shell_dialect : uint8_t {
  posix_sh,     // /bin/sh, the commands of one submission read as one script
  windows_cmd,  // cmd.exe, a batch file line by line (common/answer_quoting_cmd.h)
};

// The interpreter that runs the batch files on the host the programs are
// built for.
#ifdef _WIN32
constexpr shell_dialect HOST_DIALECT = shell_dialect::windows_cmd;
#else
constexpr shell_dialect HOST_DIALECT = shell_dialect::posix_sh;
#endif

// Where an answer lands.
enum class answer_context : uint8_t {
  outside_quotes,  // also in a comment, where nothing is run
  single_quoted,   // inside '...'
  double_quoted,   // inside "..."
  unsafe,          // after a backslash or a bare $, inside $(...), `...` or
                   // ${...}, or after text the scanner cannot follow
};

// The deepest nesting of quotes and substitutions followed; deeper text
// makes the scanner lose its way (every later place is unsafe).
constexpr int SCAN_DEPTH = 8;

// The quoting state of the text read so far. All zero (or start_scanner)
// is the start of a script of the POSIX shell.
struct quoting_scanner {
  shell_dialect dialect;
  uint8_t frames[SCAN_DEPTH];  // the quotes and substitutions open, innermost last
  uint8_t parens[SCAN_DEPTH];  // in a $( frame: the ( not yet closed in it
  uint8_t depth;               // frames in use; 0: at the top of the script
  bool escaped;                // the last byte was a backslash that quotes the next
  bool dollar;                 // the last byte was a $ that may start an expansion
  bool name;                   // in double quotes after $name: a letter would lengthen it
  bool in_word;                // the last byte belongs to a word (a # there is no comment)
  bool comment;                // in a comment, up to the line's end
  bool lost;                   // text the scanner cannot follow was read
  uint8_t last;                // the last byte read
  uint32_t recent;             // the last four bytes read, the latest lowest
  cmd_scanner cmd;             // windows_cmd: its own state (the fields above unused)
};

quoting_scanner start_scanner(shell_dialect dialect);
// Reads one byte of the command text (a line break between two lines).
void scan_byte(quoting_scanner* scanner, uint8_t byte);
void scan_text(quoting_scanner* scanner, const char* text, size_t length);
// The place where the next byte would land.
answer_context context_of(const quoting_scanner& scanner);

// The bytes that one character of an answer takes in that place, and the
// bytes that the answer takes besides its characters (the quotes around
// it). -1: the character, or any answer at all, cannot be written there
// (an unsafe place; a character that the dialect cannot quote).
int encoded_char_bytes(shell_dialect dialect, answer_context context, char c);
int encoded_frame_bytes(shell_dialect dialect, answer_context context);
// The bytes of the whole answer written there; -1 when it cannot be.
int encoded_length(shell_dialect dialect, answer_context context, const char* answer);
// Writes the answer for that place into `out` followed by a terminator,
// when its encoded length is at most `room` (out holds room + 1 bytes);
// returns the encoded length, or -1 when it cannot be written there.
// Nothing is written when the length is above `room`.
//   outside_quotes: one single-quoted word, each ' written as '\''
//   single_quoted:  the answer, each ' written as '\''
//   double_quoted:  the answer, each of \ $ ` " after a backslash
// windows_cmd (outside and inside double quotes only): the answer with
// each % doubled, outside quotes between two of its own and its trailing
// backslashes doubled; " ^ ! and bytes that are not printable ASCII refused.
int encode_answer(shell_dialect dialect, answer_context context, const char* answer, char* out,
                  int room);

}  // namespace quoting
