#include "launcher/cycle.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/batch_lines.h"
#include "common/data_format.h"
#include "launcher/decisions.h"
#include "platform/files.h"

namespace launcher {

namespace {

// The signals seen by the handlers, acted on when the running program has
// ended (as a shell runs its traps).
volatile sig_atomic_t ending_signal = 0;

void on_ending_signal(int signal_number) { ending_signal = signal_number; }
void on_interrupt(int) {}

void say(const std::string& message) {
  std::string line = std::string(PROGRAM_NAME) + ": " + shown(message) + "\n";
  fflush(stdout);
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

struct cycle {
  options opts;
  bool safe_answers = false;
  bool allow_command = false;
  bool no_compile = false;
  unsigned user = 0;
  std::string start_dir;
  std::string self;          // the launcher's own file
  std::string launcher_dir;  // where talvern and dreskal are
  std::string talvern;
  // The menu place: opened once, every file taken relative to it.
  std::string menu_dir;
  int menu_fd = -1;
  bool data_only = false;  // found along PATH: its data file alone, as talvern's own search took it
  // The private working directory.
  std::string work;
  int work_fd = -1;
};

// ---- Paths ----

// `path` taken from `from` as cd takes it: "." and ".." by the names.
std::string logical_path(const std::string& from, const std::string& path) {
  std::string whole = !path.empty() && path[0] == '/' ? path : from + "/" + path;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= whole.size()) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    std::string part = whole.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string start_directory() {
  const char* pwd = std::getenv("PWD");
  struct stat named, here;
  if (pwd && pwd[0] == '/' && stat(pwd, &named) == 0 && stat(".", &here) == 0 &&
      named.st_dev == here.st_dev && named.st_ino == here.st_ino)
    return logical_path("/", pwd) == pwd ? std::string(pwd) : logical_path("/", pwd);
  char buffer[FILE_PATH_SIZE];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string owner_of(unsigned uid) {
  char name[256];
  user_name(uid, name, sizeof name);
  return name;
}

bool regular_at(int directory, const char* name, file_status* status = nullptr) {
  file_status found{};
  if (file_status_at(directory, name, true, found) != lookup_result::found || !found.is_regular) return false;
  if (status) *status = found;
  return true;
}

bool holds_menu(int directory) {
  return regular_at(directory, "TALVERN.DAT") || regular_at(directory, "TALVERN.TXT");
}

bool group_alone(const file_status& status, unsigned user) {
  return (status.mode & 0020) && group_has_only(status.gid, user);
}

// The facts of a place, from its open directory.
place_facts facts_of(int directory, unsigned user) {
  place_facts facts;
  file_status_of(directory, facts.directory);
  facts.directory_owner = owner_of(facts.directory.uid);
  facts.directory_group_alone = group_alone(facts.directory, user);
  for (int i = 0; i < 3; ++i) {
    name_facts& file = facts.files[i];
    lookup_result found = file_status_at(directory, MENU_FILES[i], false, file.own);
    if (found == lookup_result::missing) continue;
    file.present = true;
    if (found == lookup_result::refused) {
      file.readable = false;
      continue;
    }
    file.own_owner = owner_of(file.own.uid);
    file.own_group_alone = group_alone(file.own, user);
    if (file.own.is_link &&
        file_status_at(directory, MENU_FILES[i], true, file.target) == lookup_result::found) {
      file.target_present = true;
      file.target_owner = owner_of(file.target.uid);
      file.target_group_alone = group_alone(file.target, user);
    }
  }
  return facts;
}

bool trusted_place(int directory, const std::string& path, unsigned user) {
  std::string reason = distrust_reason(facts_of(directory, user), user);
  if (reason.empty()) return true;
  say("the menu in " + path + " is passed over: " + reason);
  return false;
}

// ---- Processes ----

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void keep_open_in_child(int handle) {
  if (handle >= 0) fcntl(handle, F_SETFD, 0);
}

void remove_tree(int directory) {
  int copy = dup(directory);
  if (copy < 0) return;
  DIR* listing = fdopendir(copy);
  if (!listing) {
    close(copy);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    if (unlinkat(directory, name.c_str(), 0) == 0) continue;
    int inner = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
      remove_tree(inner);
      close(inner);
    }
    unlinkat(directory, name.c_str(), AT_REMOVEDIR);
  }
}

void remove_work(cycle& c) {
  if (c.work_fd < 0) return;
  remove_tree(c.work_fd);
  close(c.work_fd);
  c.work_fd = -1;
  rmdir(c.work.c_str());
}

[[noreturn]] void finish(cycle& c, int code) {
  remove_work(c);
  std::exit(code);
}

void end_if_signalled(cycle& c) {
  if (ending_signal == SIGHUP) finish(c, 129);
  if (ending_signal == SIGTERM) finish(c, 143);
}

// Reads one line of the standard input (for "press Enter").
void read_line(cycle& c) {
  char byte;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) {
      end_if_signalled(c);
      continue;
    }
    if (n <= 0 || byte == '\n') return;
  }
}

void wait_after_messages(cycle& c, const std::string& what) {
  if (!isatty(STDIN_FILENO)) return;
  std::string prompt = std::string(PROGRAM_NAME) + ": " + what + "; press Enter for the menu";
  (void)!write(STDERR_FILENO, prompt.data(), prompt.size());
  read_line(c);
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string entries = path;
  size_t at = 0;
  while (at <= entries.size()) {
    size_t end = entries.find(':', at);
    if (end == std::string::npos) end = entries.size();
    std::string dir = entries.substr(at, end - at);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = end + 1;
  }
  return "";
}

// ---- The automatic compile ----

// Runs the compiler in the menu directory (the one opened) on the source
// opened there; its messages in `output`. Returns its exit status.
int run_compiler(cycle& c, const std::string& dreskal, int source, std::string& output) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    if (fchdir(c.menu_fd) != 0) _exit(1);
    setenv("PWD", c.menu_dir.c_str(), 1);
    keep_open_in_child(source);
    setenv("TALVERN_SOURCE_FD", std::to_string(source).c_str(), 1);
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    // With safe answers also the warnings of answers that the menu would
    // refuse, as the POSIX shell that runs the batch files quotes them.
    const char* words[] = {dreskal.c_str(), "--quiet",
                           c.safe_answers ? "--extra-warnings=posix" : nullptr, nullptr};
    execv(dreskal.c_str(), const_cast<char* const*>(words));
    _exit(127);
  }
  close(pipe_ends[1]);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_ends[0]);
  return child < 0 ? 1 : wait_for(child);
}

