#include "menu/navigation/menu_display.h"

#include <cstring>

#include "common/data_format.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

constexpr int TITLE_ROW_OF_BOX = 5;
constexpr int MONOCHROME_ROW = 4;
constexpr int BLANK_ROW_ABOVE = 6;
constexpr int BLANK_ROW_BELOW = 18;
constexpr int LAST_ENTRY_ROW = FIRST_ENTRY_ROW + MAX_ENTRIES - 1;  // 17
constexpr int ENTRY_FIELD = 21;  // cells after the two leading blanks
constexpr int BAR_FIELD = 20;    // the bar's field after its leading blank
// How far a box's texts may reach. The names stay inside the box (L to
// L + 22); the bar, whose ESC pairs take cells beyond its 20 columns, may
// reach the column beside the box, which the menu area clears with it; a
// title longer than its band is written up to the submenu area's last
// column (52). None reaches the menu area's margin or the divider.
constexpr int BOX_LAST = MENU_BOX_WIDTH - 1;                        // 22, from L
constexpr int BAR_LAST = MENU_BOX_WIDTH;                            // 23, from L
constexpr int TITLE_LAST_COLUMN = SUBMENU_COLUMN + MENU_BOX_WIDTH;  // 52
constexpr uint8_t HALF_BLOCK = 0xDC;
constexpr uint8_t ARROW_UP = 0x18;
constexpr uint8_t ARROW_DOWN = 0x19;
constexpr uint8_t MONOCHROME_ATTRIBUTE = 7;
// Each step of an arrow animation is shown for this long: the longest
// animation (about 38 steps) then takes under a quarter of a second.
constexpr int ANIMATION_STEP_MS = 6;

// Brings one frame of an animation onto the terminal; with no_animation
// none: the screen after the animation goes out as one change.
void animation_frame(const menu_state* menus) {
  if (menus->settings->no_animation || menus->animation_held) return;
  platform_show(machine_of(menus));
  platform_pause(machine_of(menus), ANIMATION_STEP_MS);
}

int text_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

}  // namespace

void draw_menu(menu_state* menus, menu_record* menu, int style) {
  screen_context* screen = menus->screen;
  const uint8_t* colour = menus->settings->attribute_set;
  if (!menu) {
    // The submenu area below its title row; rows 4 and 5 are left to
    // close_submenu_effect.
    for (int row = BLANK_ROW_BELOW; row >= BLANK_ROW_ABOVE; --row)
      fill_cells(menus->screen, row, SUBMENU_COLUMN, ' ', colour[BACKGROUND], MENU_BOX_WIDTH + 1);
    set_cursor(menus->screen, BLANK_ROW_BELOW, SUBMENU_COLUMN);
    return;
  }
  bool active = style == MENU_STYLE_ACTIVE;
  int left = menu->column;

  // The title band: a blank, the pad, the title, blanks up to 23 cells.
  set_cursor(menus->screen, TITLE_ROW_OF_BOX, left);
  screen->current_attribute = colour[active ? M1_TITLE : M2_TITLE];
  put_char(screen, ' ');
  int n = text_length(menu->title);
  int pad = (24 - n) / 2 - 1;
  if (pad < 0) pad = 0;
  if (pad > 0)
    fill_cells(menus->screen, TITLE_ROW_OF_BOX, left + 1, ' ', screen->current_attribute, pad);
  for (int i = 0; i < n && left + 1 + pad + i <= TITLE_LAST_COLUMN; ++i)
    put_text_char(screen, static_cast<uint8_t>(menu->title[i]), TITLE_LAST_COLUMN);
  for (int rest = 22 - n - pad; rest > 0; --rest) put_char(screen, ' ');

  screen->current_attribute = colour[active ? M1_TEXT : M2_TEXT];
  fill_cells(menus->screen, BLANK_ROW_ABOVE, left, ' ', screen->current_attribute, MENU_BOX_WIDTH);
  for (int i = 0; i < MAX_ENTRIES; ++i) {
    int row = FIRST_ENTRY_ROW + i;
    set_cursor(menus->screen, row, left);
    put_char(screen, ' ');
    put_char(screen, ' ');
    int written = 0;
    if (has_entry(menu, i)) {
      // Every byte of the name as a character, as far as the box goes.
      const char* name = menu->entries[i]->name;
      for (; name && name[written] && written < ENTRY_FIELD; ++written)
        put_text_char(screen, static_cast<uint8_t>(name[written]), left + BOX_LAST);
    }
    for (int rest = ENTRY_FIELD - written; rest > 0; --rest) put_char(screen, ' ');
  }
  fill_cells(menus->screen, BLANK_ROW_BELOW, left, ' ', screen->current_attribute, MENU_BOX_WIDTH);
  if (menus->settings->monochrome)
    fill_cells(menus->screen, MONOCHROME_ROW, left, HALF_BLOCK, MONOCHROME_ATTRIBUTE,
               MENU_BOX_WIDTH);
}

