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

#include "common/answer_quoting.h"
#include "common/ascii.h"
#include "common/data_format.h"
#include "common/visible_text.h"
#include "prep/core/diagnostics.h"
#include "prep/parse/formatter.h"

namespace dreskal {

using namespace datafile;
using ascii::is_digit;

namespace {

// The place of the character at `at` in the submit block `block`: its own
// place when the block is the text buffer, the current token's otherwise.
source_place place_in_block(const lex_state& ls, const char* block, const unsigned char* at) {
  if (block != ls.text_buffer) return ls.run->token_place;
  long offset = reinterpret_cast<const char*>(at) - block;
  if (offset < 0 || offset >= datafile::TEXT_BUFFER_SIZE) return ls.run->token_place;
  return ls.text_places[offset];
}

// The raw source bytes shown after a missing submit block.
constexpr int SKIPPED_BYTES = 40;

constexpr int MAX_USER_NUMBER = 15;
constexpr const char TITLE_ITEM[] = "menu title";

// One entry; the current token is its title string. The entry is appended
// to the list that `last` ends.
menu_node* read_entry(lex_state& ls, menu_tree& tree, menu_node*& first, menu_node*& last) {
  run_state& run = *ls.run;
  check_length(ls, ls.text_buffer, NAME_LIMIT, TITLE_ITEM);
  menu_node* node = new_menu_node(run, tree);
  node->title_pos = put_scratch_text(run, ls.text_buffer);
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
  if (next_token(ls) == TOKEN_COMMA) {
    if (next_token(ls) != TOKEN_NUMBER) {
      report_here(run, DIAGNOSTIC_WARNING, "\nUser number expected at line %ld", run.line_number);
    }
    // The most recent number token's value, whatever this token was.
    user_number = ls.token_number;
    // Values that read as negative in 16 bits are too big as well.
    if (user_number > MAX_USER_NUMBER || user_number < 0) {
      report_here(run, DIAGNOSTIC_WARNING, "\nUser number too big, line %ld", run.line_number);
      user_number = MAX_USER_NUMBER;
    }
    next_token(ls);
  }
  node->user_number = static_cast<uint8_t>(user_number & 0xFF);

  // The description: whatever the text buffer holds takes its place.
  if (ls.token_kind != TOKEN_STRING) {
    report_here(run, DIAGNOSTIC_ERROR, "\nExpected a description at line %ld", run.line_number);
    note_ran_on(ls);
    count_error(run);
  }
  format_text_block(run, ls.text_buffer, DESCRIPTION_WIDTH, DESCRIPTION_LINES,
                    DESCRIPTION_BLOCK_NAME);
  node->description_pos = put_scratch_text(run, ls.text_buffer);

  // A submenu or a submit block.
  if (next_token(ls) == TOKEN_OPEN) {
    if (ls.menu_depth + 1 < 4) ls.open_places[ls.menu_depth + 1] = run.token_place;
    next_token(ls);
    node->submenu_first = parse_menu_block(ls, tree, menu_block::submenu);
  } else if (ls.token_kind == TOKEN_SUBMIT) {
    node->submit_pos = convert_submit_text(ls);
  } else {
    report_here(run, DIAGNOSTIC_ERROR, "\nExpected '**' submit lines, line %ld", run.line_number);
    note_ran_on(ls);
    char skipped[SKIPPED_BYTES + 1];
    int count = read_source_bytes(ls, skipped, SKIPPED_BYTES);
    if (run.console.gnu) {
      // The bytes passed over, with their control bytes shown.
      if (count > 0) {
        constexpr char HEAD[] = "passed over: ";
        char note[sizeof HEAD + 4 * SKIPPED_BYTES];
        std::memcpy(note, HEAD, sizeof HEAD - 1);
        visible::form(skipped, static_cast<size_t>(count), note + sizeof HEAD - 1,
                      sizeof note - (sizeof HEAD - 1));
        report_note(run, run.token_place, note);
      }
    } else {
      console_text(run, "\n");
      if (count > 0) console_write(run, skipped, static_cast<size_t>(count));
    }
    count_error(run);
  }
  next_token(ls);  // after a submenu this uses up its "}"
  return node;
}

// Where the answers of a converted submit text land in the shell's reading
// of its batch lines, with safe answers (each answer empty, written for its
// place): the converted bytes as the menu program reads them into lines.
struct answer_places {
  quoting::quoting_scanner scan;
  bool at_line_start;
  bool line_has_bytes;
  bool asked[10];  // the slots whose prompt came before: an answer code inserts them
  // The answers placed soundly so far: a place that evaluates values as
  // code again, read later, makes them unsafe too.
  const unsigned char* placed[32];
  int placed_count;
};

void place_byte(answer_places& places, unsigned char b) {
  if (b == LINE_END) {
    if (places.line_has_bytes) quoting::scan_byte(&places.scan, '\n');
    places.at_line_start = true;
    places.line_has_bytes = false;
    return;
  }
  // Blanks, control bytes and bytes from 128 up that start a line are
  // passed over by the menu program.
  if (places.at_line_start && (b <= 0x20 || b >= 0x80)) return;
  places.at_line_start = false;
  places.line_has_bytes = true;
  if (b != OMITTED_BYTE) quoting::scan_byte(&places.scan, b);
}

// An answer at `at` in the block (a prompt, or an answer code that inserts
// something): a place where no writing of it is sound is reported with the
// line of the block that holds it (the lexer stands at the block's end).
// The source line that holds `at` in the block (the lexer stands at the
// block's end).
long line_in_block(const lex_state& ls, const unsigned char* at) {
  long line = ls.run->line_number;
  for (const unsigned char* p = at; *p; ++p)
    if (*p == LINE_END) --line;
  return line;
}

void place_answer(lex_state& ls, answer_places& places, const char* block,
                  const unsigned char* at) {
  places.at_line_start = false;
  quoting::answer_context context = quoting::context_of(places.scan);
  char empty[3];
  if (quoting::encode_answer(ls.run->answer_dialect, context, "", empty, 2) < 0) {
    if (ls.run->extra_warnings)
      report(*ls.run, DIAGNOSTIC_WARNING, place_in_block(ls, block, at),
             "\nAn answer cannot be quoted safely, line %ld", line_in_block(ls, at));
    return;
  }
  quoting::scan_answer(&places.scan, empty);
  if (empty[0]) places.line_has_bytes = true;
  if (places.placed_count < static_cast<int>(std::size(places.placed)))
    places.placed[places.placed_count++] = at;
}

// At the block's end: the answers that a later place made unsafe.
void place_block_end(lex_state& ls, answer_places& places, const char* block) {
  if (!quoting::text_reevaluates(places.scan) || !ls.run->extra_warnings) return;
  for (int i = 0; i < places.placed_count; ++i)
    report(*ls.run, DIAGNOSTIC_WARNING, place_in_block(ls, block, places.placed[i]),
           "\nAn answer cannot be quoted safely, line %ld", line_in_block(ls, places.placed[i]));
}

}  // namespace

menu_node* new_menu_node(run_state& run, menu_tree& tree) {
  if (tree.current_block == nullptr || tree.nodes_used >= NODE_BLOCK_SIZE) {
    node_block* block = static_cast<node_block*>(std::calloc(1, sizeof(node_block)));
    if (block == nullptr) out_of_memory(run);
    block->older = tree.current_block;
    tree.current_block = block;
    tree.nodes_used = 0;
  }
  menu_node* node = &tree.current_block->nodes[tree.nodes_used++];
  *node = menu_node{};
  ++tree.nodes_total;
  return node;
}

void reset_menu_tree(menu_tree& tree) {
  while (tree.current_block != nullptr) {
    node_block* older = tree.current_block->older;
    std::free(tree.current_block);
    tree.current_block = older;
  }
  tree = menu_tree{};
}

int menu_node_count(const menu_tree& tree) { return tree.nodes_total; }

menu_node* parse_menu_block(lex_state& ls, menu_tree& tree, menu_block block) {
  const bool is_submenu = block == menu_block::submenu;
  run_state& run = *ls.run;
  ++ls.menu_depth;
  if (ls.menu_depth > 2) {
    // A "{" inside a submenu: the entry gets no submenu.
    report(run, DIAGNOSTIC_ERROR, ls.open_places[3], "\nMissing closing '}' at line %ld",
           run.line_number);
    report_note(run, ls.open_places[2], BLOCK_BEGAN_NOTE);
    count_error(run);
    --ls.menu_depth;
    return nullptr;
  }
  menu_node* first = nullptr;
  menu_node* last = nullptr;
  int entries = 0;
  for (;;) {
    if (ls.token_kind == TOKEN_CLOSE || ls.at_eof) break;
    if (ls.token_kind != TOKEN_STRING) {
      report_here(run, DIAGNOSTIC_ERROR, "\nExpected a string at line %ld", run.line_number);
      note_ran_on(ls);
      count_error(run);
      next_token(ls);
      continue;
    }
    if (entries >= MAX_ENTRIES) {
      report_here(run, DIAGNOSTIC_ERROR, "\nToo many menu entries at line %ld", run.line_number);
      // A submenu whose "}" is missing takes in the entries after it.
      if (is_submenu) report_note(run, ls.open_places[2], BLOCK_BEGAN_NOTE);
      note_ran_on(ls);
      count_error(run);
      --ls.menu_depth;
      return first;
    }
    read_entry(ls, tree, first, last);
    ++entries;
  }
  if (ls.at_eof && is_submenu) {
    report(run, DIAGNOSTIC_WARNING, end_of_file_place(ls), "\nMissing '}' at line %ld",
           run.line_number);
    report_note(run, ls.open_places[2], BLOCK_BEGAN_NOTE);
  }
  if (!ls.at_eof && !is_submenu)
    report_here(run, DIAGNOSTIC_WARNING, "\nExtra '}' at line %ld", run.line_number);
  --ls.menu_depth;
  return first;
}

int convert_submit_into(lex_state& ls, const char* block, char* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(block);
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  // Blanks, line breaks and other control characters at the start are
  // dropped up to the first character that is emitted (a parameter code
  // ends the dropping too, so the blank after a leading parameter stays).
  bool dropping = true;
  answer_places places = {quoting::start_scanner(ls.run->answer_dialect), true, false, {}, {}, 0};
  while (*s != 0) {
    unsigned char digit = 0;
    const unsigned char* mark = s;
    if (*s == '$' && is_digit(s[1])) {
      if (s[2] != '"') {
        *o++ = ANSWER_MARK;
        *o++ = s[1];
        if (places.asked[s[1] - '0'])
          place_answer(ls, places, block, mark);
        else
          places.at_line_start = false;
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
      place_byte(places, *s);
      *o++ = *s++;
      continue;
    }
    // A prompt: its text runs to the closing double quote.
    dropping = false;
    place_answer(ls, places, block, mark);
    places.asked[digit - '0'] = true;
    *o++ = PROMPT_MARK;
    *o++ = digit;
    while (*s != 0 && *s != '"' && *s != LINE_END) *o++ = *s++;
    *o++ = PROMPT_END;
    if (*s == '"') {
      ++s;
    } else {
      // The message names the block's last line: the note names the question's
      // beginning.
      report(*ls.run, DIAGNOSTIC_ERROR, ls.block_close_place,
             "\nLine %ld, $\" line not ended with a \"", ls.run->line_number);
      report_note(*ls.run, place_in_block(ls, block, mark), BLOCK_BEGAN_NOTE);
      count_error(*ls.run);
      if (*s == 0) break;
      ++s;  // the line break is used up
    }
  }
  place_block_end(ls, places, block);
  *o = 0;
  return static_cast<int>(o - reinterpret_cast<unsigned char*>(out));
}

void warn_of_empty_questions(lex_state& ls, const char* block) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(block);
  while (*s != 0) {
    const unsigned char* mark = s;
    if (*s == '$' && is_digit(s[1]) && s[2] == '"') {
      s += 3;
    } else if (*s == '$' && s[1] == '"') {
      s += 2;
    } else {
      ++s;
      continue;
    }
    // The question's text, as the conversion takes it: up to the closing
    // double quote or the line's end.
    bool shows_something = false;
    for (; *s != 0 && *s != '"' && *s != LINE_END; ++s)
      if (*s > 0x20) shows_something = true;
    if (!shows_something)
      report(*ls.run, DIAGNOSTIC_WARNING, place_in_block(ls, block, mark),
             "\nA question without text, line %ld", line_in_block(ls, mark));
    if (*s != 0) ++s;
  }
}

namespace {

// The answer line of a question ends at column 49 at the latest: a question
// of L characters leaves 47 - L for its answer.
constexpr int QUESTION_ROOM = 47;

// The extra warnings of a submit block, read as the conversion reads it: an
// answer code ("$" and a digit) whose answer no question before it in the
// block gives (the menu inserts nothing there), once for each answer, and a
// question too long to leave room for any answer (every key beeps).
void warn_of_unasked_answers(lex_state& ls, const char* block) {
  bool asked[10] = {};
  bool warned[10] = {};
  const unsigned char* s = reinterpret_cast<const unsigned char*>(block);
  while (*s != 0) {
    const unsigned char* mark = s;
    if (*s == '$' && is_digit(s[1]) && s[2] != '"') {
      int slot = s[1] - '0';
      if (!asked[slot] && !warned[slot]) {
        warned[slot] = true;
        report(*ls.run, DIAGNOSTIC_WARNING, place_in_block(ls, block, mark),
               "\nAnswer %d is used before any question gives it"
               " (write $ %d or ${%d} for the command's own $%d), line %ld",
               slot, slot, slot, slot, line_in_block(ls, mark));
      }
      s += 2;
      continue;
    }
    int slot;
    if (*s == '$' && is_digit(s[1]) && s[2] == '"') {
      slot = s[1] - '0';
      s += 3;
    } else if (*s == '$' && s[1] == '"') {
      slot = 0;
      s += 2;
    } else {
      ++s;
      continue;
    }
    asked[slot] = true;
    int length = 0;
    for (; *s != 0 && *s != '"' && *s != LINE_END; ++s) ++length;
    if (length >= QUESTION_ROOM)
      report(*ls.run, DIAGNOSTIC_WARNING, place_in_block(ls, block, mark),
             "\nA question of %d characters leaves no room for its answer (%d at most), line %ld",
             length, QUESTION_ROOM - 1, line_in_block(ls, mark));
    if (*s != 0) ++s;
  }
}

}  // namespace

uint32_t convert_submit_text(lex_state& ls) {
  if (ls.run->extra_warnings) {
    warn_of_empty_questions(ls, ls.text_buffer);
    warn_of_unasked_answers(ls, ls.text_buffer);
  }
  // The converted text: at most 1.5 times the block plus its NUL.
  char converted[2 * TEXT_BUFFER_SIZE + 1];
  convert_submit_into(ls, ls.text_buffer, converted);
  return put_scratch_text(*ls.run, converted);
}

}  // namespace dreskal