// Marks now as the time the source was last looked at; false when no mark
// was there before. The mark's own time stamp is compared, as the file
// system gives the source's.
bool source_seen_time(cycle& c, long long& seen) {
  file_status status{};
  if (file_status_at(c.work_fd, "source-seen", false, status) != lookup_result::found) return false;
  seen = status.modified_ns;
  return true;
}

void mark_source_seen(cycle& c) {
  unlinkat(c.work_fd, "source-seen", 0);
  int handle = openat(c.work_fd, "source-seen", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle >= 0) close(handle);
}

// The source looked at before the first menu (`start`) and at every
// return: false when no menu can be shown.
bool check_source(cycle& c, bool start) {
  if (c.menu_fd < 0 || c.data_only || c.no_compile) return true;
  const std::string source_file = c.menu_dir + "/TALVERN.TXT";
  const std::string data_file = c.menu_dir + "/TALVERN.DAT";
  file_status source{}, data{};
  bool have_source = regular_at(c.menu_fd, "TALVERN.TXT", &source);
  bool data_there = file_status_at(c.menu_fd, "TALVERN.DAT", true, data) == lookup_result::found;
  long long seen = 0;
  bool was_seen = source_seen_time(c, seen);
  if (have_source && (!data_there || source.modified_ns > data.modified_ns) &&
      (!was_seen || source.modified_ns > seen)) {
    place_facts facts = facts_of(c.menu_fd, c.user);
    std::string source_owner;
    std::string not_compiled = no_compile_reason(facts, c.user, source_owner);
    mark_source_seen(c);
    bool data_regular = regular_at(c.menu_fd, "TALVERN.DAT");
    if (!not_compiled.empty()) {
      if (data_regular) {
        say(data_file + " is older than its source TALVERN.TXT (owner: " + source_owner +
            "), which is not compiled automatically: " + not_compiled + "; the older menu is shown");
      } else {
        say("no TALVERN.DAT in " + c.menu_dir + ", and its TALVERN.TXT (owner: " + source_owner +
            ") is not compiled automatically: " + not_compiled);
        return false;
      }
    } else if (faccessat(c.menu_fd, ".", W_OK, 0) == 0) {
      std::string dreskal = c.launcher_dir + "/dreskal";
      if (access(dreskal.c_str(), X_OK) != 0) dreskal = find_program("dreskal");
      if (dreskal.empty()) {
        say("cannot find the menu compiler dreskal to compile " + source_file);
        return false;
      }
      // The compiler reads the very source judged here, in the very
      // directory opened here.
      lookup_result why;
      int handle = file_open_read_at(c.menu_fd, "TALVERN.TXT", true, why);
      file_status opened{};
      std::string output;
      int built = 1;
      if (handle >= 0 && file_status_of(handle, opened) && opened.is_regular &&
          opened.device == source.device && opened.inode == source.inode)
        built = run_compiler(c, dreskal, handle, output);
      if (handle >= 0) close(handle);
      fwrite(output.data(), 1, output.size(), stdout);
      fflush(stdout);
      bool reported = compiler_reported(output);
      if (built != 0 || !regular_at(c.menu_fd, "TALVERN.DAT")) {
        if (start || !regular_at(c.menu_fd, "TALVERN.DAT")) {
          say(source_file + " could not be compiled (see the messages above); no menu is started");
          return false;
        }
        say(source_file + " could not be compiled (see the messages above); the older menu is shown");
        wait_after_messages(c, "the build failed");
      } else if (reported) {
        wait_after_messages(c, "see the compiler's messages above");
      }
    } else if (data_regular) {
      say(data_file +
          " is older than its source TALVERN.TXT, which cannot be compiled here (the directory is not "
          "writable); the older menu is shown");
    } else {
      say("no TALVERN.DAT in " + c.menu_dir +
          ", and its TALVERN.TXT cannot be compiled there (the directory is not writable)");
      return false;
    }
  }
  if (!regular_at(c.menu_fd, "TALVERN.DAT")) {
    say("no TALVERN.DAT in " + c.menu_dir);
    return false;
  }
  return true;
}

