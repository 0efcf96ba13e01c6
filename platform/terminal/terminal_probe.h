// The terminal description (terminfo), read without starting curses: its
// capabilities by name, the strings the keys send, and the parameters filled
// into a capability. Kept apart: the terminal description header defines
// macros with short names.
#pragma once

// Makes the description of `term` (null: $TERM) the one in use. False when
// there is none. The strings handed out below live as long as it does.
bool load_terminal_description(const char* term);
// Whether the loaded description can place the cursor anywhere.
bool terminal_addresses_cursor();
// A string capability of the loaded description, or null.
const char* terminal_string(const char* name);
// Whether the loaded description has a boolean capability.
bool terminal_flag(const char* name);
// Whether the loaded description's first name is `family` or one of its
// kind ("tmux" for tmux-256color, "screen" for screen.linux).
bool terminal_family_is(const char* family);
// A number capability, or -1.
int terminal_number(const char* name);
// A capability with its parameters filled in (a static buffer, valid up to
// the next call).
const char* terminal_param(const char* cap, int first, int second);
// The same with nine parameters (the attribute string, sgr).
const char* terminal_param9(const char* cap, const int (&params)[9]);

// The strings the keys of the loaded description send, each with the curses
// key code it stands for. Keys of one byte are left out (they arrive as
// characters, which the key decoding knows).
struct terminal_key {
  const char* sequence;
  int code;
};
constexpr int TERMINAL_KEY_LIMIT = 96;
int read_terminal_keys(terminal_key* keys, int limit);
