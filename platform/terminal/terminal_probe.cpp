// The project header first: the terminal description header defines
// macros (lines, columns, ...) that would rename its fields.
#include "platform/terminal/terminal_probe.h"

#include <unistd.h>

#include <cstring>

// Answers questions about a terminal through ncurses' terminfo calls. load_terminal_description
// sets the library's global current description, which the other queries read, so it has to
// succeed before them. A string from terminal_string can then go to terminal_param or
// terminal_param9 to have its parameters filled in.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {
const char* string_cap(const char* name) {
  char* text = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for an absent capability and (char*)-1 for a name that is no string
  // capability; an empty string counts as absent too.
  if (!text || text == reinterpret_cast<char*>(-1) || !*text) return nullptr;
  return text;
}
}  // namespace

bool load_terminal_description(const char* term) {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(const_cast<char*>(term), STDOUT_FILENO, &error) != OK) {
    set_curterm(before);
    return false;
  }
  // The old description is freed only once the new one is in place, so a failed load can go back
  // to it.
  if (before && before != cur_term) del_curterm(before);
  return true;
}

bool terminal_addresses_cursor() {
  return string_cap("cup") != nullptr && tigetflag(const_cast<char*>("hc")) <= 0;
}

const char* terminal_string(const char* name) { return string_cap(name); }

bool terminal_flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

bool terminal_family_is(const char* family) {
  // ttytype holds the description's names, the first one up to a '|'.
  const char* names = ttytype;
  size_t n = std::strlen(family);
  if (std::strncmp(names, family, n) != 0) return false;
  // The family must end at a name boundary: "screen" matches "screen.linux" but not "screens".
  char after = names[n];
  return after == 0 || after == '|' || after == '-' || after == '.';
}

int terminal_number(const char* name) {
  int value = tigetnum(const_cast<char*>(name));
  // tigetnum tells absent (-1) from not numeric (-2); both become -1.
  return value < 0 ? -1 : value;
}

const char* terminal_param(const char* cap, int first, int second) {
  if (!cap) return nullptr;
  return tiparm(cap, first, second);
}

const char* terminal_param9(const char* cap, const int (&p)[9]) {
  if (!cap) return nullptr;
  return tiparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

int read_terminal_keys(terminal_key* keys, int limit) {
  static const struct {
    const char* name;
    int code;
  } NAMED[] = {
      {"kcuu1", KEY_UP},   {"kcud1", KEY_DOWN},  {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT},
      {"khome", KEY_HOME}, {"kend", KEY_END},    {"kll", KEY_LL},     {"kpp", KEY_PPAGE},
      {"knp", KEY_NPAGE},  {"kich1", KEY_IC},    {"kdch1", KEY_DC},   {"kcbt", KEY_BTAB},
      {"kent", KEY_ENTER}, {"kbs", KEY_BACKSPACE}, {"ka1", KEY_A1},   {"ka3", KEY_A3},
      {"kb2", KEY_B2},     {"kc1", KEY_C1},      {"kc3", KEY_C3},
  };
  int count = 0;
  auto add = [&](const char* sequence, int code) {
    // Once the array is full, further keys are dropped, so the named keys take precedence over the
    // function keys.
    if (!sequence || std::strlen(sequence) < 2 || count >= limit) return;
    keys[count++] = {sequence, code};
  };
  for (const auto& named : NAMED) add(string_cap(named.name), named.code);
  for (int n = 0; n <= 63; ++n) {
    // The rest of the array is zero, which ends the name after one digit or two: 5 gives "kf5", 12
    // gives "kf12".
    char name[8] = "kf";
    if (n >= 10) {
      name[2] = static_cast<char>('0' + n / 10);
      name[3] = static_cast<char>('0' + n % 10);
    } else {
      name[2] = static_cast<char>('0' + n);
    }
    add(string_cap(name), KEY_F(n));
  }
  return count;
}
