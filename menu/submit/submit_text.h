// The reader of a submit text: the converted commands of a command entry,
// one item at a time. Both the check of the batch lines' lengths and the
// writer of the batch file walk a submit text through it.
#pragma once

#include <cstdint>

namespace talvern {

enum class submit_item_kind {
  end,       // the terminator: nothing more
  literal,   // one byte of a command line
  prompt,    // ask the user: slot (or -1) and the prompt text
  answer,    // the answer of a slot again (slot -1: a mark that names none)
  line_end,  // the end of a command line
};

struct submit_item {
  submit_item_kind kind;
  uint8_t byte;            // literal: the byte
  int slot;                // prompt, answer: the digit's slot, -1 for another byte
  const uint8_t* text;     // prompt: its text (not terminated)
  int text_length;         // prompt: bytes of its text
};

// A walk over a submit text. Blanks, control bytes and bytes from 128 up at
// the start of a line are passed over, never given as literals.
struct submit_text_reader {
  const uint8_t* next;  // the next byte to read
  bool at_line_start;
};

// A reader at `text`; `at_line_start` says whether a line starts there.
submit_text_reader read_submit_text(const uint8_t* text, bool at_line_start);
// The next item; the reader then stands after it.
submit_item next_submit_item(submit_text_reader* reader);

}  // namespace talvern
