// The text block formatter: wraps, limits and justifies a text in place.
//
// Every change replaces one byte by one byte (a blank by a line break or a
// packed run, a character by a line break, a line break by the end of the
// text), so the result never outgrows the buffer it came in. Widths count
// display columns: an ESC and the byte after it count none and are never
// split; an ESC that is the last byte of the text counts none and ends it.
#include "prep/parse/formatter.h"

#include "common/data_format.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

using namespace datafile;

namespace {

constexpr unsigned char BLANK = ' ';
constexpr unsigned char LEADING_BLANK = 0x80;  // a packed run of zero blanks
constexpr unsigned char GAP_RUN = 0x81;        // 0x81 + n: a gap n blanks wider
constexpr int MAX_SHARE = 0x7E;                // keeps 0x81 + n within a byte

// Steps over one word that starts at `p`: up to the next blank or the end of
// the text. Adds the columns it takes to `col`; returns the position after it.
unsigned char* step_word(unsigned char* p, int& col) {
  while (*p != 0 && *p != BLANK) {
    if (*p == ESC) {
      if (p[1] == 0) return p + 1;  // a lone ESC at the end counts nothing
      p += 2;                       // the pair has no width, whatever its second byte
    } else {
      ++col;
      ++p;
    }
  }
  return p;
}

// Where a word that starts at `line` is cut after its first `width` bytes.
// The cut never falls on the second byte of an ESC pair: such a pair stays
// whole on the line and the byte after it is the one replaced.
unsigned char* cut_position(unsigned char* line, int width) {
  unsigned char* q = line;
  unsigned char* cut = line + width;
  while (q < cut) {
    if (*q == ESC && q[1] != 0) {
      q += 2;
    } else {
      ++q;
    }
  }
  return q;  // either `cut`, or one past it when a pair straddles it
}

}  // namespace

void justify_line(const run_state& run, char* line_text, uint16_t width) {
  if (run.no_justify) return;
  unsigned char* line = reinterpret_cast<unsigned char*>(line_text);
  unsigned char* gaps[MAX_GAPS];
  int gap_count = 0;
  int w = 0;
  // The line ends at its first line break; the end of the text ends it too.
  for (unsigned char* p = line; *p != 0 && *p != LINE_END;) {
    if (*p == ESC) {
      // A line break or the end of the text is never the second byte of a pair.
      if (p[1] == 0 || p[1] == LINE_END) break;
      p += 2;
      continue;
    }
    if (*p == BLANK && gap_count < MAX_GAPS) gaps[gap_count++] = p;
    ++w;
    ++p;
  }
  if (gap_count == 0) return;
  // The gaps are served from the right, each with its share of what is still
  // missing, so that the surplus of the division goes to the leftmost gaps.
  for (int k = gap_count; k >= 1; --k) {
    int extra = static_cast<int>(width) - w;
    if (extra <= 0) break;
    int share = extra / k;
    if (share > MAX_SHARE) share = MAX_SHARE;
    if (share > 0) {
      *gaps[k - 1] = static_cast<unsigned char>(GAP_RUN + share);
      w += share;
    }
  }
}

void format_text_block(run_state& run, char* text, uint16_t width_count, uint16_t lines,
                       const char* block_name) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  int width = width_count == 0 ? 1 : width_count;
  int breaks_left = static_cast<int>(lines) - 1;
  for (;;) {
    // A new line starts here; its leading blanks become empty runs.
    if (*p == 0) return;
    while (*p == BLANK) {
      *p = LEADING_BLANK;
      ++p;
    }
    if (*p == 0) return;
    unsigned char* line = p;

    int col = 0;
    int words = 0;
    unsigned char* gap = nullptr;  // first blank before the last word
    for (;;) {
      if (col >= width) break;  // the line is full
      if (*p == BLANK) gap = p;
      while (*p == BLANK) {
        ++col;
        ++p;
      }
      ++words;
      p = step_word(p, col);
      if (*p == 0) {
        if (col <= width) return;  // the last line stays as it is
        break;                     // the last word passes the width
      }
      // A blank follows the word.
    }

    // The line is full: place its line break.
    unsigned char* line_break;
    if (words <= 1) {
      // One word that reaches or passes the width: cut it after `width` bytes;
      // the byte at the cut is lost, the rest of the word begins the next line.
      report_here(run, DIAGNOSTIC_WARNING, "\nWord too long at line %ld", run.line_number);
      line_break = cut_position(line, width);
      if (*line_break == 0) return;  // nothing left to cut off
      *line_break = LINE_END;
    } else if (col > width) {
      // The last word does not fit: break before it, at the first blank after
      // the previous word, and justify what stays on the line.
      line_break = gap;
      *line_break = LINE_END;
      justify_line(run, reinterpret_cast<char*>(line), static_cast<uint16_t>(width));
    } else {
      // Exactly full, with a blank after the last word.
      line_break = p;
      *line_break = LINE_END;
    }
    p = line_break + 1;

    if (breaks_left <= 0) {
      report_here(run, DIAGNOSTIC_WARNING, "\nToo many %s lines, at line # %ld", block_name,
                  run.line_number);
      *line_break = 0;
      return;
    }
    --breaks_left;
  }
}

}  // namespace dreskal
