#include "menu/submit/submit.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/data_format.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/prompt.h"
#include "menu/submit/submit_text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Shown in the bottom pane when a command would not fit a batch line.
constexpr const char TOO_LONG_TEXT[] =
    "\nA command line is too long for the batch file.\nPress any key.";

constexpr const char CREATE_FAILED_ONE[] = "\nCan't create MENUSUB1.BAT\n\r\7$";
constexpr const char CREATE_FAILED_TWO[] = "\nCan't create MENUSUB2.BAT\n\r\7$";
constexpr const char WRITE_FAILED_ONE[] = "\nCan't write MENUSUB1.BAT\n\r\7$";
constexpr const char WRITE_FAILED_TWO[] = "\nCan't write MENUSUB2.BAT\n\r\7$";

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

// Closes the file without writing what waits in the buffer.
void discard_submit_file(submission* submit) {
  if (submit->file_open) file_close(submit->file.handle);
  submit->file_open = false;
  submit->file.count = 0;
  submit->file.next = submit->file.buffer;
}

void release_answers(submission* submit) {
  for (char*& answer : submit->answers) {
    if (answer) dos_free(answer);
    answer = nullptr;
  }
}

void clear_line(submission* submit) {
  submit->line_buffer[0] = 0;
  submit->line_length = 0;
}

// Appends to the batch line; false (and nothing appended) when it would not fit.
bool append_byte(submission* submit, uint8_t b) {
  if (submit->line_length >= LINE_LIMIT) return false;
  submit->line_buffer[submit->line_length++] = static_cast<char>(b);
  submit->line_buffer[submit->line_length] = 0;
  return true;
}

bool append_text(submission* submit, const char* text) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(LINE_LIMIT - submit->line_length)) return false;
  std::memcpy(submit->line_buffer + submit->line_length, text, length + 1);
  submit->line_length += static_cast<int>(length);
  return true;
}

// The lengths of the batch lines that the rest of a submit text will give,
// read item by item as submit_entry reads them. Answers not yet typed count
// as empty (with safe answers: as the two quotes of an empty answer); the
// answer of `slot` (or, for -1, only the one being inserted now) counts as a
// variable, `uses` being how often the current line takes it.
struct line_check {
  bool fits;  // no line is longer than LINE_LIMIT with that answer empty
  int room;   // the longest that answer can be with every line fitting
};

line_check check_lines(const submission* submit, const uint8_t* text, int length,
                       bool at_line_start, int uses, int slot) {
  int known[ANSWER_SLOTS];
  for (int i = 0; i < ANSWER_SLOTS; ++i)
    known[i] = submit->answers[i] ? inserted_length(submit, submit->answers[i]) : 0;
  int least = answer_frame_bytes(submit);  // an answer still to be typed
  bool variable_live = slot >= 0;
  line_check result = {true, INT_MAX};
  auto finish_line = [&] {
    if (length > LINE_LIMIT) result.fits = false;
    if (uses > 0) {
      int free = LINE_LIMIT - length;
      int room = free > 0 ? free / uses : 0;
      if (room < result.room) result.room = room;
    }
  };
  submit_text_reader reader = read_submit_text(text, at_line_start);
  for (;;) {
    submit_item item = next_submit_item(&reader);
    if (item.kind == submit_item_kind::end) break;
    switch (item.kind) {
      case submit_item_kind::line_end:
        finish_line();
        length = 0;
        uses = 0;
        break;
      case submit_item_kind::prompt:
        // That prompt's answer is not known yet: empty for now, and its own
        // prompt limits it when it is asked.
        length += least;
        if (item.slot >= 0) {
          if (item.slot == slot) variable_live = false;
          known[item.slot] = least;
        }
        break;
      case submit_item_kind::answer:
        if (item.slot >= 0) {
          if (item.slot == slot && variable_live)
            ++uses;
          else
            length += known[item.slot];
        }
        break;
      case submit_item_kind::literal: ++length; break;
      case submit_item_kind::end: break;
    }
  }
  finish_line();
  return result;
}

// Tells the user in the bottom pane that the command cannot be written and
// waits for a key; the menu then comes back as it was.
void refuse_long_command(submission* submit) {
  menu_state* menus = submit->menus;
  set_pane_text(menus, &menus->prompt_pane, TOO_LONG_TEXT);
  show_bottom_text(menus, &menus->prompt_pane);
  dos_put_char(BELL);
  while (!poll_keyboard(menus->screen, 0)) platform_wait(-1);
  take_key(menus->screen);
}

[[noreturn]] void fail_on_console(submission* submit, const char* message) {
  restore_screen(submit->menus->screen);
  dos_put_text(message);
  dos_exit(1);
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
  if (submit->input_line) dos_free(submit->input_line);
  init_submission(submit, submit->menus);
}

