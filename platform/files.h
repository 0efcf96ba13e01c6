// The host's file services of both programs, the only place where either
// speaks to the operating system about files beyond the C library's
// streams. For the menu program: handles that never translate line ends,
// the batch files made anew, the candidates of the search along a PATH value
// and, on Windows, the menu's folder that bare file names are taken in. For
// the compiler: its source file, its scratch file, the checks on the data
// file's name, the temporary data file that replaces the old one in one
// step, the termination signals held off meanwhile, and its standard
// output. Both make their temporary files one way: an exclusive create of a
// fresh name beside the file they stand for (`file_create_beside`). One
// implementation per host: files_posix.cpp (Linux) and files_win32.cpp (the
// Windows console build); a program links exactly one of them. Nothing here
// allocates.
#pragma once

#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#ifndef _WIN32
#include <signal.h>
#endif

// The longest path name the host opens, with its terminator.
#ifdef PATH_MAX
constexpr size_t FILE_PATH_SIZE = PATH_MAX;
#else
constexpr size_t FILE_PATH_SIZE = 4096;
#endif

// ---- Handles ---------------------------------------------------------------

// Opens an existing regular file for reading, without text translation.
// Returns the handle, or -1 when the file cannot be opened or is not a
// regular file. Anything else of the name (a directory, a FIFO, a device) is
// passed over without being waited on.
int file_open_read(const char* path);
// Makes the file `path` anew for writing, without text translation, with the
// mode that the umask leaves of read and write for all: whatever stood under
// the name (a link, a file of another user) is replaced, never written
// through. Programs started later do not inherit the handle. Returns -1 when
// it cannot be made, with nothing left behind.
int file_create_new(const char* path);
// The size of the open file in bytes, or -1.
long file_size(int handle);
// Moves the handle's position to `position`; false on failure.
bool file_seek(int handle, uint32_t position);
// Reads up to `count` bytes; returns how many (0 at the end), or -1 on an
// error. An interrupted read is tried again.
long file_read(int handle, void* buffer, size_t count);
// Writes up to `count` bytes; returns how many, or -1 on an error. An
// interrupted write is tried again.
long file_write(int handle, const void* buffer, size_t count);
// Closes the handle; false when the host reports a failure (data lost).
bool file_close(int handle);

// ---- Outputs made anew ------------------------------------------------------

// A file that a program writes whole (a batch file, the answer history, a
// picture, the Escape note): written to a new file beside its name and put
// in its place only when complete, and only over a regular file (or where
// nothing stands), so that a failure or an abandoned write leaves the old
// file as it was. A character device or a FIFO under the name (through
// links of the user's own or root's) is written in place instead: a picture
// of /dev/stdout is printed. A link on the way, in the directories as at
// the name itself, is followed only when it is the user's own or root's and
// has no second name (a hard link to root's link made by somebody else is
// not root's); another's is refused, and so is anything else under the name.
enum class output_kind { opened, foreign_link, not_regular, failed };
struct output_file {
  int handle;                    // where the bytes go; -1 for none
  bool in_place;                 // a device or a FIFO, written directly
  int directory;                 // the directory of the name (POSIX), held open; -1 for none
  char name[FILE_PATH_SIZE];     // the name in that directory
  char temporary[FILE_PATH_SIZE];  // the new file's name there
};
// An output that holds nothing.
inline output_file no_output() {
  output_file out{};
  out.handle = -1;
  out.directory = -1;
  return out;
}
// "-" is standard output.
output_kind output_open(const char* path, output_file& out);
// Closes the new file and puts it in place (or ends the write in place).
// False when anything failed; the old file then stays as it was.
bool output_commit(output_file& out);
// Closes and removes the new file; the old one stays.
void output_abandon(output_file& out);

#ifndef _WIN32
// ---- Descriptors (POSIX) ---------------------------------------------------------

