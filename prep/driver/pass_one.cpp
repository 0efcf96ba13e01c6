// Pass 1 as the driver runs it.
#include "prep/driver/pass_one.h"

#include "prep/driver/driver.h"
#include "prep/header/header.h"
#include "prep/parse/menu_parser.h"
#include "prep/parse/menu_tree.h"

// The header goes first: the menu block is parsed from where the header reading stopped.
void run_pass_one() {
  read_header();
  menu_root = parse_menu_block(0);
}

void reset_pass_one_state() {
  reset_header_state();
  reset_menu_parser_state();
}
