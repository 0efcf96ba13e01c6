#include "menu/navigation/menu_display.h"

void draw_menu(menu_record*, int) {}
void draw_entry(menu_record*, int) {}
void open_submenu_effect() {}
void close_submenu_effect() {}
void release_submenu_texts() {}
void reset_menu_display_state() {}