// ---- The menu place ----

// Finds and opens the menu place; false (after the message) when the cycle
// cannot start.
bool choose_place(cycle& c) {
  if (c.opts.have_menu_dir) {
    if (c.opts.menu_dir.empty()) {
      say("--menu-dir needs a directory");
      return false;
    }
    std::string path = logical_path(c.start_dir, c.opts.menu_dir);
    int directory = file_open_directory(path.c_str());
    if (directory < 0) {
      say("no such directory: " + c.opts.menu_dir);
      return false;
    }
    if (!holds_menu(directory)) {
      say("no TALVERN.DAT or TALVERN.TXT in " + path);
      close(directory);
      return false;
    }
    c.menu_dir = path;
    c.menu_fd = directory;
    return true;
  }
  std::set<std::pair<unsigned long long, unsigned long long>> judged;
  auto try_place = [&](const std::string& path, bool data_alone) {
    int directory = file_open_directory(path.c_str());
    if (directory < 0) return false;
    bool holds = data_alone ? regular_at(directory, "TALVERN.DAT") : holds_menu(directory);
    file_status status{};
    file_status_of(directory, status);
    auto key = std::make_pair(status.device, status.inode);
    if (!holds || judged.count(key)) {
      close(directory);
      return false;
    }
    judged.insert(key);
    if (!trusted_place(directory, path, c.user)) {
      close(directory);
      return false;
    }
    c.menu_dir = path;
    c.menu_fd = directory;
    c.data_only = data_alone;
    return true;
  };
  if (try_place(c.start_dir, false)) return true;
  // Only absolute directories count; a relative or empty setting is left
  // out, and the defaults take its place.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::string home_dir;
  if (config_home && config_home[0] == '/')
    home_dir = config_home;
  else if (const char* home = std::getenv("HOME"); home && *home)
    home_dir = std::string(home) + "/.config";
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string candidates = home_dir + (home_dir.empty() ? "" : ":") + (dirs && *dirs ? dirs : "/etc/xdg");
  size_t at = 0;
  while (at <= candidates.size() && !candidates.empty()) {
    size_t end = candidates.find(':', at);
    if (end == std::string::npos) end = candidates.size();
    std::string candidate = candidates.substr(at, end - at);
    at = end + 1;
    if (candidate.empty() || candidate[0] != '/') continue;
    if (try_place(logical_path("/", candidate + "/talvern"), false)) return true;
  }
  // Last, the data file along PATH, as the menu program's own search would
  // find it, judged as every other place: the menu program is handed the
  // file and never looks along PATH itself.
  if (const char* path = std::getenv("PATH")) {
    std::string entries = path;
    at = 0;
    while (at <= entries.size()) {
      size_t end = entries.find(':', at);
      if (end == std::string::npos) end = entries.size();
      std::string entry = entries.substr(at, end - at);
      at = end + 1;
      if (try_place(logical_path(c.start_dir, entry), true)) return true;
    }
  }
  return true;
}

