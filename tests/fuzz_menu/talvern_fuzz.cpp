// Fuzz harness: one whole menu program run on the in-memory machine, with an
// arbitrary data file, command line, clock, country settings, memory budget
// and key script taken from the input.
//
// Input layout (missing bytes count as zero):
//   0      switches: bit 0 -x, 1 -s, 2 -b, 3 -2, 4 -1 (after -2), 5 monochrome
//          display, 6 the locale fails, 7 switches
//          in capitals
//   1      start number word: bits 0-3 the number 0 (no word) to 13, 14 for
//          "65536", 15 for "1x"; bit 4 the word after the switches instead of
//          first; bit 5 with leading zeros
//   2-4    hour, minute, second (taken modulo 24, 60, 60)
//   5-7    day, month, year (1 + b % 31, 1 + b % 12, 1980 + b)
//   8      country: bits 0-1 date format word (3 stands for 7, which DOS does
//          not define), bit 2 24-hour clock, bit 3 "." for ":", bit 4 "-"
//          for "/", bit 5 a directory named MENUSUB1.BAT, bit 6 one named
//          MENUSUB2.BAT (so that the batch file cannot be created), bit 7 no
//          TALVERN.DAT at all
//   9      memory budget: bit 7 set gives dos_alloc a budget of the data
//          file's size + 2048 + (b & 0x7F) * 32 bytes; with bit 7 clear,
//          bit 0 makes writing MENUSUB1.BAT and bit 1 writing MENUSUB2.BAT
//          fail (a file size limit of 0 during the run), bit 2 turns safe
//          answers on (TALVERN_SAFE_ANSWERS=1)
//   10     clock: bits 0-2 the number of waits at which the clock moves on
//          (by the wait's timeout, or by an hour with bit 3) before the
//          run stops; bit 4 pads the data file with zeros to 32767 bytes,
//          bit 5 to 32768; bit 6 moves the clock on by the timeout at every
//          wait, also at those that hand over a batch; bit 7 puts the data
//          file in a directory of PATH (the second one) and a directory
//          named TALVERN.DAT in the working directory
//   11-12  n, the data file's length (little-endian), cut to what follows
//   13..   n bytes: TALVERN.DAT
//   rest   the key script. Keys before the first 0xF0 are typed during
//          start-up; each 0xF0 starts a batch that arrives at the next wait.
//          0xE0-0xE3 are the arrows up, left, right, down; 0xE4-0xE7 the same
//          scan codes with the keypad digits 8, 4, 6, 2; 0xE8 a key without
//          a character (F1); 0xE9 Enter with its scan code; every other byte
//          is a key with that character and scan code 0.
//
// Checks (abort() on a violation, so that the fuzzer reports the input):
//   - the run ends with exit code 0, 1 or MEM_RUN_STOPPED;
//   - at every keyboard test, every wait and at the end the cursor is on
//     rows 1 to 24 at a column of 1 or more, and row 25 is untouched
//     (blanks in attribute 7: only clearing the screen ever reaches it);
//   - after an exit the screen is cleared, the cursor is home, Ctrl-Break
//     checking and the cursor shape are as they were found;
//   - a stopped run is waiting with Ctrl-Break checking off;
//   - whatever the data file holds, once the frame stands, after every write
//     of the video service until the screen is cleared again: the frame's
//     border, separators and divider stand unchanged in the BORDER colour,
//     and the margins that no text reaches keep the frame's blanks in their
//     area's colour (columns 2 and 53 of the menu area, column 55 and rows 4
//     and 23 of the description pane, columns 2 to 4 of the title row). Two
//     cells the design gives to texts: the title row's last cell, which a
//     version header of more than 27 characters reaches, and, while a
//     prompt is shown, rows 21 to 23 from the divider on, which a prompt of
//     more than 52 columns crosses (the program draws them again after it);
//   - exit code 0: the console holds nothing but bells; exactly the batch
//     file named by -1/-2 exists; every line ends with CR LF and holds at
//     most 79 bytes, none of them zero or 0xFF (a line of 0xFF bytes alone
//     comes out empty); the first line is "Echo off", the last two are the
//     restart line (an optional number, 01 to 11, of a main-menu entry that
//     opens a submenu, the expert switch that the header and -x/-s give,
//     the other batch file's switch) and the chain line to the other batch
//     file;
//   - exit code 1: the console holds a failure message, or the script
//     typed Escape (after start-up, or during it after a key without a
//     character code, which ends the throwing away of typed keys);
//   - after reset_program() nothing dos_alloc'd is left and no
//     file handle is left open.
//
// With TALVERN_FUZZ_TRACE set in the environment, each run reports its
// command line, exit code, console, screen and batch file on stderr (for
// looking at a single input: ./talvern_fuzz seeds/NAME).
#include <fcntl.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "menu/core/program.h"
#include "menu/core/startup.h"
#include "menu/screen/frame.h"
#include "platform/memory.h"

