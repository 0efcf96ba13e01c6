#include "menu/navigation/text_panes.h"

#include <cstring>

#include "common/data_format.h"
#include "menu/screen/frame.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

constexpr int LINE_COUNT_LIMIT = 127;  // line_count is a signed byte

// One more than the line feeds of the text, kept within a signed byte.
int count_lines(const char* text) {
  int lines = 1;
  if (text)
    for (const char* p = text; *p && lines < LINE_COUNT_LIMIT; ++p)
      if (*p == LINE_END) ++lines;
  return lines;
}

// The start of the line after the one that starts at `line`, or null when
// `line` is the last. A line ends at a line feed or the terminator; an ESC
// pair does not end it, but an ESC right before the line feed or the
// terminator is a pair of one byte (put_packed_line does the same).
const char* next_line(const char* line) {
  const char* p = line;
  while (*p && *p != LINE_END) {
    if (static_cast<uint8_t>(*p) == ESC && p[1] && p[1] != LINE_END)
      p += 2;
    else
      ++p;
  }
  return *p == LINE_END ? p + 1 : nullptr;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Draws again the line of the description pane on `row`, if it has one.
void redraw_description_row(menu_state* menus, int row) {
  int slot = row - DESCRIPTION_ROW;
  if (slot < 0 || slot >= LINE_SLOT_COUNT) return;
  const char* line = menus->description_pane.text;
  for (int i = 0; line && i < slot && i < menus->description_pane.line_count; ++i)
    line = next_line(line);
  if (!line || slot >= menus->description_pane.line_count) return;
  set_cursor(menus->screen, row, DESCRIPTION_COLUMN);
  put_packed_field(menus->screen, line, DESCRIPTION_WIDTH, DESCRIPTION_WIDTH,
                   DESCRIPTION_LAST_COLUMN);
}

void free_pane_text(const menu_state* menus, text_pane* pane) {
  dos_free(machine_of(menus), pane->text);
  pane->text = nullptr;
}

}  // namespace

void make_text_pane(const menu_state* menus, text_pane* pane, int row, int column, int width,
                    int height) {
  free_pane_text(menus, pane);
  pane->row = static_cast<int8_t>(row);
  pane->column = static_cast<int8_t>(column);
  pane->width = static_cast<uint8_t>(width);
  pane->height = static_cast<uint8_t>(height);
  pane->line_count = 0;
}

void set_pane_text(menu_state* menus, text_pane* pane, const char* text) {
  // The copy first: the text may be the pane's own.
  char* copy = copy_text(menus->data, text);
  dos_free(machine_of(menus), pane->text);
  pane->text = copy;
  pane->line_count = static_cast<int8_t>(count_lines(copy));
}

namespace {

// The walk of put_packed_line and put_packed_field: the line padded with
// blanks to `width`; what passes `cut` columns is left out (ESC pairs, which
// have none, are still drawn; a negative `cut` keeps everything); no cell
// right of last_column is written. Returns the column after the line.
int put_packed(screen_context* screen, const char* text, int width, int cut, int last_column) {
  uint8_t help = screen->settings->attribute_set[HELP];
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
  int used = 0;  // columns written
  auto fits = [&] { return cut < 0 || used < cut; };
  while (*p && *p != LINE_END) {
    uint8_t byte = *p++;
    if (is_run_byte(byte)) {
      for (int n = run_length(byte); n > 0 && fits(); --n, ++used)
        put_text_char(screen, ' ', last_column, help);
    } else if (byte == ESC) {
      // A pair of no width; an ESC that the line ends right after is
      // written alone, and nothing past the line is read.
      put_text_char(screen, ESC, last_column, help);
      if (*p && *p != LINE_END) put_text_char(screen, *p++, last_column, help);
    } else if (fits()) {
      put_text_char(screen, byte, last_column, help);
      ++used;
    }
  }
  for (; used < width; ++used) put_text_char(screen, ' ', last_column, help);
  int row, column;
  get_cursor(screen, &row, &column);
  return column;
}

}  // namespace

void put_packed_line(screen_context* screen, const char* text, int width) {
  put_packed(screen, text, width, -1, SCREEN_COLUMNS);
}

