#include "menu/submit/submit.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "common/ascii.h"
#include "common/data_format.h"
#include "menu/core/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/prompt.h"
#include "platform/platform.h"

using namespace datafile;
using ascii::is_digit;

char line_buffer[LINE_BUFFER_SIZE];
char* answers[ANSWER_SLOTS];

namespace {

submit_file the_file;
bool file_open = false;
bool write_failed = false;

// The chosen entry's submit text, copied out of the shared text buffer so
// that nothing read meanwhile can change it under the walk.
uint8_t submit_text[TEXT_BUFFER_SIZE];
int line_length = 0;

// Shown in the bottom pane when a command would not fit a batch line.
constexpr const char TOO_LONG_TEXT[] =
    "\nA command line is too long for the batch file.\nPress any key.";

constexpr const char CREATE_FAILED_ONE[] = "\nCan't create MENUSUB1.BAT\n\r\7$";
constexpr const char CREATE_FAILED_TWO[] = "\nCan't create MENUSUB2.BAT\n\r\7$";
constexpr const char WRITE_FAILED_ONE[] = "\nCan't write MENUSUB1.BAT\n\r\7$";
constexpr const char WRITE_FAILED_TWO[] = "\nCan't write MENUSUB2.BAT\n\r\7$";

void write_buffer() {
  size_t done = 0;
  while (done < the_file.count && !write_failed) {
    ssize_t n = write(the_file.handle, the_file.buffer + done, the_file.count - done);
    if (n <= 0)
      write_failed = true;
    else
      done += static_cast<size_t>(n);
  }
  the_file.count = 0;
  the_file.next = the_file.buffer;
}

// Closes the file without writing what waits in the buffer.
void discard_submit_file() {
  if (file_open) close(the_file.handle);
  file_open = false;
  the_file.count = 0;
  the_file.next = the_file.buffer;
}

void release_answers() {
  for (char*& answer : answers) {
    if (answer) dos_free(answer);
    answer = nullptr;
  }
}

void clear_line() {
  line_buffer[0] = 0;
  line_length = 0;
}

// Appends to line_buffer; false (and nothing appended) when it would not fit.
bool append_byte(uint8_t b) {
  if (line_length >= LINE_LIMIT) return false;
  line_buffer[line_length++] = static_cast<char>(b);
  line_buffer[line_length] = 0;
  return true;
}

bool append_text(const char* text) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(LINE_LIMIT - line_length)) return false;
  std::memcpy(line_buffer + line_length, text, length + 1);
  line_length += static_cast<int>(length);
  return true;
}

// The lengths of the batch lines that the rest of a submit text will give,
// walked by the same rules as submit_entry. Answers not yet typed count as
// empty; the answer of `slot` (or, for -1, only the one being inserted now)
// counts as a variable, `uses` being how often the current line takes it.
struct line_check {
  bool fits;  // no line is longer than LINE_LIMIT with that answer empty
  int room;   // the longest that answer can be with every line fitting
};

line_check check_lines(const uint8_t* p, int length, bool at_line_start, int uses, int slot) {
  int known[ANSWER_SLOTS];
  for (int i = 0; i < ANSWER_SLOTS; ++i)
    known[i] = answers[i] ? static_cast<int>(std::strlen(answers[i])) : 0;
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
  while (*p) {
    uint8_t b = *p;
    if (b == LINE_END) {
      finish_line();
      length = 0;
      uses = 0;
      at_line_start = true;
      ++p;
    } else if (b == PROMPT_MARK) {
      ++p;
      int asked = -1;
      if (*p) {
        if (is_digit(*p)) asked = *p - '0';
        ++p;
      }
      while (*p && *p != PROMPT_END) ++p;
      if (*p) ++p;
      // That prompt's answer is not known yet: empty for now, and its own
      // prompt limits it when it is asked.
      if (asked >= 0) {
        if (asked == slot) variable_live = false;
        known[asked] = 0;
      }
      at_line_start = false;
    } else if (b == ANSWER_MARK) {
      ++p;
      if (*p) {
        if (is_digit(*p)) {
          int used = *p - '0';
          if (used == slot && variable_live)
            ++uses;
          else
            length += known[used];
        }
        ++p;
      }
      at_line_start = false;
    } else {
      ++p;
      if (at_line_start && (b <= 32 || b >= 128)) continue;
      ++length;
      at_line_start = false;
    }
  }
  finish_line();
  return result;
}

// Tells the user in the bottom pane that the command cannot be written and
// waits for a key; the menu then comes back as it was.
void refuse_long_command() {
  set_pane_text(&prompt_pane, TOO_LONG_TEXT);
  show_bottom_text(&prompt_pane);
  dos_put_char(7);
  while (!poll_keyboard(0)) platform_wait(-1);
  take_key();
}

[[noreturn]] void fail_on_console(const char* message) {
  restore_screen();
  dos_put_text(message);
  dos_exit(1);
}

}  // namespace

submit_file* create_submit_file(const char* name) {
  discard_submit_file();
  write_failed = false;
  int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return nullptr;
  the_file.handle = handle;
  the_file.count = 0;
  the_file.next = the_file.buffer;
  file_open = true;
  return &the_file;
}

void put_file_byte(uint8_t byte) {
  if (!file_open) return;
  *the_file.next++ = byte;
  if (++the_file.count == SUBMIT_BUFFER_SIZE) write_buffer();
}

void write_line(const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<uint8_t>(*p) != OMITTED_BYTE) put_file_byte(static_cast<uint8_t>(*p));
  put_file_byte(13);
  put_file_byte(10);
}

bool close_submit_file() {
  if (!file_open) return false;
  if (the_file.count > 0) write_buffer();
  if (close(the_file.handle) != 0) write_failed = true;
  file_open = false;
  return !write_failed;
}

int answer_room(const uint8_t* rest, int slot, int length) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = -1;
  line_check check = check_lines(rest, length, false, 1, slot);
  return check.room;
}

void submit_entry(const entry_record* entry) {
  uint8_t remembered = current_attribute;
  current_attribute = attribute_set[HELP];

  // No text of an entry stands at position 0 (the header is there).
  const char* text = nullptr;
  if (entry && entry->target_position != 0) {
    seek_data(menu_data_file, entry->target_position);
    text = read_text(menu_data_file);
  }
  if (!text || !*text) {
    current_attribute = remembered;
    return;
  }
  size_t size = std::strlen(text);
  if (size > sizeof submit_text - 1) size = sizeof submit_text - 1;
  std::memcpy(submit_text, text, size);
  submit_text[size] = 0;

  release_answers();

  // A command line that cannot fit even with empty answers is refused
  // before anything is asked or written; answers are limited at their
  // prompts so that the lines that take them fit.
  if (!check_lines(submit_text, 0, true, 0, -1).fits) {
    refuse_long_command();
    current_attribute = remembered;
    return;
  }

  if (!create_submit_file(batch_one ? SUBMIT_FILE_ONE : SUBMIT_FILE_TWO)) {
    current_attribute = remembered;
    fail_on_console(batch_one ? CREATE_FAILED_ONE : CREATE_FAILED_TWO);
  }
  write_line("Echo off");

  clear_line();
  bool at_line_start = true;
  bool fits = true;
  const uint8_t* p = submit_text;
  while (*p && fits) {
    uint8_t b = *p;
    if (b == LINE_END) {
      if (line_length > 0) write_line(line_buffer);
      clear_line();
      at_line_start = true;
      ++p;
    } else if (b == PROMPT_MARK) {
      const uint8_t* end = ask_parameter(p + 1, answers, line_buffer);
      if (!end) {
        current_attribute = remembered;
        discard_submit_file();
        release_answers();
        clear_line();
        return;
      }
      line_length = static_cast<int>(strnlen(line_buffer, LINE_BUFFER_SIZE));
      at_line_start = false;
      p = *end == PROMPT_END ? end + 1 : end;
    } else if (b == ANSWER_MARK) {
      ++p;
      if (*p) {
        if (is_digit(*p) && answers[*p - '0']) fits = append_text(answers[*p - '0']);
        ++p;
      }
      at_line_start = false;
    } else {
      ++p;
      if (at_line_start && (b <= 32 || b >= 128)) continue;
      fits = append_byte(b);
      at_line_start = false;
    }
  }
  if (!fits) {
    // Not reached with the limits above; never cut a command, though.
    discard_submit_file();
    release_answers();
    clear_line();
    refuse_long_command();
    current_attribute = remembered;
    return;
  }
  if (line_length > 0) write_line(line_buffer);

  // The restart line.
  clear_line();
  append_text("talvern");
  if (current_level == 2) {
    int number = saved_main_index + 1;
    append_byte(' ');
    append_byte(static_cast<uint8_t>(number / 10 + '0'));
    append_byte(static_cast<uint8_t>(number % 10 + '0'));
  }
  append_text(expert_mode ? " -x" : " -s");
  append_text(batch_one ? " -2" : " -1");
  write_line(line_buffer);

  // The chain line.
  clear_line();
  append_text("IF NOT ERRORLEVEL 1 ");
  append_text(batch_one ? "MENUSUB2" : "MENUSUB1");
  write_line(line_buffer);

  release_answers();
  current_attribute = remembered;
  restore_screen();
  if (!close_submit_file()) {
    dos_put_text(batch_one ? WRITE_FAILED_ONE : WRITE_FAILED_TWO);
    dos_exit(1);
  }
  dos_exit(0);
}

void reset_submit_state() {
  discard_submit_file();
  write_failed = false;
  the_file.handle = -1;
  release_answers();
  clear_line();
  std::memset(line_buffer, 0, sizeof line_buffer);
  std::memset(submit_text, 0, sizeof submit_text);
}
