#include "menu/lines/lines.h"

#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/data_format.h"
#include "common/visible_text.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/navigation.h"
#include "menu/submit/prompt.h"
#include "menu/submit/submit.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

constexpr const char MAIN_MENU_HELP[] =
    "Type a number or the start of a title and Enter; ?number describes an entry; q leaves.";
constexpr const char SUBMENU_HELP[] =
    "Type a number or the start of a title and Enter; ?number describes an entry; 0 goes back; "
    "q leaves.";
constexpr const char NO_ENTRIES[] = "This menu has no entries.";
constexpr const char ANSWER_REFUSED[] =
    "That answer cannot be used here: it is too long for its command line or holds a character "
    "that cannot be typed. Type another, or Escape to give the question up.";

constexpr const char NO_RECALL[] =
    "There is no earlier answer to this question to bring back; type one.";

// The longest line read; an answer has far less room than this.
constexpr int READ_SIZE = 256;
// The longest line written from a text of the data file.
constexpr int TEXT_LINE_SIZE = 256;
// The longest description paragraph: its 18 lines of 22 columns, each
// joined to the next by a blank, with room to spare.
constexpr int DESCRIPTION_LINE_SIZE = 1024;

void put_bytes(machine& m, const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) dos_put_char(m, static_cast<uint8_t>(bytes[i]));
}

// Sends the bytes as they are, so it is used for the fixed messages; titles, names and typed text
// go through visible::form first.
void put_line(machine& m, const char* text) {
  put_bytes(m, text, std::strlen(text));
  dos_put_char(m, '\n');
}

// The characters of a text of the data file, into `plain` (room for
// `size`): ESC pairs (of no width) left out, a byte with its top bit set as
// its run of blanks. Returns the count kept.
size_t plain_text(const char* text, size_t length, char* plain, size_t size) {
  size_t kept = 0;
  for (size_t i = 0; i < length && kept < size; ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    if (byte == ESC) {
      ++i;  // the byte after it
    } else if (is_run_byte(byte)) {
      for (int run = run_length(byte); run > 0 && kept < size; --run) plain[kept++] = ' ';
    } else {
      plain[kept++] = static_cast<char>(byte);
    }
  }
  return kept;
}

// Characters as one line: blanks at the end left out, control characters
// in their visible form.
void put_plain_line(machine& m, const char* plain, size_t kept) {
  while (kept > 0 && plain[kept - 1] == ' ') --kept;
  char shown[DESCRIPTION_LINE_SIZE * 4];
  size_t shown_length = visible::form(plain, kept, shown, sizeof shown);
  if (shown_length > sizeof shown - 1) shown_length = sizeof shown - 1;
  put_bytes(m, shown, shown_length);
  dos_put_char(m, '\n');
}

// A text of the data file as one line.
void put_text_line(machine& m, const char* text, size_t length) {
  char plain[TEXT_LINE_SIZE];
  put_plain_line(m, plain, plain_text(text, length, plain, sizeof plain));
}

// A null text gives an empty line, so a title or name that is absent still takes its place in the
// output.
void put_text_line(machine& m, const char* text) {
  put_text_line(m, text, text ? std::strlen(text) : 0);
}

// "Entry 3 " and the rest of a message about an entry.
void put_entry_line(machine& m, int index, const char* rest) {
  char line[READ_SIZE];
  std::snprintf(line, sizeof line, "Entry %d %s", index + 1, rest);
  put_line(m, line);
}

