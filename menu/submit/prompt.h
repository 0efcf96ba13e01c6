// Parameter prompts: a prompt of a command's submit text is shown in the
// bottom pane, the user types a line after it, and the answer goes into the
// command line and into its answer slot.
#pragma once

#include <cstdint>

// Longest prompt text kept (the prompt buffer holds a line feed, the text
// and a terminator in 80 bytes).
constexpr int PROMPT_TEXT_LIMIT = 78;
// Prompt and answer end at column 49 at the latest.
constexpr int PROMPT_ROOM_BASE = 47;

// `after_mark` points at the slot digit that follows a PROMPT_MARK. Shows
// the prompt, reads the answer into its slot of `answers` (ten slots),
// appends it to `line_buffer` (never beyond 79 characters: the answer is
// limited so that the command lines that take it still fit) and returns the
// place of the PROMPT_END byte, or of the terminator when the text ends
// before one. Returns null when the user pressed Escape (the slot is then
// empty).
const uint8_t* ask_parameter(const uint8_t* after_mark, char** answers, char* line_buffer);

// Lets the user type a line of at most `room` characters at the cursor.
// Returns the owned (dos_alloc'd) text, possibly empty, on Enter; null on
// Escape.
char* read_input_line(int room);

void reset_prompt_state();
