// The keys as the terminal sends them: bytes read from the terminal, the
// key strings of its description matched first (as curses key codes), then
// characters of the locale's encoding, then the PC keys (decode_key).
// Escape and a key after it that finish no sequence are Escape, then the key
// (a slow link delivers keys typed quickly in one read, and the menu takes
// no Alt key); a sequence that reaches its final character is one key.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/terminal/terminal_parts.h"
#include "platform/terminal/terminal_probe.h"

constexpr int KEY_BYTES_SIZE = 64;
constexpr int KEY_INPUT_SIZE = 32;
constexpr int KEY_QUEUE_SIZE = 64;

struct key_reader {
  terminal_key table[TERMINAL_KEY_LIMIT];
  int table_count;
  uint8_t bytes[KEY_BYTES_SIZE];  // read, not yet taken apart
  int byte_count;
  term_input input[KEY_INPUT_SIZE];  // taken apart, not yet a key
  int input_count;
  bios_key keys[KEY_QUEUE_SIZE];
  int key_count;
};

// Empties the bytes, items and keys (the key strings stay).
void key_reader_reset(key_reader* reader);
// Takes the key strings of the loaded terminal description.
void key_reader_load(key_reader* reader);
// Reads what the terminal has (one read; with `poll_first` only when a poll
// says there is something, for inputs that are not terminals). Returns the
// number of bytes read.
int key_reader_fill(key_reader* reader, int fd, bool poll_first);
// Adds bytes as if read.
void key_reader_feed(key_reader* reader, const uint8_t* bytes, int count);
// Turns the bytes into keys. With `complete` false a key string or a
// character that has begun is waited on; with it true what is there is
// taken as it is. True when nothing is left half taken (or there is no room).
bool key_reader_decode(key_reader* reader, bool complete);
// Whether more bytes can be read now.
bool key_reader_has_room(const key_reader* reader);
// Takes the oldest key; false when there is none.
bool key_reader_take(key_reader* reader, bios_key* key);
