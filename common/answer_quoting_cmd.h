// Safe answers in the batch files that cmd.exe runs: where a typed answer
// lands in a batch line as cmd.exe reads that line, and how it is written
// there so that the command gets the text exactly as typed.
//
// cmd.exe reads a batch line in two steps that matter here. First every
// % is expanded (%% gives one %, %1 and %* the batch file's arguments,
// %NAME% a variable, in quotes or not). Then the line is split into
// commands: outside double quotes & | < > ( ) and ^ are syntax (^ takes
// the next byte as it stands), and every " opens or closes a quoted part
// in which all of them are plain text. With delayed expansion on (the
// registry or "cmd /v:on" can turn it on for every batch file) !NAME! is
// expanded afterwards and a ^ is taken away again, inside quotes too.
//
// So an answer is written with each % doubled, inside double quotes: put
// between a pair of its own where it stands outside quotes, as it is where
// the menu's quotes stand around it. " (it would end the quotes), ^ and !
// (delayed expansion, which a batch file cannot tell is on) and every byte
// that is not printable ASCII cannot be written soundly and are refused.
// The backslashes that end an answer are doubled where a quote follows
// them (its own closing quote, or the menu's when a " comes next in the
// command text), so that a program that splits its command line by the C
// runtime's rules (where \" is a quote) gets them as typed; cmd.exe's own
// commands take a doubled backslash in a path as one.
//
// Places where no writing is sound: right after a ^ outside quotes (the
// opening quote would be taken as text), inside a % expansion not yet
// closed (%NAME... or %~), after an odd number of ! (a delayed expansion
// the answer would fall into), and a line that holds the word CALL, CMD or
// FOR (any case, in or out of quotes) before the answer: those commands
// read their text again (CALL and CMD expand % a second time, FOR puts its
// %x loop variables into the text), where no doubling holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quoting {

enum class cmd_place : uint8_t {
  outside_quotes,
  double_quoted,
  unsafe,
};

// Where the expansion of % stands.
enum class cmd_percent : uint8_t {
  none,       // no % open
  pending,    // a % was read; the next byte tells what it starts
  name,       // %NAME: a variable's name, up to the closing %
  modifiers,  // %~: the letters of an argument's modifiers, up to a digit
};

// The state of cmd.exe's reading of a batch line, up to the last byte
// read. All zero (or start_cmd_scanner) is the start of a line.
struct cmd_scanner {
  bool quoted;         // inside "..."
  bool escaped;        // the last byte was a ^ outside quotes
  cmd_percent percent;
  bool bang_open;      // an odd number of ! read on this line
  bool reread;         // the line holds CALL, CMD or FOR so far
  bool lost;           // text that no answer may follow was read (a bad %~)
  // The C runtime of the program that gets the arguments splits them by
  // rules of its own: a "" in quotes, \" and ^" make its idea of what is
  // quoted differ from cmd.exe's, so no answer after them on the line is
  // sound (`crt_differs`); an answer in quotes of its own that another "
  // or answer follows at once would run into it (`refused`, for the whole
  // text). A | on the line: each side runs in a cmd /c that expands % again.
  bool crt_differs;
  bool refused;
  bool pipe;           // the line holds a | outside quotes so far
  bool answer_closed;  // the last thing read was an answer in quotes of its own
  uint8_t last;        // the last byte read on the line
  uint8_t word_length; // letters of the word being read, at most 5 (5: longer)
  char word[5];        // its letters, lower case
};

cmd_scanner start_cmd_scanner();
// Reads one byte of the batch text; a line feed ends the line (one ended
// by a ^ outside quotes goes on in the next, as cmd.exe reads it).
void cmd_scan_byte(cmd_scanner* scanner, uint8_t byte);
void cmd_scan_text(cmd_scanner* scanner, const char* text, size_t length);
// Reads an answer written at the place where the next byte would land.
void cmd_scan_answer(cmd_scanner* scanner);
// The place where the next byte would land.
cmd_place cmd_place_of(const cmd_scanner& scanner);

// Whether a program's C runtime would split the line, from here on, by
// other quotes than cmd.exe reads (a place cmd_place_of names is then
// still cmd.exe's, but no answer is sound there for a program).
bool cmd_runtime_differs(const cmd_scanner& scanner);

// Whether a character can be in an answer at all: printable ASCII but
// " ^ and !.
bool cmd_answer_char_allowed(char c);
// The most bytes that one character of an answer takes in that place (2
// for % and for \, which may be the last and doubled), and
// the bytes it takes besides its characters (the two quotes outside
// quotes). -1: the character, or any answer at all, cannot be written
// there.
int cmd_char_bytes(cmd_place place, char c);
int cmd_frame_bytes(cmd_place place);
// The bytes of the whole answer written there (at most its characters'
// and frame's bytes); -1 when it cannot be written there. `quote_follows`:
// the command text goes on with a " right after the answer.
int cmd_encoded_length(cmd_place place, const char* answer, bool quote_follows);
// Writes the answer for that place into `out` followed by a terminator,
// when its encoded length is at most `room` (out holds room + 1 bytes);
// returns the encoded length, or -1 when it cannot be written there.
// Nothing is written when the length is above `room`.
int cmd_encode_answer(cmd_place place, const char* answer, bool quote_follows, char* out,
                      int room);

}  // namespace quoting
