// The file services on a POSIX host (Linux).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

// The name of a new file in the directory of `name`: ".talvern-" and six
// random letters and digits. False when it does not fit.
bool temporary_name(const char* name, char (&temporary)[FILE_PATH_SIZE]) {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr char PREFIX[] = ".talvern-";
  constexpr size_t RANDOM_LETTERS = 6;
  const char* slash = std::strrchr(name, '/');
  size_t directory = slash ? static_cast<size_t>(slash - name) + 1 : 0;
  if (directory + sizeof PREFIX + RANDOM_LETTERS > FILE_PATH_SIZE) return false;
  std::memcpy(temporary, name, directory);
  std::memcpy(temporary + directory, PREFIX, sizeof PREFIX - 1);
  char* letters = temporary + directory + sizeof PREFIX - 1;
  uint8_t noise[RANDOM_LETTERS];
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    // No random bytes to be had: the process and the clock still make
    // names that differ, and the exclusive create settles the rest.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                   static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20);
    for (uint8_t& byte : noise) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<uint8_t>(mix >> 56);
    }
  }
  for (size_t i = 0; i < RANDOM_LETTERS; ++i) letters[i] = LETTERS[noise[i] % (sizeof LETTERS - 1)];
  letters[RANDOM_LETTERS] = 0;
  return true;
}

// Creates a new file of its own beside `name` for writing: exclusively (an
// existing file or link of the temporary name is never opened). Its name
// goes into `temporary`. -1 when no such file can be made.
int create_beside(const char* name, char (&temporary)[FILE_PATH_SIZE]) {
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (!temporary_name(name, temporary)) return -1;
    int handle = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle >= 0) return handle;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

// The name is looked at before the open, and the open itself does not block
// (a FIFO put there meanwhile would wait for a writer otherwise); the file is
// looked at again before it is taken.
int file_open_read(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  int handle = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return -1;
  int flags = -1;
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || (flags = fcntl(handle, F_GETFL)) < 0 ||
      fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

// A new file of its own beside the name, then put in its place: whatever
// stood under the name is replaced, never written through.
int file_create_new(const char* path) {
  char temporary[FILE_PATH_SIZE];
  int handle = create_beside(path, temporary);
  if (handle < 0) return -1;
  if (rename(temporary, path) != 0) {
    close(handle);
    unlink(temporary);
    return -1;
  }
  return handle;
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
