#include "menu/submit/prompt.h"

#include <cstring>

#include "common/ascii_form.h"
#include "common/data_format.h"
#include "common/utf8.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/answer_history.h"
#include "menu/submit/batch_line.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Blanks the cell left of the cursor in the attribute and leaves the cursor
// on it.
void erase_left(const screen_context* screen, uint8_t attribute) {
  int row = 0;
  int column = 0;
  get_cursor(screen, &row, &column);
  set_cursor(screen, row, column - 1);
  put_char(screen, ' ', attribute);
  set_cursor(screen, row, column - 1);
}

// The cell that shows a character beyond ASCII: the code page byte of its
// glyph, else its ASCII form when that is one character, else "?".
uint8_t cell_of(char32_t typed) {
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    if (cp437_glyph(static_cast<uint8_t>(byte)) == typed) return static_cast<uint8_t>(byte);
  const char* form = ascii::ascii_form(static_cast<uint32_t>(typed));
  if (form[0] > ' ' && form[1] == 0) return static_cast<uint8_t>(form[0]);
  return '?';
}

// The line being typed: its bytes (UTF-8 for the characters beyond ASCII),
// one cell on the screen per character.
struct answer_line {
  submission* submit;
  const answer_limit* limit;
  char* bytes;
  int length;  // in bytes
  int room;    // bytes left
};

// The answer is typed in the colour of the bottom pane.
uint8_t answer_attribute(const answer_line* line) {
  return line->submit->menus->settings->attribute_set[HELP];
}

// Whether the line typed so far with the `count` bytes after it still fits
// every batch line that takes it.
bool fits_with(answer_line* line, const char* added, int count) {
  if (count > line->room) return false;
  if (!line->limit) return true;
  std::memcpy(line->bytes + line->length, added, static_cast<size_t>(count));
  line->bytes[line->length + count] = 0;
  return answer_fits(line->submit, line->limit->rest, line->limit->slot, line->bytes);
}

// Adds a character: its `count` bytes, shown as `cell`. False (nothing
// added) when it does not fit.
bool add_character(answer_line* line, const char* added, int count, uint8_t cell) {
  if (!fits_with(line, added, count)) return false;
  std::memcpy(line->bytes + line->length, added, static_cast<size_t>(count));
  line->length += count;
  line->room -= count;
  put_char(line->submit->menus->screen, cell, answer_attribute(line));
  return true;
}

// Takes back the last character (all of its bytes) and its cell.
void erase_character(answer_line* line) {
  if (line->length == 0) return;
  int count = 1;
  while (count < line->length &&
         (static_cast<uint8_t>(line->bytes[line->length - count]) & 0xC0) == 0x80)
    ++count;
  erase_left(line->submit->menus->screen, answer_attribute(line));
  line->length -= count;
  line->room += count;
}

// Adds the characters of a text given before (an answer brought back):
// false at the first one that does not fit.
bool add_text(answer_line* line, const char* text) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  while (*at) {
    int count = utf8::sequence_length(*at);
    uint32_t code_point = 0;
    if (count == 0 || !utf8::decode(at, count, code_point)) return false;
    uint8_t cell = count == 1 ? *at : cell_of(code_point);
    if (count == 1 && (*at < 32 || *at > 126)) return false;
    if (!add_character(line, reinterpret_cast<const char*>(at), count, cell)) return false;
    at += count;
  }
  return true;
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

  const submit_dialogue& dialogue = submit->dialogue;
  if (!dialogue.ask) {
    text_pane* prompt_pane = &menus->prompt_pane;
    set_pane_text(menus, prompt_pane, prompt_buffer);
    show_bottom_text(menus, prompt_pane);
    set_cursor(submit->menus->screen, prompt_pane->row + 1, prompt_pane->column + 1 + length);
    show_text_cursor(menus->screen, menus->settings->monochrome);
  }

  if (slot >= 0 && slots[slot]) {
    dos_free(machine_of(submit), slots[slot]);
    slots[slot] = nullptr;
  }

  // The answer ends at column 49 at the latest, and every batch line that
  // takes it must still fit (with safe answers: written for each place).
  int room = PROMPT_ROOM_BASE - length;
  const char* history = submit->menus->settings->answer_history;
  const char* question = reinterpret_cast<const char*>(prompt.text);
  char recalled[LINE_BUFFER_SIZE];
  bool has_recalled = history && last_answer(machine_of(submit), history, question, length,
                                             recalled, sizeof recalled);
  answer_limit limit = {rest, slot, has_recalled ? recalled : nullptr};

  char* answer = dialogue.ask ? dialogue.ask(dialogue.context, submit, prompt_buffer + 1, length,
                                              room, &limit)
                              : read_answer_line(submit, room, &limit);
  if (!answer) return false;
  if (history) add_answer(machine_of(submit), history, question, length, answer);
  if (!append_answer(submit, answer)) {
    // Cannot happen with the room above; a cut command is never written.
    dos_free(machine_of(submit), answer);
    return false;
  }
  if (slot >= 0) {
    slots[slot] = answer;
  } else {
    if (submit->unnamed_answer) dos_free(machine_of(submit), submit->unnamed_answer);
    submit->unnamed_answer = answer;
  }
  return true;
}

