// Counted errors and fatal stops.
#include "prep/core/diagnostics.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/visible_text.h"

namespace dreskal {

namespace {

// The line-number parts that the editors' form leaves out of a message, in
// the order they are looked for: each is followed by the number.
const char* const LINE_TAILS[] = {", at line # ", " at line # ", " at line ", ", line ",
                                  " in Line #-", " in Line "};
constexpr const char LINE_HEAD[] = "Line ";

// Removes `count` bytes at `at` from the text of `length` bytes.
size_t cut_out(char* text, size_t length, size_t at, size_t count) {
  // The end of the text is known only by the returned length: the terminating NUL is not moved
  // along, so callers must go on with that length and not with `strlen`. `at + count` may not
  // exceed `length`, or the size of the move would wrap around.
  std::memmove(text + at, text + at + count, length - at - count);
  return length - count;
}

// The number of digits at `p`.
size_t digits_at(const char* p, const char* end) {
  size_t n = 0;
  while (p + n < end && ascii::is_digit(static_cast<unsigned char>(p[n]))) ++n;
  return n;
}

// The message's text for the editors' form, in place; returns its length.
size_t editor_text(char* text, size_t length) {
  size_t start = 0;
  while (start < length && text[start] == '\n') ++start;
  length = cut_out(text, length, 0, start);
  while (length > 0 && text[length - 1] == '\n') --length;
  // "error: " belongs to the kind of the message.
  constexpr char ERROR_HEAD[] = "error: ";
  // This has to follow the removal of the leading line breaks, because messages are written as
  // "\nerror: ..." and the comparison looks only at the very start.
  if (length >= sizeof ERROR_HEAD - 1 && std::memcmp(text, ERROR_HEAD, sizeof ERROR_HEAD - 1) == 0)
    length = cut_out(text, length, 0, sizeof ERROR_HEAD - 1);
  bool cut = false;
  // Order matters: ", at line # " stands before " at line # " so that the comma goes with the
  // number. The first form found with digits after it is cut, and `cut` then ends the search, so
  // any further number stays in the text.
  for (const char* tail : LINE_TAILS) {
    size_t tail_length = std::strlen(tail);
    for (size_t i = 0; !cut && i + tail_length <= length; ++i) {
      if (std::memcmp(text + i, tail, tail_length) != 0) continue;
      size_t n = digits_at(text + i + tail_length, text + length);
      // The same words without a number are ordinary prose; the search moves on behind them.
      if (n == 0) continue;
      length = cut_out(text, length, i, tail_length + n);
      cut = true;
    }
  }
  size_t head_length = sizeof LINE_HEAD - 1;
  if (!cut && length > head_length && std::memcmp(text, LINE_HEAD, head_length) == 0) {
    size_t n = digits_at(text + head_length, text + length);
    if (n > 0 && head_length + n + 2 <= length && text[head_length + n] == ',' &&
        text[head_length + n + 1] == ' ')
      length = cut_out(text, length, 0, head_length + n + 2);
  }
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\n') text[i] = ' ';
  return length;
}

// Writes one line of the editors' form to standard error (to the capture,
// when the console has one).
void write_editor_line(run_state& run, const char* line, size_t length) {
  // `silent` is asked first, so a silent console gives nothing to its capture either.
  if (run.console.silent) return;
  if (run.console.capture.append != nullptr) {
    run.console.capture.append(run.console.capture.target, line, length);
  } else {
    std::fwrite(line, 1, length, stderr);
    std::fflush(stderr);
  }
}

// Indexed by `diagnostic_kind`, so the order must be that of the enumeration.
const char* const KIND_NAMES[] = {"warning", "error", "note"};

void editor_line(run_state& run, diagnostic_kind kind, source_place place, const char* text,
                 size_t length) {
  char* shown_name = nullptr;
  const char* name = "dreskal";
  // A negative line keeps the program's own name, as does a failed allocation of the shown source
  // name.
  if (place.line >= 0) {
    const char* source = run.source_name;
    size_t source_length = std::strlen(source);
    // The first call, without a buffer, only measures; the second fills a buffer of that size plus
    // one for the NUL.
    size_t size = visible::form(source, source_length, nullptr, 0) + 1;
    shown_name = static_cast<char*>(std::malloc(size));
    if (shown_name != nullptr) {
      visible::form(source, source_length, shown_name, size);
      name = shown_name;
    }
  }
  size_t shown_size = visible::form(text, length, nullptr, 0) + 1;
  char* shown = static_cast<char*>(std::malloc(shown_size));
  char where[64] = "";
  if (place.line > 0) {
    std::snprintf(where, sizeof where, "%ld:%ld:", place.line, place.column > 0 ? place.column : 1);
  }
  if (shown != nullptr) {
    visible::form(text, length, shown, shown_size);
    int line_length = std::snprintf(nullptr, 0, "%s:%s %s: %s\n", name, where, KIND_NAMES[kind], shown);
    char* line = line_length > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(line_length) + 1)) : nullptr;
    if (line != nullptr) {
      std::snprintf(line, static_cast<size_t>(line_length) + 1, "%s:%s %s: %s\n", name, where,
                    KIND_NAMES[kind], shown);
      write_editor_line(run, line, static_cast<size_t>(line_length));
      std::free(line);
    }
  }
  std::free(shown);
  std::free(shown_name);
}

