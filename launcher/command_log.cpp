#include "launcher/command_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/visible_text.h"
#include "launcher/decisions.h"

namespace launcher {

namespace {

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

std::string record_time(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char text[64];
  size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return std::string(text, n);
}

std::string quoted_field(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '^') escaped += '\\';
    escaped += c;
  }
  return "\"" + visible::text(escaped) + "\"";
}

std::string format_record(const record_facts& facts) {
  std::string record = "time=" + record_time(facts.when);
  record += " user=" + quoted_field(facts.user);
  record += " terminal=" + (facts.terminal.empty() ? std::string("none") : quoted_field(facts.terminal));
  record += " menu=" + quoted_field(facts.menu_dir);
  if (facts.entry_known) {
    std::string path;
    for (size_t i = 0; i < facts.entry_path.size(); ++i) path += (i ? " / " : "") + facts.entry_path[i];
    record += " entry=" + quoted_field(path);
  } else {
    record += " entry=unknown";
  }
  for (const std::string& line : facts.command_lines) record += " command=" + quoted_field(line);
  return record;
}

std::vector<std::string> logged_lines(const char* commands, size_t length,
                                      const choicenote::note* note, bool answers) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < length) {
    const void* found = std::memchr(commands + at, '\n', length - at);
    size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - commands) : length;
    lines.emplace_back(commands + at, end - at);
    at = end + 1;
  }
  if (answers) return lines;
  // The places in order, each within its line and after the one before.
  bool placed = note != nullptr;
  for (int i = 0; placed && i < note->span_count; ++i) {
    const choicenote::answer_span& span = note->spans[i];
    if (span.line >= lines.size() || span.start + span.length > lines[span.line].size() ||
        span.length == 0) {
      placed = false;
    } else if (i > 0) {
      const choicenote::answer_span& before = note->spans[i - 1];
      if (span.line < before.line || (span.line == before.line && span.start < before.start + before.length))
        placed = false;
    }
  }
  if (!placed) {
    for (std::string& line : lines) line = "***";
    return lines;
  }
  // From the last place back, so that the places before stay where they are.
  for (int i = note->span_count - 1; i >= 0; --i) {
    const choicenote::answer_span& span = note->spans[i];
    lines[span.line].replace(span.start, span.length, "***");
  }
  return lines;
}

std::string log_file_refusal(const file_status& opened, unsigned user, bool group_alone,
                             const std::string& owner) {
  if (!opened.is_regular) return "it is not a regular file";
  if (opened.uid != user && opened.uid != 0) return "it belongs to " + owner;
  if (others_may_write(opened, group_alone)) return "others may write it";
  if (opened.links != 1) return "it has more than one name";
  return "";
}

namespace {

// The log file opened for appending and taken by log_file_refusal; -1 (and
// the reason in `result`) otherwise.
int open_log_file(const std::string& path, unsigned user, log_result& result) {
  // Never through a link, never waiting on a FIFO, never taking a terminal.
  int handle = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0600);
  if (handle < 0) {
    int error = errno;
    struct stat own;
    bool stands = lstat(path.c_str(), &own) == 0;
    if (error == ELOOP && stands && S_ISLNK(own.st_mode)) {
      result.refused = true;
      result.why = "it is a symbolic link";
    } else if ((error == ENXIO || error == EISDIR) && stands && !S_ISREG(own.st_mode)) {
      // A FIFO without a reader, a directory.
      result.refused = true;
      result.why = "it is not a regular file";
    } else {
      result.why = error_text(error);
    }
    return -1;
  }
  file_status opened{};
  if (!file_status_of(handle, opened)) {
    result.why = error_text(errno);
    close(handle);
    return -1;
  }
  char owner[256];
  user_name(opened.uid, owner, sizeof owner);
  bool alone = (opened.mode & 0020) && group_has_only(opened.gid, user);
  std::string refusal = log_file_refusal(opened, user, alone, owner);
  if (!refusal.empty()) {
    result.refused = true;
    result.why = refusal;
    close(handle);
    return -1;
  }
  return handle;
}

}  // namespace

log_result probe_log_file(const std::string& path, unsigned user) {
  log_result result;
  int handle = open_log_file(path, user, result);
  if (handle < 0) return result;
  close(handle);
  result.written = true;
  return result;
}

log_result append_to_log_file(const std::string& path, const std::string& record, unsigned user) {
  log_result result;
  int handle = open_log_file(path, user, result);
  if (handle < 0) return result;
  std::string line = record + "\n";
  ssize_t n;
  do {
    n = write(handle, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : 0;
  bool closed = close(handle) == 0;
  if (n != static_cast<ssize_t>(line.size())) {
    result.why = n < 0 ? error_text(error) : "the record was written only in part";
    return result;
  }
  if (!closed) {
    result.why = error_text(errno);
    return result;
  }
  result.written = true;
  return result;
}

std::string system_log_line(const std::string& record, time_t when, pid_t pid) {
  struct tm local {};
  localtime_r(&when, &local);
  // The month's name in the C locale's form, whatever the user's.
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", MONTHS[local.tm_mon % 12], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  // Facility user (1) and level info (6): 1 * 8 + 6.
  return "<14>" + std::string(stamp) + " " + PROGRAM_NAME + "[" + std::to_string(pid) + "]: " + record;
}

log_result send_to_system_log(const std::string& socket_path, const std::string& record, time_t when,
                              pid_t pid) {
  log_result result;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) {
    result.why = error_text(ENAMETOOLONG);
    return result;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  int handle = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    result.why = error_text(errno);
    return result;
  }
  std::string line = system_log_line(record, when, pid);
  ssize_t n = -1;
  if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    do {
      n = send(handle, line.data(), line.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
  }
  int error = errno;
  close(handle);
  if (n != static_cast<ssize_t>(line.size())) {
    result.why = n < 0 ? error_text(error) : "the record was sent only in part";
    return result;
  }
  result.written = true;
  return result;
}

std::string log_name(const log_settings& settings) {
  if (settings.place == log_place::file) return "the command log " + settings.file;
  return "the system log (" + settings.system_socket + ")";
}

std::string failure_message(const log_settings& settings, const log_result& result) {
  if (result.refused)
    return log_name(settings) + " is not used: " + result.why + "; the commands are run without a record";
  return log_name(settings) + " cannot be written (" + result.why + "); the commands are run without a record";
}

bool write_record(command_log& log, const std::string& record, time_t when, pid_t pid, unsigned user,
                  std::string& message) {
  log_result result;
  switch (log.settings.place) {
    case log_place::none: return false;
    case log_place::file: result = append_to_log_file(log.settings.file, record, user); break;
    case log_place::system: result = send_to_system_log(log.settings.system_socket, record, when, pid); break;
  }
  if (result.written || log.told) return false;
  log.told = true;
  message = failure_message(log.settings, result);
  return true;
}

}  // namespace launcher
