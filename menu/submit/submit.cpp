#include "menu/submit/submit.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/batch_lines.h"
#include "common/choice_note.h"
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
// With safe answers, an answer that lands where no writing of it is sound:
// after a backslash or a bare $, in a quoted here-document, in a place where
// the shell evaluates a value as code again:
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
  machine& m = machine_of(submit);
  for (char*& answer : submit->answers) {
    if (answer) dos_free(m, answer);
    answer = nullptr;
  }
  if (submit->unnamed_answer) dos_free(m, submit->unnamed_answer);
  submit->unnamed_answer = nullptr;
  if (submit->asked) {
    for (int i = 0; i < submit->asked_count; ++i)
      if (submit->asked[i]) dos_free(m, submit->asked[i]);
    dos_free(m, submit->asked);
  }
  submit->asked = nullptr;
  submit->asked_count = 0;
}

// Whether the answers are given as shell variables at the top of the file.
bool answers_as_variables(const submission* submit) {
  return submit->safe_answers && ANSWER_DIALECT == quoting::shell_dialect::posix_sh;
}

// Ends the line being built: written, if it has anything (not while the
// answers are asked for a file of variables, whose lines are written after
// them), and read into the submission's quoting state; the line is then
// empty.
void end_command_line(submission* submit) {
  if (submit->line_length > 0) {
    if (!answers_as_variables(submit)) {
      write_line(submit, submit->line_buffer);
      ++submit->command_lines;
    }
    if (submit->safe_answers) quoting::scan_byte(&submit->scan, '\n');
  }
  clear_line(submit);
}

// The reserved name of the variable that holds the answer to question
// `number` (from 1).
constexpr const char ANSWER_VARIABLE[] = "TALVERN_ANSWER_";

void put_file_text(submission* submit, const char* text) {
  for (const char* p = text; *p; ++p) put_file_byte(submit, static_cast<uint8_t>(*p));
}

void put_variable_name(submission* submit, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  put_file_text(submit, ANSWER_VARIABLE);
  put_file_text(submit, digits);
}

// TALVERN_ANSWER_N='...': in single quotes nothing is special but the
// quote, which ends them, stands escaped and opens them again. No byte of a
// multi-byte character of any locale is a single quote.
// The value's place in its line is noted for the launcher's log (the
// assignments are the first lines after the batch file's first).
void write_assignment(submission* submit, int number, const char* answer) {
  char digits[16];
  int start = static_cast<int>(sizeof ANSWER_VARIABLE - 1) +
              std::snprintf(digits, sizeof digits, "%d", number) + 2;
  int length = 0;
  put_variable_name(submit, number);
  put_file_text(submit, "='");
  for (const char* p = answer; *p; ++p) {
    if (*p == '\'') {
      put_file_text(submit, "'\\''");
      length += 4;
    } else {
      put_file_byte(submit, static_cast<uint8_t>(*p));
      ++length;
    }
  }
  put_file_text(submit, "'\r\n");
  note_answer_span(submit, number - 1, start, length);
}

// The expansion of the variable for the place: outside quotes
// "$NAME", in double quotes ${NAME}, in single quotes '"$NAME"'.
bool write_expansion(submission* submit, quoting::answer_context context, int number) {
  switch (context) {
    case quoting::answer_context::outside_quotes:
      put_file_text(submit, "\"$");
      put_variable_name(submit, number);
      put_file_byte(submit, '"');
      return true;
    case quoting::answer_context::double_quoted:
      put_file_text(submit, "${");
      put_variable_name(submit, number);
      put_file_byte(submit, '}');
      return true;
    case quoting::answer_context::single_quoted:
      put_file_text(submit, "'\"$");
      put_variable_name(submit, number);
      put_file_text(submit, "\"'");
      return true;
    case quoting::answer_context::unsafe: break;
  }
  return false;
}

// The number of questions in a submit text.
int count_questions(const uint8_t* text) {
  int count = 0;
  submit_text_reader reader = read_submit_text(text, true);
  for (submit_item item = next_submit_item(&reader); item.kind != submit_item_kind::end;
       item = next_submit_item(&reader))
    if (item.kind == submit_item_kind::prompt) ++count;
  return count;
}