using namespace datafile;
using namespace talvern;

namespace {

// The run record of the menu program that every input drives.
// The machine the menu runs on, and the run record over it.
memory_machine run_machine;
program the_run;

constexpr size_t PREFIX_SIZE = 13;
constexpr uint8_t BATCH_MARK = 0xF0;
constexpr long DAY_MS = 24L * 3600 * 1000;

const char DATA_NAME[] = "TALVERN.DAT";
const char BATCH_ONE[] = "MENUSUB1.BAT";
const char BATCH_TWO[] = "MENUSUB2.BAT";

// The private directory the runs work in.
char work_directory[64];


// What the current run was given, for the checks.
struct run_setup {
  bool expert_switch = false;
  bool simple_switch = false;
  bool batch_two = false;     // the last of -1/-2 was -2
  bool monochrome_mode = false;
  bool block_one = false;
  bool block_two = false;
  bool no_data_file = false;
  bool full_one = false;
  bool full_two = false;
  bool data_on_path = false;
  bool escape_typed = false;
  int clock_moves = 0;
  bool hour_moves = false;
  long now_ms = 0;            // time of day
  uint16_t shape_found = 0;
  bool clock_at_every_wait = false;
  std::vector<bool> main_opening;  // per main-menu entry: opens a submenu
};

run_setup setup;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "talvern_fuzz: %s\n", what);
  std::abort();
}

int lowest_free_handle() {
  int handle = open("/dev/null", O_RDONLY);
  if (handle < 0) fail("cannot open /dev/null");
  close(handle);
  return handle;
}

void write_all(const char* name, const uint8_t* data, size_t size, size_t padded) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) fail("cannot write the data file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write the data file");
  static const uint8_t zeros[4096] = {};
  for (size_t at = size; at < padded;) {
    size_t n = padded - at < sizeof zeros ? padded - at : sizeof zeros;
    if (std::fwrite(zeros, 1, n, f) != n) fail("cannot write the data file");
    at += n;
  }
  std::fclose(f);
}

bool read_all(const char* name, std::string* out) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t got;
  out->clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, got);
  std::fclose(f);
  return true;
}

bool is_regular_file(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// The directory of PATH that may hold the data file, and the file there.
const char PATH_DIRECTORY[] = "on_path";
const char DATA_ON_PATH[] = "on_path/TALVERN.DAT";

// True when a batch file being made (".talvern-" and six characters) was
// left in the working directory instead of being renamed into place or
// removed.
bool temporary_batch_left() {
  DIR* directory = opendir(".");
  if (!directory) return false;
  bool found = false;
  while (dirent* entry = readdir(directory))
    if (std::strncmp(entry->d_name, ".talvern-", 9) == 0) found = true;
  closedir(directory);
  return found;
}

void remove_leftovers() {
  for (const char* name : {BATCH_ONE, BATCH_TWO, DATA_NAME}) {
    struct stat info;
    if (lstat(name, &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) rmdir(name);
    else unlink(name);
  }
  unlink(DATA_ON_PATH);
}

// The expert flag as the menu program reads it: after six texts (each up to
// its zero byte or the end of the file), the flags byte (0 when missing).
bool header_expert_flag(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    while (at < size && data[at] != 0) ++at;
    if (at < size) ++at;
  }
  return at < size && (data[at] & EXPERT_FLAG) != 0;
}

// ---- The main menu's entries, for the restart line ----
//
// The file is read here the way the menu program reads it: texts up to
// their zero byte or the end of the file (1023 bytes kept), reads past the
// end giving zero bytes, stored positions below the end of the header or
// past the file leading to its end.

struct file_view {
  const uint8_t* data;
  size_t data_size;
  size_t size;  // with the zero padding
  size_t header_end;

  int byte_at(size_t position) const { return position < data_size ? data[position] : 0; }

  std::string text(size_t* position) const {
    std::string t;
    while (*position < size) {
      int b = byte_at((*position)++);
      if (b == 0) break;
      if (t.size() < TEXT_BUFFER_SIZE - 1) t += static_cast<char>(b);
    }
    return t;
  }

  int byte(size_t* position) const { return *position < size ? byte_at((*position)++) : 0; }

  uint32_t le32(size_t* position) const {
    uint8_t b[4];
    for (uint8_t& x : b) x = static_cast<uint8_t>(byte(position));
    return get_le32(b);
  }

  size_t seek(uint32_t position) const {
    if (position < header_end || position > size) return size;
    return position;
  }
};

// The view of a data file with the end of its header found.
file_view view_of(const uint8_t* data, size_t data_size, size_t size, size_t* after_texts) {
  file_view f = {data, data_size, size, 0};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) f.text(&at);
  f.header_end = at + 17 < size ? at + 17 : size;
  *after_texts = at;
  return f;
}

