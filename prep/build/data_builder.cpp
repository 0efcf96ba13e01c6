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
#include "prep/driver/diagnostics.h"
#include "prep/driver/driver.h"
#include "prep/header/header.h"
#include "prep/parse/lexer.h"
#include "prep/parse/menu_tree.h"

using namespace datafile;

namespace {

FILE* data_file = nullptr;
std::string temp_name;     // the temporary data file while it exists
std::string replace_name;  // the file that the finished build replaces
bool temp_exists = false;
bool write_failed = false;  // a write, seek or position failed on the data file
bool read_failed = false;   // a read or seek failed on the scratch file

void put_byte(int value) {
  if (std::fputc(value & 0xFF, data_file) == EOF) write_failed = true;
}

void put_bytes(const uint8_t* bytes, size_t count) {
  if (count > 0 && std::fwrite(bytes, 1, count, data_file) != count) write_failed = true;
}

void put_word(uint16_t value) {
  uint8_t bytes[2];
  put_le16(bytes, value);
  put_bytes(bytes, 2);
}

void put_position(uint32_t value) {
  uint8_t bytes[4];
  put_le32(bytes, value);
  put_bytes(bytes, 4);
}

uint32_t data_position() {
  long position = std::ftell(data_file);
  if (position < 0 || position > 0x7FFFFFFFL) {
    write_failed = true;
    return 0;
  }
  return static_cast<uint32_t>(position);
}

void seek_data(uint32_t position) {
  if (std::fseek(data_file, static_cast<long>(position), SEEK_SET) != 0) write_failed = true;
}

// Writes `value` into the 4-byte field at `field`, then goes back to the end
// of what was written.
void fill_position(uint32_t field, uint32_t value) {
  uint32_t reached = data_position();
  seek_data(field);
  put_position(value);
  progress_tick();
  seek_data(reached);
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

uint8_t flags_byte() {
  uint8_t code = HOUR_CODE_12;
  if (hour_indicator == 0) {
    code = HOUR_CODE_COUNTRY;
  } else if (hour_indicator == 24) {
    code = HOUR_CODE_24;
  }
  return static_cast<uint8_t>(code | (expert_mode ? EXPERT_FLAG : 0));
}

// Stops the run after a failure of the data file; the old file stays.
[[noreturn]] void build_failure(const char* message) {
  console_printf(message, object_name.c_str());
  console_printf("\n%s file unchanged.", object_name.c_str());
  abort_run(1);
}

// The file that the build replaces: `object_name`, or, when that is a
// symbolic link, the file it leads to (as writing to the name would).
void choose_replace_name() {
  replace_name = object_name;
  struct stat link;
  if (lstat(object_name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  char* target = realpath(object_name.c_str(), nullptr);
  if (target == nullptr) return;
  replace_name = target;
  std::free(target);
}

// The directory part of `replace_name`, with its trailing "/", or "".
std::string replace_directory() {
  size_t slash = replace_name.rfind('/');
  return slash == std::string::npos ? std::string() : replace_name.substr(0, slash + 1);
}

// Creates the temporary data file beside the file it is to replace.
bool create_temp_file() {
  choose_replace_name();
  temp_name = replace_directory() + ".dreskal-XXXXXX";
  int fd = mkstemp(temp_name.data());
  if (fd < 0) return false;
  temp_exists = true;
  // The new file gets the mode of the file it replaces, or the usual mode of
  // a newly created file.
  struct stat old_file;
  mode_t mode;
  if (stat(replace_name.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    mode = old_file.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  data_file = fdopen(fd, "w+b");
  if (data_file == nullptr) {
    close(fd);
    return false;
  }
  return true;
}

// True when `object_name` names the menu source file itself.
bool object_is_source() {
  struct stat object_stat;
  struct stat source_stat;
  if (source_file == nullptr) return false;
  if (stat(object_name.c_str(), &object_stat) != 0) return false;
  if (fstat(fileno(source_file), &source_stat) != 0) return false;
  return object_stat.st_dev == source_stat.st_dev && object_stat.st_ino == source_stat.st_ino;
}

}  // namespace

void copy_scratch_text(uint32_t scratch_position) {
  if (std::fseek(scratch_file, static_cast<long>(scratch_position), SEEK_SET) != 0) {
    read_failed = true;
  }
  for (;;) {
    int c = std::fgetc(scratch_file);
    if (c == EOF) {
      if (std::ferror(scratch_file)) read_failed = true;
      console_text("\nBizarre end of file!");
      break;
    }
    if (c == 0) break;
    put_byte(c);
  }
  put_byte(0);
}

void write_entry_blocks(menu_node* first) {
  int count = 0;
  for (menu_node* node = first; node != nullptr; node = node->next) ++count;
  put_byte(count);
  for (menu_node* node = first; node != nullptr; node = node->next) {
    copy_scratch_text(node->title_pos);
    put_byte(node->submit_pos != 0 ? KIND_COMMAND : KIND_SUBMENU);
    put_byte(node->user_number);
    node->slot_pos = data_position();
    put_position(0);  // description_position
    put_position(0);  // target_position
    progress_tick();
  }
  put_byte(0);
  if (first == nullptr) return;

  uint32_t description = data_position();
  copy_scratch_text(first->description_pos);
  first->description_pos = 0;
  fill_position(first->slot_pos, description);

  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->submenu_first == nullptr) continue;
    fill_position(node->slot_pos + 4, data_position());
    write_entry_blocks(node->submenu_first);
  }
}

void write_menu_texts(menu_node* first) {
  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->description_pos != 0) {
      uint32_t description = data_position();
      copy_scratch_text(node->description_pos);
      fill_position(node->slot_pos, description);
    }
    if (node->submit_pos != 0) {
      uint32_t submit = data_position();
      copy_scratch_text(node->submit_pos);
      fill_position(node->slot_pos + 4, submit);
    }
  }
  for (menu_node* node = first; node != nullptr; node = node->next) {
    if (node->submenu_first != nullptr) write_menu_texts(node->submenu_first);
  }
}

void build_data_file() {
  console_printf("\nPass 2:\nBuilding %s\n[2]", object_name.c_str());
  line_number = 1;
  pass_number = 2;

  if (scratch_file == nullptr || scratch_write_failed() || std::fflush(scratch_file) != 0) {
    build_failure(
        "\nCan't write temporary file "
        "TALVERN.$$$"
        " for %s");
  }
  if (object_is_source()) build_failure("\nData file %s is the source file");
  if (!create_temp_file()) build_failure("\nCan't create data file %s");

  // The two fixed texts and the four header texts.
  if (std::fseek(scratch_file, 0, SEEK_SET) != 0) read_failed = true;
  for (int text = 0; text < 6; ++text) {
    for (;;) {
      int c = std::fgetc(scratch_file);
      if (c == EOF || c == 0) break;
      put_byte(c);
    }
    put_byte(0);
  }
  if (std::ferror(scratch_file)) read_failed = true;

  put_byte(flags_byte());
  put_byte(date_format[0]);
  put_byte(date_format[1]);
  for (int i = 2; i < DATE_GROUP_SIZE; ++i) put_byte(order_index(date_format[i]));
  uint32_t units_field = data_position();
  put_word(0);
  put_bytes(attribute_bytes, ATTRIBUTE_COUNT);

  write_entry_blocks(menu_root);
  for (int i = 0; i < 3; ++i) put_byte(0);
  write_menu_texts(menu_root);

  uint32_t size = data_position();
  if (read_failed)
    build_failure(
        "\nCan't read temporary file "
        "TALVERN.$$$"
        " for %s");
  if (size > static_cast<uint32_t>(MAX_DATA_FILE_SIZE)) {
    console_printf("\nData file %s would be %lu bytes; the limit is %ld bytes", object_name.c_str(),
                   static_cast<unsigned long>(size), MAX_DATA_FILE_SIZE);
    console_printf("\n%s file unchanged.", object_name.c_str());
    abort_run(1);
  }
  seek_data(units_field);
  put_word(file_units_for(static_cast<long>(size)));
  if (std::fflush(data_file) != 0 || std::ferror(data_file) || fsync(fileno(data_file)) != 0) {
    write_failed = true;
  }
  if (write_failed) build_failure("\nCan't write data file %s");
  int closed = std::fclose(data_file);
  data_file = nullptr;
  if (closed != 0) build_failure("\nCan't write data file %s");

  std::fclose(scratch_file);
  scratch_file = nullptr;
  std::remove(SCRATCH_NAME);
  if (std::rename(temp_name.c_str(), replace_name.c_str()) != 0) {
    build_failure("\nCan't replace data file %s");
  }
  temp_exists = false;
  if (source_file != nullptr) {
    std::fclose(source_file);
    source_file = nullptr;
  }
  console_printf("\nFinal file size, %ldk", static_cast<long>(size / 1024 + 1));
}

void discard_data_file() {
  if (data_file != nullptr) {
    std::fclose(data_file);
    data_file = nullptr;
  }
  if (temp_exists) {
    std::remove(temp_name.c_str());
    temp_exists = false;
  }
}

void reset_build_state() {
  discard_data_file();
  temp_name.clear();
  replace_name.clear();
  write_failed = false;
  read_failed = false;
}
