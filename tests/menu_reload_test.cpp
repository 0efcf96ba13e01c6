// talvern --reload on the in-memory machine: a data file replaced while the
// menu waits for a key is read again and the menu drawn anew, cell for cell
// as a menu started on the new file and taken to the same place shows it;
// a file that cannot be read leaves the menu with one line in the help pane;
// without the switch nothing is looked at.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "support/compile.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace test_keys;

namespace {

const std::vector<bios_key> NONE = {};

std::string header() {
  return "CURSOR_TXT = \"Arrows move, RETURN chooses\"\n"
         "THE_TITLE = \"OFFICE MENU\"\n"
         "VERSION = \"Version %\"\n"
         "MENU_TITLE = \"Main\"\n"
         "HOUR_FLAG = 24\n"
         "DATE_FORMAT = \":/mdy\"\n";
}
std::string entry(const std::string& name, const std::string& description, const std::string& body) {
  return "\"" + name + "\"\n\"" + description + "\"\n" + body + "\n";
}
std::string commands(const std::string& text) { return "**\n" + text + "\n**"; }
std::string submenu(const std::vector<std::string>& names) {
  std::string body = "{\n";
  for (const std::string& name : names) body += entry(name, "Inside: " + name + ".", commands("echo " + name));
  return body + "}";
}

// A main menu of commands, the one at `sub` (if any) opening a submenu.
std::string menu_source(const std::vector<std::string>& names, int sub = -1,
                        const std::vector<std::string>& inner = {}) {
  std::string source = header();
  for (size_t i = 0; i < names.size(); ++i)
    source += entry(names[i], "About " + names[i] + ".",
                    static_cast<int>(i) == sub ? submenu(inner) : commands("echo " + names[i]));
  return source;
}

// The whole screen, cell by cell.
using screen_cells = std::vector<mem_cell>;
screen_cells screen_now() {
  screen_cells all;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS; ++column) all.push_back(mem_cell_at(mem, row, column));
  return all;
}

// Every cell the same (the first few that differ named), but the rows given.
void expect_same_cells(const screen_cells& actual, const screen_cells& expected, int skipped_row = -1) {
  int reported = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      if (row == skipped_row) continue;
      const mem_cell& a = actual[static_cast<size_t>(row * SCREEN_COLUMNS + column)];
      const mem_cell& e = expected[static_cast<size_t>(row * SCREEN_COLUMNS + column)];
      if ((a.character != e.character || a.attribute != e.attribute) && reported++ < 5)
        ADD_FAILURE() << "cell " << row + 1 << "," << column + 1 << ": '" << a.character << "'/"
                      << int(a.attribute) << " instead of '" << e.character << "'/" << int(e.attribute);
    }
}

class ReloadTest : public MenuTest {
 protected:
  // Compiles `source` into `data` (through a source file of its own).
  void compile_to(const std::string& source, const std::string& data, bool expert = false) {
    write_file("NEW.TXT", source);
    std::string output;
    std::vector<std::string> words = {"NEW.TXT", "-O", data};
    if (expert) words.push_back("-x");
    ASSERT_EQ(run_menu_compiler(words, &output), 0) << output;
  }
  // The new data file in place of the old one, as the compiler puts it.
  static void replace_data_file() { ASSERT_EQ(std::rename("NEW.DAT", "TALVERN.DAT"), 0); }

  // The screen of a menu started on the file that TALVERN.DAT is now and
  // given the keys.
  screen_cells fresh_screen(const std::vector<std::vector<bios_key>>& keys, int* level, int* index) {
    reset_menu_program();
    for (const auto& batch : keys) mem_add_batch(mem, batch);
    EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
    *level = prog.menus.current_level;
    *index = prog.menus.current_index;
    return screen_now();
  }
};

struct reload_case {
  const char* name;
  std::string old_source;
  std::vector<std::vector<bios_key>> keys;  // typed in the old menu
  std::string new_source;
  std::vector<std::vector<bios_key>> place;  // the same place in the new menu, from its start
  int level;                                 // where the bar is then
  int index;
};

