#include "menu/submit/submit.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/batch_lines.h"
#include "common/data_format.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/batch_line.h"
#include "menu/submit/prompt.h"
#include "menu/submit/submit_text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Why a command is refused. The bottom pane shows the reason between an
// empty line and the key asked for; the line mode tells the reason alone.
// A command that would not fit a batch line:
constexpr const char TOO_LONG_REASON[] = "A command line is too long for the batch file.";
// With safe answers, an answer that lands where the shell would take part of
// it as its own syntax whatever is written: after a backslash or a bare $,
// inside $(...), `...` or ${...}:
constexpr const char UNSAFE_PLACE_REASON[] = "An answer stands where it cannot be quoted safely.";
constexpr const char REFUSAL_KEY_TEXT[] = "Press any key.";

constexpr const char CREATE_FAILED_ONE[] = "Can't create MENUSUB1.BAT";
constexpr const char CREATE_FAILED_TWO[] = "Can't create MENUSUB2.BAT";
constexpr const char WRITE_FAILED_ONE[] = "Can't write MENUSUB1.BAT";
constexpr const char WRITE_FAILED_TWO[] = "Can't write MENUSUB2.BAT";

void write_buffer(submission* submit) {
  submit_file& the_file = submit->file;
  size_t done = 0;
  while (done < the_file.count && !submit->write_failed) {
    long n = file_write(the_file.handle, the_file.buffer + done, the_file.count - done);
    if (n <= 0)
      submit->write_failed = true;
    else
      done += static_cast<size_t>(n);
  }
  the_file.count = 0;
  the_file.next = the_file.buffer;
}

// Closes the file without writing what waits in the buffer; the previous
// file of the name stays as it was.
void discard_submit_file(submission* submit) {
  if (submit->file_open) output_abandon(submit->file.output);
  submit->file_open = false;
  submit->file.count = 0;
  submit->file.next = submit->file.buffer;
}

void release_answers(submission* submit) {
  for (char*& answer : submit->answers) {
    if (answer) dos_free(machine_of(submit), answer);
    answer = nullptr;
  }
}

// Writes the line being built, if it has anything, and reads it into the
// submission's quoting state; the line is then empty.
void end_command_line(submission* submit) {
  if (submit->line_length > 0) {
    write_line(submit, submit->line_buffer);
    submit->scan = line_scanner(submit);
    quoting::scan_byte(&submit->scan, '\n');
  }
  clear_line(submit);
}

// Tells the user in the bottom pane that the command cannot be written and
// waits for a key; the menu then comes back as it was.
void refuse_command(submission* submit, const char* reason) {
  const submit_dialogue& dialogue = submit->dialogue;
  if (dialogue.tell) {
    dialogue.tell(dialogue.context, reason);
    return;
  }
  char message[LINE_BUFFER_SIZE];
  std::snprintf(message, sizeof message, "\n%s\n%s", reason, REFUSAL_KEY_TEXT);
  menu_state* menus = submit->menus;
  set_pane_text(menus, &menus->prompt_pane, message);
  show_bottom_text(menus, &menus->prompt_pane);
  dos_put_char(machine_of(submit), BELL);
  wait_for_key(menus->screen);
}

// The screen (or the console of the menu as lines) given back before the end.
void give_back(submission* submit) {
  const submit_dialogue& dialogue = submit->dialogue;
  if (dialogue.give_back)
    dialogue.give_back(dialogue.context);
  else
    restore_screen(submit->menus->screen);
}

void refuse_long_command(submission* submit) { refuse_command(submit, TOO_LONG_REASON); }

// The message on a line below the screen given back, with the bell, and the
// end of the run.
[[noreturn]] void fail_on_console(submission* submit, const char* message) {
  give_back(submit);
  platform_message(machine_of(submit), message_start::below, message, message_end::line_and_bell);
  dos_exit(machine_of(submit), 1);
}

}  // namespace

void init_submission(submission* submit, menu_state* menus) {
  std::memset(submit, 0, sizeof *submit);
  submit->menus = menus;
  submit->file.handle = -1;
  submit->file.next = submit->file.buffer;
}

void release_submission(submission* submit) {
  discard_submit_file(submit);
  release_answers(submit);
  if (submit->input_line) dos_free(machine_of(submit), submit->input_line);
  init_submission(submit, submit->menus);
}

submit_file* create_submit_file(submission* submit, const char* name) {
  discard_submit_file(submit);
  submit->write_failed = false;
  // Made anew beside the name and put in its place only when complete.
  if (output_open(name, submit->file.output) != output_kind::opened) return nullptr;
  submit->file.handle = submit->file.output.handle;
  submit->file.count = 0;
  submit->file.next = submit->file.buffer;
  submit->file_open = true;
  return &submit->file;
}

