// The batch line being built: its bytes, and the answers written into it,
// as typed or with safe answers quoted for their place; how much room an
// answer has so that every line that takes it still fits. The prompts
// (prompt.h) and the submission (submit.h) both build on it.
#pragma once

#include <cstdint>

#include "menu/submit/submission.h"

namespace talvern {

// Empties the batch line.
void clear_line(submission* submit);
// Appends to the batch line; false (and nothing appended) when it would not fit.
bool append_byte(submission* submit, uint8_t b);
bool append_text(submission* submit, const char* text);

// The lengths of the batch lines that the rest of a submit text will give,
// read item by item as submit_entry reads them, each answer written for its
// place as the shell's quoting state there asks. Answers not yet typed
// count as empty (with safe answers: outside quotes as the two quotes of an
// empty answer). The answer of `slot` (or, for -1, only the one being
// inserted now, when the walk starts with its insertion at the prompt)
// is the variable one: written as `candidate`, or, when that is null,
// counted as a number of uses per line.
struct line_check {
  bool fits;  // no line is longer than LINE_LIMIT (the variable answer empty or the candidate)
  bool safe;  // every answer lands where it can be written (always, as typed)
  int room;   // no candidate: the most bytes of one insertion at the prompt with every line fitting
};

// Where the walk starts: at the start of a batch line (a whole submit
// text), or at the prompt whose answer is inserted first, on a line of
// `length` bytes so far.
enum class check_start : uint8_t { line_start, prompt };
// The `slot` of no variable answer.
constexpr int NO_VARIABLE_SLOT = -1;
line_check check_lines(const submission* submit, const uint8_t* text, int length, check_start start,
                       int slot, const char* candidate);

// The most bytes that one insertion of an answer for `slot` may take in a
// batch line so that every line that takes it still fits, when every use of
// it takes as many bytes as that one: `rest` is the submit text after the
// prompt, `line_length` the length of the line built so far. With answers
// as typed that is the number of characters; with safe answers it includes
// the quotes. Never negative.
int answer_room(const submission* submit, const uint8_t* rest, int slot, int line_length);
// Whether the answer `candidate` for `slot`, inserted at the end of the
// line being built and wherever the rest of the submit text (`rest`, after
// the prompt) uses it again, leaves every batch line within 79 characters,
// each use written for its place; false too when some use cannot be
// written at all.
bool answer_fits(const submission* submit, const uint8_t* rest, int slot, const char* candidate);

// Whether the environment asks for safe answers (TALVERN_SAFE_ANSWERS=1).
bool safe_answers_wanted(const submission* submit);

// The shell that runs the batch lines, whose quoting safe answers follow:
// the POSIX shell, cmd.exe in the Windows build.
constexpr quoting::shell_dialect ANSWER_DIALECT = quoting::HOST_DIALECT;

// The shell's quoting state at the end of the line being built: after the
// command lines so far and the line's bytes and answers (0xFF, never
// written, left out), as append_byte and append_answer keep it with safe
// answers.
quoting::quoting_scanner line_scanner(const submission* submit);
// The place where an answer appended now would land; outside_quotes when
// safe answers are off (the answer then goes in as typed anyway).
quoting::answer_context answer_context_here(const submission* submit);

// The bytes that one answer character takes in the batch line at its end,
// and the bytes that an answer takes there besides its characters: 1 and 0
// as typed; with safe answers as the place asks (outside quotes 4 for a
// single quote, written '\'', 1 for any other, and 2 for the quotes around
// the answer; see common/answer_quoting.h), -1 where nothing can be written.
int answer_character_bytes(const submission* submit, char c);
int answer_frame_bytes(const submission* submit);
// The bytes that the answer takes at the end of the batch line; -1 where it
// cannot be written.
int inserted_length(const submission* submit, const char* answer);
// Appends the answer to the batch line: as typed, or with safe answers
// written for its place (outside quotes one single-quoted word '...' with
// each ' as '\''; inside single quotes each ' as '\''; inside double
// quotes \ $ ` " escaped by a backslash). False, and nothing appended, when
// it would not fit or cannot be written there. A non-empty answer's place
// in the command line is noted in the submission's answer_places.
bool append_answer(submission* submit, const char* answer);

// Notes for the launcher's log that the bytes [start, start + length) of
// the command line `line` (counted from the first line after the batch
// file's first) hold an answer; too many places lose them all.
void note_answer_span(submission* submit, int line, int start, int length);

}  // namespace talvern