void vreport(run_state& run, diagnostic_kind kind, source_place place, const char* format,
             va_list args) {
  // Measuring uses up an argument list, so it is done on a copy and `args` stays fresh for the
  // real formatting.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) return;
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  if (run.console.gnu) {
    size_t shown = editor_text(text, static_cast<size_t>(length));
    editor_line(run, kind, place, text, shown);
  } else {
    console_write(run, text, static_cast<size_t>(length));
  }
  std::free(text);
}

}  // namespace

void report(run_state& run, diagnostic_kind kind, source_place place, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(run, kind, place, format, args);
  va_end(args);
}

void report_here(run_state& run, diagnostic_kind kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(run, kind, run.token_place, format, args);
  va_end(args);
}

void report_note(run_state& run, source_place place, const char* text) {
  if (run.console.gnu) editor_line(run, DIAGNOSTIC_NOTE, place, text, std::strlen(text));
}

void report_notef(run_state& run, source_place place, const char* format, ...) {
  if (!run.console.gnu) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  char* text = length > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)) : nullptr;
  if (text != nullptr) {
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    editor_line(run, DIAGNOSTIC_NOTE, place, text, static_cast<size_t>(length));
    std::free(text);
  }
  va_end(args);
}

namespace {

// Names longer than this are never suggested.
constexpr size_t NAME_ROOM = 64;

// The number of single-character edits that turn `a` into `b`, case aside.
size_t edit_distance(const char* a, const char* b) {
  size_t lb = std::strlen(b);
  // `row` has a fixed size; SIZE_MAX is above any limit that `closest_name` sets, so such a name
  // drops out there.
  if (lb > NAME_ROOM) return SIZE_MAX;
  size_t row[NAME_ROOM + 1];
  // One row serves for the whole table: after round `i`, `row[j]` is the distance between the
  // first `i` characters of `a` and the first `j` of `b`. At the start it counts the `j`
  // characters to put in.
  for (size_t j = 0; j <= lb; ++j) row[j] = j;
  for (size_t i = 1; a[i - 1] != 0; ++i) {
    // `diagonal` keeps the previous round's value for `j - 1`, which `row` has already overwritten
    // by the time it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= lb; ++j) {
      size_t above = row[j];
      bool same = ascii::to_lower(static_cast<unsigned char>(a[i - 1])) ==
                  ascii::to_lower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of three ways: change or keep the character, drop one of `a`, or put in one
      // of `b`.
      size_t best = diagonal + (same ? 0 : 1);
      if (above + 1 < best) best = above + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      diagonal = above;
    }
  }
  return row[lb];
}

}  // namespace

const char* closest_name(const char* word, const char* const* names, size_t count) {
  const char* best = nullptr;
  size_t best_distance = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t distance = edit_distance(word, names[i]);
    // The division rounds down: "color" allows 5 / 3 = 1 edit, so "colr" finds it, while a name of
    // one or two characters must match except for case.
    if (distance > std::strlen(names[i]) / 3) continue;
    // With equal distances the earlier name stays.
    if (best == nullptr || distance < best_distance) {
      best = names[i];
      best_distance = distance;
    }
  }
  return best;
}

void count_error(run_state& run) {
  run.error_count = static_cast<int16_t>(run.error_count + 1);
  // The fifth call raises the count from 4 to 5 and goes on to the stop, which does not return.
  if (run.error_count < ERROR_LIMIT) return;
  report(run, DIAGNOSTIC_ERROR, WHOLE_FILE_PLACE, "\nToo many fatal errors!");
  stop_unchanged(run);
}

void stop_unchanged(run_state& run) {
  shown_text object = shown_form(run.object_name);
  report(run, DIAGNOSTIC_NOTE, WHOLE_FILE_PLACE, "\n%s file unchanged.", object.text);
  // Freed before the stop, since `abort_run` does not come back here.
  free_shown(object);
  abort_run(run, 1);
}

void report_invalid(run_state& run, const char* name, long line) {
  report_here(run, DIAGNOSTIC_ERROR, "\nerror: %s invalid at line %ld", name, line);
}

void fatal_invalid(run_state& run, const char* name, long line) {
  report_invalid(run, name, line);
  abort_run(run, 1);
}

void out_of_memory(run_state& run) {
  report(run, DIAGNOSTIC_ERROR, WHOLE_FILE_PLACE, "\nerror: Insufficient memory -- fatal error\n");
  abort_run(run, 1);
}

}  // namespace dreskal
