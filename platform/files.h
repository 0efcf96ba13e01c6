// The host's file services that the menu program needs beyond the C
// library's streams: handles that never translate line ends, and the search
// along a PATH value. One implementation per host: files_posix.cpp (Linux)
// and files_win32.cpp (the Windows console build); the program links exactly
// one of them. Nothing here allocates.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// The longest path name the host opens, with its terminator.
#ifdef PATH_MAX
constexpr size_t FILE_PATH_SIZE = PATH_MAX;
#else
constexpr size_t FILE_PATH_SIZE = 4096;
#endif

// Walks the entries of a PATH value from the left. Each entry runs up to the
// next `list_separator` or the end; its candidate is the entry's text, then
// `directory_separator` (always added, even after one the entry ends with,
// so an empty entry gives the separator and the name), then `name`.
struct path_walk {
  const char* next;  // the start of the next entry; null when none is left
};

inline path_walk path_walk_start(const char* path_value) { return path_walk{path_value}; }

// Takes the next entry: false when none is left. Its candidate goes to
// `candidate` (room for `size` bytes with the terminator) and *fits tells
// whether it fitted; one that does not fit is passed over, as the host
// could not have opened it either.
inline bool path_walk_next(path_walk* walk, const char* name, char list_separator,
                           char directory_separator, char* candidate, size_t size, bool* fits) {
  if (!walk->next) return false;
  const char* entry = walk->next;
  const char* end = entry;
  while (*end && *end != list_separator) ++end;
  walk->next = *end ? end + 1 : nullptr;
  size_t entry_length = static_cast<size_t>(end - entry);
  size_t name_length = std::strlen(name);
  *fits = size > 0 && entry_length < size && name_length < size - entry_length - 1;
  if (*fits) {
    std::memcpy(candidate, entry, entry_length);
    candidate[entry_length] = directory_separator;
    std::memcpy(candidate + entry_length + 1, name, name_length + 1);
  }
  return true;
}
