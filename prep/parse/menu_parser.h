// prep/parse: reading the menu source file. The lexer (lexer.h) turns the
// file into tokens; the text block formatter (formatter.h) wraps and
// justifies texts; the menu block parser below reads the menu section after
// the header, checks it, writes every text to the scratch file and builds the
// menu tree (menu_tree.h). This layer includes only the layers below it
// (tests/layers.txt holds the order).
#pragma once

#include <cstdint>

#include "prep/parse/lexer.h"
#include "prep/parse/menu_tree.h"

namespace dreskal {

// Which menu a block is: the main menu, or a submenu (from the token after
// its "{").
enum class menu_block : uint8_t { main, submenu };

// Parses one menu block, starting with the current token of the lexer, into
// `tree`. Returns the first node of the menu, or null for a menu without
// entries. After a submenu whose "}" was found, that "}" is still the current
// token.
menu_node* parse_menu_block(lex_state& ls, menu_tree& tree, menu_block block);

// Converts the submit block in `text_buffer` (the "$" parameter forms become
// PROMPT_MARK / ANSWER_MARK codes), writes it to the scratch file and returns
// its scratch position. Warns first of its questions without text
// (`warn_of_empty_questions`).
uint32_t convert_submit_text(lex_state& ls);

// Warns (not counted) of every question of the NUL-terminated submit block
// `block` whose text shows nothing: none, or blanks only, up to its closing
// double quote or the line's end. The menu would ask it on an empty line;
// a double quote meant for the shell makes one (echo "a: $1" opens a
// question at $1"). The message is "\nA question without text, line %ld"
// with the line of the block that holds the question.
void warn_of_empty_questions(lex_state& ls, const char* block);

// Converts the NUL-terminated submit block `block` into `out` (room for at
// least 2 * strlen(block) + 1 bytes), NUL-terminated, without writing to the
// scratch file. Returns the number of bytes before the NUL. Reports the
// unterminated-prompt error like `convert_submit_text`, and warns (not
// counted) about every answer that lands where the shell would take part of
// it as its own syntax however it is written (after a backslash or a bare
// $, inside $(...), `...` or ${...}): "\nAn answer cannot be quoted safely,
// line %ld" with the line of the block that holds it. With safe answers the
// menu program refuses such a command.
int convert_submit_into(lex_state& ls, const char* block, char* out);

}  // namespace dreskal
