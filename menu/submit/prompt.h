// Parameter prompts: a prompt of a command's submit text is shown in the
// bottom pane, the user types a line after it, and the answer goes into the
// batch line and into its answer slot.
#pragma once

#include <cstdint>

#include "menu/submit/submission.h"
#include "menu/submit/submit_text.h"

namespace talvern {

// Prompt and answer end at column 49 at the latest.
constexpr int PROMPT_ROOM_BASE = 47;

// Shows the prompt item, reads the answer into its slot of the answers,
// appends it to the batch line (never beyond 79 characters: the answer is
// limited so that the command lines that take it still fit; `rest` is the
// submit text after the prompt; with safe answers it goes in quoted, and
// the quotes count) and returns true. Returns false when the
// user pressed Escape (the slot is then empty). With an answer history
// (answer_history.h) Up brings back the last answer to the same prompt text
// and the answer given is added to it.
bool ask_parameter(submission* submit, const submit_item& prompt, const uint8_t* rest);

// What else limits an answer: the batch lines that take it. `rest` is the
// submit text after its prompt, `slot` the prompt's slot (or -1). And the
// answer that Up brings back (null: none, Up beeps).
struct answer_limit {
  const uint8_t* rest;
  int slot;
  const char* recalled;
};

// Whether a whole answer typed at once (the menu as lines) is one that
// read_answer_line would let the user type: printable ASCII characters and
// characters beyond ASCII (valid UTF-8), at most `room` bytes, fitting
// the batch lines that take it (null `limit`: no such limit).
bool answer_allowed(submission* submit, int room, const answer_limit* limit, const char* answer);

// Lets the user type an answer of at most `room` bytes at the cursor that
// must also fit the batch lines that take it (answer_fits, each use written
// for its place; null `limit`: no such limit): a character that would not
// fit beeps like one beyond `room`. A character beyond ASCII goes into the
// answer as its UTF-8 bytes and takes one cell on the screen (the code
// page's glyph, else its ASCII form). Backspace erases a character, Ctrl-X
// and Ctrl-U the line, Ctrl-W the last word; Up puts the recalled answer in
// place of the line. Returns the owned (dos_alloc'd) text, possibly empty,
// on Enter; null on Escape.
char* read_answer_line(submission* submit, int room, const answer_limit* limit);

}  // namespace talvern
