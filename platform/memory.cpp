/*
 * Runs the menu's machine wholly in memory, with scripted input and recorded output. The functions
 * in the operations table work on the state in memory_machine, and the mem_ functions set that
 * state up or read it back. Keys leave a queue one at a time through next_event; when the queue is
 * empty, wait refills it from the next batch or asks a hook. With nothing left to deliver, wait
 * jumps back to mem_run, which is therefore the place to start code that waits or exits.
 */
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

#include "common/utf8.h"
#include "platform/cell_screen.h"
#include "platform/cp437.h"

namespace {

// Both mem_cell_at and mem_changed ask this before they index their arrays, so a test may name a
// cell beyond the edge.
bool on_screen(int row, int column) {
  return row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
}

// The downcast holds because mem_reset installs MEMORY_OPERATIONS on a memory_machine; the table
// must not be given to another kind of machine.
memory_machine& memory_of(machine& m) { return static_cast<memory_machine&>(m); }

void push(memory_machine& m, uint8_t scan, uint8_t character) {
  m.keys.push_back({scan, character});
}

// Allocations carry their size in front so that the budget can be given back.
struct alloc_header {
  size_t size;
  // Fills the header to two size_t, 16 bytes where size_t has 8, so that the block behind it keeps
  // the alignment malloc gave.
  size_t pad;
};

// ---- The backend's operations ----

void begin_drawing(machine& base) {
  memory_machine& m = memory_of(base);
  // Stays set until present or wait clears it, which is how wait notices drawing that was not
  // presented.
  m.unpresented = true;
  ++m.video_calls;
}

void cell_changed(machine& base, int row, int column) {
  memory_of(base).changed[row][column] = true;
}

void drawn(machine& base, int row, int column, int count) {
  memory_machine& m = memory_of(base);
  if (m.video_hook) m.video_hook(row, column, count);
}

void cursor_moved(machine& base) { memory_of(base).unpresented = true; }
void shape_changed(machine& base) { memory_of(base).unpresented = true; }
display_kind display(machine& base) { return memory_of(base).display; }
void set_colours(machine& base, bool wanted) {
  // Works one way: asking for colours does not bring them back after a refusal. mem_set_display or
  // mem_reset does.
  if (!wanted) memory_of(base).display = display_kind::monochrome;
}

// The scripted keys are keystrokes whose mouse reports count the screen's
// cells already.
bool next_event(machine& base, input_event* event) {
  memory_machine& m = memory_of(base);
  ++m.key_polls;
  // The hook runs before the queue is looked at, so a key it pushes is delivered by this same
  // poll.
  if (m.poll_hook) m.poll_hook(m.key_polls);
  if (m.keys.empty()) return false;
  bios_key key = m.keys.front();
  m.keys.pop_front();
  *event = event_of_keystroke(key.scan, key.character, key.typed, key.mouse);
  // A mouse report without an action becomes an empty event but still returns true: the key has
  // been taken from the queue, and the caller may find more behind it.
  if (event->kind == input_kind::mouse && event->mouse.action == mouse_action::none)
    *event = input_event{};
  return true;
}

void set_mouse(machine& base, bool wanted) { memory_of(base).mouse_wanted = wanted; }

bool screen_possible(machine& base) { return memory_of(base).screen_possible; }

int read_line(machine& base, char* buffer, int size) {
  memory_machine& m = memory_of(base);
  // With no room even for the closing zero, the line stays in the queue.
  if (m.lines.empty() || size <= 0) return -1;
  std::string line = m.lines.front();
  m.lines.pop_front();
  // One byte is kept for the closing zero. With size 4, "hello" gives "hel" and the result 3; the
  // rest of the line is lost, since it has already left the queue.
  size_t length = line.size() < static_cast<size_t>(size - 1) ? line.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, line.data(), length);
  buffer[length] = 0;
  return static_cast<int>(length);
}

void present(machine& base) {
  memory_machine& m = memory_of(base);
  ++m.presents;
  m.unpresented = false;
}

void wait(machine& base, int timeout_ms) {
  memory_machine& m = memory_of(base);
  ++m.waits;
  // Counted once for each wait that finds undrawn changes; clearing the flag keeps the next wait
  // from counting the same ones again.
  if (m.unpresented) ++m.unpresented_waits;
  m.unpresented = false;
  m.last_wait_timeout = timeout_ms;
  // Keys already queued end the wait at once and leave the batches untouched, so a batch is handed
  // over only after the earlier keys are used up.
  if (!m.keys.empty()) return;
  if (!m.batches.empty()) {
    for (const bios_key& key : m.batches.front()) m.keys.push_back(key);
    m.batches.pop_front();
    return;
  }
  // True from the hook means that the wait is over, whether or not it queued a key. False lets the
  // run end.
  if (m.wait_hook && m.wait_hook(timeout_ms)) return;
  // The value 1 tells mem_run that input ran out; exit_run uses 2.
  if (m.running) std::longjmp(m.run_jump, 1);
  std::abort();  // a wait outside mem_run with nothing to deliver would never end
}

