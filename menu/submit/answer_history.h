// The answers given in this cycle, for Up at a question: the launcher names
// a file in its private directory (the environment variable
// TALVERN_ANSWER_HISTORY), and every answer given is added to it with its
// question's text. Without the variable nothing is kept and Up brings back
// nothing.
//
// The file holds one line per answer: the question's text as hexadecimal
// digits, a blank, the answer's bytes.
#pragma once

#include "platform/platform.h"

namespace talvern {

// The longest history file read; the oldest answers beyond it are dropped
// when the next one is added.
constexpr long ANSWER_HISTORY_LIMIT = 16384;

// The last answer given to the question `question` (`length` bytes) in the
// history file `path`, into `answer` (room for `size` bytes with the
// terminator). False when there is none (no file, no such question).
bool last_answer(machine& m, const char* path, const char* question, int length, char* answer,
                 int size);

// Adds the answer to the question to the history file `path`: the file is
// made anew (never written through a link) with the answers kept so far.
// False when it could not be written.
bool add_answer(machine& m, const char* path, const char* question, int length, const char* answer);

}  // namespace talvern
