// The host's file services that the menu program needs beyond the C
// library's streams: handles that never translate line ends, the batch files
// made anew, the candidates of the search along a PATH value and, on
// Windows, the menu's folder that bare file names are taken in. One
// implementation per host: files_posix.cpp (Linux) and files_win32.cpp (the
// Windows console build); the program links exactly one of them. Nothing
// here allocates.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// ---- The data file search ----------------------------------------------------

// The longest path name the host opens, with its terminator.
#ifdef PATH_MAX
constexpr size_t FILE_PATH_SIZE = PATH_MAX;
#else
constexpr size_t FILE_PATH_SIZE = 4096;
#endif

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
