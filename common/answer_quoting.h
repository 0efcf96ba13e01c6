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
  unsafe,          // after a backslash or a bare $, in a quoted
                   // here-document, a parameter's name or pattern, a place
                   // where the shell evaluates a value as code again, or
                   // after text the scanner cannot follow
};
// Inside $(...) and `...` the place is the quoting state inside them (a
// script of its own); in the word of ${x:-word} and the like, the state
// around the ${; in the lines of a here-document whose end word is not
// quoted, double_quoted (they are expanded as text in double quotes is).

// The deepest nesting of quotes and substitutions followed; deeper text
// makes the scanner lose its way (every later place is unsafe).
constexpr int SCAN_DEPTH = 8;
// The longest word (a command's name, a here-document's end word) looked at.
constexpr int SCAN_WORD = 16;

// The quoting state of the POSIX shell's reading of the text so far. A
// backslash and a line break are joined away before anything else reads
// them, as the shell does.
struct quoting_scanner {
  shell_dialect dialect;
  uint8_t frames[SCAN_DEPTH];  // the quotes, substitutions and case commands open, innermost last
  uint8_t counts[SCAN_DEPTH];  // $( and arithmetic: the ( not yet closed; case, ${: its part
  uint8_t indexes[SCAN_DEPTH]; // the word_index (below) where each was opened
  uint8_t depth;               // frames in use; 0: at the top of the script
  bool backslash;              // a backslash was read: it quotes the next byte or joins two lines
  bool backquote_backslash;    // a backslash was read inside backquotes
  bool dollar;                 // the last byte was a $ that may start an expansion
  bool name;                   // in double quotes after $name: a letter would lengthen it
  bool in_word;                // the last byte belongs to a word (a # there is no comment)
  bool comment;                // in a comment, up to the line's end
  bool lost;                   // text the scanner cannot follow was read
  // A place where the shell evaluates text as code again was read (eval,
  // sh -c, ssh, su, xargs, find -exec, arithmetic over a name, an array
  // subscript, an integer comparison of test): a value stored in one
  // command can be run in another, so no answer of the text is safe.
  bool reevaluates;
  bool arithmetic_word;        // in a [[ ... ]] or a let command, up to its end
  bool close_pending;          // arithmetic: one ) of the closing )) read
  bool parameter_colon;        // ${name: read; the next byte tells a default from an offset
  uint8_t last;                // the last byte read (0 after a quoted one)
  uint8_t before_last;
  // The word being read: its bytes (quotes taken away), whether it was
  // quoted or expanded, and its place in its command (0: the command's
  // name; saturates).
  char word[SCAN_WORD];
  uint8_t word_length;  // SCAN_WORD + 1: longer than looked at
  bool word_quoted;
  bool word_expanded;
  uint8_t word_index;
  // A here-document: 1 its end word being read, 2 waiting for the line's
  // end, 3 its lines being read; whether the end word was quoted or given
  // with <<- (leading tabs stripped), the end word, the line being read.
  uint8_t here_document;
  bool here_quoted;
  bool here_strip;
  uint8_t here_open_quote;     // the quote open in the end word, or 0
  bool here_expanded;          // a $(, ${, $[ or ` was read in its lines
  char here_word[SCAN_WORD];
  uint8_t here_word_length;
  char here_line[SCAN_WORD];
  uint8_t here_line_length;
  cmd_scanner cmd;             // windows_cmd: its own state (the fields above unused)
};

quoting_scanner start_scanner(shell_dialect dialect);
// Reads one byte of the command text (a line break between two lines).
void scan_byte(quoting_scanner* scanner, uint8_t byte);
void scan_text(quoting_scanner* scanner, const char* text, size_t length);
// Reads an answer written for its place, `written` its written form (the
// quoted answer that the line's length is counted with): for the POSIX
// shell it stands for the expansion of the answer's variable, which leaves
// the quoting state as it found it, in a word, whatever the answer holds.
void scan_answer(quoting_scanner* scanner, const char* written);
// The place where the next byte would land.
answer_context context_of(const quoting_scanner& scanner);
// Whether the text read so far makes every answer in it unsafe, wherever it
// stands (a place that evaluates a value as code again, or text the
// scanner lost its way in).
bool text_reevaluates(const quoting_scanner& scanner);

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
