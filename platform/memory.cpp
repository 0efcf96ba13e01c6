#include "platform/memory.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "common/utf8.h"
#include "platform/cell_screen.h"
#include "platform/cp437.h"

namespace {

struct memory_state {
  mem_cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  bool changed[SCREEN_ROWS][SCREEN_COLUMNS];
  long video_calls;
  int cursor_row, cursor_column;
  uint16_t shape;
  uint8_t video_mode, active_page;
  std::deque<bios_key> keys;
  char32_t last_typed = 0;
  bios_key last_key = {0, 0};
  bool mouse_wanted = false;
  std::deque<std::vector<bios_key>> batches;
  long key_polls;
  int flushes;
  std::function<void(long)> poll_hook;
  std::function<void(int, int, int)> video_hook;
  std::function<bool(int)> wait_hook;
  long waits;
  long paused_ms;
  long shows;
  long presents;
  // Whether the screen or the cursor changed since the last present, and
  // the waits that began so (a frame the program did not present).
  bool unpresented;
  long unpresented_waits;
  int last_wait_timeout;
  dos_date date;
  dos_time time;
  uint8_t country[COUNTRY_INFO_SIZE];
  bool country_fails;
  uint8_t break_state;
  long alloc_budget;
  long live_allocations;
  std::map<std::string, std::string> env;
  std::string console;
  std::deque<std::string> lines;
  bool screen_possible;
  int bells;
  int exit_code;
  bool running;
};

memory_state state;
std::jmp_buf run_jump;

bool on_screen(int row, int column) {
  return row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
}

void mark_changed(int row, int column) { state.changed[row][column] = true; }

void push(uint8_t scan, uint8_t character) { state.keys.push_back({scan, character}); }

// Allocations carry their size in front so that the budget can be given back.
struct alloc_header {
  size_t size;
  size_t pad;
};

}  // namespace

// ---- The platform interface ----

void bios_set_cursor(int row, int column) {
  state.unpresented = true;
  state.cursor_row = row;
  state.cursor_column = column;
}

void bios_get_cursor(int* row, int* column) {
  *row = state.cursor_row;
  *column = state.cursor_column;
}

void bios_write_chars(uint8_t character, uint8_t attribute, int count) {
  state.unpresented = true;
  ++state.video_calls;
  cell_screen_write(state.cells, state.cursor_row, state.cursor_column, {character, attribute},
                    count, mark_changed);
  if (state.video_hook) state.video_hook(state.cursor_row, state.cursor_column, count);
}

void bios_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  state.unpresented = true;
  ++state.video_calls;
  cell_screen_scroll(state.cells, lines, attribute, top, left, bottom, right, mark_changed);
  if (state.video_hook) state.video_hook(-1, -1, 0);
}

uint16_t bios_get_cursor_shape() { return state.shape; }
void bios_set_cursor_shape(uint16_t shape) {
  state.unpresented = true;
  state.shape = shape;
}
uint8_t bios_video_mode() { return state.video_mode; }
uint8_t bios_active_page() { return state.active_page; }

bool bios_key_waiting() {
  ++state.key_polls;
  if (state.poll_hook) state.poll_hook(state.key_polls);
  return !state.keys.empty();
}

menu_key bios_read_key() {
  if (state.keys.empty()) return MENU_KEY_NONE;
  bios_key key = state.keys.front();
  state.keys.pop_front();
  state.last_typed = key.typed;
  state.last_key = key;
  return key_of_typed_keystroke(key.scan, key.character, key.typed);
}

void platform_present() {
  ++state.presents;
  state.unpresented = false;
}

char32_t bios_key_typed() { return state.last_typed; }

bool bios_key_mouse(mouse_report* report) {
  const bios_key& key = state.last_key;
  if (key.scan != SCAN_MOUSE || key.mouse.action == mouse_action::none) return false;
  *report = key.mouse;
  return true;
}

void platform_set_mouse(bool wanted) { state.mouse_wanted = wanted; }
bool mem_mouse_wanted() { return state.mouse_wanted; }
bios_key mem_mouse_key(mouse_action action, int row, int column) {
  bios_key key{SCAN_MOUSE, 0};
  key.mouse = {action, row, column};
  return key;
}

void platform_wait(int timeout_ms) {
  ++state.waits;
  if (state.unpresented) ++state.unpresented_waits;
  state.unpresented = false;
  state.last_wait_timeout = timeout_ms;
  if (!state.keys.empty()) return;
  if (!state.batches.empty()) {
    for (const bios_key& key : state.batches.front()) state.keys.push_back(key);
    state.batches.pop_front();
    return;
  }
  if (state.wait_hook && state.wait_hook(timeout_ms)) return;
  if (state.running) std::longjmp(run_jump, 1);
  std::abort();  // a wait outside mem_run with nothing to deliver would never end
}

void platform_show() { ++state.shows; }
void platform_pause(int ms) { state.paused_ms += ms; }

void dos_put_char(uint8_t character) {
  state.console += static_cast<char>(character);
  if (character == 7) ++state.bells;
}

void dos_put_text(const char* text) {
  for (const char* p = text; *p && *p != '$'; ++p) dos_put_char(static_cast<uint8_t>(*p));
}

bool platform_screen_possible() { return state.screen_possible; }

int dos_read_line(char* buffer, int size) {
  if (state.lines.empty() || size <= 0) return -1;
  std::string line = state.lines.front();
  state.lines.pop_front();
  size_t length = line.size() < static_cast<size_t>(size - 1) ? line.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, line.data(), length);
  buffer[length] = 0;
  return static_cast<int>(length);
}

void dos_flush_keyboard() {
  ++state.flushes;
  state.keys.clear();
}

dos_date dos_get_date() { return state.date; }
dos_time dos_get_time() { return state.time; }
uint8_t dos_get_break() { return state.break_state; }
void dos_set_break(uint8_t value) { state.break_state = value; }

bool dos_country_info(uint8_t* block) {
  if (state.country_fails) return false;
  std::memcpy(block, state.country, COUNTRY_INFO_SIZE);
  return true;
}

void* dos_alloc(size_t size) {
  if (state.alloc_budget >= 0) {
    if (static_cast<long>(size) > state.alloc_budget) return nullptr;
    state.alloc_budget -= static_cast<long>(size);
  }
  auto* header = static_cast<alloc_header*>(std::malloc(sizeof(alloc_header) + size));
  if (!header) return nullptr;
  header->size = size;
  ++state.live_allocations;
  return header + 1;
}

void dos_free(void* block) {
  if (!block) return;
  alloc_header* header = static_cast<alloc_header*>(block) - 1;
  if (state.alloc_budget >= 0) state.alloc_budget += static_cast<long>(header->size);
  --state.live_allocations;
  std::free(header);
}

const char* dos_getenv(const char* name) {
  auto it = state.env.find(name);
  return it == state.env.end() ? nullptr : it->second.c_str();
}

void dos_exit(int code) {
  state.exit_code = code;
  if (state.running) std::longjmp(run_jump, 2);
  std::abort();  // an exit outside mem_run is a test fault
}

// ---- Test control ----

void mem_reset() {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      state.cells[r][c] = {' ', 0x07};
      state.changed[r][c] = false;
    }
  state.video_calls = 0;
  state.cursor_row = state.cursor_column = 0;
  state.shape = 0x0607;
  state.video_mode = VIDEO_MODE_COLOUR;
  state.active_page = 0;
  state.keys.clear();
  state.last_typed = 0;
  state.last_key = {0, 0};
  state.mouse_wanted = false;
  state.batches.clear();
  state.key_polls = 0;
  state.flushes = 0;
  state.poll_hook = nullptr;
  state.video_hook = nullptr;
  state.wait_hook = nullptr;
  state.waits = 0;
  state.paused_ms = 0;
  state.shows = 0;
  state.presents = 0;
  state.unpresented = false;
  state.unpresented_waits = 0;
  state.last_wait_timeout = 0;
  state.date = {1986, 7, 3};
  state.time = {9, 5, 0, 0};
  std::memset(state.country, 0, sizeof state.country);
  state.country[0] = 0;  // month-day-year
  state.country[11] = '/';
  state.country[13] = ':';
  state.country[17] = 0;  // 12-hour clock
  state.country_fails = false;
  state.break_state = 1;
  state.alloc_budget = -1;
  state.env.clear();
  state.console.clear();
  state.lines.clear();
  state.screen_possible = true;
  state.bells = 0;
  state.exit_code = -1;
  state.running = false;
}

mem_cell mem_cell_at(int row, int column) {
  if (!on_screen(row, column)) return {0, 0};
  return state.cells[row][column];
}

std::string mem_row_bytes(int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(mem_cell_at(row, column + i).character);
  return out;
}

