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
// Shown when, with safe answers, an answer lands where the shell would take
// part of it as its own syntax whatever is written: after a backslash or a
// bare $, inside $(...), `...` or ${...}.
constexpr const char UNSAFE_PLACE_TEXT[] =
    "\nAn answer stands where it cannot be quoted safely.\nPress any key.";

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

// Room for the encoded answers that check_lines walks over (answers are
// far shorter than this; a longer one is measured but not scanned).
constexpr int ENCODED_ROOM = 4 * LINE_BUFFER_SIZE + 2;

// The lengths of the batch lines that the rest of a submit text will give,
// read item by item as submit_entry reads them, each answer written for its
// place as the shell's quoting state there asks. Answers not yet typed
// count as empty (with safe answers: outside quotes as the two quotes of an
// empty answer). The answer of `slot` (or, for -1, only the one being
// inserted now, when `at_prompt` says the walk starts with its insertion)
// is the variable one: written as `candidate`, or, when that is null,
// counted as a number of uses per line.
struct line_check {
  bool fits;  // no line is longer than LINE_LIMIT (the variable answer empty or the candidate)
  bool safe;  // every answer lands where it can be written (always, as typed)
  int room;   // no candidate: the most bytes of one insertion at the prompt with every line fitting
};

line_check check_lines(const submission* submit, const uint8_t* text, int length,
                       bool at_line_start, bool at_prompt, int slot, const char* candidate) {
  const bool safe = submit->safe_answers;
  // null: the slot inserts nothing.
  const char* known[ANSWER_SLOTS];
  for (int i = 0; i < ANSWER_SLOTS; ++i) known[i] = submit->answers[i];
  bool variable_live = slot >= 0;
  quoting::quoting_scanner scan = line_scanner(submit);
  quoting::answer_context prompt_context = quoting::context_of(scan);
  int prompt_frame = safe ? quoting::encoded_frame_bytes(ANSWER_DIALECT, prompt_context) : 0;
  if (prompt_frame < 0) prompt_frame = 0;
  line_check result = {true, true, INT_MAX};
  int uses = 0;    // the variable's uses on this line, without a candidate
  int frames = 0;  // and the quotes that they take
  bool written = length > 0;  // the line has bytes, so it will be written

  // Appends an answer to the line as submit_entry will, and reads it.
  auto insert = [&](const char* answer) {
    int bytes = static_cast<int>(std::strlen(answer));
    if (!safe) {
      length += bytes;
      if (bytes > 0) written = true;
      return;
    }
    quoting::answer_context context = quoting::context_of(scan);
    char encoded[ENCODED_ROOM + 1];
    int n = quoting::encode_answer(ANSWER_DIALECT, context, answer, encoded, ENCODED_ROOM);
    if (n < 0) {
      result.safe = false;
      return;
    }
    // Written for its place, an answer leaves the quoting state as an
    // empty one does.
    if (n > ENCODED_ROOM) quoting::encode_answer(ANSWER_DIALECT, context, "", encoded, ENCODED_ROOM);
    quoting::scan_text(&scan, encoded, std::strlen(encoded));
    length += n;
    if (n > 0) written = true;
  };
  auto use_variable = [&] {
    if (candidate) {
      insert(candidate);
      return;
    }
    ++uses;
    int before = length;
    insert("");
    frames += length - before;
    length = before;
  };
  auto finish_line = [&] {
    if (length + frames > LINE_LIMIT) result.fits = false;
    if (uses > 0) {
      int free = LINE_LIMIT - length - frames + uses * prompt_frame;
      int room = free > 0 ? free / uses : 0;
      if (room < result.room) result.room = room;
    }
    if (written || frames > 0) quoting::scan_byte(&scan, '\n');
  };
  if (at_prompt) use_variable();
  submit_text_reader reader = read_submit_text(text, at_line_start);
  for (;;) {
    submit_item item = next_submit_item(&reader);
    if (item.kind == submit_item_kind::end) break;
    switch (item.kind) {
      case submit_item_kind::line_end:
        finish_line();
        length = 0;
        uses = 0;
        frames = 0;
        written = false;
        break;
      case submit_item_kind::prompt:
        // That prompt's answer is not known yet: empty for now, and its own
        // prompt limits it when it is asked.
        insert("");
        if (item.slot >= 0) {
          if (item.slot == slot) variable_live = false;
          known[item.slot] = "";
        }
        break;
      case submit_item_kind::answer:
        if (item.slot >= 0) {
          if (item.slot == slot && variable_live)
            use_variable();
          else if (known[item.slot])
            insert(known[item.slot]);
        }
        break;
      case submit_item_kind::literal:
        ++length;
        written = true;
        if (item.byte != OMITTED_BYTE) quoting::scan_byte(&scan, item.byte);
        break;
      case submit_item_kind::end: break;
    }
  }
  finish_line();
  return result;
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
void refuse_command(submission* submit, const char* message) {
  menu_state* menus = submit->menus;
  set_pane_text(menus, &menus->prompt_pane, message);
  show_bottom_text(menus, &menus->prompt_pane);
  dos_put_char(BELL);
  wait_for_key(menus->screen);
}

void refuse_long_command(submission* submit) { refuse_command(submit, TOO_LONG_TEXT); }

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

quoting::quoting_scanner line_scanner(const submission* submit) {
  quoting::quoting_scanner scan = submit->scan;
  for (int i = 0; i < submit->line_length; ++i) {
    uint8_t b = static_cast<uint8_t>(submit->line_buffer[i]);
    if (b != OMITTED_BYTE) quoting::scan_byte(&scan, b);
  }
  return scan;
}

quoting::answer_context answer_context_here(const submission* submit) {
  if (!submit->safe_answers) return quoting::answer_context::outside_quotes;
  return quoting::context_of(line_scanner(submit));
}

int answer_character_bytes(const submission* submit, char c) {
  if (!submit->safe_answers) return 1;
  return quoting::encoded_char_bytes(ANSWER_DIALECT, answer_context_here(submit), c);
}

int answer_frame_bytes(const submission* submit) {
  if (!submit->safe_answers) return 0;
  return quoting::encoded_frame_bytes(ANSWER_DIALECT, answer_context_here(submit));
}

int inserted_length(const submission* submit, const char* answer) {
  if (!submit->safe_answers) return static_cast<int>(std::strlen(answer));
  return quoting::encoded_length(ANSWER_DIALECT, answer_context_here(submit), answer);
}

bool append_answer(submission* submit, const char* answer) {
  if (!submit->safe_answers) return append_text(submit, answer);
  int room = LINE_LIMIT - submit->line_length;
  int length = quoting::encode_answer(ANSWER_DIALECT, answer_context_here(submit), answer,
                                      submit->line_buffer + submit->line_length, room);
  if (length < 0 || length > room) return false;
  submit->line_length += length;
  return true;
}

int answer_room(const submission* submit, const uint8_t* rest, int slot, int length) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = -1;
  line_check check = check_lines(submit, rest, length, false, true, slot, nullptr);
  return check.room;
}

bool answer_fits(const submission* submit, const uint8_t* rest, int slot, const char* candidate) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = -1;
  line_check check = check_lines(submit, rest, submit->line_length, false, true, slot, candidate);
  return check.fits && check.safe;
}

void submit_entry(submission* submit, const entry_record* entry) {
  menu_state* menus = submit->menus;
  const menu_settings* settings = menus->settings;
  screen_context* screen = menus->screen;
  bool batch_one = settings->batch_one;
  submit->safe_answers = safe_answers_wanted();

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
  line_check check = check_lines(submit, submit_text, 0, true, false, -1, nullptr);
  if (!check.safe || !check.fits) {
    refuse_command(submit, check.safe ? TOO_LONG_TEXT : UNSAFE_PLACE_TEXT);
    return;
  }

  if (!create_submit_file(submit, batch_one ? SUBMIT_FILE_ONE : SUBMIT_FILE_TWO)) {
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
  end_command_line(submit);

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
  restore_screen(screen);
  if (!close_submit_file(submit)) {
    dos_put_text(batch_one ? WRITE_FAILED_ONE : WRITE_FAILED_TWO);
    dos_exit(1);
  }
  dos_exit(0);
}

}  // namespace talvern
