// Force-included into the menu program's tests when they are cross-built
// for Windows: the few POSIX calls of their shared fixture, in Windows terms.
// Nothing of the programs themselves uses it.
#pragma once

#include <direct.h>
#include <errno.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// std::system gives the command's exit code itself.
#ifndef WIFEXITED
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
#endif

// The working directory by a path's own characters (std::filesystem::path
// holds wide ones here).
inline int chdir(const wchar_t* path) { return _wchdir(path); }

// A new directory of a unique name made from a template ending in XXXXXX.
// (The C runtime's _mktemp has 26 names per process, and a directory that
// still holds an open file cannot be removed here, so names are not reused.)
inline char* mkdtemp(char* name_template) {
  static unsigned counter = 0;
  size_t length = strlen(name_template);
  if (length < 6) return nullptr;
  unsigned seed =
      static_cast<unsigned>(_getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned value = seed + ++counter * 7919u;
    for (size_t i = length - 6; i < length; ++i) {
      name_template[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      value /= 36;
    }
    if (_mkdir(name_template) == 0) return name_template;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
