// The host's file services that both programs need beyond the C library's
// streams: handles that never translate line ends, the search along a PATH
// value, and the safe replacing of the compiler's data file. One
// implementation per host: files_posix.cpp (Linux) and files_win32.cpp
// (the Windows console build); the program links exactly one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---- Handles ---------------------------------------------------------------

// Opens an existing regular file for reading, without text translation.
// Returns the handle, or -1 when the file cannot be opened or is not a
// regular file (a directory of that name is not a file found).
int file_open_read(const char* path);
// Creates a file, or empties the existing one, for writing without text
// translation, readable and writable by everyone the host allows. Programs
// started later do not inherit the handle. Returns -1 on failure.
int file_create(const char* path);
// The size of the open file in bytes, or -1.
long file_size(int handle);
// Moves the handle's position to `position`; false on failure.
bool file_seek(int handle, uint32_t position);
// Reads up to `count` bytes; returns how many (0 at the end), or -1 on an
// error. An interrupted read is tried again.
long file_read(int handle, void* buffer, size_t count);
// Writes up to `count` bytes; returns how many, or -1 on an error.
long file_write(int handle, const void* buffer, size_t count);
// Closes the handle; false when the host reports a failure (data lost).
bool file_close(int handle);

// ---- The data file search ----------------------------------------------------

// Walks the entries of a PATH value from the left. Each entry runs up to the
// next `list_separator` or the end; its candidate is the entry's text, then
// `directory_separator` (always added, even after one the entry ends with,
// so an empty entry gives the separator and the name), then `name`.
struct path_walk {
  const char* next;  // the start of the next entry; null when none is left
};
inline path_walk path_walk_start(const char* path_value) { return path_walk{path_value}; }
// The next candidate into *candidate; false when no entry is left.
inline bool path_walk_next(path_walk* walk, const char* name, char list_separator,
                           char directory_separator, std::string* candidate) {
  if (!walk->next) return false;
  const char* entry = walk->next;
  const char* end = entry;
  while (*end && *end != list_separator) ++end;
  candidate->assign(entry, static_cast<size_t>(end - entry));
  *candidate += directory_separator;
  *candidate += name;
  walk->next = *end ? end + 1 : nullptr;
  return true;
}

// ---- Replacing the compiler's data file --------------------------------------

// The file that writing to `name` would change: `name` itself, or the file a
// symbolic link of that name leads to.
std::string file_write_target(const char* name);
// Creates a new empty file with a unique name that begins with `prefix`, in
// the directory of `beside` (so that replacing `beside` by it is one step on
// one file system), opened for reading and writing as a binary stream. It
// gets the permissions of `beside` when that is a regular file, else those
// of a newly created file. Its name goes to *temp_name. Null on failure.
std::FILE* file_create_temp_beside(const char* beside, const char* prefix, std::string* temp_name);
// Brings the stream's buffered bytes and the file's data to the disk; false
// on failure.
bool file_sync(std::FILE* stream);
// Puts the file `from` in the place of `to` in one step, replacing `to` when
// it exists; `from` no longer exists afterwards. False on failure, with both
// files as they were.
bool file_replace(const char* from, const char* to);
// True when `name` names the very file that the open stream reads or writes
// (not just one with the same contents).
bool file_is_same(const char* name, std::FILE* stream);

// ---- Consoles ----------------------------------------------------------------

// True when the stream goes to a terminal or console window rather than to a
// file, a pipe or a null device.
bool file_is_terminal(std::FILE* stream);
