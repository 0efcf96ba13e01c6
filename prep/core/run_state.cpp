// The console, the scratch file's texts and the error exit of one run.
#include "prep/core/run_state.h"

#include <cstdlib>
#include <cstring>

#include "common/visible_text.h"
#include "platform/files.h"

namespace dreskal {

// Filters and routes the run's messages, stores its scratch texts and unwinds the run when it
// stops. Formatted output is built in console_vprintf and ends in console_write, which alone
// applies `silent`, the capture and the opening line break of a quiet run. Scratch texts go to a
// file or, in a check-only run, to memory, with the same positions either way. A stop passes from
// abort_run through the cleanup hook to exit_run, which jumps back into the innermost run_guarded.
// All state is in the `run_state` that each function receives.
void console_write(run_state& run, const char* bytes, size_t length) {
  if (run.console.silent) return;
  if (run.console.quiet && !run.console.written && length > 0 && bytes[0] == '\n') {
    ++bytes;
    --length;
  }
  // A first message that was only a line break ends here with `written` still false, so the next
  // piece can lose its opening line break too.
  if (length == 0) return;
  run.console.written = true;
  run.console.line_open = bytes[length - 1] != '\n';
  if (run.console.capture.append != nullptr) {
    run.console.capture.append(run.console.capture.target, bytes, length);
  } else {
    write_output(bytes, length);
  }
}

void console_text(run_state& run, const char* text) { console_write(run, text, std::strlen(text)); }

namespace {

// Most messages fit in this room; a longer one is formatted in memory of
// its own.
constexpr size_t MESSAGE_ROOM = 512;

void console_vprintf(run_state& run, const char* format, va_list args) {
  char room[MESSAGE_ROOM];
  va_list copy;
  // The first vsnprintf uses up the list it is given; the original `args` is kept for a second
  // formatting of long messages.
  va_copy(copy, args);
  int length = std::vsnprintf(room, sizeof room, format, copy);
  va_end(copy);
  if (length <= 0) return;
  // vsnprintf returns the full length without the NUL, so 511 bytes still fit in the room and 512
  // need memory of their own.
  if (static_cast<size_t>(length) < sizeof room) {
    console_write(run, room, static_cast<size_t>(length));
    return;
  }
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) {
    // No memory: what the room holds goes out.
    console_write(run, room, sizeof room - 1);
    return;
  }
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  console_write(run, text, static_cast<size_t>(length));
  std::free(text);
}

}  // namespace

void console_printf(run_state& run, const char* format, ...) {
  va_list args;
  va_start(args, format);
  console_vprintf(run, format, args);
  va_end(args);
}

shown_text shown_form(const char* bytes, size_t length) {
  shown_text shown;
  if (bytes == nullptr) return shown;
  // The first call, without a buffer, only measures; the added byte is for the NUL.
  size_t size = visible::form(bytes, length, nullptr, 0) + 1;
  shown.own = static_cast<char*>(std::malloc(size));
  // `text` is still "" here, so a caller can print the result without a check.
  if (shown.own == nullptr) return shown;
  visible::form(bytes, length, shown.own, size);
  shown.text = shown.own;
  return shown;
}

shown_text shown_form(const char* bytes) { return shown_form(bytes, bytes ? std::strlen(bytes) : 0); }

// The reset to an empty form makes a second call harmless.
void free_shown(shown_text& shown) {
  std::free(shown.own);
  shown = shown_text{};
}

void console_shown(run_state& run, const char* format, const char* name) {
  shown_text shown = shown_form(name);
  console_printf(run, format, shown.text);
  free_shown(shown);
}

void progress_text(run_state& run, const char* text) {
  if (!run.console.quiet) console_text(run, text);
}

void progress_printf(run_state& run, const char* format, ...) {
  if (run.console.quiet) return;
  va_list args;
  va_start(args, format);
  console_vprintf(run, format, args);
  va_end(args);
}

void progress_tick(run_state& run) {
  // The count goes on in a quiet run too, since `line_number` is more than a progress counter.
  ++run.line_number;
  if (run.console.quiet) return;
  if (run.line_number % 50 == 0) {
    console_printf(run, "\n[%d]", run.pass_number);
  } else {
    console_write(run, ".", 1);
  }
}

