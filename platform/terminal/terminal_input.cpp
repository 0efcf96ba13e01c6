#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>

void key_reader_reset(key_reader* reader) {
  reader->byte_count = 0;
  reader->input_count = 0;
  reader->key_count = 0;
}

// Decoding walks table_count entries, so this has to run before the first decode; a reset does not
// undo it.
void key_reader_load(key_reader* reader) {
  reader->table_count = read_terminal_keys(reader->table, TERMINAL_KEY_LIMIT);
}

// Items count against the key queue because each may still become a key: 60 keys and 4 items leave
// no room, even with no bytes waiting.
bool key_reader_has_room(const key_reader* reader) {
  return reader->byte_count < KEY_BYTES_SIZE &&
         reader->key_count + reader->input_count < KEY_QUEUE_SIZE;
}

// Zero stands alike for no room, nothing ready, end of input and a failed read.
int key_reader_fill(key_reader* reader, int fd, bool poll_first) {
  if (!key_reader_has_room(reader)) return 0;
  if (poll_first) {
    struct pollfd watched = {fd, POLLIN, 0};
    // The zero timeout makes poll return at once, so an idle input does not block in read.
    if (poll(&watched, 1, 0) <= 0 || !(watched.revents & POLLIN)) return 0;
  }
  ssize_t n = read(fd, reader->bytes + reader->byte_count,
                   static_cast<size_t>(KEY_BYTES_SIZE - reader->byte_count));
  if (n <= 0) return 0;
  reader->byte_count += static_cast<int>(n);
  return static_cast<int>(n);
}

// Bytes beyond the free room are cut off: with 60 waiting, 10 more add only 4.
void key_reader_feed(key_reader* reader, const uint8_t* bytes, int count) {
  int room = KEY_BYTES_SIZE - reader->byte_count;
  if (count > room) count = room;
  std::memcpy(reader->bytes + reader->byte_count, bytes, static_cast<size_t>(count));
  reader->byte_count += count;
}

namespace {

// The count must not exceed byte_count. The ranges overlap, hence memmove.
void drop_bytes(key_reader* reader, int count) {
  std::memmove(reader->bytes, reader->bytes + count,
               static_cast<size_t>(reader->byte_count - count));
  reader->byte_count -= count;
}

// Takes apart the bytes into items; false when it stopped at something
// begun that may go on.
bool split_bytes(key_reader* reader, bool complete) {
  while (reader->byte_count > 0 && reader->input_count < KEY_INPUT_SIZE &&
         reader->key_count + reader->input_count < KEY_QUEUE_SIZE) {
    const uint8_t* bytes = reader->bytes;
    int count = reader->byte_count;
    // The longest key string the bytes begin with, and whether they could
    // still become a longer one.
    int best = 0, code = 0;
    bool longer = false;
    for (int i = 0; i < reader->table_count; ++i) {
      const char* sequence = reader->table[i].sequence;
      int length = static_cast<int>(std::strlen(sequence));
      if (length <= count) {
        if (length > best && std::memcmp(bytes, sequence, static_cast<size_t>(length)) == 0) {
          best = length;
          code = reader->table[i].code;
        }
      } else if (std::memcmp(bytes, sequence, static_cast<size_t>(count)) == 0) {
        longer = true;
      }
    }
    // Even a full match waits while a longer key string is possible. With ESC O A in the table,
    // ESC O stays queued until the next byte or a complete call.
    if (longer && !complete) return false;
    if (best > 0) {
      reader->input[reader->input_count++] = {code, true};
      drop_bytes(reader, best);
      continue;
    }
    // A character of the locale's encoding.
    wchar_t wide = 0;
    // A fresh state each time, since an unfinished character stays in the buffer and is decoded
    // again from its first byte.
    std::mbstate_t shift{};
    size_t used = std::mbrtowc(&wide, reinterpret_cast<const char*>(bytes),
                               static_cast<size_t>(count), &shift);
    int32_t value;
    int taken;
    if (used == static_cast<size_t>(-2)) {
      if (!complete) return false;
      value = bytes[0];
      taken = 1;
    } else if (used == static_cast<size_t>(-1) || used == 0) {
      // A NUL byte gives 0 as its length, yet one byte must go or the loop would never advance.
      value = bytes[0];
      taken = 1;
    } else {
      value = static_cast<int32_t>(wide);
      taken = static_cast<int>(used);
    }
    reader->input[reader->input_count++] = {value, false};
    drop_bytes(reader, taken);
  }
  return true;
}

constexpr uint8_t ESCAPE_CHARACTER = 27;

// Whether decode_key took Escape and one item after it as Alt with a key:
// a character, a key string of the description, or the '[' or 'O' of a
// sequence cut short (by the end of the input or by an item that cannot go
// on in one). A sequence that reached its final character takes three
// items or more and is the key the terminal sent.
bool escape_and_one_more(const term_input* input, int used) {
  return used == 2 && !input[0].function_key && input[0].value == ESCAPE_CHARACTER;
}

void push_key(key_reader* reader, bios_key key) {
  if (reader->key_count < KEY_QUEUE_SIZE) reader->keys[reader->key_count++] = key;
}

}  // namespace

bool key_reader_decode(key_reader* reader, bool complete) {
  bool split = split_bytes(reader, complete);
  // A sequence as long as the whole read-ahead is not waited on any longer.
  while (reader->input_count > 0 && reader->key_count < KEY_QUEUE_SIZE) {
    bios_key key{0, 0};
    int used = decode_key(reader->input, reader->input_count,
                          (complete && split) || reader->input_count == KEY_INPUT_SIZE, &key);
    if (used <= 0) break;
    if (used > reader->input_count) used = reader->input_count;
    // Escape and one more item that finish no sequence are two keys typed
    // quickly (a slow link delivers them in one read): Escape alone, and
    // the other item decoded on its own next. The menu takes no Alt key.
    if (escape_and_one_more(reader->input, used)) {
      key = bios_key{SCAN_ESCAPE, ESCAPE_CHARACTER};
      used = 1;
    }
    // A character beyond ASCII says what was typed, glyph or none.
    const term_input& first = reader->input[0];
    if (used == 1 && !first.function_key && first.value >= 0x80 && first.value <= 0x10FFFF)
      key.typed = static_cast<char32_t>(first.value);
    std::memmove(reader->input, reader->input + used,
                 sizeof(term_input) * static_cast<size_t>(reader->input_count - used));
    reader->input_count -= used;
    if (key.scan != 0 || key.character != 0) push_key(reader, key);
  }
  if (!key_reader_has_room(reader)) return true;
  return reader->byte_count == 0 && reader->input_count == 0;
}

// Decoding stops at a full key queue, so after taking keys another decode may be needed to move on
// what still waits.
bool key_reader_take(key_reader* reader, bios_key* key) {
  if (reader->key_count == 0) return false;
  *key = reader->keys[0];
  std::memmove(reader->keys, reader->keys + 1,
               sizeof(bios_key) * static_cast<size_t>(reader->key_count - 1));
  --reader->key_count;
  return true;
}