void show(machine& base) { ++memory_of(base).shows; }
void pause(machine& base, int ms) { memory_of(base).paused_ms += ms; }

void put_char(machine& base, uint8_t character) {
  memory_machine& m = memory_of(base);
  m.console += static_cast<char>(character);
  // The bell is counted and also kept in the console text.
  if (character == 7) ++m.bells;
}

// The in-memory console ends a line as the PC's console messages do: a line
// feed, then a carriage return.
void message(machine& base, message_start start, const char* text, message_end end) {
  char bytes[MESSAGE_SIZE];
  size_t length = message_bytes(start, text, end, "\n\r", bytes);
  // Going through put_char makes a bell inside a message count as well.
  for (size_t i = 0; i < length; ++i) put_char(base, static_cast<uint8_t>(bytes[i]));
}

void flush_keyboard(machine& base) {
  memory_machine& m = memory_of(base);
  ++m.flushes;
  m.keys.clear();
}

dos_date get_date(machine& base) { return memory_of(base).date; }
dos_time get_time(machine& base) { return memory_of(base).time; }
uint8_t get_break(machine& base) { return memory_of(base).break_state; }
void set_break(machine& base, uint8_t value) { memory_of(base).break_state = value; }

bool locale(machine& base, host_locale* locale) {
  memory_machine& m = memory_of(base);
  if (m.locale_fails) return false;
  *locale = m.locale;
  return true;
}

void* alloc(machine& base, size_t size) {
  memory_machine& m = memory_of(base);
  // A negative budget means no limit. With 100 bytes left, a request for 60 leaves 40, and a
  // following request for 50 gets null and still leaves 40. The header's own bytes are not
  // charged.
  if (m.alloc_budget >= 0) {
    if (static_cast<long>(size) > m.alloc_budget) return nullptr;
    m.alloc_budget -= static_cast<long>(size);
  }
  auto* header = static_cast<alloc_header*>(std::malloc(sizeof(alloc_header) + size));
  if (!header) return nullptr;
  header->size = size;
  ++m.live_allocations;
  return header + 1;
}

void free_block(machine& base, void* block) {
  memory_machine& m = memory_of(base);
  if (!block) return;
  // Steps back to the header that alloc put in front, so only blocks from alloc may be passed
  // here.
  alloc_header* header = static_cast<alloc_header*>(block) - 1;
  if (m.alloc_budget >= 0) m.alloc_budget += static_cast<long>(header->size);
  --m.live_allocations;
  std::free(header);
}

const char* get_env(machine& base, const char* name) {
  memory_machine& m = memory_of(base);
  auto it = m.env.find(name);
  return it == m.env.end() ? nullptr : it->second.c_str();
}

void exit_run(machine& base, int code) {
  memory_machine& m = memory_of(base);
  // The code travels in the machine and not in the jump, because longjmp turns a value of 0 into
  // 1, which would look like input running out.
  m.exit_code = code;
  if (m.running) std::longjmp(m.run_jump, 2);
  std::abort();  // an exit outside mem_run is a test fault
}

bool data_file_changed(machine& base, const char* path) {
  memory_machine& m = memory_of(base);
  ++m.data_file_checks;
  m.watched_data_file = path;
  bool replaced = m.data_file_replaced;
  // A replacement is reported once: after mem_replace_data_file the first check returns true and
  // the next one false.
  m.data_file_replaced = false;
  return replaced;
}

// Holds functions only; what changes lives in each memory_machine, so several machines can share
// this table.
const machine_operations MEMORY_OPERATIONS = {
    .begin_drawing = begin_drawing,
    .cell_changed = cell_changed,
    .drawn = drawn,
    .cursor_moved = cursor_moved,
    .shape_changed = shape_changed,
    .display = display,
    .set_colours = set_colours,
    .next_event = next_event,
    .present = present,
    .wait = wait,
    .show = show,
    .pause = pause,
    .put_char = put_char,
    .message = message,
    .flush_keyboard = flush_keyboard,
    .get_date = get_date,
    .get_time = get_time,
    .get_break = get_break,
    .set_break = set_break,
    .locale = locale,
    .alloc = alloc,
    .free = free_block,
    .getenv = get_env,
    .exit = exit_run,
    .set_mouse = set_mouse,
    .screen_possible = screen_possible,
    .read_line = read_line,
    .picture_only = nullptr,
    .data_file_changed = data_file_changed,
};

}  // namespace

