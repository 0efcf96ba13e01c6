// The note of a choice: what the menu program tells the launcher about the
// command it has just written, beside the batch file and without changing
// a byte of it. The launcher names a descriptor in TALVERN_CHOICE_FD; the
// menu writes the note there after the batch file is complete. It holds the
// path of the chosen entry (the main-menu entry's name, and the submenu
// entry's name when it was chosen in a submenu) and where each answer
// stands in the command lines, so that the launcher's log can write the
// answers or hide them.
//
//   talvern-choice                  the first line
//   title 53797374656d              an entry name, as hexadecimal digits
//   answer L S N                    command line L (0 for the first after
//                                   "Echo off"), N bytes from byte S of it
//   end                             the note is whole
//
// Each line ends with LF. One definition for both sides, as for the batch
// files: the menu formats here, the launcher reads here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace choicenote {

constexpr const char HANDLE_VARIABLE[] = "TALVERN_CHOICE_FD";

// The most names on the path (the main menu and a submenu), the longest
// name kept, the most answer places, and the longest note.
constexpr int MAX_TITLES = 2;
constexpr size_t TITLE_ROOM = 256;
constexpr int MAX_SPANS = 400;
constexpr size_t NOTE_ROOM = 8192;

// An answer's place in the batch file's command lines.
struct answer_span {
  uint16_t line;
  uint16_t start;
  uint16_t length;
};

struct note {
  int title_count;
  char titles[MAX_TITLES][TITLE_ROOM];
  size_t title_lengths[MAX_TITLES];
  int span_count;
  answer_span spans[MAX_SPANS];
};

// The note as text in `out` (room for `size` bytes); its length, or 0 when
// it does not fit (or the note is not one that read_note takes).
size_t format_note(const note& n, char* out, size_t size);

// Reads a note exactly as format_note writes it; false for anything else
// (a cut note, an unknown line, a name too long, too many places).
bool read_note(const char* bytes, size_t length, note* n);

}  // namespace choicenote