// The main-menu entries that open a submenu, as the menu program loads the
// main menu's entry block (at most 11 entries).
std::vector<bool> main_entries_opening(const file_view& f) {
  std::vector<bool> opening;
  size_t position = f.header_end;
  int count = f.byte(&position);
  if (count > MAX_ENTRIES) count = MAX_ENTRIES;
  for (int i = 0; i < count; ++i) {
    f.text(&position);
    int kind = f.byte(&position);
    f.byte(&position);
    f.le32(&position);
    uint32_t target = f.le32(&position);
    opening.push_back(kind != 0 && target != 0);
  }
  return opening;
}

// The frame as the segment table draws it: character per cell, 0 where
// the frame has nothing.
uint8_t frame_cells[SCREEN_ROWS][SCREEN_COLUMNS];
// The frame stands: drawn, and not cleared away since.
bool frame_up = false;

void make_frame_cells() {
  std::memset(frame_cells, 0, sizeof frame_cells);
  for (const frame_segment* line = frame_segments; line->start_character != 0; ++line) {
    int row = line->row, column = line->column;
    auto put = [&](int8_t character) {
      if (row >= 1 && row <= SCREEN_ROWS && column >= 1 && column <= SCREEN_COLUMNS)
        frame_cells[row - 1][column - 1] = static_cast<uint8_t>(character);
    };
    put(line->start_character);
    for (int i = 0; i < line->fill_count; ++i) {
      row += line->row_step;
      column += line->column_step;
      put(line->fill_character);
    }
    row += line->row_step;
    column += line->column_step;
    put(line->end_character);
  }
}

// The margin cells (0-based) and the attribute index of their area; the
// frame's cells (0-based) as a list.
struct margin_cell {
  int row, column, area;
};
std::vector<margin_cell> margin_cells;
struct frame_cell {
  int row, column;
  uint8_t character;
};
std::vector<frame_cell> frame_list;

void make_margin_cells() {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      if (frame_cells[r][c] != 0) frame_list.push_back({r, c, frame_cells[r][c]});
  for (int r = 4; r <= 19; ++r)
    for (int c : {2, 53}) margin_cells.push_back({r - 1, c - 1, BACKGROUND});
  for (int r = 4; r <= 23; ++r) margin_cells.push_back({r - 1, 55 - 1, HELP});
  for (int r : {4, 23})
    for (int c = 56; c <= 79; ++c) margin_cells.push_back({r - 1, c - 1, HELP});
  for (int c = 2; c <= 4; ++c) margin_cells.push_back({1, c - 1, TITLE});
}

// The bottom pane shows a prompt (the prompt pane's text).
bool prompt_shown() {
  const char* shown = the_run.menus.bottom_pane.text;
  const char* prompt = the_run.menus.prompt_pane.text;
  return shown && prompt && std::strcmp(shown, prompt) == 0;
}

// The cells that the design gives to a text although the frame or a margin
// put them there first (0-based).
bool given_to_a_text(int r, int c, bool prompt) {
  if (r == 1 && c == SCREEN_COLUMNS - 1) return true;  // the version header
  return prompt && r >= 20 && r <= 22 && c >= 53 && c <= 78;
}

