// The menu compiler's host services on a POSIX host (Linux).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host_files.h"

// lstat looks at the link itself, where stat would follow it. realpath resolves the whole chain of
// links; it fails for a link that leads nowhere, and the link's own name is then the answer.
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
  *temp_name =
      (slash == std::string::npos ? std::string() : place.substr(0, slash + 1)) + prefix + "XXXXXX";
  // mkstemp writes its letters over the six X's inside *temp_name, so the string holds the real
  // name afterwards.
  int fd = mkstemp(temp_name->data());
  if (fd < 0) return nullptr;
  struct stat old_file;
  mode_t mode;
  if (stat(beside, &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    mode = old_file.st_mode & 07777;
  } else {
    // The mask can be read only by setting one, so the old one is put back at once. A mask of 022
    // gives mode 0644.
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

// fsync covers only what the kernel already has, so the stream's buffer goes first.
bool file_sync(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

bool file_replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool file_is_same(const char* name, std::FILE* stream) {
  struct stat named, open_file;
  if (stat(name, &named) != 0 || fstat(fileno(stream), &open_file) != 0) return false;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool file_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }
