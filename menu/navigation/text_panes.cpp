#include "menu/navigation/text_panes.h"

text_pane cursor_text_pane;
text_pane bottom_pane;
text_pane prompt_pane;
text_pane description_source;
text_pane description_pane;
const char* line_slots[LINE_SLOT_COUNT];
char blank_line[23];
int next_slot;

void make_text_pane(text_pane*, int, int, int, int) {}
void set_pane_text(text_pane*, const char*) {}
void show_bottom_text(text_pane*) {}
void show_description(menu_record*, int) {}
void schedule_description(text_pane*) {}
void put_packed_line(const char*, int) {}
void reset_text_pane_state() {}