// What the host says of an open file or of a name, for decisions taken on
// the descriptor that is then used.
struct file_status {
  bool is_link, is_regular, is_directory, is_char_device, is_fifo;
  unsigned uid, gid, mode;
  unsigned long links;        // names of the file
  long long modified_ns;      // the time of the last change of its bytes
  unsigned long long device, inode;
};
enum class lookup_result { found, missing, refused };
bool file_status_of(int handle, file_status& status);
// Of `name` in the open directory `directory`; the link itself unless
// `follow`.
lookup_result file_status_at(int directory, const char* name, bool follow, file_status& status);
// Opens a directory (links followed): -1 when it cannot be opened.
int file_open_directory(const char* path);
// Opens `name` in the open directory for reading, following a link only
// when `follow` (otherwise a link is refused); never waits on a FIFO and
// never takes a terminal; the handle is kept from programs started later.
int file_open_read_at(int directory, const char* name, bool follow, lookup_result& why);
// Whether a user other than `user` may write what has this status: a write
// bit for others, or for a group that has members besides the user.
bool writable_by_others(const file_status& status, unsigned user);
// Whether `user` is the only member of the group (by its member list and
// by the users whose own group it is).
bool group_has_only(unsigned gid, unsigned user);
// The name of the user, or the number when it has none, in `out`.
void user_name(unsigned uid, char* out, size_t size);
#endif

// ---- Descriptors handed over by the launcher --------------------------------

// The descriptor whose decimal number is `text`, when the program was
// started with it open (and, with `regular_only`, when it is a regular
// file): programs started later do not inherit it. -1 otherwise (always on
// a host without inherited descriptors).
int file_inherited(const char* text, bool regular_only);

// ---- Standard files ------------------------------------------------------------

// Opens each of the standard input, output and error that the program was
// started without on the null device, so that no file opened later takes
// its number (and is read as keys or written over with messages).
void open_missing_standard_files();

// ---- The data file search ----------------------------------------------------

// The candidate of one PATH entry (`entry_length` bytes at `entry`) for the
// file `name`: the entry, `directory_separator`, then the name, in
// `candidate` (room for `size` bytes with the terminator). An empty entry
// gives the name alone when `empty_is_current` (the current directory, as a
// POSIX shell treats it) and the separator and the name otherwise. False when
// it does not fit, which the host could not have opened either.
inline bool path_candidate(char* candidate, size_t size, const char* entry, size_t entry_length,
                           const char* name, char directory_separator, bool empty_is_current) {
  size_t name_length = std::strlen(name);
  size_t separator = entry_length > 0 || !empty_is_current ? 1 : 0;
  if (size == 0 || entry_length >= size || name_length + separator >= size - entry_length)
    return false;
  std::memcpy(candidate, entry, entry_length);
  if (separator) candidate[entry_length] = directory_separator;
  std::memcpy(candidate + entry_length + separator, name, name_length + 1);
  return true;
}

// ---- The menu's folder (Windows) ----------------------------------------------

// On Windows the starter MENU.BAT names the folder it was started in (the
// menu's folder) in this variable. While it is set, the file services take a
// bare file name there instead of in the current folder: TALVERN.DAT is read
// and MENUSUB1.BAT and MENUSUB2.BAT are written in the menu's folder wherever
// a command of the menu left cmd.exe, so the restart line of a batch file
// finds the menu again. The POSIX host does not look at it.
constexpr const char MENU_FOLDER_VARIABLE[] = "TALVERN_MENU_DIR";

// The name that the bare file name `name` (one without "\", "/" or ":")
// stands for in `folder`: the folder, "\" unless it ends in "\" or "/", then
// the name, in `joined` (room for `size` bytes with the terminator). False,
// with `joined` untouched, when the name is not bare, the folder is empty, or
// the whole does not fit.
inline bool menu_folder_name(char* joined, size_t size, const char* folder, const char* name) {
  if (!folder || !*folder || std::strpbrk(name, "\\/:")) return false;
  size_t folder_length = std::strlen(folder);
  size_t name_length = std::strlen(name);
  char last = folder[folder_length - 1];
  size_t separator = last == '\\' || last == '/' ? 0 : 1;
  if (size == 0 || folder_length >= size || name_length + separator >= size - folder_length)
    return false;
  std::memcpy(joined, folder, folder_length);
  if (separator) joined[folder_length] = '\\';
  std::memcpy(joined + folder_length + separator, name, name_length + 1);
  return true;
}

