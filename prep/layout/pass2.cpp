// Pass 2: the menu data file from the menu tree, the header values and the
// scratch file.
//
// The scratch file is read into memory once, and the data file is put
// together in memory in one forward sweep, going back only to fill in
// position fields. It is then written with one write to a temporary file
// beside the file it replaces, and renamed over that name only when it is
// complete and sound, so a failed build never destroys the previous data
// file.
#include "prep/layout/pass2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/data_codec.h"
#include "platform/files.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

using namespace datafile;

namespace {

constexpr uint32_t IMAGE_LIMIT = static_cast<uint32_t>(MAX_DATA_FILE_SIZE);

uint32_t data_position(const data_build& b) { return b.out.length; }

// The text at a scratch position, up to its NUL or the end of the scratch
// file; `*ended` tells whether the scratch file ended first.
text_span scratch_text(const data_build& b, uint32_t scratch_position, bool* ended) {
  image_view scratch{b.scratch, b.scratch_size};
  text_span text = read_text_at(scratch, scratch_position, nullptr);
  *ended = scratch_position >= scratch.size || scratch_position + text.length >= scratch.size;
  return text;
}

// A header text of the scratch file, by its recorded position.
text_span header_text(const data_build& b, uint32_t scratch_position) {
  bool ended = false;
  return scratch_text(b, scratch_position, &ended);
}

// Fills in the 4-byte position field at `field` with `value`. A field beyond
// the kept bytes belongs to a file too large to be written at all.
void fill_position(data_build& b, uint32_t field, uint32_t value) {
  store_position(&b.out, field, value);
  progress_tick(*b.run);
}

// Gives back the memory of the scratch file's bytes.
void free_scratch_copy(data_build& b) {
  std::free(b.scratch);
  b.scratch = nullptr;
  b.scratch_size = 0;
}

// Reads the whole scratch file into `scratch`; a failed read sets
// `read_failed`, and so does a lack of memory for it.
void read_scratch_file(data_build& b) {
  FILE* scratch = b.run->scratch_file;
  free_scratch_copy(b);
  if (b.run->check_only) {
    // A run that writes no files has its scratch texts in memory: the
    // build takes that memory over (and free_scratch_copy gives it back).
    scratch_memory& m = b.run->scratch_in_memory;
    b.scratch = m.bytes;
    b.scratch_size = static_cast<uint32_t>(m.length);
    m = scratch_memory{};
    return;
  }
  if (std::fseek(scratch, 0, SEEK_SET) != 0) {
    b.read_failed = true;
    return;
  }
  long size = stream_size(scratch);
  size_t room = (size > 0 ? static_cast<size_t>(size) : 0) + 1;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(room));
  size_t got = 0;
  while (bytes != nullptr) {
    if (got == room) {
      // The file grew since its size was taken: room for the rest.
      size_t larger = got * 2 + 4096;
      uint8_t* moved = static_cast<uint8_t*>(std::realloc(bytes, larger));
      if (moved == nullptr) {
        std::free(bytes);
        bytes = nullptr;
        break;
      }
      bytes = moved;
      room = larger;
    }
    size_t n = std::fread(bytes + got, 1, room - got, scratch);
    got += n;
    if (n == 0) break;
  }
  if (bytes == nullptr || std::ferror(scratch) || got > UINT32_MAX) {
    std::free(bytes);
    b.read_failed = true;
    return;
  }
  b.scratch = bytes;
  b.scratch_size = static_cast<uint32_t>(got);
}

// Index of an order letter in "mdy"; 3 (the end of that string) for the 0 of
// a source without a date format and for any other character.
uint8_t order_index(uint8_t letter) {
  static const char ORDER_LETTERS[] = "mdy";
  for (uint8_t i = 0; i < 3; ++i) {
    if (ORDER_LETTERS[i] == static_cast<char>(letter)) return i;
  }
  return 3;
}

uint8_t flags_byte(const data_build& b, const header_values& header) {
  uint8_t code = HOUR_CODE_12;
  if (header.hour_indicator == 0) {
    code = HOUR_CODE_COUNTRY;
  } else if (header.hour_indicator == 24) {
    code = HOUR_CODE_24;
  }
  return static_cast<uint8_t>(code | (b.run->expert_mode ? EXPERT_FLAG : 0));
}