bool answer_allowed(submission* submit, int room, const answer_limit* limit, const char* answer) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(answer);
  int length = 0;
  while (at[length]) {
    int count = utf8::sequence_length(at[length]);
    uint32_t code_point = 0;
    if (count == 0 || !utf8::decode(at + length, count, code_point)) return false;
    // Printable ASCII, or a character beyond it as the screen takes one.
    if (count == 1 ? (code_point < 32 || code_point > 126) : code_point < 0xA0) return false;
    length += count;
  }
  if (length > room) return false;
  return !limit || answer_fits(submit, limit->rest, limit->slot, answer);
}

char* read_answer_line(submission* submit, int room, const answer_limit* limit) {
  screen_context* screen = submit->menus->screen;
  if (room < 0) room = 0;
  if (submit->input_line) dos_free(machine_of(submit), submit->input_line);
  char* input_line =
      static_cast<char*>(dos_alloc(machine_of(submit), static_cast<size_t>(room) + 5));
  submit->input_line = input_line;
  if (!input_line) out_of_memory(submit->menus->data);
  answer_line line = {submit, limit, input_line, 0, room};
  for (;;) {
    char32_t typed = 0;
    menu_key key = wait_for_typed_key(screen, &typed);
    if (key == MENU_KEY_ENTER) {
      input_line[line.length] = 0;
      submit->input_line = nullptr;
      return input_line;
    }
    if (key == MENU_KEY_ESCAPE) {
      dos_free(machine_of(submit), input_line);
      submit->input_line = nullptr;
      return nullptr;
    }
    char added[4];
    if (key == MENU_KEY_BACK || key == MENU_KEY_DEL) {
      erase_character(&line);
    } else if (key == MENU_KEY_CTRL_X || key == MENU_KEY_CTRL_U) {  // erases the line
      while (line.length > 0) erase_character(&line);
    } else if (key == MENU_KEY_CTRL_W) {  // erases the last word and the blanks after it
      while (line.length > 0 && input_line[line.length - 1] == ' ') erase_character(&line);
      while (line.length > 0 && input_line[line.length - 1] != ' ') erase_character(&line);
    } else if (key == MENU_KEY_UP && limit && limit->recalled) {
      // The answer given before, in place of what was typed.
      while (line.length > 0) erase_character(&line);
      if (!add_text(&line, limit->recalled)) dos_put_char(machine_of(submit), BELL);
    } else if (typed >= 0xA0 && (static_cast<int8_t>(key) < 0 || key == MENU_KEY_OTHER_CHARACTER)) {
      // A character beyond ASCII goes in as typed (its UTF-8 bytes).
      int count = utf8_encode(typed, added);
      if (!add_character(&line, added, count, cell_of(typed)))
        dos_put_char(machine_of(submit), BELL);
    } else if (typed == 0 && key >= 32 && key <= 126) {
      added[0] = static_cast<char>(key);
      if (!add_character(&line, added, 1, static_cast<uint8_t>(key)))
        dos_put_char(machine_of(submit), BELL);
    } else {
      dos_put_char(machine_of(submit), BELL);
    }
  }
}

}  // namespace talvern