void put_file_byte(submission* submit, uint8_t byte) {
  if (!submit->file_open) return;
  *submit->file.next++ = byte;
  if (++submit->file.count == SUBMIT_BUFFER_SIZE) write_buffer(submit);
}

void write_line(submission* submit, const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<uint8_t>(*p) != OMITTED_BYTE) put_file_byte(submit, static_cast<uint8_t>(*p));
  put_file_byte(submit, 13);
  put_file_byte(submit, 10);
}

bool close_submit_file(submission* submit) {
  if (!submit->file_open) return false;
  if (submit->file.count > 0) write_buffer(submit);
  if (submit->write_failed)
    output_abandon(submit->file.output);
  else if (!output_commit(submit->file.output))
    submit->write_failed = true;
  submit->file_open = false;
  return !submit->write_failed;
}

void submit_entry(submission* submit, const entry_record* entry) {
  menu_state* menus = submit->menus;
  const menu_settings* settings = menus->settings;
  bool batch_one = settings->batch_one;
  submit->safe_answers = safe_answers_wanted(submit);

  // No text of an entry stands at position 0 (the header is there).
  const char* text = nullptr;
  if (entry && entry->target_position != 0) {
    seek_data(menus->data->file, entry->target_position);
    text = read_text(menus->data);
  }
  if (!text || !*text) {
    return;
  }
  uint8_t* submit_text = submit->submit_text;
  size_t size = std::strlen(text);
  if (size > sizeof submit->submit_text - 1) size = sizeof submit->submit_text - 1;
  std::memcpy(submit_text, text, size);
  submit_text[size] = 0;

  release_answers(submit);
  clear_line(submit);
  submit->scan = quoting::start_scanner(ANSWER_DIALECT);

  // A command line that cannot fit even with empty answers, or (with safe
  // answers) an answer where none can be written soundly, is refused
  // before anything is asked or written; answers are limited at their
  // prompts so that the lines that take them fit. Where an answer lands
  // follows from the commands alone: an answer written for its place
  // leaves the quoting state as it found it.
  line_check check =
      check_lines(submit, submit_text, 0, check_start::line_start, NO_VARIABLE_SLOT, nullptr);
  if (!check.safe || !check.fits) {
    refuse_command(submit, check.safe ? TOO_LONG_REASON : UNSAFE_PLACE_REASON);
    return;
  }

  // A picture of the screen runs nothing: its questions are shown as the
  // screen shows them, but no batch file is made, changed or removed.
  bool picture = platform_picture_only(machine_of(submit));
  if (!picture && !create_submit_file(submit, batch_one ? SUBMIT_FILE_ONE : SUBMIT_FILE_TWO)) {
    fail_on_console(submit, batch_one ? CREATE_FAILED_ONE : CREATE_FAILED_TWO);
  }
  write_line(submit, "Echo off");

  clear_line(submit);
  bool fits = true;
  submit_text_reader reader = read_submit_text(submit_text, true);
  while (fits) {
    submit_item item = next_submit_item(&reader);
    if (item.kind == submit_item_kind::end) break;
    switch (item.kind) {
      case submit_item_kind::line_end: end_command_line(submit); break;
      case submit_item_kind::prompt:
        if (!ask_parameter(submit, item, reader.next)) {
          discard_submit_file(submit);
          release_answers(submit);
          clear_line(submit);
          return;
        }
        break;
      case submit_item_kind::answer:
        if (item.slot >= 0 && submit->answers[item.slot])
          fits = append_answer(submit, submit->answers[item.slot]);
        break;
      case submit_item_kind::literal: fits = append_byte(submit, item.byte); break;
      case submit_item_kind::end: break;
    }
  }
  if (!fits) {
    // Not reached with the limits above; never cut a command, though.
    discard_submit_file(submit);
    release_answers(submit);
    clear_line(submit);
    refuse_long_command(submit);
    return;
  }
  if (picture) {
    // Nothing is written: the menu stays as it stands, the bar on the entry.
    release_answers(submit);
    clear_line(submit);
    return;
  }
  end_command_line(submit);

  // The restart line and the chain line, as the launcher reads them.
  batchfile::restart_line restart = {menus->current_level == 2 ? menus->saved_main_index + 1 : 0,
                                     settings->expert_mode, !batch_one};
  char line[batchfile::LINE_ROOM];
  batchfile::format_restart_line(restart, line);
  write_line(submit, line);
  batchfile::format_chain_line(!batch_one, line);
  clear_line(submit);
  append_text(submit, line);
  write_line(submit, submit->line_buffer);

  release_answers(submit);
  give_back(submit);
  if (!close_submit_file(submit)) {
    platform_message(machine_of(submit), message_start::below,
                     batch_one ? WRITE_FAILED_ONE : WRITE_FAILED_TWO, message_end::line_and_bell);
    dos_exit(machine_of(submit), 1);
  }
  dos_exit(machine_of(submit), 0);
}

}  // namespace talvern