void check_frame(const char* when) {
  if (!frame_up) return;
  const uint8_t* colour = the_run.settings.attribute_set;
  bool prompt = prompt_shown();
  auto report = [&](int r, int c, int character, int attribute, const char* what) {
    mem_cell cell = mem_cell_at(run_machine, r, c);
    std::fprintf(stderr,
                 "talvern_fuzz: %s cell at row %d column %d holds %02x %02x, not %02x %02x, %s\n",
                 what, r + 1, c + 1, cell.character, cell.attribute, character, attribute, when);
    std::abort();
  };
  for (const frame_cell& f : frame_list) {
    if (given_to_a_text(f.row, f.column, prompt)) continue;
    mem_cell cell = mem_cell_at(run_machine, f.row, f.column);
    if (cell.character != f.character || cell.attribute != colour[BORDER])
      report(f.row, f.column, f.character, colour[BORDER], "frame");
  }
  for (const margin_cell& m : margin_cells) {
    if (given_to_a_text(m.row, m.column, prompt)) continue;
    mem_cell cell = mem_cell_at(run_machine, m.row, m.column);
    if (cell.character != ' ' || cell.attribute != colour[m.area])
      report(m.row, m.column, ' ', colour[m.area], "margin");
  }
}

// What each cell (0-based) must hold once the frame stands: 0 nothing
// checked, 1 the frame's glyph in BORDER, 2 + the area's attribute index a
// blank in that colour; and whether it holds it now. The count of cells
// that do tells when the frame stands.
uint8_t cell_kind[SCREEN_ROWS][SCREEN_COLUMNS];
bool cell_right[SCREEN_ROWS][SCREEN_COLUMNS];
int cells_right = 0;
int cells_checked = 0;

void make_cell_kinds() {
  std::memset(cell_kind, 0, sizeof cell_kind);
  for (const frame_cell& f : frame_list) cell_kind[f.row][f.column] = 1;
  for (const margin_cell& m : margin_cells)
    cell_kind[m.row][m.column] = static_cast<uint8_t>(2 + m.area);
  cells_checked = static_cast<int>(frame_list.size() + margin_cells.size());
}

bool holds_right(int r, int c) {
  const uint8_t* colour = the_run.settings.attribute_set;
  if (colour == nullptr) return false;
  mem_cell cell = mem_cell_at(run_machine, r, c);
  if (cell_kind[r][c] == 1)
    return cell.character == frame_cells[r][c] && cell.attribute == colour[BORDER];
  return cell.character == ' ' && cell.attribute == colour[cell_kind[r][c] - 2];
}

void recount_cells() {
  cells_right = 0;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      cell_right[r][c] = cell_kind[r][c] != 0 && holds_right(r, c);
      cells_right += cell_right[r][c] ? 1 : 0;
    }
}

// After every write and scroll of the video service. A cleared screen has
// no frame; once every frame cell and margin holds what the frame puts
// there, the frame is up, and from then on no write may change one of them
// (but for the cells given to a text).
void after_video_call(int row, int column, int count) {
  if (row < 0) {
    frame_up = false;
    recount_cells();
    return;
  }
  if (row >= SCREEN_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
  bool prompt_known = false, prompt = false;
  for (int offset = row * SCREEN_COLUMNS + column, i = 0;
       i < count && offset < SCREEN_ROWS * SCREEN_COLUMNS; ++i, ++offset) {
    int r = offset / SCREEN_COLUMNS, c = offset % SCREEN_COLUMNS;
    if (cell_kind[r][c] == 0) continue;
    bool right = holds_right(r, c);
    if (frame_up && !right) {
      if (!prompt_known) prompt = prompt_shown(), prompt_known = true;
      if (!given_to_a_text(r, c, prompt)) check_frame("after a write");
    }
    cells_right += (right ? 1 : 0) - (cell_right[r][c] ? 1 : 0);
    cell_right[r][c] = right;
  }
  if (!frame_up && cells_right == cells_checked) frame_up = true;
}

// ---- Checks during the run ----

void check_screen_edges(const char* when) {
  int row = 0, column = 0;
  mem_cursor(run_machine, &row, &column);
  if (row < 0 || row > SCREEN_ROWS - 2 || column < 0) {
    std::fprintf(stderr, "talvern_fuzz: cursor at row %d column %d (0-based) %s\n", row, column,
                 when);
    std::abort();
  }
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    mem_cell cell = mem_cell_at(run_machine, SCREEN_ROWS - 1, c);
    if (cell.character != ' ' || cell.attribute != 0x07) {
      std::fprintf(stderr, "talvern_fuzz: row 25 written at column %d (%02x %02x) %s\n", c + 1,
                   cell.character, cell.attribute, when);
      std::abort();
    }
  }
}

void move_clock(long step_ms) {
  setup.now_ms = (setup.now_ms + step_ms) % DAY_MS;
  long seconds = setup.now_ms / 1000;
  mem_set_time(run_machine, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
               static_cast<int>(seconds % 60));
}