// A message with what the user typed in it (in its visible form).
void put_typed_line(machine& m, const char* before, const char* typed, const char* after) {
  char shown[READ_SIZE * 4];
  size_t length = visible::form(typed, std::strlen(typed), shown, sizeof shown);
  put_bytes(m, before, std::strlen(before));
  put_bytes(m, shown, length < sizeof shown ? length : sizeof shown - 1);
  put_line(m, after);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A line of nothing but Escape (and blanks).
bool is_escape(const char* line) {
  bool escape = false;
  for (const char* p = line; *p; ++p) {
    // Just the first ESC is accepted; a second one falls through to the blank test and makes the
    // line ordinary text.
    if (*p == ESC && !escape)
      escape = true;
    else if (!is_blank(*p))
      return false;
  }
  return escape;
}

// The entries of the active menu whose titles begin with the letters.
line_request entry_by_letters(const menu_record* menu, const char* letters, size_t length,
                              line_request_kind found) {
  int match = -1;
  for (int i = 0; menu && i < menu->count; ++i) {
    const char* name = menu->entries[i] ? menu->entries[i]->name : nullptr;
    // The length test also keeps name[k] inside the name in the comparison below.
    if (!name || std::strlen(name) < length) continue;
    bool same = true;
    for (size_t k = 0; k < length && same; ++k)
      same = ascii::to_upper(static_cast<uint8_t>(name[k])) ==
             ascii::to_upper(static_cast<uint8_t>(letters[k]));
    if (!same) continue;
    // The second match settles it, even if one title equals the letters exactly: with "Print" and
    // "Print all", typing "print" gives several.
    if (match >= 0) return {line_request_kind::several, 0};
    match = i;
  }
  if (match < 0) return {line_request_kind::no_match, 0};
  return {found, match};
}

// The entry named by a number or by letters (`text`, `length` bytes).
line_request entry_named(const menu_record* menu, const char* text, size_t length,
                         line_request_kind found) {
  bool digits = length > 0;
  long number = 0;
  for (size_t k = 0; k < length && digits; ++k) {
    digits = ascii::is_digit(text[k]);
    // Digits stop counting once the value has reached 100000, so it can't pass 999999 and the
    // casts to int below lose nothing. Typing 1234567 leaves 123456.
    if (digits && number < 100000) number = number * 10 + (text[k] - '0');
  }
  // One character that is no digit makes the whole text letters, so "3d" is looked up as the start
  // of a title.
  if (!digits) return entry_by_letters(menu, text, length, found);
  if (!has_entry(menu, static_cast<int>(number) - 1))
    return {line_request_kind::no_such, static_cast<int>(number)};
  return {found, static_cast<int>(number) - 1};
}

// ---- The run ----

// What the hooks of the menu as lines are given: the whole run.
struct lines_run {
  submission* submit;
  menu_state* menus;
};

void give_console_back(const menu_state* menus) {
  dos_set_break(machine_of(menus), menus->settings->break_state);
}

// Serves both the main loop and ask_line, so the end of the input closes the program even in the
// middle of a question.
[[noreturn]] void input_ended(const menu_state* menus) {
  give_console_back(menus);
  dos_exit(machine_of(menus), 1);
}

void list_menu(machine& m, const menu_record* menu, int level) {
  put_text_line(m, menu->title);
  if (menu->count <= 0) put_line(m, NO_ENTRIES);
  for (int i = 0; i < menu->count; ++i) {
    // A null entry is passed over but keeps its number, so the number shown is still the index
    // plus one, which entry_named relies on.
    if (!menu->entries[i]) continue;
    char number[8];
    std::snprintf(number, sizeof number, "%2d ", i + 1);
    put_bytes(m, number, std::strlen(number));
    put_text_line(m, menu->entries[i]->name);
  }
  put_line(m, level == 2 ? SUBMENU_HELP : MAIN_MENU_HELP);
}

void describe(menu_state* menus, int index) {
  entry_record* entry = active_menu(menus)->entries[index];
  menus->current_index = static_cast<int16_t>(index);
  load_description(menus->data, entry);
  const char* text = entry->description;
  // The lines of the text, without the empty ones at its end.
  size_t length = text ? std::strlen(text) : 0;
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0) {
    put_entry_line(machine_of(menus), index, "has no description.");
    return;
  }
  // One paragraph, as it is read aloud: the lines joined by a blank, and
  // every run of blanks (the ones that justify the lines too) as one.
  char plain[DESCRIPTION_LINE_SIZE];
  size_t count = plain_text(text, length, plain, sizeof plain);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = plain[i] == '\n' ? ' ' : plain[i];
    if (c == ' ' && (kept == 0 || plain[kept - 1] == ' ')) continue;
    plain[kept++] = c;
  }
  put_plain_line(machine_of(menus), plain, kept);
}

