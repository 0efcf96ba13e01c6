#include "menu/submit/submit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/data_format.h"
#include "platform/platform.h"

char line_buffer[LINE_BUFFER_SIZE];
char* answers[ANSWER_SLOTS];

namespace {
submit_file the_file;
bool file_open = false;
bool write_failed = false;
}  // namespace

submit_file* create_submit_file(const char* name) {
  if (file_open) close(the_file.handle);
  file_open = false;
  write_failed = false;
  int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return nullptr;
  the_file.handle = handle;
  the_file.count = 0;
  the_file.next = the_file.buffer;
  file_open = true;
  return &the_file;
}

namespace {
void write_buffer() {
  size_t done = 0;
  while (done < the_file.count && !write_failed) {
    ssize_t n = write(the_file.handle, the_file.buffer + done, the_file.count - done);
    if (n <= 0) write_failed = true;
    else done += static_cast<size_t>(n);
  }
  the_file.count = 0;
  the_file.next = the_file.buffer;
}
}  // namespace

void put_file_byte(uint8_t byte) {
  if (!file_open) return;
  *the_file.next++ = byte;
  if (++the_file.count == SUBMIT_BUFFER_SIZE) write_buffer();
}

void write_line(const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<uint8_t>(*p) != OMITTED_BYTE) put_file_byte(static_cast<uint8_t>(*p));
  put_file_byte(13);
  put_file_byte(10);
}

bool close_submit_file() {
  if (!file_open) return false;
  if (the_file.count > 0) write_buffer();
  if (close(the_file.handle) != 0) write_failed = true;
  file_open = false;
  return !write_failed;
}

int answer_room(const uint8_t*, int, int line_length) {
  int room = LINE_LIMIT - line_length;
  return room > 0 ? room : 0;
}

void submit_entry(const entry_record*) {}

void reset_submit_state() {
  if (file_open) close(the_file.handle);
  file_open = false;
  write_failed = false;
  the_file.count = 0;
  the_file.handle = -1;
  the_file.next = the_file.buffer;
  for (char*& answer : answers) {
    if (answer) dos_free(answer);
    answer = nullptr;
  }
  std::memset(line_buffer, 0, sizeof line_buffer);
}
