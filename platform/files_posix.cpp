// The file services of both programs on a POSIX host (Linux).
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

// The name of a new file in the directory of `name`: `prefix` and six random
// letters and digits. False when it does not fit.
bool temporary_name(const char* name, const char* prefix, char (&temporary)[FILE_PATH_SIZE]) {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t RANDOM_LETTERS = 6;
  size_t directory = file_directory_length(name);
  size_t prefix_length = std::strlen(prefix);
  if (directory + prefix_length + RANDOM_LETTERS + 1 > FILE_PATH_SIZE) return false;
  std::memcpy(temporary, name, directory);
  std::memcpy(temporary + directory, prefix, prefix_length);
  char* letters = temporary + directory + prefix_length;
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

// Creates a new file of its own beside `name`, opened with `access`:
// exclusively (an existing file or link of the temporary name is never
// opened). Its name goes into `temporary`. -1 when no such file can be made.
int create_exclusive(const char* name, const char* prefix, int access, mode_t mode,
                     char (&temporary)[FILE_PATH_SIZE]) {
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (!temporary_name(name, prefix, temporary)) return -1;
    int handle = open(temporary, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
  int handle = file_create_beside(path, ".talvern-", 0666, temporary);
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

int file_create_beside(const char* name, const char* prefix, unsigned mode,
                       char (&temporary)[FILE_PATH_SIZE]) {
  return create_exclusive(name, prefix, O_WRONLY, static_cast<mode_t>(mode), temporary);
}

size_t file_directory_length(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? static_cast<size_t>(slash - name) + 1 : 0;
}

bool file_write_durable(int handle, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(handle, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    count -= static_cast<size_t>(n);
  }
  return fsync(handle) == 0;
}

void file_set_mode(int handle, unsigned mode) { fchmod(handle, static_cast<mode_t>(mode)); }

bool file_replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

void file_remove(const char* name) { unlink(name); }

// ---- Termination signals ----

void hold_signals(held_signals& held) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : TERMINATION_SIGNALS) sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, &held.before);
}

void release_signals(const held_signals& held) { sigprocmask(SIG_SETMASK, &held.before, nullptr); }

void catch_termination_signals(void (*handler)(int), signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    saved.installed[i] = false;
    if (sigaction(TERMINATION_SIGNALS[i], nullptr, &saved.old[i]) != 0) continue;
    if (saved.old[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
    saved.installed[i] = sigaction(TERMINATION_SIGNALS[i], &action, nullptr) == 0;
  }
}

void restore_termination_signals(const signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    if (saved.installed[i]) sigaction(TERMINATION_SIGNALS[i], &saved.old[i], nullptr);
  }
}