void draw_entry(menu_state* menus, menu_record* menu, int index) {
  screen_context* screen = menus->screen;
  // Nothing to draw for an entry the menu does not have.
  if (!has_entry(menu, index)) return;
  int row = FIRST_ENTRY_ROW + index;
  int column = menu->column + 1;
  int last = menu->column + BAR_LAST;
  set_cursor(menus->screen, row, column);
  int width = BAR_FIELD;
  static const uint8_t empty_name[1] = {0};
  const uint8_t* p = menu->entries[index]->name
                         ? reinterpret_cast<const uint8_t*>(menu->entries[index]->name)
                         : empty_name;
  put_text_char(screen, ' ', last);
  while (width > 0) {
    poll_keyboard(screen, 0);
    uint8_t byte = *p;
    if (byte == ESC) {
      // A pair of no width. An ESC at the very end of the name is written
      // alone; the name's end then fills the field.
      put_text_char(screen, ESC, last);
      ++p;
      if (*p && *p != LINE_END) put_text_char(screen, *p++, last);
    } else if (byte == 0 || byte == LINE_END) {
      put_text_char(screen, ' ', last);
      --width;
    } else if (is_run_byte(byte)) {
      ++p;
      for (int n = run_length(byte); n > 0 && width > 0; --n) {
        put_text_char(screen, ' ', last);
        --width;
      }
    } else {
      put_text_char(screen, byte, last);
      ++p;
      --width;
    }
  }
  set_cursor(menus->screen, row, column);
}

void open_submenu_effect(menu_state* menus) {
  screen_context* screen = menus->screen;
  const uint8_t* colour = menus->settings->attribute_set;
  int r = menus->current_index + FIRST_ENTRY_ROW;
  if (r < FIRST_ENTRY_ROW) r = FIRST_ENTRY_ROW;
  if (r > LAST_ENTRY_ROW) r = LAST_ENTRY_ROW;
  // A band of 24 right arrows moves from columns 5-28 to columns 29-52,
  // leaving background behind it.
  for (int k = 4; k <= 28; ++k) {
    set_cursor(menus->screen, r, k);
    screen->current_attribute = colour[BACKGROUND];
    put_char(screen, ' ');
    screen->current_attribute = colour[M1_TITLE];
    fill_cells(menus->screen, r, k + 1, '>', colour[M1_TITLE], 24);
    animation_frame(menus);
  }
  // The right edge cell of the main menu box comes back.
  screen->current_attribute = colour[M2_TEXT];
  set_cursor(menus->screen, r, 25);
  put_char(screen, ' ');
  // The band climbs as up arrows to row 6, where the submenu box covers it.
  screen->current_attribute = colour[M1_TITLE];
  while (r > BLANK_ROW_ABOVE) {
    fill_cells(menus->screen, r, SUBMENU_COLUMN, ' ', colour[BACKGROUND], 24);
    --r;
    fill_cells(menus->screen, r, SUBMENU_COLUMN, ARROW_UP, colour[M1_TITLE], 23);
    animation_frame(menus);
  }
}

void close_submenu_effect(menu_state* menus) {
  const screen_context* screen = menus->screen;
  const uint8_t* colour = menus->settings->attribute_set;
  fill_cells(menus->screen, MONOCHROME_ROW, SUBMENU_COLUMN, ' ', colour[BACKGROUND], 24);
  draw_menu(menus, nullptr, MENU_STYLE_ACTIVE);
  if (menus->settings->expert_mode) {
    fill_cells(menus->screen, TITLE_ROW_OF_BOX, SUBMENU_COLUMN, ' ', colour[BACKGROUND], 23);
  } else {
    // Down arrows from row 6 to the main-menu entry's row, clearing each row
    // they leave (the submenu's title row first).
    int target = menus->saved_main_index + FIRST_ENTRY_ROW;
    if (target < FIRST_ENTRY_ROW) target = FIRST_ENTRY_ROW;
    if (target > LAST_ENTRY_ROW) target = LAST_ENTRY_ROW;
    int r = TITLE_ROW_OF_BOX;
    while (r < target) {
      fill_cells(menus->screen, r, SUBMENU_COLUMN, ' ', colour[BACKGROUND], 24);
      ++r;
      fill_cells(menus->screen, r, SUBMENU_COLUMN, ARROW_DOWN, colour[M1_TITLE], 22);
      animation_frame(menus);
    }
    // Left arrows, one column per step, until they cover columns 4 to 26.
    int main_column = menus->main_menu ? menus->main_menu->column : MAIN_MENU_COLUMN;
    int k = SUBMENU_COLUMN;
    while (k > main_column) {
      set_cursor(menus->screen, r, k + 23);
      put_char(screen, ' ', colour[BACKGROUND]);
      fill_cells(menus->screen, r, k, '<', colour[M1_TITLE], 23);
      --k;
      animation_frame(menus);
    }
    fill_cells(menus->screen, r, k + 23, ' ', colour[BACKGROUND], 4);
    set_cursor(menus->screen, r, 25);
    put_char(screen, ' ', colour[M1_TEXT]);
  }
  platform_show(machine_of(menus));
}

void release_submenu_texts(menu_state* menus) { release_entry_texts(menus->data, menus->submenu); }

}  // namespace talvern
