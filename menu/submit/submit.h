// Submission of a chosen command entry: its commands, with the answers to
// their parameter prompts in place, a line that starts the menu again and a
// line that passes control on, go into one of the two submit batch files
// "MENUSUB1.BAT" and "MENUSUB2.BAT"; the screen is put back and the program
// ends with exit code 0. The batch file that started the menu then passes
// control to the file just written (the launcher talvern-run does this on
// Linux).
#pragma once

#include <cstdint>

#include "menu/submit/batch_line.h"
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
// On a machine that only makes a picture of the screen nothing is written:
// the questions are asked as ever, and the call returns after them.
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

}  // namespace talvern