// A wait with no batch left.
bool on_wait(int timeout_ms) {
  check_screen_edges("at a wait");
  check_frame("at a wait");
  if (setup.clock_moves <= 0) return false;
  --setup.clock_moves;
  move_clock(setup.hour_moves ? 3600L * 1000 : (timeout_ms > 0 ? timeout_ms : 1000));
  return true;
}

// The first keyboard test after any wait (batches are handed over at waits
// without calling the wait hook).
void after_wait() {
  check_frame("after a wait");
  if (setup.clock_at_every_wait) {
    int timeout = mem_last_wait_timeout(run_machine);
    move_clock(timeout > 0 ? timeout : 1000);
  }
}

// ---- Checks after the run ----

bool console_has(const std::string& console, const char* text) {
  return console.find(text) != std::string::npos;
}

void check_screen_restored(const std::string& console) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      mem_cell cell = mem_cell_at(run_machine, r, c);
      if (cell.character != ' ' || cell.attribute != 0x07) {
        std::fprintf(stderr, "talvern_fuzz: after the exit row %d column %d holds %02x %02x\n",
                     r + 1, c + 1, cell.character, cell.attribute);
        std::abort();
      }
    }
  int row = 0, column = 0;
  mem_cursor(run_machine, &row, &column);
  if (row != 0 || column != 0) fail("after the exit the cursor is not home");
  if (mem_break_state(run_machine) != 1) fail("after the exit Ctrl-Break checking is not put back");
  // The screen was never taken over when the data file was missing or too
  // large; otherwise the shape comes back (the monochrome one on a
  // monochrome display).
  bool before_screen = console_has(console, "Can't find TALVERN.DAT") ||
                       console_has(console, "TALVERN.DAT file is too large");
  if (!before_screen && mem_cursor_shape(run_machine) != setup.shape_found)
    fail("after the exit the cursor shape is not put back");
}

void check_batch_file(bool expert) {
  const char* name = setup.batch_two ? BATCH_TWO : BATCH_ONE;
  const char* other = setup.batch_two ? BATCH_ONE : BATCH_TWO;
  if (is_regular_file(other)) fail("exit code 0 wrote the other batch file");
  std::string file;
  if (!read_all(name, &file)) fail("exit code 0 without its batch file");
  if (file.size() < 2 || file.compare(file.size() - 2, 2, "\r\n") != 0)
    fail("batch file does not end with CR LF");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(file[i]);
    if (b == 0) fail("batch file holds a zero byte");
    if (b == OMITTED_BYTE) fail("batch file holds a 0xFF byte");
    if (b == '\n') {
      if (i == 0 || file[i - 1] != '\r') fail("batch line ends with a bare line feed");
      lines.push_back(file.substr(start, i - 1 - start));
      start = i + 1;
    }
  }
  if (lines.size() < 3) fail("batch file with fewer than three lines");
  for (const std::string& line : lines) {
    if (line.size() > 79) fail("batch line longer than 79 characters");
  }
  if (lines.front() != "Echo off") fail("batch file does not start with Echo off");
  std::string chain = std::string("IF NOT ERRORLEVEL 1 ") + (setup.batch_two ? "MENUSUB1" : "MENUSUB2");
  if (lines.back() != chain) fail("wrong chain line");
  std::string tail = std::string(expert ? " -x" : " -s") + (setup.batch_two ? " -1" : " -2");
  const std::string& restart = lines[lines.size() - 2];
  if (restart == "talvern" + tail) return;
  if (restart.size() != 10 + tail.size() || restart.compare(0, 8, "talvern ") != 0 ||
      restart.compare(10, std::string::npos, tail) != 0)
    fail("wrong restart line");
  char tens = restart[8], ones = restart[9];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') fail("restart number is not two digits");
  int number = (tens - '0') * 10 + (ones - '0');
  if (number < 1 || number > static_cast<int>(setup.main_opening.size()) ||
      !setup.main_opening[number - 1])
    fail("restart number names no main-menu entry that opens a submenu");
}

void check_console_after_exit_one(const std::string& console) {
  static const char* const messages[] = {
      "Can't find TALVERN.DAT", "TALVERN.DAT file is too large", "Out of memory",
      "Can't create MENUSUB1.BAT", "Can't create MENUSUB2.BAT",
      "Can't write MENUSUB1.BAT", "Can't write MENUSUB2.BAT"};
  for (const char* message : messages)
    if (console_has(console, message)) return;
  if (!setup.escape_typed) fail("exit code 1 without Escape and without a message");
}