// ---- Temporary files ---------------------------------------------------------------

// Creates a new empty file for writing beside `name`, in its directory:
// `prefix` and six random letters and digits, made exclusively (an existing
// file or link of that name is never opened), with `mode` as far as the
// umask leaves it (the host's usual mode where it has no such modes).
// Programs started later do not inherit the handle. Its name goes into
// `temporary`. -1 when no such file can be made (also when the name does not
// fit).
int file_create_beside(const char* name, const char* prefix, unsigned mode,
                       char (&temporary)[FILE_PATH_SIZE]);
// The length of the directory part of `name`, with its trailing separator
// ("/"; on Windows also "\" and the ":" of a drive); 0 when it has none.
size_t file_directory_length(const char* name);
// Writes all `count` bytes to the handle and makes them durable; false on
// any failure.
bool file_write_durable(int handle, const void* bytes, size_t count);
// Gives the open file its mode (a host without such modes ignores it).
void file_set_mode(int handle, unsigned mode);
// Puts the closed file `from` in the place of `to` in one step, replacing
// `to` when it exists. False on failure, with both files as they were.
bool file_replace(const char* from, const char* to);
// Removes the file `name`; safe to call from a signal's handler.
void file_remove(const char* name);

// ---- Termination signals ---------------------------------------------------------

// The signals after which the compiler removes its temporary data file
// before it ends (128 + the signal's number is the exit status its parent
// sees).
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

// ---- The compiler's source file ----------------------------------------------------

enum class source_kind { opened, missing, not_regular };

// Opens the menu source `name` for reading into `file` (null unless
// opened). Only a regular file, reached through links or not, is opened: a
// FIFO, a device or a directory is refused at once, without waiting for a
// writer and without reading from it.
source_kind open_source_file(const char* name, std::FILE*& file);

// ---- The compiler's scratch file ---------------------------------------------------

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

// ---- The compiler's data file ------------------------------------------------------

enum class target_kind { usable, foreign_link, not_regular };

// The file that a build of `object_name` replaces, in `replace_name`:
// `object_name`, or, when that is a symbolic link, the file it leads to (as
// writing to the name would). Every link on the way must be one that may be
// followed: in every directory, only a link that belongs to the user or to
// root is (anybody who may write to a shared directory could have put any
// other there). A name that ends at something other than a regular file or a
// directory is not replaced. A link that leads nowhere (or round in a loop)
// is itself replaced. `replace_name` is `object_name` itself or `followed`,
// which holds the name the links lead to.
target_kind choose_replace_name(const char* object_name, char (&followed)[FILE_PATH_SIZE],
                                const char*& replace_name);
// The mode that the finished file is to get: that of `replaced` when the user
// owns that regular file, without its set-user-ID, set-group-ID and sticky
// bits; otherwise the usual mode of a newly created file, with the read bits
// of `replaced` added when that is another user's regular file (so that a
// menu shared by a team stays readable by the others whatever the umask of
// the member who rebuilt it; never a write or execute bit of theirs).
unsigned new_file_mode(const char* replaced);

// ---- Standard output --------------------------------------------------------------

// True when the stream goes to a terminal or console window rather than to a
// file, a pipe or a null device.
bool is_terminal(std::FILE* stream);
// Writes `length` bytes of a message to standard output. On Windows a
// message for a console window goes through the console's wide-character
// output when it is UTF-8 outside ASCII (platform/console_text.h), so the
// console shows its characters whatever its code page; to a file or a pipe,
// and on Linux, the bytes go out as they are.
void write_output(const char* bytes, size_t length);
