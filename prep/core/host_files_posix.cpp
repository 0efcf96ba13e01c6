// The menu compiler's host services on a POSIX host (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "prep/core/host_files.h"

namespace dreskal {

// Carries out the menu compiler's file and signal work with POSIX calls and keeps no state of its
// own between them. A data file is replaced by settling the real name first, creating a temporary
// file in that name's directory, writing and syncing it, and renaming it over the old one once it
// is closed. Opened files are judged by their descriptor, so that the file checked is the file
// used. hold_signals saves the caller's whole mask and release_signals puts exactly that back, so
// pairs with their own held_signals can nest.
void hold_signals(held_signals& held) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : TERMINATION_SIGNALS) sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, &held.before);
}

void release_signals(const held_signals& held) { sigprocmask(SIG_SETMASK, &held.before, nullptr); }

// `installed` is true only where the handler really went in; restore_termination_signals relies on
// it to leave ignored or failed signals alone.
void catch_termination_signals(void (*handler)(int), signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    saved.installed[i] = false;
    if (sigaction(TERMINATION_SIGNALS[i], nullptr, &saved.old[i]) != 0) continue;
    if (saved.old[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Without the full mask, a second termination signal could start the handler again while it is
    // still running.
    for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
    saved.installed[i] = sigaction(TERMINATION_SIGNALS[i], &action, nullptr) == 0;
  }
}

void restore_termination_signals(const signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    if (saved.installed[i]) sigaction(TERMINATION_SIGNALS[i], &saved.old[i], nullptr);
  }
}

// The default action is put back first, since otherwise raise would only enter the handler again.
void end_through_signal(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  // A signal is blocked while its own handler runs, so without this raise would leave it pending
  // and the process would go on to _exit.
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  // Reached only if the signal did not end the process; for SIGINT, number 2, the status is then
  // 130.
  _exit(128 + signal_number);
}

source_kind open_source_file(const char* name, std::FILE*& file) {
  file = nullptr;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Every failed open counts as missing, a refused permission included.
  if (fd < 0) return source_kind::missing;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return source_kind::not_regular;
  }
  int flags = fcntl(fd, F_GETFL);
  // O_NONBLOCK was wanted for the open alone; the stream then reads in the ordinary blocking way.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = fdopen(fd, "rb");
  if (file != nullptr) return source_kind::opened;
  close(fd);
  return source_kind::missing;
}

std::FILE* create_scratch_file() {
  // O_TMPFILE makes a file without a directory entry, and O_EXCL with it forbids giving it a name
  // later through linkat.
  int fd = open(".", O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  // These errors mean that the kernel or file system may lack O_TMPFILE, so a named file is tried.
  // Others, such as a full disk or a directory without write permission, are final.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    char name[] = "./.dreskal-scratch-XXXXXX";
    held_signals held;
    // The name exists only between mkostemp and unlink; with the signals held, a termination
    // signal cannot end the run there and leave it behind.
    hold_signals(held);
    fd = mkostemp(name, O_CLOEXEC);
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

// Bytes still in the stream's own buffer are not counted until they are flushed.
long stream_size(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

void close_and_remove_if_named(const char* name, std::FILE* stream) {
  struct stat own;
  struct stat named;
  // A link count of 0 means the file has no name, so there is nothing to remove. lstat keeps a
  // symbolic link called `name` from passing for its target. The comparison comes before fclose
  // because the inode number of a closed, nameless file can be used again.
  if (fstat(fileno(stream), &own) == 0 && own.st_nlink > 0 && lstat(name, &named) == 0 &&
      S_ISREG(named.st_mode) && named.st_dev == own.st_dev && named.st_ino == own.st_ino) {
    unlink(name);
  }
  std::fclose(stream);
}

bool is_same_file(const char* name, std::FILE* stream) {
  struct stat named;
  struct stat open_file;
  // stat follows links, so a link to the open file counts as the same file.
  if (stat(name, &named) != 0 || fstat(fileno(stream), &open_file) != 0) return false;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

std::string directory_part(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

namespace {

// True when the link whose own status is `link` may be followed: it is the
// user's own or root's. Whoever may write to a directory (a team's, with
// the set-group-ID bit and no sticky bit, as much as a sticky one) may have
// put any other link there, to have a file of the user's replaced.
bool link_may_be_followed(const struct stat& link) {
  return link.st_uid == geteuid() || link.st_uid == 0;
}

// The target of the link `name` whose size `link` gives, or false.
bool read_link(const std::string& name, const struct stat& link, std::string& target) {
  // One byte more than the reported size lets read_link notice a target that grew since lstat: a
  // completely filled buffer is refused as possibly cut short. Some links, as under /proc, report
  // size 0 and get 4096 bytes.
  size_t size = link.st_size > 0 ? static_cast<size_t>(link.st_size) + 1 : 4096;
  target.assign(size, '\0');
  ssize_t got = readlink(name.c_str(), target.data(), target.size());
  if (got < 0 || static_cast<size_t>(got) >= target.size()) return false;
  target.resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

// `replace_name` changes only when the walk ends at a regular file or directory. A dangling link,
// an unreadable one or a loop, given up after 41 lookups, therefore leaves `object_name` itself to
// be replaced.
target_kind choose_replace_name(const std::string& object_name, std::string& replace_name) {
  replace_name = object_name;
  std::string name = object_name;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info;
    // Not there (yet): made under this name; a dangling link is replaced.
    if (lstat(name.c_str(), &info) != 0) return target_kind::usable;
    if (!S_ISLNK(info.st_mode)) {
      if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return target_kind::not_regular;
      replace_name = name;
      return target_kind::usable;
    }
    if (!link_may_be_followed(info)) return target_kind::foreign_link;
    std::string target;
    if (!read_link(name, info, target)) return target_kind::usable;
    // A relative target counts from the link's own directory: "menus/a.dat" leading to "b.dat"
    // gives "menus/b.dat".
    name = target.rfind('/', 0) == 0 ? target : directory_part(name) + target;
  }
  return target_kind::usable;
}

// The file shares a directory with `beside` because rename cannot move a file to another file
// system.
int create_temp_beside(const std::string& beside, const char* prefix, std::string& temp_name) {
  temp_name = directory_part(beside) + prefix + "XXXXXX";
  return mkostemp(temp_name.data(), O_CLOEXEC);
}

unsigned new_file_mode(const std::string& replaced) {
  struct stat old_file;
  bool old_regular = stat(replaced.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);
  if (old_regular && old_file.st_uid == geteuid()) return old_file.st_mode & 0777;
  // The umask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  unsigned mode = 0666 & ~mask;
  // Whoever could read the old file can read the new one.
  if (old_regular) mode |= old_file.st_mode & 0444;
  return mode;
}

bool write_durable(int handle, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(handle, next, count);
    // An interrupted write is tried again, and a short one goes on from where it stopped. A count
    // of 0 goes straight to fsync.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    count -= static_cast<size_t>(n);
  }
  return fsync(handle) == 0;
}

void set_file_mode(int handle, unsigned mode) { fchmod(handle, static_cast<mode_t>(mode)); }

bool close_file(int handle) { return close(handle) == 0; }

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void remove_file(const char* name) { unlink(name); }

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void write_output(const char* bytes, size_t length) { std::fwrite(bytes, 1, length, stdout); }

}  // namespace dreskal