void trace_run(const std::vector<std::string>& words, int code) {
  std::fprintf(stderr, "---- talvern");
  for (size_t i = 1; i < words.size(); ++i) std::fprintf(stderr, " %s", words[i].c_str());
  std::fprintf(stderr, "\nexit code %d, %ld allocations alive, frame %s\n", code,
               mem_live_allocations(run_machine), frame_up ? "standing" : "not standing");
  std::string console = mem_console(run_machine);
  std::fprintf(stderr, "console: ");
  for (char c : console) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 32 && b < 127) std::fputc(b, stderr);
    else std::fprintf(stderr, "\\x%02x", b);
  }
  std::fprintf(stderr, "\nscreen:\n");
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    std::string row = mem_row_bytes(run_machine, r);
    for (char& c : row)
      if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) >= 127) c = '#';
    std::fprintf(stderr, "|%s|\n", row.c_str());
  }
  for (const char* name : {BATCH_ONE, BATCH_TWO}) {
    std::string file;
    if (!is_regular_file(name) || !read_all(name, &file)) continue;
    std::fprintf(stderr, "%s:\n", name);
    for (char c : file) {
      uint8_t b = static_cast<uint8_t>(c);
      if (b == '\n' || (b >= 32 && b < 127)) std::fputc(b, stderr);
      else if (b != '\r') std::fprintf(stderr, "\\x%02x", b);
    }
  }
}

// ---- The input ----

struct key_script {
  std::vector<bios_key> early;
  std::vector<std::vector<bios_key>> batches;
};

bios_key key_of(uint8_t b) {
  switch (b) {
    case 0xE0: return {0x48, 0};
    case 0xE1: return {0x4B, 0};
    case 0xE2: return {0x4D, 0};
    case 0xE3: return {0x50, 0};
    case 0xE4: return {0x48, '8'};
    case 0xE5: return {0x4B, '4'};
    case 0xE6: return {0x4D, '6'};
    case 0xE7: return {0x50, '2'};
    case 0xE8: return {0x3B, 0};
    case 0xE9: return {0x1C, 13};
    default: return {0, b};
  }
}

bool is_arrow_scan(uint8_t scan) { return scan == 0x48 || scan == 0x4B || scan == 0x4D || scan == 0x50; }
bool is_escape(const bios_key& key) { return key.character == 27 && !is_arrow_scan(key.scan); }

key_script read_keys(const uint8_t* p, size_t size) {
  key_script script;
  std::vector<bios_key>* into = &script.early;
  for (size_t i = 0; i < size; ++i) {
    if (p[i] == BATCH_MARK) {
      script.batches.emplace_back();
      into = &script.batches.back();
      continue;
    }
    bios_key key = key_of(p[i]);
    into->push_back(key);
  }
  return script;
}

std::string start_word(uint8_t b) {
  int n = b & 0x0F;
  std::string word;
  if (n == 14) word = "65536";
  else if (n == 15) word = "1x";
  else if (n > 0) word = std::to_string(n);
  if (!word.empty() && (b & 0x20)) word = "00" + word;
  return word;
}

// The runs work in a private directory of their own, so the fuzzer's own
// paths (corpus directories, input files, where crash reports go) are made
// absolute first, as seen from the directory it was started in.
std::vector<std::string> absolute_words;
std::vector<char*> absolute_argv;

