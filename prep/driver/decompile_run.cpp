// dreskal --decompile: the command line of the decompiler, its files and its
// messages. The work itself is prep/layout/decompile.h.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prep/layout/decompile.h"
#include "prep/core/run_state.h"
#include "prep/driver/driver.h"

namespace dreskal {

namespace {

// The most bytes read of a data file: anything longer is refused all the
// same, with its size.
constexpr size_t READ_LIMIT = 1u << 20;

// An empty text skips the write, so `bytes` is not touched then; the flush happens either way.
void write_messages(const char* bytes, size_t length, std::FILE* to) {
  if (length > 0) std::fwrite(bytes, 1, length, to);
  std::fflush(to);
}

// Returns 1, the failing exit code, so a caller can print its message and leave with `return
// refuse(...)`.
__attribute__((format(printf, 1, 2))) int refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("dreskal: error: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  return 1;
}

// Reads the whole file into a malloc'd buffer.
bool read_whole(const char* name, unsigned char*& bytes, size_t& size) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  // The buffer doubles whenever it is full: 32768, 65536 and so on, reaching `READ_LIMIT`
  // (1048576) after five steps.
  size_t room = 32768;
  bytes = static_cast<unsigned char*>(std::malloc(room));
  size = 0;
  bool ok = bytes != nullptr;
  while (ok) {
    if (size == room) {
      // Leaves with `ok` still true, so a longer file counts as read and comes back as its first
      // 1048576 bytes.
      if (room >= READ_LIMIT) break;
      room *= 2;
      // The result goes into a pointer of its own: when realloc fails, the old block is still held
      // by `bytes` and is freed below.
      auto* grown = static_cast<unsigned char*>(std::realloc(bytes, room));
      if (grown == nullptr) {
        ok = false;
        break;
      }
      bytes = grown;
    }
    size_t got = std::fread(bytes + size, 1, room - size, f);
    size += got;
    // A short read just goes round again. Zero bytes mean the end of the file or a read error,
    // which only `ferror` below tells apart.
    if (got == 0) break;
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) {
    std::free(bytes);
    bytes = nullptr;
  }
  return ok;
}

// Whether `word` is the decompile word, alone (`value` is then null: the
// value is the next word) or with "=VALUE" (`value` points past the "=").
bool decompile_word(const char* word, const char*& value) {
  constexpr size_t prefix = sizeof DECOMPILE_WORD - 1;
  value = nullptr;
  if (word == nullptr) return false;
  if (std::strcmp(word, DECOMPILE_WORD) == 0) return true;
  if (std::strncmp(word, DECOMPILE_WORD, prefix) != 0 || word[prefix] != '=') return false;
  value = word + prefix + 1;
  return true;
}

// True for bytes that read as a menu source rather than a data file: text
// (no control byte but tab, line ends, the end mark 0x1A and ESC; a data
// file's texts all end in NUL) with at least one double quote.
bool looks_like_source(const unsigned char* bytes, size_t size) {
  bool quoted = false;
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = bytes[i];
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1A && b != 0x1B) return false;
    if (b == '"') quoted = true;
  }
  return quoted;
}

}  // namespace

bool is_decompile_command(int argc, char** argv) {
  const char* value = nullptr;
  for (int i = 1; i < argc; ++i)
    if (decompile_word(argv[i], value)) return true;
  return false;
}

int run_decompile(int argc, char** argv) {
  const char* data_name = nullptr;
  const char* output_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (word == nullptr) continue;
    const char* value = nullptr;
    if (decompile_word(word, value)) {
      if (value == nullptr) {
        if (i + 1 >= argc) return refuse("%s needs the name of a data file", DECOMPILE_WORD);
        value = argv[++i];
      }
    } else if (std::strcmp(word, "-o") == 0) {
      if (i + 1 >= argc) return refuse("-o needs the name of the source to write");
      if (output_name != nullptr) return refuse("only one -o allowed");
      output_name = argv[++i];
      continue;
    } else {
      shown_text shown = shown_form(word);
      int code = refuse("%s does not go with %s (only -o FILE does)", shown.text, DECOMPILE_WORD);
      free_shown(shown);
      return code;
    }
    if (data_name != nullptr) return refuse("only one data file allowed");
    data_name = value;
  }
  if (data_name == nullptr) return refuse("%s needs the name of a data file", DECOMPILE_WORD);

  shown_text shown_name = shown_form(data_name);
  if (shown_name.own == nullptr) return refuse("out of memory");
  unsigned char* bytes = nullptr;
  size_t size = 0;
  if (!read_whole(data_name, bytes, size)) {
    int code = refuse("cannot read the data file %s", shown_name.text);
    free_shown(shown_name);
    return code;
  }
  if (looks_like_source(bytes, size)) {
    std::free(bytes);
    int code = refuse("%s is a menu source, not a data file (dreskal %s compiles it)",
                      shown_name.text, shown_name.text);
    free_shown(shown_name);
    return code;
  }
  decompile_result result;
  bool made = decompile_image(bytes, static_cast<uint32_t>(size), shown_name.text, result);
  std::free(bytes);
  int code = made && !result.source.failed && !result.messages.failed ? 0 : 1;
  if (code == 0) {
    std::FILE* out = stdout;
    if (output_name != nullptr) out = std::fopen(output_name, "wb");
    bool written = out != nullptr &&
                   std::fwrite(result.source.bytes, 1, result.source.length, out) ==
                       result.source.length;
    if (output_name == nullptr) {
      if (std::fflush(stdout) != 0) written = false;
    } else if (out != nullptr && std::fclose(out) != 0) {
      written = false;
    }
    if (!written) {
      shown_text shown_output = shown_form(output_name != nullptr ? output_name : "-");
      refuse("cannot write the source %s", shown_output.text);
      free_shown(shown_output);
      code = 1;
    }
  }
  if (result.messages.failed || result.source.failed) refuse("out of memory");
  write_messages(result.messages.bytes, result.messages.length, stderr);
  free_decompile_result(result);
  free_shown(shown_name);
  return code;
}

}  // namespace dreskal