TEST_F(ReloadTest, TheNewMenuIsDrawnWithTheBarInTheSamePlace) {
  const std::vector<std::string> inner = {"Alpha", "Beta", "Gamma"};
  const reload_case cases[] = {
      {"the main menu's entry", menu_source({"Letters", "Ledger", "Lists"}), {DOWN},
       menu_source({"Letters", "Journal", "Lists", "Extra"}), {DOWN}, 1, 1},
      {"a submenu's entry", menu_source({"Letters", "Tools", "Lists"}, 1, inner), {DOWN, RIGHT, DOWN + DOWN},
       menu_source({"Letters", "Tools", "Lists"}, 1, {"Alpha", "Beta", "Gamma", "Delta"}),
       {DOWN, RIGHT, DOWN + DOWN}, 2, 2},
      {"a submenu grown shorter", menu_source({"Letters", "Tools"}, 1, inner), {DOWN, RIGHT, DOWN + DOWN},
       menu_source({"Letters", "Tools"}, 1, {"Alpha"}), {DOWN, RIGHT}, 2, 0},
      {"a submenu that became a command", menu_source({"Letters", "Tools", "Lists"}, 1, inner),
       {DOWN, RIGHT, DOWN}, menu_source({"Letters", "Tools", "Lists"}), {DOWN}, 1, 1},
      {"a main menu grown shorter", menu_source({"A1", "A2", "A3", "A4"}), {DOWN + DOWN + DOWN},
       menu_source({"B1", "B2"}), {DOWN}, 1, 1},
      {"a submenu moved up", menu_source({"Letters", "Lists", "Tools"}, 2, inner), {DOWN + DOWN, RIGHT, DOWN},
       menu_source({"Tools", "Letters"}, 0, inner), {DOWN}, 1, 1},
  };
  for (const reload_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_menu_program();
    ASSERT_NO_FATAL_FAILURE(compile_to(c.old_source, "TALVERN.DAT"));
    ASSERT_NO_FATAL_FAILURE(compile_to(c.new_source, "NEW.DAT"));
    for (const auto& batch : c.keys) mem_add_batch(mem, batch);
    int waits = 0;
    long paused = 0;
    mem_set_wait_hook(mem, [&](int) {
      if (++waits > 1) return false;
      paused = mem_paused_ms(mem);
      replace_data_file();
      mem_replace_data_file(mem);
      return true;
    });
    ASSERT_EQ(run_talvern({"--reload"}), MEM_RUN_STOPPED);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(mem_paused_ms(mem), paused);  // a submenu opened again without its animation
    EXPECT_EQ(mem_watched_data_file(mem), "TALVERN.DAT");
    int level = prog.menus.current_level, index = prog.menus.current_index;
    screen_cells reloaded = screen_now();

    int fresh_level = 0, fresh_index = 0;
    screen_cells fresh = fresh_screen(c.place, &fresh_level, &fresh_index);
    EXPECT_EQ(fresh_level, c.level);
    EXPECT_EQ(fresh_index, c.index);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(index, c.index);
    expect_same_cells(reloaded, fresh);
  }
}

// How a replaced file can fail to be a menu.
struct unreadable_case {
  const char* name;
  void (*spoil)();
};

TEST_F(ReloadTest, AFileThatCannotBeReadLeavesTheMenuWithOneLine) {
  const unreadable_case cases[] = {
      {"empty", [] { write_file("TALVERN.DAT", ""); }},
      {"cut short", [] { write_file("TALVERN.DAT", read_file("TALVERN.DAT").substr(0, 8)); }},
      {"removed", [] { ASSERT_EQ(unlink("TALVERN.DAT"), 0); }},
      {"a directory", [] {
         ASSERT_EQ(unlink("TALVERN.DAT"), 0);
         ASSERT_EQ(mkdir("TALVERN.DAT", 0700), 0);
       }},
  };
  const std::string message = "TALVERN.DAT can't be read; the menu is unchanged";
  for (const unreadable_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_menu_program();
    rmdir("TALVERN.DAT");
    const std::string old_source = menu_source({"Letters", "Tools"}, 1, {"Alpha", "Beta"});
    const std::string new_source = menu_source({"Letters", "Tools"}, 1, {"Alpha", "Beta", "Gamma"});
    ASSERT_NO_FATAL_FAILURE(compile_to(old_source, "TALVERN.DAT"));
    mem_add_batch(mem, DOWN);
    mem_add_batch(mem, RIGHT);
    mem_add_batch(mem, DOWN);
    screen_cells before, after;
    int waits = 0;
    mem_set_wait_hook(mem, [&](int) {
      switch (++waits) {
        case 1:  // the file spoilt
          before = screen_now();
          c.spoil();
          mem_replace_data_file(mem);
          return true;
        case 2:  // a good one again
          after = screen_now();
          rmdir("TALVERN.DAT");
          compile_to(new_source, "NEW.DAT");
          replace_data_file();
          mem_replace_data_file(mem);
          return true;
        default: return false;
      }
    });
    ASSERT_EQ(run_talvern({"--reload"}), MEM_RUN_STOPPED);
    ASSERT_EQ(waits, 3);
    // The old menu with one line in the help pane (row 21, 50 columns).
    expect_same_cells(after, before, 20);
    EXPECT_EQ(after.size(), before.size());
    std::string line, colours, old_rest;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      const mem_cell& cell = after[static_cast<size_t>(20 * SCREEN_COLUMNS + column)];
      const mem_cell& old = before[static_cast<size_t>(20 * SCREEN_COLUMNS + column)];
      if (column >= 1 && column <= 50) {
        line += static_cast<char>(cell.character);
        colours += static_cast<char>(cell.attribute);
      } else {
        EXPECT_EQ(cell.character, old.character) << column;
      }
    }
    EXPECT_EQ(line, message + blanks(50 - static_cast<int>(message.size())));
    EXPECT_EQ(colours, same(50, static_cast<char>(prog.settings.attribute_set[HELP])));
    // The good file that came next is read: the bar in the same place.
    EXPECT_EQ(prog.menus.current_level, 2);
    EXPECT_EQ(prog.menus.current_index, 1);
    screen_cells reloaded = screen_now();
    int level = 0, index = 0;
    screen_cells fresh = fresh_screen({DOWN, RIGHT, DOWN}, &level, &index);
    expect_same_cells(reloaded, fresh);
  }
}

