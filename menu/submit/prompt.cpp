#include "menu/submit/prompt.h"

#include "platform/platform.h"

const uint8_t* ask_parameter(const uint8_t*, char**, char*) { return nullptr; }

char* read_input_line(int) { return nullptr; }

void reset_prompt_state() {}