int put_packed_field(screen_context* screen, const char* text, int width, int cut,
                     int last_column) {
  return put_packed(screen, text, width, cut, last_column);
}

void show_bottom_text(menu_state* menus, text_pane* source) {
  text_pane& bottom_pane = menus->bottom_pane;
  const uint8_t* attribute_set = menus->settings->attribute_set;
  // The bottom pane has three rows; lines beyond them are not shown.
  int new_lines = clamp(source->line_count, 0, BOTTOM_LINES);
  int old_lines = clamp(bottom_pane.line_count, 0, BOTTOM_LINES);
  // The rows the previous text used and the new one does not, blanked in
  // the pane's own colour.
  for (int i = new_lines; i < old_lines; ++i)
    fill_cells(menus->screen, BOTTOM_ROW + i, BOTTOM_COLUMN, ' ', attribute_set[HELP],
               BOTTOM_WIDTH);
  // A prompt that reached across the divider: the frame and the lines of
  // the description pane come back on its rows.
  if (menus->bottom_reach > BOTTOM_LAST_COLUMN) {
    for (int i = 0; i < old_lines; ++i) {
      int row = BOTTOM_ROW + i;
      redraw_frame_cells(menus->screen, row, BOTTOM_LAST_COLUMN - 1, PROMPT_LAST_COLUMN);
      redraw_description_row(menus, row);
    }
  }
  char* copy = copy_text(menus->data, source->text);
  dos_free(machine_of(menus), bottom_pane.text);
  bottom_pane.text = copy;
  bottom_pane.line_count = static_cast<int8_t>(new_lines);
  // The cursor movement line holds 50 columns; a prompt its 78, the whole
  // row inside the border (it is padded to the pane's 50 all the same).
  bool prompt = source == &menus->prompt_pane;
  int cut = prompt ? PROMPT_WIDTH : BOTTOM_WIDTH;
  int last = prompt ? PROMPT_LAST_COLUMN : BOTTOM_LAST_COLUMN;
  menus->bottom_reach = 0;
  const char* line = source->text ? bottom_pane.text : nullptr;
  for (int i = 0; line && i < new_lines; ++i) {
    set_cursor(menus->screen, BOTTOM_ROW + i, BOTTOM_COLUMN);
    int end = put_packed_field(menus->screen, line, BOTTOM_WIDTH, cut, last);
    if (end - 1 > menus->bottom_reach) menus->bottom_reach = clamp(end - 1, 0, last);
    line = next_line(line);
  }
}

void show_description(menu_state* menus, menu_record* menu, int index) {
  text_pane* description_source = &menus->description_source;
  // A menu without that entry (an empty menu) describes nothing: the pane
  // is blanked.
  if (!has_entry(menu, index)) {
    set_pane_text(menus, description_source, "");
    schedule_description(menus, description_source);
    return;
  }
  entry_record* entry = menu->entries[index];
  load_description(menus->data, entry);
  set_pane_text(menus, description_source, entry->description);
  schedule_description(menus, description_source);
}

void schedule_description(menu_state* menus, text_pane* source) {
  text_pane& description_pane = menus->description_pane;
  const char** line_slots = menus->line_slots;
  // The pane has 18 rows: lines beyond them are neither shown nor recorded.
  int new_lines = clamp(source->line_count, 0, LINE_SLOT_COUNT);
  int old_lines = clamp(description_pane.line_count, 0, LINE_SLOT_COUNT);
  for (int i = new_lines; i < old_lines; ++i) line_slots[i] = menus->blank_line;
  char* copy = source->text ? copy_text(menus->data, source->text) : nullptr;
  dos_free(machine_of(menus), description_pane.text);
  description_pane.text = copy;
  description_pane.line_count = static_cast<int8_t>(new_lines);
  menus->next_slot = new_lines;
  if (new_lines >= LINE_SLOT_COUNT - 1) menus->next_slot = new_lines - 1;
  const char* line = copy;
  for (int i = 0; line && i < new_lines; ++i) {
    line_slots[i] = line;
    line = next_line(line);
  }
}

}  // namespace talvern
