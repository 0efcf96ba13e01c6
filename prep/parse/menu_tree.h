// The menu tree of the menu compiler: one node per menu entry, holding only
// the scratch-file positions of the entry's texts. A menu is the list of its
// entries linked by `next`; the tree has two levels at most (the main menu
// and its submenus) and is known by `menu_root`, the main menu's first node.
#pragma once

#include <cstdint>

#include "prep/core/run_state.h"

namespace dreskal {

struct menu_node {
  menu_node* next;           // next entry of the same menu, null for the last
  menu_node* submenu_first;  // first entry of this entry's submenu, or null
  uint8_t user_number;       // 0 to 15
  uint32_t title_pos;        // scratch position of the title
  uint32_t description_pos;  // scratch position of the description; pass 2 sets it to 0 once copied
  uint32_t submit_pos;       // scratch position of the converted submit text, 0 for none
  uint32_t slot_pos;         // set by pass 2: data file position of the entry's two position fields
};

// Nodes are handed out from blocks of this many.
constexpr int NODE_BLOCK_SIZE = 20;

// The nodes come from blocks of NODE_BLOCK_SIZE, chained for freeing.
struct node_block {
  menu_node nodes[NODE_BLOCK_SIZE];
  node_block* older;
};

// The tree of one run and the blocks its nodes live in.
struct menu_tree {
  // The main menu's first node (null for a menu without entries). The
  // driver stores the result of parsing the main menu here.
  menu_node* menu_root = nullptr;
  node_block* current_block = nullptr;
  int nodes_used = NODE_BLOCK_SIZE;  // in the current block
  int nodes_total = 0;
};

// Returns a zeroed node from the current block of 20, allocating a new block
// when the current one is used up; stops the run through `out_of_memory` when
// no block can be had. Nodes live until `reset_menu_tree`.
menu_node* new_menu_node(run_state& run, menu_tree& tree);

// Frees every block of nodes and puts the tree back to its start values
// (`menu_root` null), so that the record can serve the next run.
void reset_menu_tree(menu_tree& tree);

// Number of nodes handed out since the last reset (for tests and checks).
int menu_node_count(const menu_tree& tree);

}  // namespace dreskal