memory_machine::memory_machine() { mem_reset(*this); }

// ---- Test control ----

void mem_reset(memory_machine& m) {
  // live_allocations is left out of the reset, so that blocks taken before it are still counted
  // until they are freed.
  m.operations = &MEMORY_OPERATIONS;
  cell_screen_reset(&m.screen, 0x0607);
  for (auto& row : m.changed)
    for (bool& cell : row) cell = false;
  m.video_calls = 0;
  m.display = display_kind::colour;
  m.keys.clear();
  m.mouse_wanted = false;
  m.lines.clear();
  m.screen_possible = true;
  m.watched_data_file.clear();
  m.data_file_replaced = false;
  m.data_file_checks = 0;
  m.batches.clear();
  m.key_polls = 0;
  m.flushes = 0;
  m.poll_hook = nullptr;
  m.video_hook = nullptr;
  m.wait_hook = nullptr;
  m.waits = 0;
  m.paused_ms = 0;
  m.shows = 0;
  m.presents = 0;
  m.unpresented = false;
  m.unpresented_waits = 0;
  m.last_wait_timeout = 0;
  m.date = {1986, 7, 3};
  m.time = {9, 5, 0, 0};
  m.locale = {date_field_order::month_day_year, '/', ':', false};
  m.locale_fails = false;
  m.break_state = 1;
  m.alloc_budget = -1;
  m.env.clear();
  m.console.clear();
  m.bells = 0;
  m.exit_code = -1;
  m.running = false;
}

void mem_replace_data_file(memory_machine& m) { m.data_file_replaced = true; }
std::string mem_watched_data_file(memory_machine& m) { return m.watched_data_file; }
long mem_data_file_checks(memory_machine& m) { return m.data_file_checks; }

mem_cell mem_cell_at(memory_machine& m, int row, int column) {
  // The row readers below rely on this: columns past the edge come out as zero bytes, and their
  // string always has one byte for each cell asked for.
  if (!on_screen(row, column)) return {0, 0};
  return m.screen.cells[row][column];
}

std::string mem_row_bytes(memory_machine& m, int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += static_cast<char>(mem_cell_at(m, row, column + i).character);
  return out;
}

std::string mem_row_utf8(memory_machine& m, int row, int column, int count) {
  std::string bytes = mem_row_bytes(m, row, column, count);
  return cp437_to_utf8(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int>(bytes.size()));
}

std::string mem_row_attributes(memory_machine& m, int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += static_cast<char>(mem_cell_at(m, row, column + i).attribute);
  return out;
}

void mem_cursor(memory_machine& m, int* row, int* column) { bios_get_cursor(m, row, column); }
uint16_t mem_cursor_shape(memory_machine& m) { return m.screen.shape; }

void mem_clear_changes(memory_machine& m) {
  // Forgets the marks and the call count but leaves the cells, so a test can draw, clear, draw
  // again and see what the second drawing touched.
  for (auto& row : m.changed)
    for (bool& cell : row) cell = false;
  m.video_calls = 0;
}

bool mem_changed(memory_machine& m, int row, int column) {
  return on_screen(row, column) && m.changed[row][column];
}

int mem_changed_count(memory_machine& m) {
  int n = 0;
  for (auto& row : m.changed)
    for (bool cell : row) n += cell;
  return n;
}

long mem_video_calls(memory_machine& m) { return m.video_calls; }
void mem_set_display(memory_machine& m, display_kind display) { m.display = display; }

void mem_push_key(memory_machine& m, uint8_t scan, uint8_t character) { push(m, scan, character); }
void mem_push_text(memory_machine& m, const char* text) {
  // Scan code 0 names no key, so each byte arrives as a character. A carriage return still becomes
  // MENU_KEY_ENTER, since the menu key follows from the byte.
  for (const char* p = text; *p; ++p) push(m, 0, static_cast<uint8_t>(*p));
}
// Character 0 makes this the arrow; the keypad digit needs mem_push_key with 0x48 and '8'.
void mem_push_up(memory_machine& m) { push(m, 0x48, 0); }
void mem_push_down(memory_machine& m) { push(m, 0x50, 0); }
void mem_push_left(memory_machine& m) { push(m, 0x4B, 0); }
void mem_push_right(memory_machine& m) { push(m, 0x4D, 0); }
int mem_keys_waiting(memory_machine& m) { return static_cast<int>(m.keys.size()); }
// One batch is delivered per wait, in the order added.
void mem_add_batch(memory_machine& m, const std::vector<bios_key>& keys) {
  m.batches.push_back(keys);
}