// Without --reload the menu never asks about its data file, and a file
// replaced under it changes nothing on the screen.
TEST_F(ReloadTest, WithoutTheSwitchNothingIsLookedAt) {
  ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Letters", "Ledger"}), "TALVERN.DAT"));
  ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Other", "Names"}), "NEW.DAT"));
  mem_add_batch(mem, DOWN);
  screen_cells before;
  int waits = 0;
  mem_set_wait_hook(mem, [&](int) {
    if (++waits > 1) return false;
    before = screen_now();
    replace_data_file();
    mem_replace_data_file(mem);
    return true;
  });
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(mem_data_file_checks(mem), 0);
  EXPECT_EQ(mem_watched_data_file(mem), "");
  expect_same_cells(screen_now(), before);
}

// The new file's header counts as the old one's did: its expert flag, with
// -x and -s over it as before.
TEST_F(ReloadTest, ExpertModeOfTheNewHeaderAndTheSwitches) {
  struct Case {
    std::vector<std::string> switches;
    bool old_expert, new_expert, expected;
  };
  const Case cases[] = {
      {{}, true, false, false}, {{}, false, true, true},   {{"-x"}, false, false, true},
      {{"-s"}, false, true, false}, {{"-x", "-s"}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.switches) + (c.old_expert ? " old expert" : "") +
                 (c.new_expert ? " new expert" : ""));
    reset_menu_program();
    ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Letters"}), "TALVERN.DAT", c.old_expert));
    ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Ledger"}), "NEW.DAT", c.new_expert));
    int waits = 0;
    mem_set_wait_hook(mem, [&](int) {
      if (++waits > 1) return false;
      replace_data_file();
      mem_replace_data_file(mem);
      return true;
    });
    std::vector<std::string> words = c.switches;
    words.push_back("--reload");
    ASSERT_EQ(run_talvern(words), MEM_RUN_STOPPED);
    EXPECT_EQ(cells(7, 5, 6), "Ledger");
    EXPECT_EQ(prog.settings.expert_mode, c.expected);
  }
}

// TALVERN_RELOAD=1 does what --reload does, and a data file found along
// PATH is watched by the name it was found by.
TEST_F(ReloadTest, TheVariableAndAFileAlongThePath) {
  ASSERT_EQ(mkdir("menus", 0700), 0);
  ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Letters", "Ledger"}), "menus/TALVERN.DAT"));
  ASSERT_NO_FATAL_FAILURE(compile_to(menu_source({"Other", "Names", "More"}), "menus/NEW.DAT"));
  mem_set_env(mem, "PATH", "menus");
  mem_set_env(mem, "TALVERN_RELOAD", "1");
  mem_add_batch(mem, DOWN + DOWN);
  int waits = 0;
  mem_set_wait_hook(mem, [&](int) {
    if (++waits > 1) return false;
    EXPECT_EQ(std::rename("menus/NEW.DAT", "menus/TALVERN.DAT"), 0);
    mem_replace_data_file(mem);
    return true;
  });
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_watched_data_file(mem), "menus/TALVERN.DAT");
  EXPECT_EQ(cells(8, 5, 5), "Names");
  EXPECT_EQ(cells(9, 5, 4), "More");
  EXPECT_EQ(prog.menus.current_index, 1);
}

}  // namespace