// Stops the run after a failure of the data file; the old file stays.
[[noreturn]] void build_failure(data_build& b, const char* message) {
  run_state& run = *b.run;
  shown_text object = shown_form(run.object_name);
  report(run, DIAGNOSTIC_ERROR, WHOLE_FILE_PLACE, message, object.text);
  free_shown(object);
  stop_unchanged(run);
}

// The run's cleanup hook while the temporary file exists.
void discard_hook(void* data) { discard_data_file(*static_cast<data_build*>(data)); }

// Takes that hook off the run once the temporary file is gone.
void detach_cleanup(data_build& b) {
  if (b.run != nullptr && b.run->stop.cleanup_data == &b) {
    b.run->stop.cleanup = nullptr;
    b.run->stop.cleanup_data = nullptr;
  }
}

// Creates the temporary data file beside the file it is to replace, open to
// the user alone, and chooses the mode it gets once it is complete.
bool create_temp_file(data_build& b) {
  held_signals held;
  hold_signals(held);
  int fd = file_create_beside(b.replace_name, ".dreskal-", 0600, b.temp_name);
  if (fd >= 0) {
    b.data_fd = fd;
    b.temp_exists = 1;
  }
  release_signals(held);
  if (fd < 0) return false;
  b.new_mode = new_file_mode(b.replace_name);
  b.run->stop.cleanup = discard_hook;
  b.run->stop.cleanup_data = &b;
  return true;
}

// True when `object_name` names the menu source file itself.
bool object_is_source(const data_build& b) {
  const run_state& run = *b.run;
  if (run.source_file == nullptr) return false;
  return is_same_file(run.object_name, run.source_file);
}

}  // namespace

void copy_scratch_text(data_build& b, uint32_t scratch_position) {
  bool ended = false;
  text_span text = scratch_text(b, scratch_position, &ended);
  if (ended) report(*b.run, DIAGNOSTIC_WARNING, WHOLE_FILE_PLACE, "\nBizarre end of file!");
  put_text(&b.out, text);
}

void write_entry_blocks(data_build& b, menu_node* first) {
  int count = 0;
  for (menu_node* node = first; node != nullptr; node = node->next) ++count;
  put_entry_count(&b.out, count);
  for (menu_node* node = first; node != nullptr; node = node->next) {
    bool ended = false;
    entry_fields entry;
    entry.name = scratch_text(b, node->title_pos, &ended);
    if (ended) report(*b.run, DIAGNOSTIC_WARNING, WHOLE_FILE_PLACE, "\nBizarre end of file!");
    entry.kind = node->submit_pos != 0 ? KIND_COMMAND : KIND_SUBMENU;
    entry.user_number = node->user_number;
    entry.description_position = 0;  // filled in once the texts are written
    entry.target_position = 0;
    node->slot_pos = put_entry(&b.out, entry, nullptr);
    progress_tick(*b.run);
  }
  put_entry_list_end(&b.out);
  if (first == nullptr) return;

  uint32_t description = data_position(b);
  copy_scratch_text(b, first->description_pos);
  first->description_pos = 0;
  fill_position(b, first->slot_pos, description);

  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->submenu_first == nullptr) continue;
    fill_position(b, node->slot_pos + 4, data_position(b));
    write_entry_blocks(b, node->submenu_first);
  }
}

void write_menu_texts(data_build& b, menu_node* first) {
  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->description_pos != 0) {
      uint32_t description = data_position(b);
      copy_scratch_text(b, node->description_pos);
      fill_position(b, node->slot_pos, description);
    }
    if (node->submit_pos != 0) {
      uint32_t submit = data_position(b);
      copy_scratch_text(b, node->submit_pos);
      fill_position(b, node->slot_pos + 4, submit);
    }
  }
  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->submenu_first != nullptr) write_menu_texts(b, node->submenu_first);
  }
}