// A line of nothing but Up keys (and blanks), as the terminal sends them.
bool is_up(const char* line) {
  bool up = false;
  for (const char* p = line; *p;) {
    if (p[0] == ESC && (p[1] == '[' || p[1] == 'O') && p[2] == 'A') {
      up = true;
      p += 3;
    } else if (is_blank(*p)) {
      ++p;
    } else {
      return false;
    }
  }
  return up;
}

void choose(lines_run* run, int index) {
  menu_state* menus = run->menus;
  menu_record* menu = active_menu(menus);
  if (!has_entry(menu, index)) return;
  entry_record* entry = menu->entries[index];
  menus->current_index = static_cast<int16_t>(index);
  if (!entry->has_submenu) {
    submit_entry(run->submit, entry);
    // Back here only when nothing was written.
    put_line(machine_of(menus), menus->current_level == 2 ? SUBMENU_HELP : MAIN_MENU_HELP);
    return;
  }
  if (!opens_submenu(menus, index)) {
    put_entry_line(machine_of(menus), index, "opens nothing.");
    return;
  }
  // The submenu has to be entered before it is listed, because list_menu is given menus->submenu.
  enter_submenu(menus, index);
  list_menu(machine_of(menus), menus->submenu, 2);
}

// A question: its text on a line, the answer on the next line typed.
char* ask_line(void* context, submission* submit, const char* text, int length, int room,
               const answer_limit* limit) {
  lines_run* run = static_cast<lines_run*>(context);
  for (;;) {
    machine& m = machine_of(run->menus);
    put_text_line(m, text, static_cast<size_t>(length));
    char typed[READ_SIZE];
    if (dos_read_line(m, typed, sizeof typed) < 0) input_ended(run->menus);
    if (is_escape(typed)) return nullptr;
    if (is_up(typed)) {
      // Up brings back the last answer to this question, as on the screen;
      // with Enter after it, that is the answer (shown on its own line).
      const char* recalled = limit ? limit->recalled : nullptr;
      if (recalled && answer_allowed(submit, room, limit, recalled)) {
        put_text_line(m, recalled);
        return copy_text(run->menus->data, recalled);
      }
      put_line(m, NO_RECALL);
      continue;
    }
    if (answer_allowed(submit, room, limit, typed)) return copy_text(run->menus->data, typed);
    put_line(m, ANSWER_REFUSED);
  }
}

// As a login shell's menu, before it ends: the question on a line, and
// whether the line typed after it is y (either case, blanks around it).
bool leaving_confirmed(const menu_state* menus) {
  machine& m = machine_of(menus);
  put_line(m, LEAVE_QUESTION);
  char typed[READ_SIZE];
  if (dos_read_line(m, typed, sizeof typed) < 0) input_ended(menus);
  const char* start = typed;
  while (is_blank(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && is_blank(start[length - 1])) --length;
  return length == 1 && is_leave_answer_yes(static_cast<menu_key>(start[0]));
}

void tell_line(void* context, const char* message) {
  put_text_line(machine_of(static_cast<lines_run*>(context)->menus), message);
}

void give_back_hook(void* context) { give_console_back(static_cast<lines_run*>(context)->menus); }

// The reader's hook is given the menu_state itself, while the dialogue hooks are given a
// lines_run. The context is an untyped pointer, so each function must stay paired with the context
// it is installed with.
void give_back_reader_hook(void* context) {
  give_console_back(static_cast<const menu_state*>(context));
}

}  // namespace

