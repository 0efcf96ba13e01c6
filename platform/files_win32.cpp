// The file services of both programs on Windows. Every handle is opened in binary mode: the
// C runtime's text mode would turn CR LF into LF on reading, end a file at
// the first Ctrl-Z and add a CR before every LF on writing. A bare file name
// is taken in the menu's folder while MENU.BAT names one (files.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console_text.h"
#include "platform/files.h"

namespace {

// The name to open for `path`: a bare name in the menu's folder (in
// `joined`, room for FILE_PATH_SIZE bytes) while the variable names one,
// null when that does not fit; any other name as it is.
const char* host_name(const char* path, char* joined) {
  const char* folder = std::getenv(MENU_FOLDER_VARIABLE);
  if (!folder || !*folder || std::strpbrk(path, "\\/:")) return path;
  return menu_folder_name(joined, FILE_PATH_SIZE, folder, path) ? joined : nullptr;
}

}  // namespace

int file_open_read(const char* path) {
  char joined[FILE_PATH_SIZE];
  path = host_name(path, joined);
  if (!path) return -1;
  int handle = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) return -1;
  struct _stat64 info;
  if (_fstat64(handle, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(handle);
    return -1;
  }
  return handle;
}

// Links that someone else could plant need a right that users do not have
// on Windows: the name itself is created or emptied.
int file_create_new(const char* path) {
  char joined[FILE_PATH_SIZE];
  path = host_name(path, joined);
  if (!path) return -1;
  return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

long file_size(int handle) {
  long long size = _filelengthi64(handle);
  return size < 0 || size > 0x7FFFFFFFLL ? -1 : static_cast<long>(size);
}

bool file_seek(int handle, uint32_t position) {
  return _lseeki64(handle, static_cast<long long>(position), SEEK_SET) >= 0;
}

namespace {
// The C runtime's calls take an unsigned int count.
unsigned int chunk(size_t count) {
  return count > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(count);
}
}  // namespace

long file_read(int handle, void* buffer, size_t count) {
  for (;;) {
    int n = _read(handle, buffer, chunk(count));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long file_write(int handle, const void* buffer, size_t count) {
  return _write(handle, buffer, chunk(count));
}

bool file_close(int handle) { return _close(handle) == 0; }

// ---- Temporary files ----

namespace {

// A name of `prefix` and six letters beside `name` that no other file in its
// directory has at the moment of the exclusive create that follows it.
int create_unique(const char* name, const char* prefix, int extra_flags,
                  char (&temporary)[FILE_PATH_SIZE]) {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  size_t directory = file_directory_length(name);
  size_t prefix_length = std::strlen(prefix);
  if (directory + prefix_length + 6 + 1 > FILE_PATH_SIZE) return -1;
  std::memcpy(temporary, name, directory);
  std::memcpy(temporary + directory, prefix, prefix_length);
  char* letters = temporary + directory + prefix_length;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  unsigned seed = static_cast<unsigned>(_getpid()) * 2654435761u ^ GetTickCount() ^
                  static_cast<unsigned>(now.QuadPart);
  for (unsigned attempt = 1; attempt <= 100; ++attempt) {
    unsigned value = seed + attempt * 7919u;
    for (int i = 0; i < 6; ++i) {
      letters[i] = LETTERS[value % 36];
      value /= 36;
    }
    letters[6] = 0;
    int fd = _open(temporary, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | extra_flags,
                   _S_IREAD | _S_IWRITE);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool identity_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info) != 0;
}

}  // namespace

// The file has the host's usual mode: the modes of a POSIX host are not
// there.
int file_create_beside(const char* name, const char* prefix, unsigned,
                       char (&temporary)[FILE_PATH_SIZE]) {
  return create_unique(name, prefix, 0, temporary);
}

// The directory part ends at the last "\", "/" or the ":" of a drive.
size_t file_directory_length(const char* name) {
  size_t cut = 0;
  for (size_t i = 0; name[i] != 0; ++i) {
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') cut = i + 1;
  }
  return cut;
}

bool file_write_durable(int handle, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    int n = _write(handle, next, chunk(count));
    if (n <= 0) return false;
    next += n;
    count -= static_cast<size_t>(n);
  }
  return _commit(handle) == 0;
}

void file_set_mode(int, unsigned) {}

// The C runtime's rename refuses to replace an existing file; MoveFileEx
// does it in one step on the same volume.
bool file_replace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void file_remove(const char* name) { _unlink(name); }

// ---- Termination signals ----

// Ctrl-C and Ctrl-Break reach the C runtime's SIGINT handler from a thread
// of the console's own; there is no mask to hold them back with.
void hold_signals(held_signals&) {}
void release_signals(const held_signals&) {}

void catch_termination_signals(void (*handler)(int), signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    saved.old[i] = std::signal(TERMINATION_SIGNALS[i], handler);
    saved.installed[i] = saved.old[i] != SIG_ERR && saved.old[i] != SIG_IGN;
    if (saved.old[i] == SIG_IGN) std::signal(TERMINATION_SIGNALS[i], SIG_IGN);
  }
}

void restore_termination_signals(const signal_actions& saved) {
  for (size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    if (saved.installed[i]) std::signal(TERMINATION_SIGNALS[i], saved.old[i]);
  }
}

void end_through_signal(int signal_number) { _exit(128 + signal_number); }

// ---- The compiler's source and scratch files ----

// A directory does not open here at all; a device (CON, NUL, COM1) does,
// and is told by its status.
source_kind open_source_file(const char* name, std::FILE*& file) {
  file = nullptr;
  struct _stat64 info;
  int fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    bool directory = _stat64(name, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
    return directory ? source_kind::not_regular : source_kind::missing;
  }
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return source_kind::not_regular;
  }
  file = _fdopen(fd, "rb");
  if (file != nullptr) return source_kind::opened;
  _close(fd);
  return source_kind::missing;
}

