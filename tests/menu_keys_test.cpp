// The keys: the keyboard service hands over keys already decoded from the
// keystrokes, the named keys are defined once, and the menu program never
// sees a scan code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/keys.h"
#include "platform/memory.h"

namespace fs = std::filesystem;

namespace {

// Checks the decoding of keys from two sides: what the platform delivers, and what the menu's
// sources mention. The first test feeds scan codes and characters through platform_next_event and
// menu_key_of_event, then turns each key into its code and back, which must give the same key. The
// second reads the source files through for_each_source and searches their text with regular
// expressions.
TEST(Keys, TheKeyboardServiceGivesDecodedKeys) {
  struct row {
    const char* what;
    uint8_t scan, character;
    int key;  // as a number
  } rows[] = {
      {"Up arrow", SCAN_UP, 0, MENU_KEY_UP},
      {"Ctrl-K", 0x25, 11, MENU_KEY_UP},
      {"Down arrow", SCAN_DOWN, 0, MENU_KEY_DOWN},
      {"Ctrl-J", 0x24, 10, MENU_KEY_DOWN},
      {"Right arrow", SCAN_RIGHT, 0, MENU_KEY_RIGHT},
      {"Left arrow", SCAN_LEFT, 0, MENU_KEY_BACK},
      {"Backspace", SCAN_BACKSPACE, 8, MENU_KEY_BACK},
      {"Ctrl-H", 0x23, 8, MENU_KEY_BACK},
      {"Ctrl-X", 0x2D, 24, MENU_KEY_CTRL_X},
      {"Enter", SCAN_ENTER, 13, MENU_KEY_ENTER},
      {"Escape", SCAN_ESCAPE, 27, MENU_KEY_ESCAPE},
      {"Ctrl-Backspace", SCAN_BACKSPACE, 127, MENU_KEY_DEL},
      {"keypad 2 with Num Lock", SCAN_DOWN, '2', '2'},
      {"keypad 8 with Num Lock", SCAN_UP, '8', '8'},
      {"a", 0x1E, 'a', 'a'},
      {"F1", SCAN_F1, 0, MENU_KEY_NONE},
      {"Alt+A", 0x1E, 0, MENU_KEY_NONE},
      {"code page character 200", 0, 200, -56},
  };
  memory_machine mem;
  for (const row& r : rows) {
    mem_push_key(mem, r.scan, r.character);
    input_event event;
    ASSERT_TRUE(platform_next_event(mem, &event)) << r.what;
    menu_key key = menu_key_of_event(event);
    EXPECT_EQ(key, r.key) << r.what;
    EXPECT_EQ(menu_key_of_code(code_of_key(key)), key) << r.what;
  }
}

// Every source file under a folder of the tree, with its text.
template <typename Visit>
int for_each_source(const fs::path& root, const char* folder, Visit visit) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Relative and with forward slashes on every platform, so that a visitor can compare the path
    // with a plain string.
    visit(fs::relative(entry.path(), root).generic_string(), text);
    ++files;
  }
  return files;
}

TEST(Keys, TheMenuProgramSeesKeysOnlyAndTheirCodesAreDefinedOnce) {
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  const std::regex keystroke("\\bSCAN_[A-Z0-9_]+|\\bbios_key\\b");
  const std::regex own_code("constexpr\\s+\\w+\\s+KEY_\\w+\\s*=");
  // Needs a digit after a single equals sign, so a definition matches but a comparison such as
  // MENU_KEY_UP == 11 does not.
  const std::regex named_key("\\bMENU_KEY_\\w+\\s*=\\s*[0-9]");
  int files = for_each_source(root, "menu", [&](const std::string& path, const std::string& text) {
    EXPECT_FALSE(std::regex_search(text, keystroke)) << path << " looks at a keystroke";
    EXPECT_FALSE(std::regex_search(text, own_code)) << path << " defines a key code of its own";
  });
  // The checks in the visitor pass when no file is visited, so a minimum number of files is
  // required.
  EXPECT_GT(files, 10);
  int defining = 0;
  for (const char* folder : {"common", "platform", "menu"}) {
    for_each_source(root, folder, [&](const std::string& path, const std::string& text) {
      if (!std::regex_search(text, named_key)) return;
      // Counts files, not definitions: a file that defines many named keys adds one.
      ++defining;
      EXPECT_EQ(path, "platform/keys.h") << "defines named keys";
    });
  }
  EXPECT_EQ(defining, 1);
}

}  // namespace