// Reads the menu's talvern-run.conf; false (after the message) when the
// cycle cannot start.
bool read_settings(cycle& c) {
  if (c.menu_fd < 0 || c.data_only) return true;
  const std::string conf_file = c.menu_dir + "/talvern-run.conf";
  file_status own{};
  if (file_status_at(c.menu_fd, "talvern-run.conf", false, own) == lookup_result::missing) return true;
  file_status named{};
  bool exists = file_status_at(c.menu_fd, "talvern-run.conf", true, named) == lookup_result::found;
  if (exists && !named.is_regular) {
    say(conf_file + " is not a regular file; nothing is started");
    return false;
  }
  lookup_result why;
  int handle = file_open_read_at(c.menu_fd, "talvern-run.conf", true, why);
  file_status opened{};
  std::string text;
  bool readable = handle >= 0 && file_status_of(handle, opened);
  if (readable && !opened.is_regular) {
    close(handle);
    say(conf_file + " is not a regular file; nothing is started");
    return false;
  }
  char buffer[4096];
  while (readable) {
    ssize_t n = read(handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readable = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (handle >= 0) close(handle);
  if (!readable) {
    say(conf_file + " cannot be read; nothing is started");
    return false;
  }
  conf_settings settings;
  int line_number = 0;
  std::string setting;
  if (!read_conf(text.data(), text.size(), settings, line_number, setting)) {
    say(conf_file + ", line " + std::to_string(line_number) + ": unknown setting \"" + setting +
        "\"; nothing is started");
    return false;
  }
  c.safe_answers |= settings.safe_answers;
  c.no_compile |= settings.no_compile;
  c.allow_command |= settings.allow_command;
  return true;
}

// ---- The terminal ----

// After a talvern that ended by a signal: the terminal settings saved
// before it, the mouse reports off, the normal screen and a visible cursor.
void give_terminal_back(const termios* saved) {
  if (!saved) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, saved);
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return;
  static const char back[] = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l\033[?1049l\033[?25h";
  fflush(stdout);
  (void)!write(STDOUT_FILENO, back, sizeof back - 1);
}

// ---- The batch file ----

// The cycle's own definitions, put before the first command line on that
// line itself, so that the shell's line numbers are the entry's.
constexpr const char DEFINITIONS[] =
    "pause() { printf 'Press Enter to continue . . .'; read -r talvern_run_dummy; }; ";

bool read_whole(int directory, const char* name, std::string& text) {
  lookup_result why;
  int handle = file_open_read_at(directory, name, false, why);
  if (handle < 0) return false;
  file_status status{};
  bool ok = file_status_of(handle, status) && status.is_regular;
  char buffer[4096];
  while (ok) {
    ssize_t n = read(handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(handle);
  return ok;
}

std::vector<std::string> words_of(const char* text, size_t length) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < length) {
    while (at < length && text[at] == ' ') ++at;
    size_t end = at;
    while (end < length && text[end] != ' ') ++end;
    if (end > at) words.emplace_back(text + at, end - at);
    at = end;
  }
  return words;
}

// Starts talvern with the arguments, handing over the data file checked
// here and the Escape note; returns its exit status, and whether it noted
// Escape.
int run_menu(cycle& c, const std::vector<std::string>& arguments, bool& escaped) {
  escaped = false;
  int data = -1;
  if (c.menu_fd >= 0) {
    lookup_result why;
    data = file_open_read_at(c.menu_fd, "TALVERN.DAT", true, why);
    file_status status{};
    if (data >= 0 && (!file_status_of(data, status) || !status.is_regular)) {
      close(data);
      data = -1;
    }
  }
  // The name in talvern's working directory leads to the descriptor it
  // inherits, for a menu program that opens TALVERN.DAT by name.
  unlinkat(c.work_fd, "TALVERN.DAT", 0);
  if (data >= 0) (void)!symlinkat(("/dev/fd/" + std::to_string(data)).c_str(), c.work_fd, "TALVERN.DAT");
  int note[2] = {-1, -1};
  if (pipe2(note, O_CLOEXEC | O_NONBLOCK) != 0) note[0] = note[1] = -1;
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    if (fchdir(c.work_fd) != 0) _exit(1);
    if (c.safe_answers)
      setenv("TALVERN_SAFE_ANSWERS", "1", 1);
    else
      unsetenv("TALVERN_SAFE_ANSWERS");
    // Escape and a failure both end talvern with exit code 1; on Escape
    // it writes to this descriptor (a menu program that knows no
    // descriptor makes the file named beside it, in the private
    // directory).
    keep_open_in_child(note[1]);
    if (note[1] >= 0) setenv("TALVERN_ESCAPE_FD", std::to_string(note[1]).c_str(), 1);
    setenv("TALVERN_ESCAPE_NOTE", (c.work + "/escaped").c_str(), 1);
    // The answers given in this cycle, for Up at a question.
    setenv("TALVERN_ANSWER_HISTORY", (c.work + "/answers").c_str(), 1);
    // PATH for talvern, which runs in the private directory: relative
    // entries are made to name what they name from the start directory.
    if (const char* path = std::getenv("PATH")) {
      std::string entries = path, rebased;
      size_t at = 0;
      for (bool first = true; at <= entries.size(); first = false) {
        size_t end = entries.find(':', at);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(at, end - at);
        if (!entry.empty() && entry[0] != '/') entry = c.start_dir + "/" + entry;
        rebased += (first ? "" : ":") + entry;
        at = end + 1;
      }
      setenv("PATH", rebased.c_str(), 1);
    }
    keep_open_in_child(data);
    setenv("TALVERN_DATA_FD", data >= 0 ? std::to_string(data).c_str() : "", 1);
    std::vector<const char*> words = {c.talvern.c_str()};
    for (const std::string& word : arguments) words.push_back(word.c_str());
    words.push_back(nullptr);
    execv(c.talvern.c_str(), const_cast<char* const*>(words.data()));
    _exit(127);
  }
  if (note[1] >= 0) close(note[1]);
  int code = child < 0 ? 1 : wait_for(child);
  if (data >= 0) close(data);
  char byte;
  if (note[0] >= 0) {
    escaped = read(note[0], &byte, 1) == 1;
    close(note[0]);
  }
  if (!escaped) escaped = faccessat(c.work_fd, "escaped", F_OK, AT_SYMLINK_NOFOLLOW) == 0;
  return code;
}

int run_commands(cycle& c, const std::string& commands) {
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(c.start_dir.c_str()) != 0) _exit(1);
    const char* words[] = {"/bin/sh", "-c", commands.c_str(), "menu entry", nullptr};
    execv("/bin/sh", const_cast<char* const*>(words));
    _exit(127);
  }
  return child < 0 ? 1 : wait_for(child);
}

