// The menu block parser: reads the menu section of the menu source file after
// the header, checks it, writes every text to the scratch file and builds the
// menu tree (menu_tree.h).
#pragma once

#include <cstdint>

#include "prep/parse/menu_tree.h"

// Number of menu blocks being parsed: 1 inside the main menu, 2 inside a submenu.
extern int16_t menu_depth;

// Parses one menu block, starting with the current token of the lexer.
// is_submenu: 0 for the main menu, 1 for a submenu (the token after its "{").
// Returns the first node of the menu, or null for a menu without entries.
// After a submenu whose "}" was found, that "}" is still the current token.
menu_node* parse_menu_block(int16_t is_submenu);

// Converts the submit block in `text_buffer` (the "$" parameter forms become
// PROMPT_MARK / ANSWER_MARK codes), writes it to the scratch file and returns
// its scratch position.
uint32_t convert_submit_text();

// Converts the NUL-terminated submit block `block` into `out` (room for at
// least 2 * strlen(block) + 1 bytes), NUL-terminated, without writing to the
// scratch file. Returns the number of bytes before the NUL. Reports the
// unterminated-prompt error like `convert_submit_text`.
int convert_submit_into(const char* block, char* out);

// Puts the parser back to its start values: `menu_depth` 0 and the menu tree
// freed (calls `reset_menu_tree`).
void reset_menu_parser_state();