// Writes the assignments of the answers asked and the command lines with
// the expansions of their variables. False when a place turns out unsafe
// (the check before asking would not let one through).
bool write_commands_with_variables(submission* submit) {
  for (int i = 0; i < submit->asked_count; ++i)
    write_assignment(submit, i + 1, submit->asked[i] ? submit->asked[i] : "");
  quoting::quoting_scanner scan = quoting::start_scanner(quoting::shell_dialect::posix_sh);
  int variable_of_slot[ANSWER_SLOTS] = {};  // 0: no question of the slot yet
  int asked = 0;
  bool line_has_bytes = false;
  auto use = [&](int number) {
    if (!write_expansion(submit, quoting::context_of(scan), number)) return false;
    quoting::scan_answer(&scan, "");
    line_has_bytes = true;
    return true;
  };
  submit_text_reader reader = read_submit_text(submit->submit_text, true);
  for (;;) {
    submit_item item = next_submit_item(&reader);
    if (item.kind == submit_item_kind::end) break;
    switch (item.kind) {
      case submit_item_kind::line_end:
        if (line_has_bytes) {
          put_file_byte(submit, 13);
          put_file_byte(submit, 10);
          quoting::scan_byte(&scan, '\n');
        }
        line_has_bytes = false;
        break;
      case submit_item_kind::prompt:
        ++asked;
        if (item.slot >= 0) variable_of_slot[item.slot] = asked;
        if (!use(asked)) return false;
        break;
      case submit_item_kind::answer:
        if (item.slot >= 0 && variable_of_slot[item.slot] && !use(variable_of_slot[item.slot]))
          return false;
        break;
      case submit_item_kind::literal:
        if (item.byte != OMITTED_BYTE) {
          put_file_byte(submit, item.byte);
          quoting::scan_byte(&scan, item.byte);
        }
        line_has_bytes = true;
        break;
      case submit_item_kind::end: break;
    }
  }
  if (line_has_bytes) {
    put_file_byte(submit, 13);
    put_file_byte(submit, 10);
  }
  return !quoting::text_reevaluates(scan);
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

// An owned copy of an answer.
char* copy_answer(submission* submit, const char* answer) {
  size_t size = std::strlen(answer) + 1;
  char* copy = static_cast<char*>(dos_alloc(machine_of(submit), size));
  if (!copy) out_of_memory(submit->menus->data);
  std::memcpy(copy, answer, size);
  return copy;
}

void forget_answer_places(submission* submit) {
  submit->answer_place_count = 0;
  submit->places_lost = false;
  submit->command_lines = 0;
}

// Tells the launcher, on the descriptor it handed over (if any), which
// entry was chosen and where the answers stand in the batch file just
// written (common/choice_note.h). Places that the note cannot hold give
// no note at all: the launcher then knows nothing of the choice.
void note_choice(submission* submit, const entry_record* entry) {
  const char* handed = submit->menus->settings->choice_handle;
  if (handed == nullptr) return;
  int handle = file_inherited(handed, false);
  if (handle < 0) return;
  choicenote::note note;
  char text[choicenote::NOTE_ROOM];
  const menu_state* menus = submit->menus;
  const char* names[choicenote::MAX_TITLES] = {};
  int count = 0;
  if (menus->current_level == 2 && menus->submenu && menus->submenu->title) names[count++] = menus->submenu->title;
  names[count++] = entry->name ? entry->name : "";
  size_t length = 0;
  note.title_count = count;
  bool whole = !submit->places_lost;
  for (int i = 0; i < count && whole; ++i) {
    size_t n = std::strlen(names[i]);
    if (n > choicenote::TITLE_ROOM) whole = false;
    else {
      std::memcpy(note.titles[i], names[i], n);
      note.title_lengths[i] = n;
    }
  }
  note.span_count = submit->answer_place_count;
  std::memcpy(note.spans, submit->answer_places, sizeof(choicenote::answer_span) * static_cast<size_t>(note.span_count));
  if (whole) length = choicenote::format_note(note, text, sizeof text);
  for (size_t done = 0; done < length;) {
    long n = file_write(handle, text + done, length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  file_close(handle);
}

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
  forget_answer_places(submit);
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
  submit->scan = quoting::start_scanner(ANSWER_DIALECT);
  int asked = 0;
  if (answers_as_variables(submit)) {
    int questions = count_questions(submit_text);
    submit->asked_count = questions;
    if (questions > 0) {
      submit->asked = static_cast<char**>(
          dos_alloc(machine_of(submit), static_cast<size_t>(questions) * sizeof(char*)));
      if (!submit->asked) out_of_memory(menus->data);
      for (int i = 0; i < questions; ++i) submit->asked[i] = nullptr;
    }
  }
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
        if (submit->asked && asked < submit->asked_count) {
          const char* answer = item.slot >= 0 ? submit->answers[item.slot] : submit->unnamed_answer;
          submit->asked[asked++] = copy_answer(submit, answer ? answer : "");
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
  if (answers_as_variables(submit) && !write_commands_with_variables(submit)) {
    // Not reached after the check above; never write a doubtful command.
    discard_submit_file(submit);
    release_answers(submit);
    clear_line(submit);
    refuse_command(submit, UNSAFE_PLACE_REASON);
    return;
  }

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
  note_choice(submit, entry);
  dos_exit(machine_of(submit), 0);
}

}  // namespace talvern
