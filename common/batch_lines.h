// The submit batch files as the menu program writes them and the launcher
// reads them: the first line "Echo off", the command lines, the restart line
// and the chain line, each ended by CR LF.
//
//   talvern [NN] -x|-s -1|-2        the restart line: the open submenu's
//                                   main-menu entry (two digits), expert
//                                   mode, the file the next run writes
//   IF NOT ERRORLEVEL 1 MENUSUB1|2  the chain line: the file that run writes
//
// One definition for both sides: the menu program formats the two lines
// here, the launcher reads a whole file here, so no second reading of them
// can drift from the writing.
#pragma once

#include <cstddef>

namespace batchfile {

constexpr const char FIRST_LINE[] = "Echo off";
constexpr const char FILE_ONE[] = "MENUSUB1.BAT";
constexpr const char FILE_TWO[] = "MENUSUB2.BAT";

// The state that the restart line carries to the next run.
struct restart_line {
  int entry_number;     // 0: from the main menu; else 1 to 99, written as two digits
  bool expert_mode;     // -x, else -s
  bool next_writes_one; // -1: the next run writes MENUSUB1.BAT, else -2
};

// The longest restart or chain line with its terminator.
constexpr size_t LINE_ROOM = 32;

// The restart line in `out` (room for LINE_ROOM bytes); returns its length.
size_t format_restart_line(const restart_line& line, char (&out)[LINE_ROOM]);
// The chain line that passes control to the file the next run writes.
size_t format_chain_line(bool next_writes_one, char (&out)[LINE_ROOM]);

// Reads a restart line exactly as format_restart_line writes it (`length`
// bytes, no line end); false for anything else.
bool read_restart_line(const char* text, size_t length, restart_line* line);
// Reads a chain line; `names_one` tells which file it names.
bool read_chain_line(const char* text, size_t length, bool* names_one);

// A whole batch file read: the command lines (between the first line and
// the restart line, each ended by LF, CR LF endings taken as LF) are the
// bytes [commands, commands + commands_length) of the copy that
// read_batch_text leaves in its buffer.
struct batch_text {
  const char* commands;
  size_t commands_length;
  size_t command_lines;
  restart_line restart;
  const char* restart_text;  // the restart line as it stands (no line end)
  size_t restart_length;
  bool chain_names_one;
};

// Reads the `length` bytes of a batch file, rewriting them in place (the
// line ends of the command lines become LF alone). False when they are not
// a batch file as the menu program writes them: the first line is not
// "Echo off", the restart or the chain line is missing or not in its form,
// or a NUL byte stands anywhere.
bool read_batch_text(char* bytes, size_t length, batch_text* batch);

}  // namespace batchfile