// _O_TEMPORARY: the file goes when its handle is closed, also when the
// process ends.
std::FILE* create_scratch_file() {
  char name[FILE_PATH_SIZE];
  int fd = create_unique("", ".dreskal-scratch-", _O_TEMPORARY | _O_SHORT_LIVED, name);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
}

long stream_size(std::FILE* stream) { return file_size(_fileno(stream)); }

// The C runtime's stat gives every file the number 0 here, so the volume
// serial number and the file index tell files apart instead.
bool is_same_file(const char* name, std::FILE* stream) {
  HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = identity_of(named, &a) &&
              identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return same;
}

// An open file cannot be removed here: it is closed first.
void close_and_remove_if_named(const char* name, std::FILE* stream) {
  struct _stat64 info;
  bool named = _stat64(name, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG &&
               is_same_file(name, stream);
  std::fclose(stream);
  if (named) _unlink(name);
}

// ---- The compiler's data file ----

// Links that someone else could plant need a right that users do not have
// here: the name itself is replaced. A device name (NUL, CON) is refused.
target_kind choose_replace_name(const char* object_name, char (&)[FILE_PATH_SIZE],
                                const char*& replace_name) {
  replace_name = object_name;
  struct _stat64 info;
  if (_stat64(object_name, &info) != 0) return target_kind::usable;
  unsigned kind = info.st_mode & _S_IFMT;
  return kind == _S_IFREG || kind == _S_IFDIR ? target_kind::usable : target_kind::not_regular;
}

unsigned new_file_mode(const char*) { return 0; }

// ---- Standard output ----

// The C runtime's isatty also says yes for the null device; a console
// answers GetConsoleMode.
bool is_terminal(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// What stdout holds so far goes first, so that the bytes and the wide
// characters reach the console in their order. A message that the room on
// the stack does not hold is converted in memory of its own.
void write_output(const char* bytes, size_t length) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  DWORD mode;
  char16_t room[2048];
  size_t units = 0;
  char16_t* wide = room;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0) {
    units = console_utf16(bytes, length, room, std::size(room));
    if (units > std::size(room)) {
      wide = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
      if (wide != nullptr) console_utf16(bytes, length, wide, units);
    }
  }
  if (units == 0 || wide == nullptr) {
    std::fwrite(bytes, 1, length, stdout);
    return;
  }
  std::fflush(stdout);
  const wchar_t* next = reinterpret_cast<const wchar_t*>(wide);
  size_t left = units;
  while (left > 0) {
    DWORD part = left > 8192 ? 8192 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteConsoleW(handle, next, part, &written, nullptr) || written == 0) break;
    next += written;
    left -= written;
  }
  if (wide != room) std::free(wide);
}

// ---- Outputs made anew ----
// On Windows the name itself is created or emptied, as before: cmd.exe may
// still hold a batch file of the cycle open, which a replacement in one
// step would be refused for.

output_kind output_open(const char* path, output_file& out) {
  out = no_output();
  out.handle = file_create_new(path);
  if (out.handle < 0) return output_kind::failed;
  out.in_place = true;
  return output_kind::opened;
}

bool output_commit(output_file& out) {
  if (out.handle < 0) return false;
  bool written = file_close(out.handle);
  out = no_output();
  return written;
}

void output_abandon(output_file& out) {
  if (out.handle >= 0) file_close(out.handle);
  out = no_output();
}

int file_inherited(const char*, bool) { return -1; }

void open_missing_standard_files() {}
