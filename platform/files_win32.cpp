// The file services on Windows. Every handle is opened in binary mode: the
// C runtime's text mode would turn CR LF into LF on reading, end a file at
// the first Ctrl-Z and add a CR before every LF on writing. A bare file name
// is taken in the menu's folder while MENU.BAT names one (files.h).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

// The name to open for `path`: a bare name in the menu's folder (in
// `joined`, room for FILE_PATH_SIZE bytes) while the variable names one,
// null when that does not fit; any other name as it is.
const char* host_name(const char* path, char* joined) {
  const char* folder = std::getenv(MENU_FOLDER_VARIABLE);
  if (!folder || !*folder || std::strpbrk(path, "\\/:")) return path;
  return menu_folder_name(joined, FILE_PATH_SIZE, folder, path) ? joined : nullptr;
}

}  // namespace

int file_open_read(const char* path) {
  char joined[FILE_PATH_SIZE];
  path = host_name(path, joined);
  if (!path) return -1;
  int handle = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) return -1;
  struct _stat64 info;
  if (_fstat64(handle, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(handle);
    return -1;
  }
  return handle;
}

// Links that someone else could plant need a right that users do not have
// on Windows: the name itself is created or emptied.
int file_create_new(const char* path) {
  char joined[FILE_PATH_SIZE];
  path = host_name(path, joined);
  if (!path) return -1;
  return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

long file_size(int handle) {
  long long size = _filelengthi64(handle);
  return size < 0 || size > 0x7FFFFFFFLL ? -1 : static_cast<long>(size);
}

bool file_seek(int handle, uint32_t position) {
  return _lseeki64(handle, static_cast<long long>(position), SEEK_SET) >= 0;
}

namespace {
// The C runtime's calls take an unsigned int count.
unsigned int chunk(size_t count) {
  return count > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(count);
}
}  // namespace

long file_read(int handle, void* buffer, size_t count) {
  for (;;) {
    int n = _read(handle, buffer, chunk(count));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long file_write(int handle, const void* buffer, size_t count) {
  return _write(handle, buffer, chunk(count));
}

bool file_close(int handle) { return _close(handle) == 0; }