line_request read_line_request(const menu_record* menu, int level, int highlighted,
                               const char* line) {
  if (is_escape(line)) return {line_request_kind::leave, 0};
  const char* start = line;
  while (is_blank(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && is_blank(start[length - 1])) --length;
  // Holds when the zeros reach to the end of the trimmed text: "00" counts as zero, but "05" has
  // one zero in two characters and goes on to name entry 5.
  bool is_zero = length > 0 && std::strspn(start, "0") >= length;
  if (length == 0 || is_zero)
    return {level == 2 ? line_request_kind::back : line_request_kind::none, 0};
  // This comes before the title search, so a title that begins with q needs a second letter or its
  // number.
  if (length == 1 && (start[0] == 'q' || start[0] == 'Q')) return {line_request_kind::leave, 0};
  if (start[0] == '?') {
    const char* named = start + 1;
    size_t named_length = length - 1;
    // Blanks after the question mark are skipped: "? 3" has two bytes left, then one, and asks for
    // the description of index 2.
    while (named_length > 0 && is_blank(*named)) {
      ++named;
      --named_length;
    }
    if (named_length == 0) {
      // The highlighted index is checked too, as the menu may have no such entry.
      if (!has_entry(menu, highlighted)) return {line_request_kind::none, 0};
      return {line_request_kind::describe, highlighted};
    }
    return entry_named(menu, named, named_length, line_request_kind::describe);
  }
  return entry_named(menu, start, length, line_request_kind::choose);
}

void start_menu_lines(submission* submit) {
  menu_state* menus = submit->menus;
  menu_settings* settings = menus->settings;
  data_reader* data = menus->data;
  lines_run run = {submit, menus};

  // Nothing here touches the screen: the reader waits for no keys, and
  // gives back only the Ctrl-Break state before it ends the program.
  data->hooks = reader_hooks{nullptr, give_back_reader_hook, menus};
  submit->dialogue = submit_dialogue{ask_line, tell_line, give_back_hook, &run};

  menus->main_menu = new_menu_record(data, MAIN_MENU_COLUMN);
  menus->main_menu->title = settings->main_title_text;
  menus->submenu = new_menu_record(data, SUBMENU_COLUMN);
  machine& m = machine_of(menus);
  put_text_line(m, settings->screen_title);
  menu_record* main_menu = load_menu(data, &menus->main_menu);
  menus->current_level = 1;
  menus->current_index = 0;
  list_menu(m, main_menu, 1);

  int n = settings->start_number;
  if (n < 1 || n > HIGHEST_START_NUMBER || main_menu->count < n) n = 0;
  menus->saved_main_index = static_cast<int16_t>(n);
  if (n != 0) choose(&run, n - 1);

  for (;;) {
    char typed[READ_SIZE];
    if (dos_read_line(m, typed, sizeof typed) < 0) input_ended(menus);
    menu_record* menu = active_menu(menus);
    line_request request = read_line_request(menu, menus->current_level, menus->current_index, typed);
    switch (request.kind) {
      case line_request_kind::none:
        put_line(m, menus->current_level == 2 ? SUBMENU_HELP : MAIN_MENU_HELP);
        break;
      case line_request_kind::choose: choose(&run, request.index); break;
      case line_request_kind::describe: describe(menus, request.index); break;
      case line_request_kind::back:
        leave_submenu(menus);
        list_menu(m, menus->main_menu, 1);
        break;
      case line_request_kind::leave:
        if (settings->asks_before_leaving && !leaving_confirmed(menus)) {
          put_line(m, menus->current_level == 2 ? SUBMENU_HELP : MAIN_MENU_HELP);
          break;
        }
        give_console_back(menus);
        note_escape(menus);
        dos_exit(m, 1);
      case line_request_kind::no_such: {
        char line[64];
        std::snprintf(line, sizeof line, "There is no entry %d.", request.index);
        put_line(m, line);
        break;
      }
      case line_request_kind::no_match: put_typed_line(m, "No title begins with ", typed, "."); break;
      case line_request_kind::several:
        put_typed_line(m, "More than one title begins with ", typed, "; type more of it, or its number.");
        break;
    }
  }
}

}  // namespace talvern