namespace {

// put_scratch_text for a run that writes no files.
uint32_t put_memory_text(run_state& run, const char* text) {
  scratch_memory& m = run.scratch_in_memory;
  size_t length = std::strlen(text) + 1;
  if (m.length + length > m.room) {
    // Doubling keeps reallocations rare, and adding `length` makes sure that the text fits: the
    // first text "abc" needs 4 bytes and gets a room of 4100.
    size_t room = m.room * 2 + length + 4096;
    auto* bytes = static_cast<unsigned char*>(std::realloc(m.bytes, room));
    if (bytes == nullptr) {
      // The old buffer stays valid and owned by the run when realloc fails. The returned 0 is also
      // the position of the first text, so only `scratch_failed` tells a failure.
      run.scratch_failed = true;
      return 0;
    }
    m.bytes = bytes;
    m.room = room;
  }
  size_t position = m.length;
  std::memcpy(m.bytes + position, text, length);
  m.length += length;
  return static_cast<uint32_t>(position);
}

}  // namespace

uint32_t put_scratch_text(run_state& run, const char* text) {
  if (run.check_only) return put_memory_text(run, text);
  if (run.scratch_file == nullptr) {
    run.scratch_failed = true;
    return 0;
  }
  uint32_t position = run.scratch_length;
  // The NUL is stored and counted: after "ab" at position 0, the next text begins at 3.
  size_t length = std::strlen(text) + 1;
  if (std::fwrite(text, 1, length, run.scratch_file) != length) run.scratch_failed = true;
  run.scratch_length = static_cast<uint32_t>(position + length);
  return position;
}

bool scratch_write_failed(const run_state& run) { return run.scratch_failed; }

// Each pointer is cleared once closed or freed, so a repeated call does nothing. Unlike
// close_scratch_file, this never removes a file by name.
void close_run_files(run_state& run) {
  if (run.source_file != nullptr) std::fclose(run.source_file);
  run.source_file = nullptr;
  if (run.scratch_file != nullptr) std::fclose(run.scratch_file);
  run.scratch_file = nullptr;
  std::free(run.scratch_in_memory.bytes);
  run.scratch_in_memory = scratch_memory{};
}

void close_scratch_file(run_state& run) {
  if (run.scratch_file == nullptr) return;
  close_and_remove_if_named(SCRATCH_NAME, run.scratch_file);
  run.scratch_file = nullptr;
}

void exit_run(run_state& run, int exit_code) {
  if (run.source_file != nullptr) {
    std::fclose(run.source_file);
    run.source_file = nullptr;
  }
  if (run.stop.target == nullptr) {
    // Not inside a guarded run: end the process.
    std::fflush(stdout);
    std::exit(exit_code);
  }
  // The code travels in `run.stop`, because longjmp carries only the 1 that marks a stop for
  // setjmp.
  run.stop.exit_code = exit_code;
  std::longjmp(*run.stop.target, 1);
}

// The scratch file and the cleanup come first because exit_run does not return.
void abort_run(run_state& run, int exit_code) {
  close_scratch_file(run);
  // A half-written data file of pass 2 never replaces the old one.
  if (run.stop.cleanup != nullptr) {
    void (*cleanup)(void*) = run.stop.cleanup;
    // Cleared before the call, so that the hook runs once even if it stops the run itself.
    run.stop.cleanup = nullptr;
    cleanup(run.stop.cleanup_data);
  }
  exit_run(run, exit_code);
}

int run_guarded(run_state& run, void (*body)(void* data), void* data) {
  std::jmp_buf here;
  // The outer target is put back on both ways out; a later stop would otherwise jump into a frame
  // that has ended. `outer` does not change after setjmp, so its value still holds after the jump.
  std::jmp_buf* outer = run.stop.target;
  run.stop.target = &here;
  if (setjmp(here) != 0) {
    run.stop.target = outer;
    return run.stop.exit_code;
  }
  body(data);
  run.stop.target = outer;
  return -1;
}

}  // namespace dreskal
