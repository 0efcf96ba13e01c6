#include "menu/screen/frame.h"

void draw_frame() {}
void reset_frame_state() {}
