/*
 * Keeps answers as lines of a small file, keyed by the question's bytes in hexadecimal. Both
 * public functions load the file's tail through read_history and own the buffer until they free
 * it. last_answer scans that text for the latest match; add_answer writes it to a new output
 * followed by one more line, and commits only when every write succeeded.
 */
#include "menu/submit/answer_history.h"

#include <cstddef>
#include <cstring>

#include "platform/files.h"
#include "platform/platform.h"

namespace talvern {

namespace {

// Lower case on both sides: add_answer writes with these digits and answers_question compares
// against them exactly. Hexadecimal keeps blanks and line feeds of a question from breaking the
// line format.
constexpr char HEX[] = "0123456789abcdef";

// The whole file (at most ANSWER_HISTORY_LIMIT bytes, its last ones), owned
// (dos_alloc'd) with a terminator; null when there is none.
char* read_history(machine& m, const char* path, long* count) {
  *count = 0;
  int handle = file_open_read(path);
  if (handle < 0) return nullptr;
  long size = file_size(handle);
  // A file of 20000 bytes is read from offset 3616, so the newest 16384 bytes are kept.
  long start = size > ANSWER_HISTORY_LIMIT ? size - ANSWER_HISTORY_LIMIT : 0;
  char* text =
      size >= 0 ? static_cast<char*>(dos_alloc(m, static_cast<size_t>(size - start) + 1)) : nullptr;
  // A negative size or a failed allocation leaves text null and ends here too, with the handle
  // closed.
  if (!text || !file_seek(handle, static_cast<uint32_t>(start))) {
    if (text) dos_free(m, text);
    file_close(handle);
    return nullptr;
  }
  long got = 0;
  // A read may return fewer bytes than asked for; an error or an early end keeps what has arrived
  // so far.
  while (got < size - start) {
    long n = file_read(handle, text + got, static_cast<size_t>(size - start - got));
    if (n <= 0) break;
    got += n;
  }
  file_close(handle);
  text[got] = 0;
  // A cut first line is no answer.
  long first = 0;
  if (start > 0) {
    while (first < got && text[first] != '\n') ++first;
    if (first < got) ++first;
    // The extra byte moves the terminator along; if no line feed was found, the result is an empty
    // text with count 0.
    std::memmove(text, text + first, static_cast<size_t>(got - first) + 1);
  }
  *count = got - first;
  return text;
}

// Whether the line of `line_length` bytes at `line` is an answer to the
// question; then `*answer` is where its answer begins.
bool answers_question(const char* line, long line_length, const char* question, int length,
                      const char** answer) {
  // For the question "Hi" the line starts "4869 ": the blank must stand at index 4 and the answer
  // begins at 5. Requiring the blank there keeps a longer question with the same beginning from
  // matching. An empty answer is accepted.
  if (line_length < 2L * length + 1 || line[2 * length] != ' ') return false;
  for (int i = 0; i < length; ++i) {
    uint8_t byte = static_cast<uint8_t>(question[i]);
    if (line[2 * i] != HEX[byte >> 4] || line[2 * i + 1] != HEX[byte & 15]) return false;
  }
  *answer = line + 2 * length + 1;
  return true;
}

bool write_all(int handle, const void* bytes, size_t count) {
  // An empty history counts as written without a call; a short write counts as failure.
  return count == 0 || file_write(handle, bytes, count) == static_cast<long>(count);
}

}  // namespace

bool last_answer(machine& m, const char* path, const char* question, int length, char* answer,
                 int size) {
  if (!path || !*path || size <= 0) return false;
  long count = 0;
  char* text = read_history(m, path, &count);
  if (!text) return false;
  bool found = false;
  for (long at = 0; at < count;) {
    long end = at;
    while (end < count && text[end] != '\n') ++end;
    const char* given = nullptr;
    // A last line without its line feed is not considered.
    if (end < count && answers_question(text + at, end - at, question, length, &given)) {
      long given_length = end - (given - text);
      // Leaves room for the terminator. An answer too long for the buffer is passed over, so an
      // earlier one that fits stays the result; later matches overwrite earlier ones.
      if (given_length < size) {
        std::memcpy(answer, given, static_cast<size_t>(given_length));
        answer[given_length] = 0;
        found = true;
      }
    }
    at = end + 1;
  }
  dos_free(m, text);
  return found;
}

bool add_answer(machine& m, const char* path, const char* question, int length,
                const char* answer) {
  if (!path || !*path) return false;
  long count = 0;
  // Read before the output is opened, as the new file starts with these lines; null simply means
  // that it starts with the new answer.
  char* text = read_history(m, path, &count);
  output_file out;
  if (output_open(path, out) != output_kind::opened) {
    if (text) dos_free(m, text);
    return false;
  }
  int handle = out.handle;
  bool written = !text || write_all(handle, text, static_cast<size_t>(count));
  if (text) dos_free(m, text);
  char hex[2];
  for (int i = 0; i < length && written; ++i) {
    uint8_t byte = static_cast<uint8_t>(question[i]);
    hex[0] = HEX[byte >> 4];
    hex[1] = HEX[byte & 15];
    written = write_all(handle, hex, 2);
  }
  // The answer goes out as it is, so it must hold no line feed, which would end its line early.
  written = written && write_all(handle, " ", 1) && write_all(handle, answer, std::strlen(answer)) &&
            write_all(handle, "\n", 1);
  // A history that could not be written whole keeps the old one.
  if (!written) {
    output_abandon(out);
    return false;
  }
  return output_commit(out);
}

}  // namespace talvern
