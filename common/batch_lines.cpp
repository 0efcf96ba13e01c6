/*
 * Builds the restart and chain lines piece by piece, and parses a whole batch file back. The line
 * readers take the same pieces in the same order and accept a line only when they end exactly at
 * its length. The file reader walks the buffer once, moving command lines to its front, then gives
 * the last two lines to the line readers. Its results point into the caller's buffer, which must
 * outlive them.
 */
#include "common/batch_lines.h"

#include <cstring>

namespace batchfile {

namespace {

constexpr const char PROGRAM[] = "talvern";
constexpr const char CHAIN_START[] = "IF NOT ERRORLEVEL 1 ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes `word` at `*at` when it stands there.
bool take(const char* text, size_t length, size_t* at, const char* word) {
  size_t n = std::strlen(word);
  // Needs *at <= length, or the subtraction wraps. A failed match leaves *at alone, so the caller
  // can try another word at the same place.
  if (length - *at < n || std::memcmp(text + *at, word, n) != 0) return false;
  *at += n;
  return true;
}

}  // namespace

size_t format_restart_line(const restart_line& line, char (&out)[LINE_ROOM]) {
  size_t n = 0;
  auto put = [&](const char* text) {
    // Stops one byte short of LINE_ROOM to keep room for the terminator; longer text is cut.
    for (; *text && n + 1 < LINE_ROOM; ++text) out[n++] = *text;
  };
  put(PROGRAM);
  if (line.entry_number > 0) {
    // Two digits whatever the value: 7 gives " 07".
    char number[4] = {' ', static_cast<char>(line.entry_number / 10 % 10 + '0'),
                      static_cast<char>(line.entry_number % 10 + '0'), 0};
    put(number);
  }
  put(line.expert_mode ? " -x" : " -s");
  put(line.next_writes_one ? " -1" : " -2");
  out[n] = 0;
  return n;
}

size_t format_chain_line(bool next_writes_one, char (&out)[LINE_ROOM]) {
  size_t n = 0;
  auto put = [&](const char* text) {
    for (; *text && n + 1 < LINE_ROOM; ++text) out[n++] = *text;
  };
  put(CHAIN_START);
  put(next_writes_one ? "MENUSUB1" : "MENUSUB2");
  out[n] = 0;
  return n;
}

bool read_restart_line(const char* text, size_t length, restart_line* line) {
  size_t at = 0;
  restart_line read = {0, false, true};
  if (!take(text, length, &at, PROGRAM)) return false;
  // Without a number, text[at + 1] is the '-' of the mode, so nothing is taken and entry_number
  // stays 0.
  if (length - at >= 3 && text[at] == ' ' && is_digit(text[at + 1]) && is_digit(text[at + 2])) {
    read.entry_number = (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
    at += 3;
  }
  if (take(text, length, &at, " -x"))
    read.expert_mode = true;
  else if (!take(text, length, &at, " -s"))
    return false;
  if (take(text, length, &at, " -1"))
    read.next_writes_one = true;
  else if (take(text, length, &at, " -2"))
    read.next_writes_one = false;
  else
    return false;
  if (at != length) return false;
  *line = read;
  return true;
}

bool read_chain_line(const char* text, size_t length, bool* names_one) {
  size_t at = 0;
  if (!take(text, length, &at, CHAIN_START)) return false;
  bool one = take(text, length, &at, "MENUSUB1");
  if (!one && !take(text, length, &at, "MENUSUB2")) return false;
  if (at != length) return false;
  *names_one = one;
  return true;
}

bool read_batch_text(char* bytes, size_t length, batch_text* batch) {
  if (std::memchr(bytes, 0, length) != nullptr) return false;
  // The lines, each without its LF and one CR before it; a last line
  // without LF counts when it has bytes.
  struct span {
    size_t start, length;
  };
  span last[3] = {};  // the three most recent lines: [0] oldest
  size_t lines = 0;
  size_t commands_end = 0;  // where the next command line is copied to
  size_t at = 0;
  size_t command_lines = 0;
  bool first_seen = false;
  while (at < length) {
    size_t end = at;
    while (end < length && bytes[end] != '\n') ++end;
    size_t line_length = end - at;
    if (line_length > 0 && bytes[at + line_length - 1] == '\r') --line_length;
    if (!first_seen) {
      if (line_length != std::strlen(FIRST_LINE) || std::memcmp(bytes + at, FIRST_LINE, line_length) != 0)
        return false;
      first_seen = true;
    } else {
      // The line two before this one is a command line: copied down, LF ended.
      if (lines >= 2) {
        // For lines A, B, restart, chain: reading the restart line copies A, reading the chain
        // line copies B, and the last two stay in last[1] and last[2], uncopied.
        span command = last[1];
        // Source and target may overlap. The target stays behind the source because the skipped
        // first line leaves a gap and no line grows, so unread lines are not overwritten.
        std::memmove(bytes + commands_end, bytes + command.start, command.length);
        commands_end += command.length;
        bytes[commands_end++] = '\n';
        ++command_lines;
      }
      last[1] = last[2];
      last[2] = span{at, line_length};
      ++lines;
    }
    at = end < length ? end + 1 : end;
  }
  // Two lines after the first are enough: a file without command lines is valid.
  if (!first_seen || lines < 2) return false;
  // Filled apart, so a failure leaves *batch untouched, though the buffer may already be
  // rewritten.
  batch_text read{};
  if (!read_restart_line(bytes + last[1].start, last[1].length, &read.restart)) return false;
  if (!read_chain_line(bytes + last[2].start, last[2].length, &read.chain_names_one)) return false;
  read.restart_text = bytes + last[1].start;
  read.restart_length = last[1].length;
  read.commands = bytes;
  read.commands_length = commands_end;
  read.command_lines = command_lines;
  *batch = read;
  return true;
}

}  // namespace batchfile