submit_file* create_submit_file(submission* submit, const char* name) {
  discard_submit_file(submit);
  submit->write_failed = false;
  // Made anew: whatever stood under the name (a link, a file of someone
  // else) is replaced, never written through.
  int handle = file_create_new(name);
  if (handle < 0) return nullptr;
  submit->file.handle = handle;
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
  if (!file_close(submit->file.handle)) submit->write_failed = true;
  submit->file_open = false;
  return !submit->write_failed;
}

bool safe_answers_wanted() {
  const char* value = dos_getenv(SAFE_ANSWERS_VARIABLE);
  return value && value[0] == '1' && value[1] == 0;
}

int answer_character_bytes(const submission* submit, char c) {
  return submit->safe_answers && c == '\'' ? 4 : 1;
}

int answer_frame_bytes(const submission* submit) { return submit->safe_answers ? 2 : 0; }

int inserted_length(const submission* submit, const char* answer) {
  int length = answer_frame_bytes(submit);
  for (const char* p = answer; *p; ++p) length += answer_character_bytes(submit, *p);
  return length;
}

bool append_answer(submission* submit, const char* answer) {
  if (!submit->safe_answers) return append_text(submit, answer);
  if (inserted_length(submit, answer) > LINE_LIMIT - submit->line_length) return false;
  // Inside single quotes the shell takes every character as it stands; a
  // single quote itself ends the quoted part, stands escaped, and opens the
  // next one.
  append_byte(submit, '\'');
  for (const char* p = answer; *p; ++p) {
    if (*p == '\'') {
      append_text(submit, "'\\''");
    } else {
      append_byte(submit, static_cast<uint8_t>(*p));
    }
  }
  append_byte(submit, '\'');
  return true;
}

int answer_room(const submission* submit, const uint8_t* rest, int slot, int length) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = -1;
  line_check check = check_lines(submit, rest, length, false, 1, slot);
  return check.room;
}

void submit_entry(submission* submit, const entry_record* entry) {
  menu_state* menus = submit->menus;
  const menu_settings* settings = menus->settings;
  screen_context* screen = menus->screen;
  bool batch_one = settings->batch_one;
  submit->safe_answers = safe_answers_wanted();
  uint8_t remembered = screen->current_attribute;
  screen->current_attribute = settings->attribute_set[HELP];

  // No text of an entry stands at position 0 (the header is there).
  const char* text = nullptr;
  if (entry && entry->target_position != 0) {
    seek_data(menus->data->file, entry->target_position);
    text = read_text(menus->data);
  }
  if (!text || !*text) {
    screen->current_attribute = remembered;
    return;
  }
  uint8_t* submit_text = submit->submit_text;
  size_t size = std::strlen(text);
  if (size > sizeof submit->submit_text - 1) size = sizeof submit->submit_text - 1;
  std::memcpy(submit_text, text, size);
  submit_text[size] = 0;

  release_answers(submit);

  // A command line that cannot fit even with empty answers is refused
  // before anything is asked or written; answers are limited at their
  // prompts so that the lines that take them fit.
  if (!check_lines(submit, submit_text, 0, true, 0, -1).fits) {
    refuse_long_command(submit);
    screen->current_attribute = remembered;
    return;
  }

  if (!create_submit_file(submit, batch_one ? SUBMIT_FILE_ONE : SUBMIT_FILE_TWO)) {
    screen->current_attribute = remembered;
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
      case submit_item_kind::line_end:
        if (submit->line_length > 0) write_line(submit, submit->line_buffer);
        clear_line(submit);
        break;
      case submit_item_kind::prompt:
        if (!ask_parameter(submit, item, reader.next)) {
          screen->current_attribute = remembered;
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
    screen->current_attribute = remembered;
    return;
  }
  if (submit->line_length > 0) write_line(submit, submit->line_buffer);

  // The restart line.
  clear_line(submit);
  append_text(submit, "talvern");
  if (menus->current_level == 2) {
    int number = menus->saved_main_index + 1;
    append_byte(submit, ' ');
    append_byte(submit, static_cast<uint8_t>(number / 10 + '0'));
    append_byte(submit, static_cast<uint8_t>(number % 10 + '0'));
  }
  append_text(submit, settings->expert_mode ? " -x" : " -s");
  append_text(submit, batch_one ? " -2" : " -1");
  write_line(submit, submit->line_buffer);

  // The chain line.
  clear_line(submit);
  append_text(submit, "IF NOT ERRORLEVEL 1 ");
  append_text(submit, batch_one ? "MENUSUB2" : "MENUSUB1");
  write_line(submit, submit->line_buffer);

  release_answers(submit);
  screen->current_attribute = remembered;
  restore_screen(screen);
  if (!close_submit_file(submit)) {
    dos_put_text(batch_one ? WRITE_FAILED_ONE : WRITE_FAILED_TWO);
    dos_exit(1);
  }
  dos_exit(0);
}

}  // namespace talvern
