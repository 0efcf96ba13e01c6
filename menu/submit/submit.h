// Submission of a chosen command entry: its commands, with the answers to
// their parameter prompts in place, a line that starts the menu again and a
// line that passes control on, go into one of the two submit batch files
// "MENUSUB1.BAT" and "MENUSUB2.BAT"; the screen is put back and the program
// ends with exit code 0. The batch file that started the menu then passes
// control to the file just written (the launcher talvern-run does this on
// Linux).
#pragma once

#include <cstdint>

#include "menu/submit/submission.h"

namespace talvern {

constexpr const char SUBMIT_FILE_ONE[] = "MENUSUB1.BAT";
constexpr const char SUBMIT_FILE_TWO[] = "MENUSUB2.BAT";

// Writes the batch file for the chosen command entry and ends the program
// with exit code 0; returns when the submit text is empty or the user
// pressed Escape at a prompt (nothing is then left to run), and also when
// a command line would not fit a batch line (the user is told and the
// submission is refused). A batch file that cannot be created or written
// ends the program with a message on the restored console and exit code 1.
void submit_entry(submission* submit, const entry_record* entry);

// Makes `name` a new, empty file for writing, whatever stood there before:
// the file is created beside the name under a name of its own (exclusively,
// never through a link; mode: read and write for all, less the umask) and
// then renamed into place, so a link or another user's file of that name is
// replaced, never written through or into. Null when it cannot be made (the
// name is a directory, or the directory refuses the new file or the rename;
// nothing is then left behind).
submit_file* create_submit_file(submission* submit, const char* name);
// Stores a byte; a full buffer is written to the file.
void put_file_byte(submission* submit, uint8_t byte);
// Every byte of the text except 0xFF, then carriage return and line feed.
void write_line(submission* submit, const char* text);
// Writes what is left in the buffer and closes the file. False when a write
// or the close failed at any time since the file was created.
bool close_submit_file(submission* submit);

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

// The environment variable that turns safe answers on when it is "1".
constexpr const char SAFE_ANSWERS_VARIABLE[] = "TALVERN_SAFE_ANSWERS";
// Whether the environment asks for safe answers.
bool safe_answers_wanted();

// The shell that runs the batch lines, whose quoting safe answers follow:
// the POSIX shell, cmd.exe in the Windows build.
constexpr quoting::shell_dialect ANSWER_DIALECT = quoting::HOST_DIALECT;

// The shell's quoting state at the end of the line being built: after the
// command lines written so far and the line's bytes (0xFF, never written,
// left out).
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
// it would not fit or cannot be written there.
bool append_answer(submission* submit, const char* answer);

}  // namespace talvern
