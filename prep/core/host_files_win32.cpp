// The menu compiler's host services on Windows.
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

#include "prep/core/console_text.h"
#include "prep/core/host_files.h"

namespace dreskal {

namespace {

// A name of `prefix` and six letters that no other file in `directory` has
// at the moment of the exclusive create that follows it.
int create_unique(const std::string& directory, const char* prefix, int extra_flags,
                  std::string& name) {
  static unsigned counter = 0;
  unsigned seed = static_cast<unsigned>(_getpid()) * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned value = seed + ++counter * 7919u;
    name = directory + prefix;
    for (int i = 0; i < 6; ++i) {
      name += "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      value /= 36;
    }
    int fd =
        _open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | extra_flags,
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
  std::string name;
  int fd = create_unique(std::string(), ".dreskal-scratch-", _O_TEMPORARY | _O_SHORT_LIVED, name);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
}

long stream_size(std::FILE* stream) {
  long long size = _filelengthi64(_fileno(stream));
  return size < 0 || size > 0x7FFFFFFFLL ? -1 : static_cast<long>(size);
}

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

// The directory part ends at the last "\", "/" or the ":" of a drive.
std::string directory_part(const std::string& name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Links that someone else could plant need a right that users do not have
// here: the name itself is replaced. A device name (NUL, CON) is refused.
target_kind choose_replace_name(const std::string& object_name, std::string& replace_name) {
  replace_name = object_name;
  struct _stat64 info;
  if (_stat64(object_name.c_str(), &info) != 0) return target_kind::usable;
  unsigned kind = info.st_mode & _S_IFMT;
  return kind == _S_IFREG || kind == _S_IFDIR ? target_kind::usable : target_kind::not_regular;
}

int create_temp_beside(const std::string& beside, const char* prefix, std::string& temp_name) {
  return create_unique(directory_part(beside), prefix, 0, temp_name);
}

unsigned new_file_mode(const std::string&) { return 0; }

bool write_durable(int handle, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    unsigned chunk = count > 0x40000000u ? 0x40000000u : static_cast<unsigned>(count);
    int n = _write(handle, next, chunk);
    if (n <= 0) return false;
    next += n;
    count -= static_cast<size_t>(n);
  }
  return _commit(handle) == 0;
}

void set_file_mode(int, unsigned) {}

bool close_file(int handle) { return _close(handle) == 0; }

// The C runtime's rename refuses to replace an existing file; MoveFileEx
// does it in one step on the same volume.
bool replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const char* name) { _unlink(name); }

// The C runtime's isatty also says yes for the null device; a console
// answers GetConsoleMode.
bool is_terminal(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// What stdout holds so far goes first, so that the bytes and the wide
// characters reach the console in their order.
void write_output(const char* bytes, size_t length) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  DWORD mode;
  std::u16string wide;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0 ||
      !console_utf16(bytes, length, wide)) {
    std::fwrite(bytes, 1, length, stdout);
    return;
  }
  std::fflush(stdout);
  const wchar_t* next = reinterpret_cast<const wchar_t*>(wide.data());
  size_t left = wide.size();
  while (left > 0) {
    DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteConsoleW(handle, next, chunk, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

}  // namespace dreskal