void build_data_file(data_build& b, const header_values& header, menu_node* menu_root) {
  run_state& run = *b.run;
  if (!run.console.quiet) console_shown(run, "\nPass 2:\nBuilding %s\n[2]", run.object_name);
  run.line_number = 1;
  run.pass_number = 2;

  if (run.check_only ? scratch_write_failed(run)
                     : run.scratch_file == nullptr || scratch_write_failed(run) ||
                           std::fflush(run.scratch_file) != 0) {
    build_failure(b,
                  "\nCan't write temporary file "
                  "TALVERN.$$$"
                  " for %s");
  }
  if (object_is_source(b)) build_failure(b, "\nData file %s is the source file");
  switch (choose_replace_name(run.object_name, b.followed_name, b.replace_name)) {
    case target_kind::usable: break;
    case target_kind::foreign_link:
      build_failure(b, "\nData file %s is another user's link");
    case target_kind::not_regular: build_failure(b, "\nData file %s is not a regular file");
  }
  // A run that writes no files stops short of the temporary file.
  if (!run.check_only && !create_temp_file(b)) build_failure(b, "\nCan't create data file %s");

  read_scratch_file(b);
  std::memset(b.image, 0, sizeof b.image);
  b.out = make_writer(b.image, IMAGE_LIMIT);

  // The header, field by field from the header values.
  header_record record;
  record.fixed_text_1 = span_of(HEADER_TEXT_1);
  record.fixed_text_2 = span_of(HEADER_TEXT_2);
  record.cursor_text = header_text(b, header.cursor_text_pos);
  record.screen_title = header_text(b, header.screen_title_pos);
  record.version_text = header_text(b, header.version_text_pos);
  record.main_title = header_text(b, header.main_title_text_pos);
  record.flags = flags_byte(b, header);
  record.time_separator = header.date_format[0];
  record.date_separator = header.date_format[1];
  for (int i = 0; i < 3; ++i) record.date_order[i] = order_index(header.date_format[2 + i]);
  record.file_units = 0;  // filled in once the size is known
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) record.attributes[i] = header.attribute_bytes[i];
  header_layout layout;
  put_header_record(&b.out, record, &layout);

  write_entry_blocks(b, menu_root);
  put_region_gap(&b.out);
  write_menu_texts(b, menu_root);

  uint32_t size = data_position(b);
  if (b.read_failed)
    build_failure(b,
                  "\nCan't read temporary file "
                  "TALVERN.$$$"
                  " for %s");
  if (size > IMAGE_LIMIT) {
    shown_text object = shown_form(run.object_name);
    report(run, DIAGNOSTIC_ERROR, WHOLE_FILE_PLACE,
           "\nData file %s would be %lu bytes; the limit is %ld bytes", object.text,
           static_cast<unsigned long>(size), MAX_DATA_FILE_SIZE);
    free_shown(object);
    stop_unchanged(run);
  }
  store_file_units(&b.out, layout, file_units_for(static_cast<long>(size)));
  if (run.check_only) {
    close_scratch_file(run);
    if (run.source_file != nullptr) {
      std::fclose(run.source_file);
      run.source_file = nullptr;
    }
    console_printf(run, "\nFinal file size, %ldk", static_cast<long>(size / 1024 + 1));
    return;
  }
  if (!file_write_durable(b.data_fd, b.image, b.out.length)) b.write_failed = true;
  // Only the complete file gets its final mode: until then nobody else may
  // open it.
  if (!b.write_failed) file_set_mode(b.data_fd, b.new_mode);
  if (b.write_failed) build_failure(b, "\nCan't write data file %s");
  bool closed = file_close(b.data_fd);
  b.data_fd = -1;
  if (!closed) build_failure(b, "\nCan't write data file %s");

  close_scratch_file(run);
  held_signals held;
  hold_signals(held);
  bool replaced = file_replace(b.temp_name, b.replace_name);
  if (replaced) b.temp_exists = 0;
  release_signals(held);
  if (!replaced) build_failure(b, "\nCan't replace data file %s");
  detach_cleanup(b);
  free_scratch_copy(b);
  if (run.source_file != nullptr) {
    std::fclose(run.source_file);
    run.source_file = nullptr;
  }
  console_printf(run, "\nFinal file size, %ldk", static_cast<long>(size / 1024 + 1));
}

void discard_data_file(data_build& b) {
  held_signals held;
  hold_signals(held);
  if (b.data_fd >= 0) {
    file_close(b.data_fd);
    b.data_fd = -1;
  }
  if (b.temp_exists) {
    file_remove(b.temp_name);
    b.temp_exists = 0;
  }
  release_signals(held);
  detach_cleanup(b);
  free_scratch_copy(b);
}

void remove_temp_in_signal(const data_build& b) {
  if (b.temp_exists) file_remove(b.temp_name);
}

}  // namespace dreskal
