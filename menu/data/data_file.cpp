#include "menu/data/data_file.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// The current directory, then each PATH entry + "/" + name, from the left
// (an empty entry: the current directory on a POSIX host). A candidate
// longer than the host's longest path is passed over, as the host would
// refuse it. Only a regular file counts as found.
int find_file(const data_reader* reader, const char* name, char (&found)[FILE_PATH_SIZE]) {
  // The launcher hands over the file it checked; it is never looked for,
  // and it has no name to be read again by.
  const char* handed = dos_getenv(machine_of(reader), DATA_HANDLE_VARIABLE);
  if (handed) {
    found[0] = 0;
    const char* directory = dos_getenv(machine_of(reader), DATA_DIRECTORY_HANDLE_VARIABLE);
    bool digits = directory != nullptr && *directory != 0;
    for (const char* p = directory; digits && *p; ++p) digits = *p >= '0' && *p <= '9';
    if (digits && std::strlen(directory) < 10)
      std::snprintf(found, sizeof found, "/dev/fd/%s/%s", directory, name);
    return file_inherited(handed, true);
  }
  int handle = file_open_read(name);
  if (handle >= 0) {
    std::snprintf(found, sizeof found, "%s", name);
    return handle;
  }
  const char* path = dos_getenv(machine_of(reader), "PATH");
  if (!path) return -1;
  char candidate[FILE_PATH_SIZE];
  const char* entry = path;
  for (;;) {
    const char* end = entry;
    while (*end && *end != PATH_LIST_SEPARATOR) ++end;
    if (path_candidate(candidate, sizeof candidate, entry, static_cast<size_t>(end - entry), name,
                       PATH_DIRECTORY_SEPARATOR, PATH_EMPTY_ENTRY_IS_CURRENT)) {
      handle = file_open_read(candidate);
      if (handle >= 0) {
        std::memcpy(found, candidate, sizeof candidate);
        return handle;
      }
    }
    if (!*end) return -1;
    entry = end + 1;
  }
}

uint32_t block_start(int k) { return static_cast<uint32_t>(k) * DATA_BLOCK_SIZE; }

// Loads block k if it holds bytes of the file and is not loaded yet.
void ensure_block(data_file* file, int k) {
  if (k < 0 || k >= DATA_BLOCK_COUNT || file->blocks[k]) return;
  if (block_start(k) >= file->size) return;
  load_block(file, k);
}

void set_position(data_file* file, uint32_t position) {
  if (position > file->size) position = file->size;
  file->block_index = static_cast<int16_t>(position / DATA_BLOCK_SIZE);
  file->block_offset = static_cast<uint16_t>(position % DATA_BLOCK_SIZE);
}

// The file's image as the codec reads it. Blocks not loaded yet read as
// zero bytes, so every decoding is followed by load_run over what it looked
// at, and done again if that brought in a block.
image_view image_of(const data_file* file) {
  if (!file) return image_view{nullptr, 0};
  return image_view{file->image, file->size};
}

// Loads every block that holds a byte of [first, last] and is not loaded;
// true if there was one.
bool load_run(data_file* file, uint32_t first, uint32_t last) {
  if (last < first) return false;
  bool loaded = false;
  for (uint32_t k = first / DATA_BLOCK_SIZE; k <= last / DATA_BLOCK_SIZE && k < DATA_BLOCK_COUNT;
       ++k) {
    if (file->blocks[k] || block_start(static_cast<int>(k)) >= file->size) continue;
    load_block(file, static_cast<int>(k));
    loaded = true;
  }
  return loaded;
}

}  // namespace

void out_of_memory(const data_reader* reader) {
  if (reader->hooks.restore_screen) reader->hooks.restore_screen(reader->hooks.context);
  platform_message(machine_of(reader), message_start::below, "Out of memory", message_end::open);
  dos_exit(machine_of(reader), 1);
}

namespace {

// Why the image of an open file could not be had.
enum class image_fault { none, too_large, no_memory };

// The record and image of the open file `handle`, its first block read; on
// a fault null, with the handle closed and nothing held.
data_file* image_of_handle(const data_reader* reader, int handle, image_fault* fault) {
  *fault = image_fault::none;
  long size = file_size(handle);
  if (size < 0) size = 0;
  if (size > MAX_DATA_FILE_SIZE) {
    file_close(handle);
    *fault = image_fault::too_large;
    return nullptr;
  }
  data_file* file = static_cast<data_file*>(dos_alloc(machine_of(reader), sizeof(data_file)));
  // The image: room for every block that holds bytes of the file, as one area.
  size_t area = static_cast<size_t>((size + 2048) / 16 * 16);
  uint8_t* image = file ? static_cast<uint8_t*>(dos_alloc(machine_of(reader), area)) : nullptr;
  if (!file || !image) {
    dos_free(machine_of(reader), file);
    file_close(handle);
    *fault = image_fault::no_memory;
    return nullptr;
  }
  std::memset(file, 0, sizeof *file);
  std::memset(image, 0, static_cast<size_t>(size) + DATA_BLOCK_SIZE);
  file->handle = handle;
  file->image = image;
  file->size = static_cast<uint32_t>(size);
  file->full_blocks = static_cast<uint16_t>(size / DATA_BLOCK_SIZE);
  file->tail_bytes = static_cast<uint16_t>(size % DATA_BLOCK_SIZE);
  file->block_index = 0;
  file->block_offset = 0;
  ensure_block(file, 0);
  return file;
}

}  // namespace