std::string mem_row_utf8(int row, int column, int count) {
  std::string bytes = mem_row_bytes(row, column, count);
  return cp437_to_utf8(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int>(bytes.size()));
}

std::string mem_row_attributes(int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(mem_cell_at(row, column + i).attribute);
  return out;
}

void mem_cursor(int* row, int* column) { bios_get_cursor(row, column); }
uint16_t mem_cursor_shape() { return state.shape; }

void mem_clear_changes() {
  for (auto& row : state.changed)
    for (bool& cell : row) cell = false;
  state.video_calls = 0;
}

bool mem_changed(int row, int column) {
  return on_screen(row, column) && state.changed[row][column];
}

int mem_changed_count() {
  int n = 0;
  for (auto& row : state.changed)
    for (bool cell : row) n += cell;
  return n;
}

long mem_video_calls() { return state.video_calls; }
void mem_set_video_mode(uint8_t mode) { state.video_mode = mode; }
void mem_set_active_page(uint8_t page) { state.active_page = page; }

void mem_push_key(uint8_t scan, uint8_t character) { push(scan, character); }
void mem_push_text(const char* text) {
  for (const char* p = text; *p; ++p) push(0, static_cast<uint8_t>(*p));
}
void mem_push_up() { push(0x48, 0); }
void mem_push_down() { push(0x50, 0); }
void mem_push_left() { push(0x4B, 0); }
void mem_push_right() { push(0x4D, 0); }
int mem_keys_waiting() { return static_cast<int>(state.keys.size()); }
void mem_add_batch(const std::vector<bios_key>& keys) { state.batches.push_back(keys); }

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
    if (length <= 1 || !utf8::decode(p, length, code_point)) {
      keys.push_back({0, *p});
      ++p;
      continue;
    }
    p += length;
    bios_key key{SCAN_OTHER, 0, code_point};
    for (int byte = 0x80; byte <= 0xFF; ++byte)
      if (cp437_glyph(static_cast<uint8_t>(byte)) == code_point) key = {0, static_cast<uint8_t>(byte), code_point};
    keys.push_back(key);
  }
  return keys;
}

int mem_batches_left() { return static_cast<int>(state.batches.size()); }
long mem_key_polls() { return state.key_polls; }
void mem_set_poll_hook(std::function<void(long)> hook) { state.poll_hook = std::move(hook); }
void mem_set_video_hook(std::function<void(int, int, int)> hook) {
  state.video_hook = std::move(hook);
}
int mem_flush_count() { return state.flushes; }
void mem_set_wait_hook(std::function<bool(int)> hook) { state.wait_hook = std::move(hook); }
long mem_wait_count() { return state.waits; }
long mem_paused_ms() { return state.paused_ms; }
long mem_show_count() { return state.shows; }
long mem_present_count() { return state.presents; }
long mem_unpresented_waits() { return state.unpresented_waits; }
int mem_last_wait_timeout() { return state.last_wait_timeout; }

void mem_set_date(int year, int month, int day) { state.date = {year, month, day}; }
void mem_set_time(int hour, int minute, int second) { state.time = {hour, minute, second, 0}; }
void mem_set_country(const uint8_t* block34) {
  std::memcpy(state.country, block34, COUNTRY_INFO_SIZE);
  state.country_fails = false;
}
void mem_fail_country() { state.country_fails = true; }
uint8_t mem_break_state() { return state.break_state; }
void mem_set_alloc_budget(long bytes) { state.alloc_budget = bytes; }
long mem_live_allocations() { return state.live_allocations; }

void mem_set_env(const char* name, const char* value) {
  if (value)
    state.env[name] = value;
  else
    state.env.erase(name);
}

std::string mem_console() { return state.console; }
void mem_push_line(const char* line) { state.lines.push_back(line); }
int mem_lines_left() { return static_cast<int>(state.lines.size()); }
void mem_set_screen_possible(bool possible) { state.screen_possible = possible; }
int mem_bell_count() { return state.bells; }
int mem_exit_code() { return state.exit_code; }

int mem_run(const std::function<void()>& body) {
  state.exit_code = -1;
  state.running = true;
  int jumped = setjmp(run_jump);
  if (jumped == 0) {
    body();
    state.running = false;
    return MEM_RUN_RETURNED;
  }
  state.running = false;
  return jumped == 2 ? state.exit_code : MEM_RUN_STOPPED;
}
