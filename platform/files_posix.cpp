// The file services on a POSIX host (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

int file_open_read(const char* path) {
  int handle = open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0) return -1;
  struct stat info;
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(handle);
    return -1;
  }
  return handle;
}

int file_create(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

long file_size(int handle) {
  struct stat info;
  return fstat(handle, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

bool file_seek(int handle, uint32_t position) {
  return lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

long file_read(int handle, void* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(handle, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long file_write(int handle, const void* buffer, size_t count) {
  for (;;) {
    ssize_t n = write(handle, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool file_close(int handle) { return close(handle) == 0; }
