#include "menu/screen/keyboard.h"

uint8_t type_ahead[TYPE_AHEAD_SIZE];
int type_ahead_free = TYPE_AHEAD_SIZE;
int idle_phase = PHASE_DRAWING;
uint16_t preload_counter = 0;

int translate_key() { return 0; }
int poll_keyboard(int) { return 0; }
int16_t take_key() { return 0; }
bool idle_step() { return false; }
void reset_keyboard_state() {}
