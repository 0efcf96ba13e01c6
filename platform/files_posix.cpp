// The file services on a POSIX host (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string file_write_target(const char* name) {
  struct stat link;
  if (lstat(name, &link) != 0 || !S_ISLNK(link.st_mode)) return name;
  char* target = realpath(name, nullptr);
  if (target == nullptr) return name;
  std::string resolved = target;
  std::free(target);
  return resolved;
}

std::FILE* file_create_temp_beside(const char* beside, const char* prefix, std::string* temp_name) {
  std::string place = beside;
  size_t slash = place.rfind('/');
  *temp_name = (slash == std::string::npos ? std::string() : place.substr(0, slash + 1)) + prefix +
               "XXXXXX";
  int fd = mkstemp(temp_name->data());
  if (fd < 0) return nullptr;
  struct stat old_file;
  mode_t mode;
  if (stat(beside, &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    mode = old_file.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  std::FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    close(fd);
    unlink(temp_name->c_str());
  }
  return stream;
}

bool file_sync(std::FILE* stream) {
  return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

bool file_replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool file_is_same(const char* name, std::FILE* stream) {
  struct stat named, open_file;
  if (stat(name, &named) != 0 || fstat(fileno(stream), &open_file) != 0) return false;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool file_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }
