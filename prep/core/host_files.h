// prep/core: the menu compiler's host services, the only place where it
// speaks to the operating system beyond the C library's streams: the
// source file, the scratch file, the checks on the data file's name, the
// temporary data file that replaces the old one in one step, the
// termination signals, and whether the output goes to a terminal. One
// implementation per host: host_files_posix.cpp (Linux) and
// host_files_win32.cpp (the Windows console build).
#pragma once

#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace dreskal {

// ---- Termination signals -------------------------------------------------------

// The signals after which a run removes its temporary data file before it
// ends (128 + the signal's number is the exit status its parent sees).
#ifdef _WIN32
constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM};
#else
constexpr int TERMINATION_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};
#endif

// The termination signals held back while a temporary file is created,
// renamed or removed, so that the record of whether it exists is always
// right when a signal's handler reads it.
struct held_signals {
#ifndef _WIN32
  sigset_t before;
#endif
};
void hold_signals(held_signals& held);
void release_signals(const held_signals& held);

// The actions of the termination signals before a run, given back after it.
struct signal_actions {
#ifdef _WIN32
  void (*old[std::size(TERMINATION_SIGNALS)])(int) = {};
#else
  struct sigaction old[std::size(TERMINATION_SIGNALS)];
#endif
  bool installed[std::size(TERMINATION_SIGNALS)] = {};
};
// Calls `handler` on a termination signal, with the others held while it
// runs. A signal that the caller ignores (as for a command run with nohup,
// or in the background) stays ignored.
void catch_termination_signals(void (*handler)(int), signal_actions& saved);
void restore_termination_signals(const signal_actions& saved);
// From a signal's handler: ends the process through the signal itself, so
// that its parent sees it.
[[noreturn]] void end_through_signal(int signal_number);

// ---- The source file ----------------------------------------------------------------

enum class source_kind { opened, missing, not_regular };

// Opens the menu source `name` for reading into `file` (null unless
// opened). Only a regular file, reached through links or not, is opened: a
// FIFO, a device or a directory is refused at once, without waiting for a
// writer and without reading from it.
source_kind open_source_file(const char* name, std::FILE*& file);

// ---- The scratch file --------------------------------------------------------------

// Creates the scratch file: a file of this run alone, in the current
// directory, open for reading and writing. It is made without a name (or
// under a fresh unique name that is removed at once, or removed when it is
// closed), so it is never shared with another run, never reached through a
// link, never opened by anybody else, and vanishes when it is closed or the
// process ends. A file named "TALVERN.$$$" is not looked at. Null on failure.
std::FILE* create_scratch_file();
// The size of the open file in bytes, or -1.
long stream_size(std::FILE* stream);
// Closes the stream; removes `name` as well when that is a regular file and
// the very file that the stream wrote (one that has a name at all).
void close_and_remove_if_named(const char* name, std::FILE* stream);
// True when `name` names the very file that the open stream reads or writes
// (not just one with the same contents).
bool is_same_file(const char* name, std::FILE* stream);

// ---- The data file ---------------------------------------------------------------

enum class target_kind { usable, foreign_link, not_regular };

// The file that a build of `object_name` replaces, in `replace_name`:
// `object_name`, or, when that is a symbolic link, the file it leads to (as
// writing to the name would). Every link on the way must be one that may be
// followed: in every directory, only a link that belongs to the user or to
// root is (anybody who may write to a shared directory could have put any
// other there). A name that ends at something other than a regular file or a
// directory is not replaced. A link that leads nowhere (or round in a loop)
// is itself replaced.
target_kind choose_replace_name(const std::string& object_name, std::string& replace_name);
// The directory part of `name`, with its trailing separator, or "".
std::string directory_part(const std::string& name);
// Creates a new empty file named `prefix` and a unique ending in the
// directory of `beside`, open for writing to the user alone; its name goes to
// `temp_name`. The handle, or -1.
int create_temp_beside(const std::string& beside, const char* prefix, std::string& temp_name);
// The mode that the finished file is to get: that of `replaced` when the user
// owns that regular file, without its set-user-ID, set-group-ID and sticky
// bits; otherwise the usual mode of a newly created file, with the read bits
// of `replaced` added when that is another user's regular file (so that a
// menu shared by a team stays readable by the others whatever the umask of
// the member who rebuilt it; never a write or execute bit of theirs).
unsigned new_file_mode(const std::string& replaced);
// Writes all `count` bytes to the handle and makes them durable; false on
// any failure.
bool write_durable(int handle, const void* bytes, size_t count);
// Gives the open file its mode (a host without such modes ignores it).
void set_file_mode(int handle, unsigned mode);
// Closes the handle; false when the host reports a failure.
bool close_file(int handle);
// Puts the closed file `from` in the place of `to` in one step, replacing
// `to` when it exists. False on failure, with both files as they were.
bool replace_file(const char* from, const char* to);
// Removes the file `name`; safe to call from a signal's handler.
void remove_file(const char* name);

// ---- The console -----------------------------------------------------------------

// True when the stream goes to a terminal or console window rather than to a
// file, a pipe or a null device.
bool is_terminal(std::FILE* stream);
// Writes `length` bytes of a message to standard output. On Windows a
// message for a console window goes through the console's wide-character
// output when it is UTF-8 outside ASCII (prep/core/console_text.h), so the
// console shows its characters whatever its code page; to a file or a pipe,
// and on Linux, the bytes go out as they are.
void write_output(const char* bytes, size_t length);

}  // namespace dreskal
