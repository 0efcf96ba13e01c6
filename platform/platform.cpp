// The video service of every machine: the cursor, its shape and the cells
// of the machine's screen change here, the backend hears of it through its
// operations (platform.h); and what the backends share in the bytes of a
// console message and the reading of their host's locale.
#include "platform/platform.h"

#include <cstring>

namespace {
void tell_backend(void* context, int row, int column) {
  machine& m = *static_cast<machine*>(context);
  m.operations->cell_changed(m, row, column);
}
}  // namespace

void bios_set_cursor(machine& m, int row, int column) {
  m.screen.cursor_row = row;
  m.screen.cursor_column = column;
  if (m.operations->cursor_moved) m.operations->cursor_moved(m);
}

void bios_get_cursor(const machine& m, int* row, int* column) {
  *row = m.screen.cursor_row;
  *column = m.screen.cursor_column;
}

void bios_write_chars(machine& m, uint8_t character, uint8_t attribute, int count) {
  m.operations->begin_drawing(m);
  cell_screen& s = m.screen;
  cell_screen_write(s.cells, s.cursor_row, s.cursor_column, {character, attribute}, count,
                    tell_backend, &m);
  if (m.operations->drawn) m.operations->drawn(m, s.cursor_row, s.cursor_column, count);
}

void bios_scroll_up(machine& m, int lines, uint8_t attribute, int top, int left, int bottom,
                    int right) {
  m.operations->begin_drawing(m);
  cell_screen_scroll(m.screen.cells, lines, attribute, top, left, bottom, right, tell_backend, &m);
  if (m.operations->drawn) m.operations->drawn(m, -1, -1, 0);
}

uint16_t bios_get_cursor_shape(const machine& m) { return m.screen.shape; }

void bios_set_cursor_shape(machine& m, uint16_t shape) {
  m.screen.shape = shape;
  m.operations->shape_changed(m);
}

size_t message_bytes(message_start start, const char* text, message_end end, const char* line_end,
                     char* out) {
  size_t tail = 0;  // the line end and the bell
  if (end != message_end::open) tail += std::strlen(line_end);
  if (end == message_end::line_and_bell) ++tail;
  size_t n = 0;
  if (start == message_start::below) out[n++] = '\n';
  for (const char* p = text; *p && n + tail + 1 < MESSAGE_SIZE; ++p) out[n++] = *p;
  if (end != message_end::open)
    for (const char* p = line_end; *p; ++p) out[n++] = *p;
  if (end == message_end::line_and_bell) out[n++] = '\a';
  out[n] = 0;
  return n;
}

date_field_order order_of_fields(int day_at, int month_at, int year_at) {
  if (year_at == 0) return date_field_order::year_month_day;
  if (day_at >= 0 && month_at >= 0 && day_at < month_at) return date_field_order::day_month_year;
  return date_field_order::month_day_year;
}

char standard_date_separator(date_field_order order) {
  return order == date_field_order::year_month_day ? '-' : '/';
}