int run_cycle(cycle& c, std::vector<std::string> arguments) {
  bool batch_one = writes_batch_one(arguments);
  int code = 0;
  for (;;) {
    const char* batch_name = batch_one ? batchfile::FILE_ONE : batchfile::FILE_TWO;
    unlinkat(c.work_fd, batch_name, 0);
    unlinkat(c.work_fd, "escaped", 0);
    termios saved{};
    bool have_saved = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    bool escaped = false;
    code = run_menu(c, arguments, escaped);
    if (code > 128) give_terminal_back(have_saved ? &saved : nullptr);
    end_if_signalled(c);
    if (code == 1 && escaped) {
      code = 0;
      break;
    }
    if (code > 128) {
      say("talvern was ended by signal " + signal_name(code - 128) + "; the terminal settings are put back");
      break;
    }
    if (code != 0) break;
    std::string text;
    if (faccessat(c.work_fd, batch_name, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      say(std::string("talvern ended without writing ") + batch_name);
      code = 1;
      break;
    }
    batchfile::batch_text batch{};
    if (!read_whole(c.work_fd, batch_name, text) || !batchfile::read_batch_text(text.data(), text.size(), &batch)) {
      say(std::string(batch_name) + " is not a batch file as talvern writes them; nothing was run");
      code = 1;
      break;
    }
    // The restart line names the program and its arguments, all of them
    // plain words read above: they become the arguments of the next
    // talvern.
    arguments = words_of(batch.restart_text + 7, batch.restart_length - 7);
    batch_one = writes_batch_one(arguments);
    if (batch.chain_names_one != batch_one) {
      say("the chain line of the batch file does not name the file the restart writes; nothing was run");
      code = 1;
      break;
    }
    std::string commands = DEFINITIONS;
    commands.append(batch.commands, batch.commands_length);
    if (!commands.empty() && commands.back() == '\n') commands.pop_back();
    int status = run_commands(c, commands);
    end_if_signalled(c);
    if (status != 0) {
      std::string prompt = std::string(PROGRAM_NAME) + ": the commands ended with exit status " +
                           std::to_string(status) + "; press Enter for the menu";
      (void)!write(STDERR_FILENO, prompt.data(), prompt.size());
      read_line(c);
    }
    if (!check_source(c, false)) {
      code = 1;
      break;
    }
  }
  return code;
}

std::string own_file() {
  char buffer[FILE_PATH_SIZE];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  buffer[n] = 0;
  return buffer;
}

std::string real_path(const std::string& path) {
  char buffer[FILE_PATH_SIZE];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

int run_launcher(int argc, char** argv) {
  cycle c;
  std::string message;
  switch (read_options(argc, argv, c.opts, message)) {
    case options_outcome::help: std::fputs(USAGE, stdout); return 0;
    case options_outcome::version: std::printf("%s %s\n", PROGRAM_NAME, datafile::PROGRAM_VERSION); return 0;
    case options_outcome::failed: say(message); return 1;
    case options_outcome::run: break;
  }
  c.safe_answers = c.opts.safe_answers;
  c.allow_command = c.opts.allow_command;
  c.no_compile = c.opts.no_compile;
  if (c.opts.lines) setenv("TALVERN_LINES", "1", 1);
  if (c.opts.cursor_on_bar) setenv("TALVERN_CURSOR_ON_BAR", "1", 1);
  if (c.opts.no_mouse) setenv("TALVERN_NO_MOUSE", "1", 1);
  yes_no safe = environment_setting("TALVERN_SAFE_ANSWERS", std::getenv("TALVERN_SAFE_ANSWERS"), message);
  if (safe == yes_no::invalid) {
    say(message);
    return 1;
  }
  yes_no allow = environment_setting("TALVERN_ALLOW_COMMAND", std::getenv("TALVERN_ALLOW_COMMAND"), message);
  if (allow == yes_no::invalid) {
    say(message);
    return 1;
  }
  if (safe == yes_no::yes) c.safe_answers = true;
  if (allow == yes_no::yes) c.allow_command = true;

  c.self = own_file();
  c.launcher_dir = c.self.substr(0, c.self.rfind('/'));
  if (c.launcher_dir.empty()) c.launcher_dir = "/";
  c.talvern = c.launcher_dir + "/talvern";
  c.start_dir = start_directory();
  if (c.start_dir.empty()) return 1;
  c.user = geteuid();

  if (!choose_place(c) || !read_settings(c)) return 1;

  // ---- Called as a login shell with a command ----
  const std::vector<std::string>& words = c.opts.words;
  if (!words.empty() && words[0] == "-c") {
    if (!c.allow_command) {
      say("this account runs a menu; it does not carry out commands given with -c (see talvern-run(1), "
          "--allow-command)");
      return 1;
    }
    if (words.size() < 2) {
      say("-c needs a command");
      return 1;
    }
    std::vector<const char*> shell = {"/bin/sh", "-c"};
    for (size_t i = 1; i < words.size(); ++i) shell.push_back(words[i].c_str());
    shell.push_back(nullptr);
    execv("/bin/sh", const_cast<char* const*>(shell.data()));
    return 127;
  }

  std::vector<std::string> arguments;
  if (!first_menu_words(words, arguments, message)) {
    say(message);
    return 1;
  }
  if (access(c.talvern.c_str(), X_OK) != 0) {
    say("cannot find the menu program " + c.talvern);
    return 1;
  }

  // ---- The private working directory ----
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/talvern-run.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) {
    say("cannot make a private working directory");
    return 1;
  }
  c.work = name.data();
  c.work_fd = open(c.work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (c.work_fd < 0 || fchmod(c.work_fd, 0700) != 0) {
    rmdir(c.work.c_str());
    return 1;
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_ending_signal;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  if (!check_source(c, true)) finish(c, 1);

  // ---- The user's shell for the commands ----
  // $SHELL, or the passwd entry's; /bin/sh when that is this launcher (a
  // login menu) or cannot be run.
  std::string user_shell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  if (user_shell.empty()) {
    char buffer[16384];
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) user_shell = found->pw_shell;
  }
  if (user_shell.empty() || user_shell[0] != '/' || real_path(user_shell) == c.self ||
      access(user_shell.c_str(), X_OK) != 0)
    user_shell = "/bin/sh";
  setenv("TALVERN_SHELL", user_shell.c_str(), 1);

  // Ctrl-C ends the running command (which gets the signal itself); the
  // cycle goes on with the menu.
  action.sa_handler = on_interrupt;
  sigaction(SIGINT, &action, nullptr);

  finish(c, run_cycle(c, arguments));
}

}  // namespace launcher
