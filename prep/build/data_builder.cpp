// Pass 2: the menu data file from the menu tree, the header values and the
// scratch file.
//
// The file is written in one forward sweep with short seeks back to fill in
// position fields. It goes to a temporary file beside `object_name` and
// replaces that name only when it is complete and sound, so a failed build
// never destroys the previous data file.
#include "prep/build/data_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/data_format.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

using namespace datafile;

namespace {

void put_byte(data_build& b, int value) {
  if (std::fputc(value & 0xFF, b.data_file) == EOF) b.write_failed = true;
}

void put_bytes(data_build& b, const uint8_t* bytes, size_t count) {
  if (count > 0 && std::fwrite(bytes, 1, count, b.data_file) != count) b.write_failed = true;
}

void put_word(data_build& b, uint16_t value) {
  uint8_t bytes[2];
  put_le16(bytes, value);
  put_bytes(b, bytes, 2);
}

void put_position(data_build& b, uint32_t value) {
  uint8_t bytes[4];
  put_le32(bytes, value);
  put_bytes(b, bytes, 4);
}

uint32_t data_position(data_build& b) {
  long position = std::ftell(b.data_file);
  if (position < 0 || position > 0x7FFFFFFFL) {
    b.write_failed = true;
    return 0;
  }
  return static_cast<uint32_t>(position);
}

void seek_data(data_build& b, uint32_t position) {
  if (std::fseek(b.data_file, static_cast<long>(position), SEEK_SET) != 0) b.write_failed = true;
}

// Writes `value` into the 4-byte field at `field`, then goes back to the end
// of what was written.
void fill_position(data_build& b, uint32_t field, uint32_t value) {
  uint32_t reached = data_position(b);
  seek_data(b, field);
  put_position(b, value);
  progress_tick(*b.run);
  seek_data(b, reached);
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
  console_printf(run, message, run.object_name.c_str());
  console_printf(run, "\n%s file unchanged.", run.object_name.c_str());
  abort_run(run, 1);
}

// The file that the build replaces: `object_name`, or, when that is a
// symbolic link, the file it leads to (as writing to the name would).
void choose_replace_name(data_build& b) {
  const std::string& object_name = b.run->object_name;
  b.replace_name = object_name;
  struct stat link;
  if (lstat(object_name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  char* target = realpath(object_name.c_str(), nullptr);
  if (target == nullptr) return;
  b.replace_name = target;
  std::free(target);
}

// The directory part of `replace_name`, with its trailing "/", or "".
std::string replace_directory(const data_build& b) {
  size_t slash = b.replace_name.rfind('/');
  return slash == std::string::npos ? std::string() : b.replace_name.substr(0, slash + 1);
}

// The run's cleanup hook while the temporary file exists.
void discard_hook(void* data) { discard_data_file(*static_cast<data_build*>(data)); }

// Creates the temporary data file beside the file it is to replace.
bool create_temp_file(data_build& b) {
  choose_replace_name(b);
  b.temp_name = replace_directory(b) + ".dreskal-XXXXXX";
  int fd = mkstemp(b.temp_name.data());
  if (fd < 0) return false;
  b.temp_exists = true;
  b.run->stop.cleanup = discard_hook;
  b.run->stop.cleanup_data = &b;
  // The new file gets the mode of the file it replaces, or the usual mode of
  // a newly created file.
  struct stat old_file;
  mode_t mode;
  if (stat(b.replace_name.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    mode = old_file.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  b.data_file = fdopen(fd, "w+b");
  if (b.data_file == nullptr) {
    close(fd);
    return false;
  }
  return true;
}

// True when `object_name` names the menu source file itself.
bool object_is_source(const data_build& b) {
  const run_state& run = *b.run;
  struct stat object_stat;
  struct stat source_stat;
  if (run.source_file == nullptr) return false;
  if (stat(run.object_name.c_str(), &object_stat) != 0) return false;
  if (fstat(fileno(run.source_file), &source_stat) != 0) return false;
  return object_stat.st_dev == source_stat.st_dev && object_stat.st_ino == source_stat.st_ino;
}

}  // namespace

void copy_scratch_text(data_build& b, uint32_t scratch_position) {
  FILE* scratch = b.run->scratch_file;
  if (std::fseek(scratch, static_cast<long>(scratch_position), SEEK_SET) != 0) {
    b.read_failed = true;
  }
  for (;;) {
    int c = std::fgetc(scratch);
    if (c == EOF) {
      if (std::ferror(scratch)) b.read_failed = true;
      console_text(*b.run, "\nBizarre end of file!");
      break;
    }
    if (c == 0) break;
    put_byte(b, c);
  }
  put_byte(b, 0);
}

void write_entry_blocks(data_build& b, menu_node* first) {
  int count = 0;
  for (menu_node* node = first; node != nullptr; node = node->next) ++count;
  put_byte(b, count);
  for (menu_node* node = first; node != nullptr; node = node->next) {
    copy_scratch_text(b, node->title_pos);
    put_byte(b, node->submit_pos != 0 ? KIND_COMMAND : KIND_SUBMENU);
    put_byte(b, node->user_number);
    node->slot_pos = data_position(b);
    put_position(b, 0);  // description_position
    put_position(b, 0);  // target_position
    progress_tick(*b.run);
  }
  put_byte(b, 0);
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
  console_printf(run, "\nPass 2:\nBuilding %s\n[2]", run.object_name.c_str());
  run.line_number = 1;
  run.pass_number = 2;

  if (run.scratch_file == nullptr || scratch_write_failed(run) ||
      std::fflush(run.scratch_file) != 0) {
    build_failure(b,
                  "\nCan't write temporary file "
                  "TALVERN.$$$"
                  " for %s");
  }
  if (object_is_source(b)) build_failure(b, "\nData file %s is the source file");
  if (!create_temp_file(b)) build_failure(b, "\nCan't create data file %s");

  // The two fixed texts and the four header texts.
  FILE* scratch = run.scratch_file;
  if (std::fseek(scratch, 0, SEEK_SET) != 0) b.read_failed = true;
  for (int text = 0; text < 6; ++text) {
    for (;;) {
      int c = std::fgetc(scratch);
      if (c == EOF || c == 0) break;
      put_byte(b, c);
    }
    put_byte(b, 0);
  }
  if (std::ferror(scratch)) b.read_failed = true;

  put_byte(b, flags_byte(b, header));
  put_byte(b, header.date_format[0]);
  put_byte(b, header.date_format[1]);
  for (int i = 2; i < DATE_GROUP_SIZE; ++i) put_byte(b, order_index(header.date_format[i]));
  uint32_t units_field = data_position(b);
  put_word(b, 0);
  put_bytes(b, header.attribute_bytes, ATTRIBUTE_COUNT);

  write_entry_blocks(b, menu_root);
  for (int i = 0; i < 3; ++i) put_byte(b, 0);
  write_menu_texts(b, menu_root);

  uint32_t size = data_position(b);
  if (b.read_failed)
    build_failure(b,
                  "\nCan't read temporary file "
                  "TALVERN.$$$"
                  " for %s");
  if (size > static_cast<uint32_t>(MAX_DATA_FILE_SIZE)) {
    console_printf(run, "\nData file %s would be %lu bytes; the limit is %ld bytes",
                   run.object_name.c_str(), static_cast<unsigned long>(size), MAX_DATA_FILE_SIZE);
    console_printf(run, "\n%s file unchanged.", run.object_name.c_str());
    abort_run(run, 1);
  }
  seek_data(b, units_field);
  put_word(b, file_units_for(static_cast<long>(size)));
  if (std::fflush(b.data_file) != 0 || std::ferror(b.data_file) ||
      fsync(fileno(b.data_file)) != 0) {
    b.write_failed = true;
  }
  if (b.write_failed) build_failure(b, "\nCan't write data file %s");
  int closed = std::fclose(b.data_file);
  b.data_file = nullptr;
  if (closed != 0) build_failure(b, "\nCan't write data file %s");

  std::fclose(run.scratch_file);
  run.scratch_file = nullptr;
  std::remove(SCRATCH_NAME);
  if (std::rename(b.temp_name.c_str(), b.replace_name.c_str()) != 0) {
    build_failure(b, "\nCan't replace data file %s");
  }
  b.temp_exists = false;
  if (run.stop.cleanup_data == &b) {
    run.stop.cleanup = nullptr;
    run.stop.cleanup_data = nullptr;
  }
  if (run.source_file != nullptr) {
    std::fclose(run.source_file);
    run.source_file = nullptr;
  }
  console_printf(run, "\nFinal file size, %ldk", static_cast<long>(size / 1024 + 1));
}

void discard_data_file(data_build& b) {
  if (b.data_file != nullptr) {
    std::fclose(b.data_file);
    b.data_file = nullptr;
  }
  if (b.temp_exists) {
    std::remove(b.temp_name.c_str());
    b.temp_exists = false;
  }
  if (b.run != nullptr && b.run->stop.cleanup_data == &b) {
    b.run->stop.cleanup = nullptr;
    b.run->stop.cleanup_data = nullptr;
  }
}

}  // namespace dreskal