data_file* open_data_file(const data_reader* reader, const char* name,
                          char (&found)[FILE_PATH_SIZE]) {
  int handle = find_file(reader, name, found);
  if (handle < 0) return nullptr;
  image_fault fault;
  data_file* file = image_of_handle(reader, handle, &fault);
  if (fault == image_fault::too_large) {
    platform_message(machine_of(reader), message_start::on_the_line, "TALVERN.DAT file is too large",
                     message_end::line_and_bell);
    dos_set_break(machine_of(reader), reader->settings->break_state);
    dos_exit(machine_of(reader), 1);
  }
  if (fault == image_fault::no_memory) out_of_memory(reader);
  return file;
}

data_file* open_data_file(const data_reader* reader, const char* name) {
  char found[FILE_PATH_SIZE];
  return open_data_file(reader, name, found);
}

data_file* reopen_data_file(const data_reader* reader, const char* path) {
  int handle = file_open_read(path);
  if (handle < 0) return nullptr;
  image_fault fault;
  return image_of_handle(reader, handle, &fault);
}

void load_block(data_file* file, int k) {
  if (k < 0 || k >= DATA_BLOCK_COUNT) return;
  uint8_t* place = file->image + block_start(k);
  file->blocks[k] = place;
  if (block_start(k) >= file->size) return;
  size_t wanted = file->size - block_start(k);
  if (wanted > DATA_BLOCK_SIZE) wanted = DATA_BLOCK_SIZE;
  if (!file_seek(file->handle, block_start(k))) return;
  // A short read or a read error leaves the rest of the block zero.
  size_t got = 0;
  while (got < wanted) {
    long n = file_read(file->handle, place + got, wanted - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
}

uint32_t seek_data(data_file* file, uint32_t position) {
  if (!file) return 0;
  if (position < file->header_end) position = file->size;
  set_position(file, position);
  ensure_block(file, file->block_index);
  return tell_data(file);
}

uint32_t tell_data(const data_file* file) {
  if (!file) return 0;
  return static_cast<uint32_t>(file->block_index) * DATA_BLOCK_SIZE + file->block_offset;
}

int read_byte(data_file* file) {
  if (!file) return END_MARKER;
  uint32_t position = tell_data(file);
  if (position >= file->size) return END_MARKER;
  ensure_block(file, file->block_index);
  int byte = file->image[position];
  if (++file->block_offset >= DATA_BLOCK_SIZE) {
    file->block_offset = 0;
    ++file->block_index;
    ensure_block(file, file->block_index);
  }
  return byte;
}

int read_word(data_file* file) {
  int low = read_byte(file);
  int high = read_byte(file);
  if (low < 0) low = 0;
  if (high < 0) high = 0;
  return low + 256 * high;
}

size_t read_bytes(data_file* file, void* destination, size_t size, size_t count) {
  size_t total = size * count;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (!file) {
    std::memset(out, 0, total);
    return 0;
  }
  uint32_t position = tell_data(file);
  size_t available = position < file->size ? file->size - position : 0;
  size_t taken = total < available ? total : available;
  if (taken > 0) {
    int first = static_cast<int>(position / DATA_BLOCK_SIZE);
    int last = static_cast<int>((position + taken - 1) / DATA_BLOCK_SIZE);
    for (int k = first; k <= last; ++k) ensure_block(file, k);
    std::memcpy(out, file->image + position, taken);
  }
  if (taken < total) std::memset(out + taken, 0, total - taken);
  set_position(file, position + static_cast<uint32_t>(taken));
  return taken;
}

uint32_t read_header_fields(data_file* file, header_record* header) {
  image_view image = image_of(file);
  uint32_t end = read_header_record(image, header, nullptr);
  if (!file) return end;
  while (end > 0 && load_run(file, 0, end - 1)) end = read_header_record(image, header, nullptr);
  set_position(file, end);
  // The entry blocks and texts start here; no stored position points before.
  file->header_end = end;
  return end;
}

char* buffer_text(data_reader* reader, text_span text) {
  if (!reader->string_buffer) {
    reader->string_buffer = static_cast<char*>(dos_alloc(machine_of(reader), TEXT_BUFFER_SIZE));
    if (!reader->string_buffer) out_of_memory(reader);
  }
  // A text longer than the buffer keeps its first 1023 bytes.
  uint32_t length = text.length < TEXT_BUFFER_SIZE - 1 ? text.length : TEXT_BUFFER_SIZE - 1;
  if (length) std::memcpy(reader->string_buffer, text.bytes, length);
  reader->string_buffer[length] = '\0';
  return length == 0 ? nullptr : reader->string_buffer;
}

char* read_text(data_reader* reader) {
  data_file* file = reader->file;
  image_view image = image_of(file);
  uint32_t position = tell_data(file);
  uint32_t next = position;
  text_span text = read_text_at(image, position, &next);
  // The block of the position after the text is loaded too, as a byte by
  // byte read that steps into it would.
  while (file && load_run(file, position, next)) text = read_text_at(image, position, &next);
  if (file) set_position(file, next);
  return buffer_text(reader, text);
}

void load_description(data_reader* reader, entry_record* entry) {
  if (entry->description) return;
  seek_data(reader->file, entry->description_position);
  entry->description = copy_text(reader, read_text(reader));
}

char* copy_text(const data_reader* reader, const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  char* copy = static_cast<char*>(dos_alloc(machine_of(reader), length + 2));
  if (!copy) out_of_memory(reader);
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  copy[length + 1] = '\0';
  return copy;
}

namespace {

// A record with room for n entry references and three null ones after them.
menu_record* make_record(const data_reader* reader, int column, int n) {
  size_t bytes = sizeof(menu_record) + static_cast<size_t>(n + 3) * sizeof(entry_record*);
  menu_record* menu = static_cast<menu_record*>(dos_alloc(machine_of(reader), bytes));
  if (!menu) out_of_memory(reader);
  std::memset(menu, 0, bytes);
  menu->column = static_cast<uint8_t>(column);
  menu->title = nullptr;
  menu->count = static_cast<int8_t>(n);
  menu->entries = reinterpret_cast<entry_record**>(menu + 1);
  return menu;
}

}  // namespace

menu_record* new_menu_record(const data_reader* reader, int column) {
  return make_record(reader, column, 0);
}

void free_menu_record(const data_reader* reader, menu_record* menu) {
  if (!menu) return;
  dos_free(machine_of(reader), menu->entry_block);
  dos_free(machine_of(reader), menu);
}

void release_entry_texts(const data_reader* reader, menu_record* menu) {
  if (!menu) return;
  // Every record of the allocation, whatever count says now.
  for (int i = 0; i < menu->entry_block_count; ++i) {
    entry_record* entry = &menu->entry_block[i];
    dos_free(machine_of(reader), entry->name);
    entry->name = nullptr;
    dos_free(machine_of(reader), entry->description);
    entry->description = nullptr;
  }
}

menu_record* load_menu(data_reader* reader, menu_record** place) {
  data_file* file = reader->file;
  menu_record* old = *place;
  int n = read_byte(file);  // the entry count (END_MARKER at the file's end)
  // A count beyond the box (or the end of the file) is limited: at most
  // MAX_ENTRIES entries are read, so nothing is drawn outside the menu box.
  if (n < 0) n = 0;
  if (n > MAX_ENTRIES) n = MAX_ENTRIES;
  menu_record* menu = make_record(reader, old ? old->column : 0, n);
  menu->title = old ? old->title : nullptr;
  free_menu_record(reader, old);
  // The place that held the old record holds the new one from here on, so
  // that no reference to the freed record is left behind.
  *place = menu;
  if (n > 0) {
    entry_record* records =
        static_cast<entry_record*>(dos_alloc(machine_of(reader), sizeof(entry_record) * n));
    if (!records) {
      menu->count = 0;
      out_of_memory(reader);
    }
    std::memset(records, 0, sizeof(entry_record) * n);
    menu->entry_block = records;
    menu->entry_block_count = n;
    for (int i = 0; i < n; ++i) menu->entries[i] = &records[i];
  }
  image_view image = image_of(file);
  for (int i = 0; i < n; ++i) {
    entry_record* entry = menu->entries[i];
    if (reader->hooks.poll_keys) reader->hooks.poll_keys(reader->hooks.context);
    uint32_t position = tell_data(file);
    entry_fields fields;
    uint32_t next = read_entry_at(image, position, &fields, nullptr);
    while (next > position && load_run(file, position, next - 1))
      next = read_entry_at(image, position, &fields, nullptr);
    set_position(file, next);
    entry->name = copy_text(reader, buffer_text(reader, fields.name));
    entry->has_submenu = fields.kind;
    entry->user_number = fields.user_number;
    entry->description_position = fields.description_position;
    entry->target_position = fields.target_position;
    entry->description = nullptr;
  }
  return menu;
}

void discard_data_file(const data_reader* reader, data_file* file) {
  if (!file) return;
  file_close(file->handle);
  dos_free(machine_of(reader), file->image);
  dos_free(machine_of(reader), file);
}

void close_data_reader(data_reader* reader) {
  if (reader->file) {
    discard_data_file(reader, reader->file);
    reader->file = nullptr;
  }
  dos_free(machine_of(reader), reader->string_buffer);
  reader->string_buffer = nullptr;
}

}  // namespace talvern
