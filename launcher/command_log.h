// The command log: one record for every command that the cycle runs, in
// the system log or appended to a file, so that "who ran what from the
// menu, and when" has an answer. A record is one line of fields:
//
//   time=2027-01-04T09:05:00+0100 user="alice" terminal="/dev/pts/3"
//   menu="/etc/xdg/talvern" entry="System / Uptime" command="uptime"
//
// (one line; a command= field for every command line of the batch file).
// A quoted field has \ " and ^ written as \\ \" \^ and then every control
// character in its visible form (^[ for ESC, \x9b for a C1 control), so
// nothing in a record can end the line, move a terminal's cursor or be read
// as another field, and the bytes can be told back. A terminal that the
// cycle does not run on is terminal=none; a choice that the menu did not
// note is entry=unknown.
//
// The log never stops the menu and never loses a command: a record that
// cannot be written is told once on the terminal, and the command runs.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/choice_note.h"
#include "platform/files.h"

namespace launcher {

// ---- The settings ------------------------------------------------------------------

enum class log_place { none, system, file };

struct log_settings {
  log_place place = log_place::none;
  std::string file;          // for log_place::file: an absolute path
  bool answers = true;       // log-answers off: each answer as ***
  std::string system_socket = "/dev/log";  // where the system log takes its records
};

// ---- Records -----------------------------------------------------------------------

// What one record tells.
struct record_facts {
  time_t when = 0;
  std::string user;
  std::string terminal;       // empty: none
  std::string menu_dir;
  bool entry_known = false;
  std::vector<std::string> entry_path;  // the main-menu entry's name, then the submenu entry's
  std::vector<std::string> command_lines;  // as the batch file holds them (answers hidden as asked)
};

// The local time as a record gives it: 2027-01-04T09:05:00+0100.
std::string record_time(time_t when);

// A text as a quoted field gives it (with the quotes).
std::string quoted_field(const std::string& text);

// The record's line, without its line end.
std::string format_record(const record_facts& facts);

// The command lines of a batch file's commands (`length` bytes, each line
// ended by LF, as batchfile::read_batch_text leaves them), as a record
// writes them. With `answers` they are as they stand; without, the bytes of
// each answer that the note places in them are *** instead, and without a
// note (null, or one whose places do not lie in the lines one after the
// other) each whole line is ***.
std::vector<std::string> logged_lines(const char* commands, size_t length,
                                      const choicenote::note* note, bool answers);

// ---- The log file ------------------------------------------------------------------

// Why the opened log file is not written to ("it belongs to alice"), or an
// empty text when it is: a regular file with one name, owned by the user
// (or by root), that nobody else may write (`group_alone`: the user is the
// only member of its group).
std::string log_file_refusal(const file_status& opened, unsigned user, bool group_alone,
                             const std::string& owner);

// The outcome of one write.
struct log_result {
  bool written = false;
  bool refused = false;  // the file opened is not one that is written to
  std::string why;       // when not written: the reason, as a message gives it
};

// Appends the record and a line end to the file: opened for appending
// (created with mode 0600), never through a symbolic link, and written only
// when log_file_refusal takes what was opened.
log_result append_to_log_file(const std::string& path, const std::string& record, unsigned user);

// Opens (or creates) the log file as append_to_log_file does and closes it
// again without writing: `written` when a record could go there.
log_result probe_log_file(const std::string& path, unsigned user);

// Sends the record to the system log at `socket_path` (a datagram socket,
// as syslog(3) writes: facility user, level info, the tag talvern-run with
// the process id, the local time of `when`).
log_result send_to_system_log(const std::string& socket_path, const std::string& record, time_t when,
                              pid_t pid);

// The system log's line for the record: <14>Jan  4 09:05:00 talvern-run[pid]: record
std::string system_log_line(const std::string& record, time_t when, pid_t pid);

// ---- The log of a cycle ------------------------------------------------------------

struct command_log {
  log_settings settings;
  bool told = false;  // a failure has been told on the terminal
};

// The name of the log in messages: "the command log FILE", or "the system
// log (/dev/log)".
std::string log_name(const log_settings& settings);

// Writes the record where the settings say (nothing without a log). A
// failure gives the message to show in `message` the first time only;
// false when nothing is to be shown.
bool write_record(command_log& log, const std::string& record, time_t when, pid_t pid,
                  unsigned user, std::string& message);

// The message of a failed write (without the program's name).
std::string failure_message(const log_settings& settings, const log_result& result);

}  // namespace launcher
