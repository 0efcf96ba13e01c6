// menu/submit is the menu program's submission layer: the parameter prompts
// and the batch file written for a chosen command. It includes only the
// layers below it (tests/layers.txt holds the order).
//
// This header holds the one record that the prompt and the batch writer
// share: the batch line being built with its length, the answers, the file.
#pragma once

#include <cstdint>

#include "common/answer_quoting.h"
#include "common/data_format.h"
#include "menu/navigation/menu_state.h"
#include "platform/files.h"

namespace talvern {

constexpr int SUBMIT_BUFFER_SIZE = 512;
// One line of the batch file: at most 79 characters and a terminator.
constexpr int LINE_BUFFER_SIZE = 80;
constexpr int LINE_LIMIT = LINE_BUFFER_SIZE - 1;
constexpr int ANSWER_SLOTS = 10;
// Longest prompt text kept (the prompt buffer holds a line feed, the text
// and a terminator in 80 bytes).
constexpr int PROMPT_TEXT_LIMIT = 78;

// The batch file being written.
struct submit_file {
  uint16_t count;                      // bytes waiting in buffer
  int handle;                          // the created file
  output_file output;                  // its new file, put in place when complete
  uint8_t buffer[SUBMIT_BUFFER_SIZE];  // bytes not yet written to disk
  uint8_t* next;                       // where the next byte goes
};

struct answer_limit;  // prompt.h
struct submission;

// How a submission talks with the user when the menu is not on its screen
// (the menu as lines installs it); with no `ask`, on the screen.
struct submit_dialogue {
  // Puts the question (its text, `length` bytes) and reads the answer:
  // at most `room` bytes that answer_allowed (prompt.h) takes with `limit`.
  // An owned (dos_alloc'd) text, possibly empty, or null when the user gave
  // the question up.
  char* (*ask)(void* context, submission* submit, const char* text, int length, int room,
               const answer_limit* limit);
  // Tells why the command cannot be written (one line, without a line end).
  void (*tell)(void* context, const char* message);
  // Gives the console back before the program ends.
  void (*give_back)(void* context);
  void* context;
};

struct submission {
  menu_state* menus;

  // The line of the batch file being built (terminated) and its length.
  char line_buffer[LINE_BUFFER_SIZE];
  int line_length;
  // The answer slots: null or an owned (dos_alloc'd) text.
  char* answers[ANSWER_SLOTS];
  // Safe answers (the environment variable TALVERN_SAFE_ANSWERS is "1"):
  // every answer is written for the place where it lands in its command
  // line (outside quotes as one single-quoted shell word, inside quotes
  // escaped for them), so that nothing typed is ever taken as shell syntax;
  // a place where no writing is sound refuses the submission. Off, answers
  // go in as typed. Read when a submission starts.
  bool safe_answers;
  // The shell's quoting state after the command lines written so far in
  // this submission (each followed by a line break), without the line
  // being built.
  quoting::quoting_scanner scan;

  // The batch file, whether it is open, and whether a write or the close
  // failed since it was created.
  submit_file file;
  bool file_open;
  bool write_failed;

  // The chosen entry's submit text, copied out of the shared text buffer so
  // that nothing read meanwhile can change it under the walk.
  uint8_t submit_text[datafile::TEXT_BUFFER_SIZE];

  // The line being typed (owned until it is handed out or given up).
  char* input_line;

  // Not on the screen: how questions are put (see above).
  submit_dialogue dialogue;
};

// The machine, reached through the menu layer's record.
inline machine& machine_of(const submission* submit) { return machine_of(submit->menus); }

// The record at its start values over the menu state (no file open).
void init_submission(submission* submit, menu_state* menus);
// Closes a file left open (without writing it), frees the answers and the
// typed line; the record is then as after init_submission.
void release_submission(submission* submit);

}  // namespace talvern
