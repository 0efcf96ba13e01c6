#include "menu/submit/prompt.h"

#include <cstring>

#include "common/data_format.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/batch_line.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Blanks the cell left of the cursor in the attribute and leaves the cursor
// on it.
void erase_left(const screen_context* screen, uint8_t attribute) {
  int row = 0;
  int column = 0;
  get_cursor(&row, &column);
  set_cursor(row, column - 1);
  put_char(screen, ' ', attribute);
  set_cursor(row, column - 1);
}

// Whether the line typed so far with `key` after it still fits every batch
// line that takes it.
bool fits_with(const submission* submit, const answer_limit* limit, char* input_line, int length,
               int key) {
  if (!limit) return true;
  input_line[length] = static_cast<char>(key);
  input_line[length + 1] = 0;
  return answer_fits(submit, limit->rest, limit->slot, input_line);
}

}  // namespace

bool ask_parameter(submission* submit, const submit_item& prompt, const uint8_t* rest) {
  menu_state* menus = submit->menus;
  int slot = prompt.slot;
  char** slots = submit->answers;
  // A line feed, the prompt text and a terminator.
  char prompt_buffer[PROMPT_TEXT_LIMIT + 2];

  // The prompt: a line feed, then the text (the rest of a text longer than
  // the buffer is not shown).
  int length = prompt.text_length < PROMPT_TEXT_LIMIT ? prompt.text_length : PROMPT_TEXT_LIMIT;
  prompt_buffer[0] = '\n';
  std::memcpy(prompt_buffer + 1, prompt.text, static_cast<size_t>(length));
  prompt_buffer[1 + length] = 0;

  text_pane* prompt_pane = &menus->prompt_pane;
  set_pane_text(menus, prompt_pane, prompt_buffer);
  show_bottom_text(menus, prompt_pane);
  set_cursor(prompt_pane->row + 1, prompt_pane->column + 1 + length);
  set_cursor_shape(menus->screen, menus->settings->monochrome ? 'l' : 'r');

  if (slot >= 0 && slots[slot]) {
    dos_free(slots[slot]);
    slots[slot] = nullptr;
  }

  // The answer ends at column 49 at the latest, and every batch line that
  // takes it must still fit (with safe answers: written for each place).
  int room = PROMPT_ROOM_BASE - length;
  answer_limit limit = {rest, slot};

  char* answer = read_answer_line(submit, room, &limit);
  if (!answer) return false;
  if (!append_answer(submit, answer)) {
    // Cannot happen with the room above; a cut command is never written.
    dos_free(answer);
    return false;
  }
  if (slot >= 0)
    slots[slot] = answer;
  else
    dos_free(answer);
  return true;
}

char* read_answer_line(submission* submit, int room, const answer_limit* limit) {
  screen_context* screen = submit->menus->screen;
  // The answer is typed in the colour of the bottom pane.
  uint8_t help = submit->menus->settings->attribute_set[HELP];
  if (room < 0) room = 0;
  if (submit->input_line) dos_free(submit->input_line);
  char* input_line = static_cast<char*>(dos_alloc(static_cast<size_t>(room) + 5));
  submit->input_line = input_line;
  if (!input_line) out_of_memory(submit->menus->data);
  int length = 0;
  for (;;) {
    menu_key key = wait_for_key(screen);
    if (key == MENU_KEY_ENTER) {
      input_line[length] = 0;
      submit->input_line = nullptr;
      return input_line;
    }
    if (key == MENU_KEY_ESCAPE) {
      dos_free(input_line);
      submit->input_line = nullptr;
      return nullptr;
    }
    if (key == MENU_KEY_BACK || key == MENU_KEY_DEL) {
      if (length > 0) {
        erase_left(screen, help);
        --length;
        ++room;
      }
    } else if (key == MENU_KEY_CTRL_X) {  // erases the line
      while (length > 0) {
        erase_left(screen, help);
        --length;
        ++room;
      }
    } else if (key >= 32 && key <= 126 && room > 0 && fits_with(submit, limit, input_line, length, key)) {
      input_line[length++] = static_cast<char>(key);
      put_char(screen, key, help);
      --room;
    } else {
      dos_put_char(BELL);
    }
  }
}

}  // namespace talvern
