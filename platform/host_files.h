// The menu compiler's host services: replacing its data file safely (the new
// file is written beside the old one under a name of its own and put in its
// place in one step only when it is complete), and whether its output goes
// to a terminal. One implementation per host: host_files_posix.cpp (Linux)
// and host_files_win32.cpp (the Windows console build).
#pragma once

#include <cstdio>
#include <string>

// The file that writing to `name` would change: `name` itself, or the file a
// symbolic link of that name leads to.
std::string file_write_target(const char* name);
// Creates a new empty file with a unique name that begins with `prefix`, in
// the directory of `beside` (so that replacing `beside` by it is one step on
// one file system), opened for reading and writing as a binary stream. It
// gets the permissions of `beside` when that is a regular file, else those
// of a newly created file. Its name goes to *temp_name. Null on failure,
// leaving no file behind.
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

// True when the stream goes to a terminal or console window rather than to a
// file, a pipe or a null device.
bool file_is_terminal(std::FILE* stream);