void end_through_signal(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

// ---- The compiler's source and scratch files ----

source_kind open_source_file(const char* name, std::FILE*& file) {
  file = nullptr;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return source_kind::missing;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return source_kind::not_regular;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = fdopen(fd, "rb");
  if (file != nullptr) return source_kind::opened;
  close(fd);
  return source_kind::missing;
}

// Without a name at all where the file system can; otherwise under a fresh
// name beside the current directory's files, removed at once.
std::FILE* create_scratch_file() {
  int fd = open(".", O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    char name[FILE_PATH_SIZE];
    held_signals held;
    hold_signals(held);
    fd = create_exclusive("./", ".dreskal-scratch-", O_RDWR, 0600, name);
    if (fd >= 0 && unlink(name) != 0) {
      close(fd);
      fd = -1;
    }
    release_signals(held);
  }
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

long stream_size(std::FILE* stream) { return file_size(fileno(stream)); }

void close_and_remove_if_named(const char* name, std::FILE* stream) {
  struct stat own;
  struct stat named;
  if (fstat(fileno(stream), &own) == 0 && own.st_nlink > 0 && lstat(name, &named) == 0 &&
      S_ISREG(named.st_mode) && named.st_dev == own.st_dev && named.st_ino == own.st_ino) {
    unlink(name);
  }
  std::fclose(stream);
}

bool is_same_file(const char* name, std::FILE* stream) {
  struct stat named;
  struct stat open_file;
  if (stat(name, &named) != 0 || fstat(fileno(stream), &open_file) != 0) return false;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

// ---- The compiler's data file ----

namespace {

// True when the link whose own status is `link` may be followed: it is the
// user's own or root's, and this is its only name. Whoever may write to a
// directory (a team's, with the set-group-ID bit and no sticky bit, as much
// as a sticky one) may have put any other link there, to have a file of the
// user's replaced, and may have given root's link a second name there (a
// hard link, where the system allows one to any file).
bool link_may_be_followed(const struct stat& link) {
  return (link.st_uid == geteuid() || link.st_uid == 0) && link.st_nlink == 1;
}

constexpr int MOST_LINKS = 40;

enum class walk_result { found, foreign_link, failed };

// Walks the directories of `path` from the open directory `start` (the
// root for an absolute path), one name at a time without following a
// link that may not be followed: `*directory` is then the last directory,
// open, and `leaf` the last name ("." for a path ending in "/").
walk_result walk_directories(int start, const char* path, int* directory,
                             char (&leaf)[FILE_PATH_SIZE], int* hops) {
  char rest[FILE_PATH_SIZE];
  if (std::strlen(path) >= sizeof rest) return walk_result::failed;
  std::strcpy(rest, path);
  int current = rest[0] == '/'         ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                : start == AT_FDCWD ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : fcntl(start, F_DUPFD_CLOEXEC, 0);
  if (current < 0) return walk_result::failed;
  size_t at = 0;
  for (;;) {
    while (rest[at] == '/') ++at;
    if (rest[at] == 0) {
      std::strcpy(leaf, ".");
      break;
    }
    size_t end = at;
    while (rest[end] && rest[end] != '/') ++end;
    size_t after = end;
    while (rest[after] == '/') ++after;
    char name[FILE_PATH_SIZE];
    std::memcpy(name, rest + at, end - at);
    name[end - at] = 0;
    if (rest[after] == 0 && rest[end] == 0) {
      std::strcpy(leaf, name);
      break;
    }
    at = after;
    if (std::strcmp(name, ".") == 0) continue;
    struct stat info;
    if (fstatat(current, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      close(current);
      return walk_result::failed;
    }
    if (S_ISLNK(info.st_mode)) {
      if (!link_may_be_followed(info)) {
        close(current);
        return walk_result::foreign_link;
      }
      char target[FILE_PATH_SIZE];
      ssize_t got = readlinkat(current, name, target, sizeof target - 1);
      if (got <= 0 || ++*hops > MOST_LINKS) {
        close(current);
        return walk_result::failed;
      }
      target[got] = 0;
      size_t remaining = std::strlen(rest + at);
      if (static_cast<size_t>(got) + 1 + remaining >= sizeof rest) {
        close(current);
        return walk_result::failed;
      }
      char joined[FILE_PATH_SIZE];
      std::memcpy(joined, target, static_cast<size_t>(got));
      joined[got] = '/';
      std::memcpy(joined + got + 1, rest + at, remaining + 1);
      std::strcpy(rest, joined);
      at = 0;
      if (rest[0] == '/') {
        close(current);
        current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (current < 0) return walk_result::failed;
      }
      continue;
    }
    int next = openat(current, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(current);
    if (next < 0) return walk_result::failed;
    current = next;
  }
  *directory = current;
  return walk_result::found;
}

// The path of the open directory, for the names that the compiler's
// messages and temporary files use.
bool directory_path(int directory, char (&path)[FILE_PATH_SIZE]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
  ssize_t got = readlink(link, path, sizeof path - 1);
  if (got <= 0) return false;
  path[got] = 0;
  return path[0] == '/';
}

}  // namespace

target_kind choose_replace_name(const char* object_name, char (&followed)[FILE_PATH_SIZE],
                                const char*& replace_name) {
  replace_name = object_name;
  // Every directory on the way is taken as the last name is: a link there
  // is followed only when it may be.
  int directory = -1;
  char leaf[FILE_PATH_SIZE];
  int hops = 0;
  switch (walk_directories(AT_FDCWD, object_name, &directory, leaf, &hops)) {
    case walk_result::found: break;
    case walk_result::foreign_link: return target_kind::foreign_link;
    case walk_result::failed: return target_kind::usable;  // the create then fails
  }
  bool moved = false;  // the name is no longer object_name
  for (; hops <= MOST_LINKS; ++hops) {
    struct stat info;
    // Not there (yet): made under this name; a dangling link is replaced.
    if (fstatat(directory, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (!S_ISLNK(info.st_mode)) {
      if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        close(directory);
        return target_kind::not_regular;
      }
      break;
    }
    if (!link_may_be_followed(info)) {
      close(directory);
      return target_kind::foreign_link;
    }
    char target[FILE_PATH_SIZE];
    ssize_t got = readlinkat(directory, leaf, target, sizeof target - 1);
    if (got <= 0) break;
    target[got] = 0;
    struct stat named;
    if (fstatat(directory, leaf, &named, 0) != 0) break;  // a link to nothing is replaced
    int next = -1;
    char next_leaf[FILE_PATH_SIZE];
    switch (walk_directories(directory, target, &next, next_leaf, &hops)) {
      case walk_result::found: break;
      case walk_result::foreign_link: close(directory); return target_kind::foreign_link;
      case walk_result::failed: close(directory); return target_kind::usable;
    }
    close(directory);
    directory = next;
    std::strcpy(leaf, next_leaf);
    moved = true;
  }
  if (moved) {
    char where[FILE_PATH_SIZE];
    size_t where_length = directory_path(directory, where) ? std::strlen(where) : 0;
    size_t separator = where_length > 0 && where[where_length - 1] != '/' ? 1 : 0;
    size_t leaf_length = std::strlen(leaf);
    if (where_length > 0 && where_length + separator + leaf_length < sizeof followed) {
      std::memcpy(followed, where, where_length);
      if (separator) followed[where_length] = '/';
      std::memcpy(followed + where_length + separator, leaf, leaf_length + 1);
      replace_name = followed;
    }
  }
  close(directory);
  return target_kind::usable;
}

unsigned new_file_mode(const char* replaced) {
  struct stat old_file;
  bool old_regular = stat(replaced, &old_file) == 0 && S_ISREG(old_file.st_mode);
  if (old_regular && old_file.st_uid == geteuid()) return old_file.st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  unsigned mode = 0666 & ~mask;
  // Whoever could read the old file can read the new one.
  if (old_regular) mode |= old_file.st_mode & 0444;
  return mode;
}

// ---- Standard output ----

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void write_output(const char* bytes, size_t length) { std::fwrite(bytes, 1, length, stdout); }

// ---- Outputs made anew ----

namespace {

// A new file of its own in the open directory: ".talvern-" and six letters.
int create_exclusive_at(int directory, char (&temporary)[FILE_PATH_SIZE]) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!temporary_name("", ".talvern-", temporary)) return -1;
    int handle = openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle >= 0) return handle;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool may_be_replaced(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode); }

// Opens the device or FIFO under the name for writing in place; -1 when
// it is something else by the time it is open.
int open_in_place(int directory, const char* name, bool follow) {
  int handle = openat(directory, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (handle < 0) return -1;
  struct stat info;
  if (fstat(handle, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    close(handle);
    return -1;
  }
  return handle;
}

}  // namespace

output_kind output_open(const char* path, output_file& out) {
  out = no_output();
  if (std::strcmp(path, "-") == 0) {
    out.handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    out.in_place = true;
    return out.handle >= 0 ? output_kind::opened : output_kind::failed;
  }
  int directory = -1;
  char leaf[FILE_PATH_SIZE];
  int hops = 0;
  switch (walk_directories(AT_FDCWD, path, &directory, leaf, &hops)) {
    case walk_result::found: break;
    case walk_result::foreign_link: return output_kind::foreign_link;
    case walk_result::failed: return output_kind::failed;
  }
  output_kind result = output_kind::failed;
  for (;;) {
    struct stat info;
    bool there = fstatat(directory, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && S_ISLNK(info.st_mode)) {
      // A link is replaced, never written through, unless it is one that
      // may be followed to a device or a FIFO (/dev/stdout).
      struct stat named;
      if (link_may_be_followed(info) && fstatat(directory, leaf, &named, 0) == 0 &&
          (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode))) {
        out.handle = open_in_place(directory, leaf, true);
        out.in_place = true;
        result = out.handle >= 0 ? output_kind::opened : output_kind::failed;
        break;
      }
    } else if (there && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
      out.handle = open_in_place(directory, leaf, false);
      out.in_place = true;
      result = out.handle >= 0 ? output_kind::opened : output_kind::failed;
      break;
    } else if (there && !S_ISREG(info.st_mode)) {
      result = output_kind::not_regular;
      break;
    }
    // Another user's file in a sticky directory cannot be renamed over:
    // nothing is made.
    struct stat place;
    if (there && info.st_uid != geteuid() && geteuid() != 0 && fstat(directory, &place) == 0 &&
        (place.st_mode & S_ISVTX) && place.st_uid != geteuid())
      break;
    if (std::strlen(leaf) >= sizeof out.name) break;
    out.handle = create_exclusive_at(directory, out.temporary);
    if (out.handle < 0) break;
    std::strcpy(out.name, leaf);
    out.directory = directory;
    return output_kind::opened;
  }
  close(directory);
  if (result != output_kind::opened) {
    if (out.handle >= 0) close(out.handle);
    out = no_output();
  }
  return result;
}

bool output_commit(output_file& out) {
  if (out.handle < 0) return false;
  if (out.in_place) {
    bool closed = close(out.handle) == 0;
    out = no_output();
    return closed;
  }
  bool written = fsync(out.handle) == 0;
  written = close(out.handle) == 0 && written;
  out.handle = -1;
  if (written) {
    // Where nothing stands, the new file takes the name; over something,
    // the two change places first and what came out is looked at: only a
    // regular file (or a link) is given up, anything else goes back.
    if (renameat2(out.directory, out.temporary, out.directory, out.name, RENAME_NOREPLACE) == 0) {
      out.temporary[0] = 0;
    } else if (errno == EEXIST &&
               renameat2(out.directory, out.temporary, out.directory, out.name, RENAME_EXCHANGE) == 0) {
      struct stat old_file;
      if (fstatat(out.directory, out.temporary, &old_file, AT_SYMLINK_NOFOLLOW) == 0 &&
          !may_be_replaced(old_file)) {
        renameat2(out.directory, out.temporary, out.directory, out.name, RENAME_EXCHANGE);
        written = false;
      }
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the exchange: the name is looked at first.
      struct stat old_file;
      bool there = fstatat(out.directory, out.name, &old_file, AT_SYMLINK_NOFOLLOW) == 0;
      written = (!there || may_be_replaced(old_file)) &&
                renameat(out.directory, out.temporary, out.directory, out.name) == 0;
      if (written) out.temporary[0] = 0;
    } else {
      written = false;
    }
  }
  if (out.temporary[0]) unlinkat(out.directory, out.temporary, 0);
  close(out.directory);
  out = no_output();
  return written;
}

void output_abandon(output_file& out) {
  if (out.handle >= 0) close(out.handle);
  if (!out.in_place && out.directory >= 0) {
    if (out.temporary[0]) unlinkat(out.directory, out.temporary, 0);
    close(out.directory);
  }
  out = no_output();
}

// ---- Descriptors ----

namespace {

void status_from(const struct stat& info, file_status& status) {
  status.is_link = S_ISLNK(info.st_mode);
  status.is_regular = S_ISREG(info.st_mode);
  status.is_directory = S_ISDIR(info.st_mode);
  status.is_char_device = S_ISCHR(info.st_mode);
  status.is_fifo = S_ISFIFO(info.st_mode);
  status.uid = info.st_uid;
  status.gid = info.st_gid;
  status.mode = info.st_mode & 07777;
  status.links = info.st_nlink;
  status.modified_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  status.device = info.st_dev;
  status.inode = info.st_ino;
}

}  // namespace

bool file_status_of(int handle, file_status& status) {
  struct stat info;
  if (fstat(handle, &info) != 0) return false;
  status_from(info, status);
  return true;
}

lookup_result file_status_at(int directory, const char* name, bool follow, file_status& status) {
  struct stat info;
  if (fstatat(directory, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? lookup_result::missing
                                                                 : lookup_result::refused;
  status_from(info, status);
  return lookup_result::found;
}

int file_open_directory(const char* path) { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int file_open_read_at(int directory, const char* name, bool follow, lookup_result& why) {
  int handle = openat(directory, name,
                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (handle < 0) {
    why = errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? lookup_result::missing
                                                                : lookup_result::refused;
    return -1;
  }
  int flags = fcntl(handle, F_GETFL);
  if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  why = lookup_result::found;
  return handle;
}

bool group_has_only(unsigned gid, unsigned user) {
  char name[256];
  user_name(user, name, sizeof name);
  char buffer[16384];
  struct group entry;
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return false;
  for (char** member = found->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, name) != 0) return false;
  // The users whose own group it is.
  bool alone = true;
  setpwent();
  while (struct passwd* other = getpwent()) {
    if (other->pw_gid == gid && other->pw_uid != user) {
      alone = false;
      break;
    }
  }
  endpwent();
  return alone;
}

bool writable_by_others(const file_status& status, unsigned user) {
  if (status.mode & S_IWOTH) return true;
  if ((status.mode & S_IWGRP) && !group_has_only(status.gid, user)) return true;
  // The owner may write it: somebody else when it is not the user (root's
  // files are taken as trusted by the callers).
  return false;
}

void user_name(unsigned uid, char* out, size_t size) {
  char buffer[16384];
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    std::snprintf(out, size, "%s", found->pw_name);
  else
    std::snprintf(out, size, "%u", uid);
}

int file_inherited(const char* text, bool regular_only) {
  if (text == nullptr || *text == 0) return -1;
  long number = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || number > 1000000) return -1;
    number = number * 10 + (*p - '0');
  }
  int handle = static_cast<int>(number);
  if (fcntl(handle, F_GETFD) < 0) return -1;
  struct stat info;
  if (regular_only && (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))) return -1;
  fcntl(handle, F_SETFD, FD_CLOEXEC);
  return handle;
}

void open_missing_standard_files() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (fcntl(handle, F_GETFD) >= 0) continue;
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != handle) {
      dup2(opened, handle);
      close(opened);
    }
  }
}
