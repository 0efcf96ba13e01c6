#include "menu/submit/prompt.h"

#include <cstring>

#include "common/data_format.h"
#include "menu/core/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/submit.h"
#include "platform/platform.h"

using namespace datafile;

namespace {

// A line feed, the prompt text and a terminator.
char prompt_buffer[PROMPT_TEXT_LIMIT + 2];
// The line being typed (owned until it is handed out or given up).
char* input_line = nullptr;

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_DELETE = 127;
constexpr int KEY_ERASE_LINE = 24;
constexpr uint8_t BELL = 7;

int wait_for_key() {
  while (!poll_keyboard(0)) platform_wait(-1);
  return take_key();
}

// Blanks the cell left of the cursor and leaves the cursor on it.
void erase_left() {
  int row = 0;
  int column = 0;
  get_cursor(&row, &column);
  set_cursor(row, column - 1);
  put_char(' ');
  set_cursor(row, column - 1);
}

}  // namespace

const uint8_t* ask_parameter(const uint8_t* after_mark, char** slots, char* line) {
  const uint8_t* p = after_mark;
  int slot = -1;  // a byte other than a digit names no slot
  if (*p) {
    if (*p >= '0' && *p <= '9') slot = *p - '0';
    ++p;
  }

  // The prompt: a line feed, then the text up to PROMPT_END (the rest of a
  // text longer than the buffer is not shown).
  int length = 0;
  prompt_buffer[0] = '\n';
  const uint8_t* end = p;
  for (; *end && *end != PROMPT_END; ++end)
    if (length < PROMPT_TEXT_LIMIT) prompt_buffer[1 + length++] = static_cast<char>(*end);
  prompt_buffer[1 + length] = 0;

  set_pane_text(&prompt_pane, prompt_buffer);
  show_bottom_text(&prompt_pane);
  set_cursor(prompt_pane.row + 1, prompt_pane.column + 1 + length);
  set_cursor_shape(monochrome ? 'l' : 'r');

  if (slot >= 0 && slots[slot]) {
    dos_free(slots[slot]);
    slots[slot] = nullptr;
  }

  // The answer ends at column 49 at the latest, and every batch line that
  // takes it must still fit.
  int room = PROMPT_ROOM_BASE - length;
  int line_length = static_cast<int>(strnlen(line, LINE_BUFFER_SIZE));
  const uint8_t* rest = *end == PROMPT_END ? end + 1 : end;
  int line_room = answer_room(rest, slot, line_length);
  if (line_room < room) room = line_room;
  if (room < 0) room = 0;

  char* answer = read_input_line(room);
  if (!answer) return nullptr;
  size_t answer_length = std::strlen(answer);
  if (line_length + answer_length > static_cast<size_t>(LINE_LIMIT)) {
    // Cannot happen with the room above; a cut command is never written.
    dos_free(answer);
    return nullptr;
  }
  std::memcpy(line + line_length, answer, answer_length + 1);
  if (slot >= 0)
    slots[slot] = answer;
  else
    dos_free(answer);
  return end;
}

char* read_input_line(int room) {
  if (room < 0) room = 0;
  if (input_line) dos_free(input_line);
  input_line = static_cast<char*>(dos_alloc(static_cast<size_t>(room) + 5));
  if (!input_line) out_of_memory();
  int length = 0;
  for (;;) {
    int key = wait_for_key();
    if (key == KEY_ENTER) {
      input_line[length] = 0;
      char* line = input_line;
      input_line = nullptr;
      return line;
    }
    if (key == KEY_ESCAPE) {
      dos_free(input_line);
      input_line = nullptr;
      return nullptr;
    }
    if (key == KEY_BACKSPACE || key == KEY_DELETE) {
      if (length > 0) {
        erase_left();
        --length;
        ++room;
      }
    } else if (key == KEY_ERASE_LINE) {
      while (length > 0) {
        erase_left();
        --length;
        ++room;
      }
    } else if (key >= 32 && key <= 126 && room > 0) {
      input_line[length++] = static_cast<char>(key);
      put_char(key);
      --room;
    } else {
      dos_put_char(BELL);
    }
  }
}

void reset_prompt_state() {
  if (input_line) dos_free(input_line);
  input_line = nullptr;
  std::memset(prompt_buffer, 0, sizeof prompt_buffer);
}
