// The menu compiler's host services on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_files.h"

// Symbolic links are rare on Windows file systems and replacing one puts the
// new file in the link's place; the name itself is the target.
std::string file_write_target(const char* name) { return name; }

std::FILE* file_create_temp_beside(const char* beside, const char* prefix, std::string* temp_name) {
  // The directory part ends at the last "\", "/" or the ":" of a drive.
  std::string place = beside;
  size_t cut = place.find_last_of("\\/:");
  std::string directory = cut == std::string::npos ? std::string() : place.substr(0, cut + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = directory + prefix + "XXXXXX";
    if (_mktemp_s(name.data(), name.size() + 1) != 0) return nullptr;
    int fd = _open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken meanwhile: another name
      return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "w+b");
    if (stream == nullptr) {
      _close(fd);
      _unlink(name.c_str());
      return nullptr;
    }
    *temp_name = name;
    return stream;
  }
  return nullptr;
}

bool file_sync(std::FILE* stream) {
  return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}

// The C runtime's rename refuses to replace an existing file; MoveFileEx
// does it in one step on the same volume.
bool file_replace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {
bool identity_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info) != 0;
}
}  // namespace

// The C runtime's stat gives every file the number 0 here, so the volume
// serial number and the file index tell files apart instead.
bool file_is_same(const char* name, std::FILE* stream) {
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

// The C runtime's isatty also says yes for the null device; a console
// answers GetConsoleMode.
bool file_is_terminal(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