std::vector<bios_key> mem_keys_of(const char* text) {
  std::vector<bios_key> keys;
  for (const char* p = text; *p; ++p) keys.push_back({0, static_cast<uint8_t>(*p)});
  return keys;
}

std::vector<bios_key> mem_keys_of_utf8(const char* text) {
  std::vector<bios_key> keys;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    int length = utf8::sequence_length(*p);
    uint32_t code_point = 0;
    // ASCII and bytes that do not decode are taken one at a time as they stand, without a code
    // point, so malformed text still moves forward.
    if (length <= 1 || !utf8::decode(p, length, code_point)) {
      keys.push_back({0, *p});
      ++p;
      continue;
    }
    p += length;
    int byte = cp437_byte_of(code_point);
    // A character in the code page carries both forms: U+00E9 gives byte 0x82 and its code point.
    // One outside it gets SCAN_OTHER and byte 0, which the menu sees as MENU_KEY_OTHER_CHARACTER.
    keys.push_back(byte >= 0 ? bios_key{0, static_cast<uint8_t>(byte), code_point}
                             : bios_key{SCAN_OTHER, 0, code_point});
  }
  return keys;
}

int mem_batches_left(memory_machine& m) { return static_cast<int>(m.batches.size()); }
long mem_key_polls(memory_machine& m) { return m.key_polls; }
void mem_set_poll_hook(memory_machine& m, std::function<void(long)> hook) {
  m.poll_hook = std::move(hook);
}
void mem_set_video_hook(memory_machine& m, std::function<void(int, int, int)> hook) {
  m.video_hook = std::move(hook);
}
int mem_flush_count(memory_machine& m) { return m.flushes; }
void mem_set_wait_hook(memory_machine& m, std::function<bool(int)> hook) {
  m.wait_hook = std::move(hook);
}
long mem_wait_count(memory_machine& m) { return m.waits; }
long mem_paused_ms(memory_machine& m) { return m.paused_ms; }
long mem_show_count(memory_machine& m) { return m.shows; }
long mem_present_count(memory_machine& m) { return m.presents; }
long mem_unpresented_waits(memory_machine& m) { return m.unpresented_waits; }
int mem_last_wait_timeout(memory_machine& m) { return m.last_wait_timeout; }

void mem_set_date(memory_machine& m, int year, int month, int day) { m.date = {year, month, day}; }
void mem_set_time(memory_machine& m, int hour, int minute, int second) {
  m.time = {hour, minute, second, 0};
}
void mem_set_locale(memory_machine& m, const host_locale& locale) {
  // Setting a locale also ends a failure asked for by mem_fail_locale.
  m.locale = locale;
  m.locale_fails = false;
}
void mem_fail_locale(memory_machine& m) { m.locale_fails = true; }
uint8_t mem_break_state(memory_machine& m) { return m.break_state; }
// Replaces what is left of the budget; 0 refuses every request but an empty one, and a negative
// value lifts the limit.
void mem_set_alloc_budget(memory_machine& m, long bytes) { m.alloc_budget = bytes; }
long mem_live_allocations(memory_machine& m) { return m.live_allocations; }

void mem_set_env(memory_machine& m, const char* name, const char* value) {
  // Null removes the variable, so that get_env returns null; an empty string leaves it set.
  if (value)
    m.env[name] = value;
  else
    m.env.erase(name);
}

std::string mem_console(memory_machine& m) { return m.console; }
void mem_push_line(memory_machine& m, const char* line) { m.lines.push_back(line); }
int mem_lines_left(memory_machine& m) { return static_cast<int>(m.lines.size()); }
void mem_set_screen_possible(memory_machine& m, bool possible) { m.screen_possible = possible; }
bool mem_mouse_wanted(memory_machine& m) { return m.mouse_wanted; }
bios_key mem_mouse_key(mouse_action action, int row, int column) {
  bios_key key{SCAN_MOUSE, 0};
  key.mouse = {action, row, column};
  return key;
}
int mem_bell_count(memory_machine& m) { return m.bells; }
int mem_exit_code(memory_machine& m) { return m.exit_code; }

// Runs the body until it returns, exits or waits with nothing to deliver. An exit with code 0
// returns 0, and a wait without input returns MEM_RUN_STOPPED.
int mem_run(memory_machine& m, const std::function<void()>& body) {
  m.exit_code = -1;
  // Allows wait and exit_run to jump. Both ways out clear it, because run_jump is valid only while
  // this call is active.
  m.running = true;
  int jumped = setjmp(m.run_jump);
  if (jumped == 0) {
    body();
    m.running = false;
    return MEM_RUN_RETURNED;
  }
  m.running = false;
  return jumped == 2 ? m.exit_code : MEM_RUN_STOPPED;
}
