// The text block formatter: wraps a text in place into lines of a given width,
// limits the number of lines and justifies every full line by widening its
// gaps, giving packed text (0x0A line breaks, 0x80 for a removed leading
// blank, 0x81 + n for a gap n blanks wider than one). Used for the cursor
// movement line of the header and for every entry's description.
#pragma once

#include <cstdint>

#include "prep/core/run_state.h"

namespace dreskal {

// The block names used in the "too many lines" warning.
constexpr const char CURSOR_BLOCK_NAME[] = "cursor movement line";
constexpr const char DESCRIPTION_BLOCK_NAME[] = "descriptive text";

// Most gaps of one line that the justification widens; later gaps of the same
// line stay plain blanks.
constexpr int MAX_GAPS = 20;

// Formats the NUL-terminated `text` in place to `width` columns and at most
// `lines` lines. Prints "\nWord too long at line %d" and
// "\nToo many %s lines, at line # %d" (with `block_name`) as warnings; never
// counts an error and never stops the run.
void format_text_block(run_state& run, char* text, uint16_t width, uint16_t lines,
                       const char* block_name);

// Widens the gaps of the line that starts at `line` and ends with its first
// 0x0A (or the end of the text) to `width` columns. Does nothing when the
// run's `no_justify` is on or the line has no gap.
void justify_line(const run_state& run, char* line, uint16_t width);

}  // namespace dreskal