void make_paths_absolute(int* argc, char*** argv) {
  char buffer[4096];
  std::string here = getcwd(buffer, sizeof buffer) ? buffer : ".";
  auto absolute = [&](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : here + "/" + path;
  };
  static const char* const path_flags[] = {"-artifact_prefix=", "-exact_artifact_path=",
                                           "-dict=", "-merge_control_file=", "-features_dir="};
  bool artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string word = (*argv)[i];
    if (i > 0 && !word.empty() && word[0] != '-') {
      word = absolute(word);
    } else {
      for (const char* flag : path_flags) {
        size_t n = std::strlen(flag);
        if (word.compare(0, n, flag) == 0) {
          word = flag + absolute(word.substr(n));
          if (std::strcmp(flag, "-artifact_prefix=") == 0) artifact_prefix = true;
        }
      }
    }
    absolute_words.push_back(word);
  }
  if (!artifact_prefix) absolute_words.push_back("-artifact_prefix=" + here + "/");
  for (std::string& word : absolute_words) absolute_argv.push_back(word.data());
  absolute_argv.push_back(nullptr);
  *argc = static_cast<int>(absolute_words.size());
  *argv = absolute_argv.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  make_paths_absolute(argc, argv);
  make_frame_cells();
  make_margin_cells();
  make_cell_kinds();
  char pattern[] = "/tmp/talvern_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) fail("cannot make a work directory");
  std::strcpy(work_directory, pattern);
  if (mkdir(PATH_DIRECTORY, 0755) != 0) fail("cannot make the PATH directory");
  std::atexit([] {
    remove_leftovers();
    rmdir(PATH_DIRECTORY);
    if (chdir("/") == 0) rmdir(work_directory);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  uint8_t prefix[PREFIX_SIZE] = {};
  std::memcpy(prefix, input, input_size < PREFIX_SIZE ? input_size : PREFIX_SIZE);
  const uint8_t* rest = input + (input_size < PREFIX_SIZE ? input_size : PREFIX_SIZE);
  size_t rest_size = input_size > PREFIX_SIZE ? input_size - PREFIX_SIZE : 0;
  size_t data_size = get_le16(prefix + 11);
  if (data_size > rest_size) data_size = rest_size;
  const uint8_t* data = rest;
  key_script script = read_keys(rest + data_size, rest_size - data_size);

  setup = run_setup();
  uint8_t switches = prefix[0];
  setup.expert_switch = (switches & 0x01) != 0;
  setup.simple_switch = (switches & 0x02) != 0;
  setup.batch_two = (switches & 0x08) != 0 && (switches & 0x10) == 0;
  setup.monochrome_mode = (switches & 0x20) != 0;
  uint8_t country_byte = prefix[8];
  setup.block_one = (country_byte & 0x20) != 0;
  setup.block_two = (country_byte & 0x40) != 0;
  setup.no_data_file = (country_byte & 0x80) != 0;
  setup.clock_moves = prefix[10] & 0x07;
  setup.hour_moves = (prefix[10] & 0x08) != 0;
  setup.clock_at_every_wait = (prefix[10] & 0x40) != 0;
  setup.data_on_path = (prefix[10] & 0x80) != 0;
  setup.full_one = (prefix[9] & 0x81) == 0x01;
  setup.full_two = (prefix[9] & 0x82) == 0x02;
  bool safe_answers = (prefix[9] & 0x84) == 0x04;
  for (const std::vector<bios_key>& batch : script.batches)
    for (const bios_key& key : batch)
      if (is_escape(key)) setup.escape_typed = true;
  // Start-up throws away the keys typed during it while the keyboard test
  // finds one with a character code: a key without one (a function key)
  // ends the throwing away, and the keys after it stay.
  bool kept = false;
  for (const bios_key& key : script.early) {
    if (key.character == 0 && !is_arrow_scan(key.scan)) kept = true;
    if (kept && is_escape(key)) setup.escape_typed = true;
  }

  // The files.
  remove_leftovers();
  size_t padded = data_size;
  if (prefix[10] & 0x20) padded = MAX_DATA_FILE_SIZE + 1;
  else if (prefix[10] & 0x10) padded = MAX_DATA_FILE_SIZE;
  if (padded < data_size) padded = data_size;
  if (!setup.no_data_file) write_all(setup.data_on_path ? DATA_ON_PATH : DATA_NAME, data, data_size, padded);
  if (setup.data_on_path) mkdir(DATA_NAME, 0755);
  if (setup.block_one) mkdir(BATCH_ONE, 0755);
  if (setup.block_two) mkdir(BATCH_TWO, 0755);

  // The command line.
  std::vector<std::string> words = {"talvern"};
  std::string number = start_word(prefix[1]);
  bool number_last = (prefix[1] & 0x10) != 0;
  if (!number.empty() && !number_last) words.push_back(number);
  bool capitals = (switches & 0x80) != 0;
  if (setup.expert_switch) words.push_back(capitals ? "-X" : "-x");
  if (setup.simple_switch) words.push_back(capitals ? "-S" : "-s");
  if (switches & 0x04) words.push_back(capitals ? "-B" : "-b");
  if (switches & 0x08) words.push_back("-2");
  if (switches & 0x10) words.push_back("-1");
  if (!number.empty() && number_last) words.push_back(number);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());

  // The machine. (The fuzzer itself may open handles between runs, so the
  // handles are compared within the run.)
  int free_handle = lowest_free_handle();
  if (the_run.machine) talvern::reset_program(&the_run);
  mem_reset(run_machine);
  talvern::init_program(&the_run, &run_machine);
  if (mem_live_allocations(run_machine) != 0) fail("allocations alive before the run");
  if (setup.monochrome_mode) {
    mem_set_display(run_machine, display_kind::monochrome);
    bios_set_cursor_shape(run_machine, 0x0B0C);
  }
  setup.shape_found = mem_cursor_shape(run_machine);
  int hour = prefix[2] % 24, minute = prefix[3] % 60, second = prefix[4] % 60;
  mem_set_time(run_machine, hour, minute, second);
  setup.now_ms = ((hour * 60L + minute) * 60 + second) * 1000;
  mem_set_date(run_machine, 1980 + prefix[7], 1 + prefix[6] % 12, 1 + prefix[5] % 31);
  host_locale country{};
  int format = country_byte & 0x03;
  country.order = format == 3 ? date_field_order::unnamed : static_cast<date_field_order>(format);
  country.date_separator = (country_byte & 0x10) ? '-' : '/';
  country.time_separator = (country_byte & 0x08) ? '.' : ':';
  country.clock_24_hour = (country_byte & 0x04) != 0;
  bool country_fails = (switches & 0x40) != 0;
  if (country_fails)
    mem_fail_locale(run_machine);
  else
    mem_set_locale(run_machine, country);
  frame_up = false;
  recount_cells();
  size_t after_texts = 0;
  setup.main_opening = main_entries_opening(view_of(data, data_size, padded, &after_texts));
  if (prefix[9] & 0x80)
    mem_set_alloc_budget(run_machine, static_cast<long>(padded) + 2048 + (prefix[9] & 0x7F) * 32);
  if (setup.data_on_path) {
    std::string path = std::string("/nonexistent-talvern-fuzz:") + work_directory + "/" + PATH_DIRECTORY;
    mem_set_env(run_machine, "PATH", path.c_str());
  }
  if (safe_answers) mem_set_env(run_machine, "TALVERN_SAFE_ANSWERS", "1");
  for (const bios_key& key : script.early) mem_push_key(run_machine, key.scan, key.character);
  for (const std::vector<bios_key>& batch : script.batches) mem_add_batch(run_machine, batch);
  static long waits_seen;
  waits_seen = 0;
  mem_set_poll_hook(run_machine, [](long) {
    check_screen_edges("at a keyboard test");
    if (mem_wait_count(run_machine) != waits_seen) {
      waits_seen = mem_wait_count(run_machine);
      after_wait();
    }
  });
  mem_set_wait_hook(run_machine, on_wait);
  mem_set_video_hook(run_machine, after_video_call);

  // Writing the batch file that the run makes fails: nothing else in the
  // harness writes a file during the run.
  bool write_fails = (setup.full_one && !setup.batch_two && !setup.block_one) ||
                     (setup.full_two && setup.batch_two && !setup.block_two);
  rlimit old_limit{};
  if (write_fails) {
    getrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_IGN);
    rlimit none = old_limit;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  int code = mem_run(run_machine, [&] { talvern::run_program(&the_run, argc, argv.data()); });
  if (write_fails) setrlimit(RLIMIT_FSIZE, &old_limit);
  mem_set_poll_hook(run_machine, nullptr);
  mem_set_wait_hook(run_machine, nullptr);
  mem_set_video_hook(run_machine, nullptr);

  if (std::getenv("TALVERN_FUZZ_TRACE")) trace_run(words, code);

  // The checks.
  if (code != 0 && code != 1 && code != MEM_RUN_STOPPED) {
    std::fprintf(stderr, "talvern_fuzz: run ended with %d\n", code);
    std::abort();
  }
  check_screen_edges("at the end");
  std::string console = mem_console(run_machine);
  if (code == MEM_RUN_STOPPED) {
    if (mem_break_state(run_machine) != 0) fail("waiting with Ctrl-Break checking on");
    check_frame("at the end");
  } else {
    check_screen_restored(console);
  }
  if (code == 0) {
    for (char c : console)
      if (c != 7) fail("console output after a submission");
    bool expert = (setup.expert_switch || header_expert_flag(data, data_size)) && !setup.simple_switch;
    check_batch_file(expert);
  } else if (code == 1) {
    check_console_after_exit_one(console);
  }

  talvern::reset_program(&the_run);
  if (mem_live_allocations(run_machine) != 0) {
    std::fprintf(stderr, "talvern_fuzz: %ld allocations left after the reset\n",
                 mem_live_allocations(run_machine));
    std::abort();
  }
  if (lowest_free_handle() != free_handle) fail("a file handle is left open after the reset");
  if (temporary_batch_left()) fail("a batch file being made is left behind");
  mem_reset(run_machine);
  remove_leftovers();
  return 0;
}
