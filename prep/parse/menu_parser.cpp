// The menu block parser and the menu tree.
//
// menu block := { entry } ( "}" | end of file )
// entry      := title-string [ "," number ] description-string
//               ( "{" menu block | "**" submit lines "**" )
//
// Every text goes to the scratch file as soon as it is complete; the nodes
// keep only the positions. The main menu has no "{"; its submenus have no
// submenus of their own.
#include "prep/parse/menu_parser.h"

#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/data_format.h"
#include "prep/driver/diagnostics.h"
#include "prep/driver/driver.h"
#include "prep/header/formatter.h"
#include "prep/parse/lexer.h"

using namespace datafile;
using ascii::is_digit;

int16_t menu_depth = 0;

namespace {

// The nodes come from blocks of NODE_BLOCK_SIZE, chained for freeing.
struct node_block {
  menu_node nodes[NODE_BLOCK_SIZE];
  node_block* older;
};

node_block* current_block = nullptr;
int nodes_used = NODE_BLOCK_SIZE;  // in the current block
int nodes_total = 0;

// The converted submit text: at most 1.5 times the block plus its NUL.
char converted_text[2 * TEXT_BUFFER_SIZE + 1];

// The raw source bytes shown after a missing submit block.
constexpr int SKIPPED_BYTES = 40;
char skipped_bytes[SKIPPED_BYTES];

constexpr int MAX_USER_NUMBER = 15;
constexpr const char TITLE_ITEM[] = "menu title";

// One entry; the current token is its title string. The entry is appended
// to the list that `last` ends.
menu_node* read_entry(menu_node*& first, menu_node*& last) {
  check_length(text_buffer, NAME_LIMIT, TITLE_ITEM);
  menu_node* node = new_menu_node();
  node->title_pos = put_scratch_text(text_buffer);
  node->next = nullptr;
  node->submenu_first = nullptr;
  node->submit_pos = 0;
  if (last == nullptr) {
    first = node;
  } else {
    last->next = node;
  }
  last = node;

  // The user number.
  int16_t user_number = 0;
  if (next_token() == TOKEN_COMMA) {
    if (next_token() != TOKEN_NUMBER) {
      console_printf("\nUser number expected at line %d", line_number);
    }
    // The most recent number token's value, whatever this token was.
    user_number = token_number;
    // Values that read as negative in 16 bits are too big as well.
    if (user_number > MAX_USER_NUMBER || user_number < 0) {
      console_printf("\nUser number too big, line %d", line_number);
      user_number = MAX_USER_NUMBER;
    }
    next_token();
  }
  node->user_number = static_cast<uint8_t>(user_number & 0xFF);

  // The description: whatever the text buffer holds takes its place.
  if (token_kind != TOKEN_STRING) {
    console_printf("\nExpected a description at line %d", line_number);
    count_error();
  }
  format_text_block(text_buffer, DESCRIPTION_WIDTH, DESCRIPTION_LINES, DESCRIPTION_BLOCK_NAME);
  node->description_pos = put_scratch_text(text_buffer);

  // A submenu or a submit block.
  if (next_token() == TOKEN_OPEN) {
    next_token();
    node->submenu_first = parse_menu_block(1);
  } else if (token_kind == TOKEN_SUBMIT) {
    node->submit_pos = convert_submit_text();
  } else {
    console_printf("\nExpected '**' submit lines, line %d", line_number);
    console_text("\n");
    int count = read_source_bytes(skipped_bytes, SKIPPED_BYTES);
    if (count > 0) console_write(skipped_bytes, static_cast<size_t>(count));
    count_error();
  }
  next_token();  // after a submenu this uses up its "}"
  return node;
}

}  // namespace

menu_node* new_menu_node() {
  if (current_block == nullptr || nodes_used >= NODE_BLOCK_SIZE) {
    node_block* block = static_cast<node_block*>(std::calloc(1, sizeof(node_block)));
    if (block == nullptr) out_of_memory();
    block->older = current_block;
    current_block = block;
    nodes_used = 0;
  }
  menu_node* node = &current_block->nodes[nodes_used++];
  *node = menu_node{};
  ++nodes_total;
  return node;
}

void reset_menu_tree() {
  while (current_block != nullptr) {
    node_block* older = current_block->older;
    std::free(current_block);
    current_block = older;
  }
  nodes_used = NODE_BLOCK_SIZE;
  nodes_total = 0;
  menu_root = nullptr;
}

int menu_node_count() { return nodes_total; }

menu_node* parse_menu_block(int16_t is_submenu) {
  ++menu_depth;
  if (menu_depth > 2) {
    // A "{" inside a submenu: the entry gets no submenu.
    console_printf("\nMissing closing '}' at line %d", line_number);
    count_error();
    --menu_depth;
    return nullptr;
  }
  menu_node* first = nullptr;
  menu_node* last = nullptr;
  int entries = 0;
  for (;;) {
    if (token_kind == TOKEN_CLOSE || at_eof) break;
    if (token_kind != TOKEN_STRING) {
      console_printf("\nExpected a string at line %d", line_number);
      count_error();
      next_token();
      continue;
    }
    if (entries >= MAX_ENTRIES) {
      console_printf("\nToo many menu entries at line %d", line_number);
      count_error();
      --menu_depth;
      return first;
    }
    read_entry(first, last);
    ++entries;
  }
  if (at_eof && is_submenu) console_printf("\nMissing '}' at line %d", line_number);
  if (!at_eof && !is_submenu) console_printf("\nExtra '}' at line %d", line_number);
  --menu_depth;
  return first;
}

int convert_submit_into(const char* block, char* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(block);
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  // Blanks, line breaks and other control characters at the start are
  // dropped up to the first character that is emitted (a parameter code
  // ends the dropping too, so the blank after a leading parameter stays).
  bool dropping = true;
  while (*s != 0) {
    unsigned char digit = 0;
    if (*s == '$' && is_digit(s[1])) {
      if (s[2] != '"') {
        *o++ = ANSWER_MARK;
        *o++ = s[1];
        s += 2;
        dropping = false;
        continue;
      }
      digit = s[1];
      s += 3;
    } else if (*s == '$' && s[1] == '"') {
      digit = '0';
      s += 2;
    } else {
      if (dropping && *s <= 0x20) {
        ++s;
        continue;
      }
      dropping = false;
      *o++ = *s++;
      continue;
    }
    // A prompt: its text runs to the closing double quote.
    dropping = false;
    *o++ = PROMPT_MARK;
    *o++ = digit;
    while (*s != 0 && *s != '"' && *s != LINE_END) *o++ = *s++;
    *o++ = PROMPT_END;
    if (*s == '"') {
      ++s;
    } else {
      console_printf("\nLine %d, $\" line not ended with a \"", line_number);
      count_error();
      if (*s == 0) break;
      ++s;  // the line break is used up
    }
  }
  *o = 0;
  return static_cast<int>(o - reinterpret_cast<unsigned char*>(out));
}

uint32_t convert_submit_text() {
  convert_submit_into(text_buffer, converted_text);
  return put_scratch_text(converted_text);
}

void reset_menu_parser_state() {
  menu_depth = 0;
  converted_text[0] = 0;
  reset_menu_tree();
}
