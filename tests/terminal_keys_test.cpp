// Decoding what a terminal sends into the keys of the PC keyboard service.
#include <gtest/gtest.h>

#include <vector>

// Has to stand before the curses header is read: the header looks at this macro to decide whether
// to declare its wide-character part.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/terminal/terminal_parts.h"

namespace {

// The flag keeps two number ranges apart that overlap. KEY_UP is 259 in ncurses, and 259 is also
// the character U+0103, so the code alone could not say which of them arrived. ch() marks a
// character, fk() a curses key.
term_input ch(int32_t c) { return {c, false}; }
term_input fk(int32_t code) { return {code, true}; }
constexpr int32_t ESC = 27;

// Just the two bytes these tests compare; whatever else a bios_key carries is dropped here.
struct decoded {
  uint8_t scan;
  uint8_t character;
};

// Decodes the whole input as a finished read; keys that stand for nothing
// (scan 0, character 0) are left out.
std::vector<decoded> decode_all(const std::vector<term_input>& input) {
  std::vector<decoded> keys;
  size_t at = 0;
  while (at < input.size()) {
    // Filled with a value no test expects, so a decode_key that reports input as used but writes
    // no key shows up as 0xAA instead of passing as a zero key.
    bios_key key{0xAA, 0xAA};
    // The true says that nothing more is coming. A lone Escape or a half sequence at the end is
    // therefore settled at once instead of being answered with 0 for "wait".
    int used = decode_key(input.data() + at, static_cast<int>(input.size() - at), true, &key);
    EXPECT_GT(used, 0);
    // EXPECT_GT records the failure but goes on, so the loop needs its own way out: with 0 used,
    // the position would stand still and the loop would not end.
    if (used <= 0) break;
    at += static_cast<size_t>(used);
    // Both bytes have to be zero to be left out. Ctrl-@ (scan 0x03, character 0) and e acute (scan
    // 0, character 0x82) each keep one nonzero byte and stay in the list.
    if (key.scan != 0 || key.character != 0) keys.push_back({key.scan, key.character});
  }
  return keys;
}

// Looks at the scan code alone. Keypad 8 in application mode shares 0x48 with the up arrow and
// differs only in its character '8', so this check does not suit the digits of the keypad table
// rows.
bool is_arrow_scan(uint8_t scan) {
  return scan == SCAN_UP || scan == SCAN_DOWN || scan == SCAN_LEFT || scan == SCAN_RIGHT;
}

struct key_case {
  const char* name;
  std::vector<term_input> input;
  uint8_t scan;
  uint8_t character;
};

class DecodeKeyTable : public ::testing::TestWithParam<key_case> {};

// The whole input of a case must come out as one key. A sequence that fell apart, say ESC [ A read
// as Alt+[ and then A, fails at the size check, which also guards the access to keys[0] below it.
TEST_P(DecodeKeyTable, GivesOneKeyWithScanAndCharacter) {
  const key_case& c = GetParam();
  std::vector<decoded> keys = decode_all(c.input);
  ASSERT_EQ(keys.size(), 1u) << c.name;
  EXPECT_EQ(keys[0].scan, c.scan) << c.name;
  EXPECT_EQ(keys[0].character, c.character) << c.name;
}

// Scan codes are written as numbers, so the table also pins the values behind the SCAN_ names.
// Example: ESC [ 1 5 ~ is five inputs and one key, F5, with 0x3F = 0x3B + 4. Ctrl+Up and Alt+Up
// both give 0x98. A character without a glyph in the code page gives scan 0xFF: with 0 and 0 it
// would look like no key, decode_all would leave it out and the size check would fail.
const key_case KEY_CASES[] = {
    // The four arrows, as curses keys and as raw sequences.
    {"curses up", {fk(KEY_UP)}, 0x48, 0},
    {"curses down", {fk(KEY_DOWN)}, 0x50, 0},
    {"curses left", {fk(KEY_LEFT)}, 0x4B, 0},
    {"curses right", {fk(KEY_RIGHT)}, 0x4D, 0},
    {"csi up", {ch(ESC), ch('['), ch('A')}, 0x48, 0},
    {"ss3 down", {ch(ESC), ch('O'), ch('B')}, 0x50, 0},
    {"csi left", {ch(ESC), ch('['), ch('D')}, 0x4B, 0},
    {"ss3 right", {ch(ESC), ch('O'), ch('C')}, 0x4D, 0},
    // Backspace, whatever the terminal sends for it.
    {"backspace DEL", {ch(127)}, 0x0E, 8},
    {"backspace ^H", {ch(8)}, 0x0E, 8},
    {"backspace curses", {fk(KEY_BACKSPACE)}, 0x0E, 8},
    // Enter.
    {"enter CR", {ch(13)}, 0x1C, 13},
    {"enter curses", {fk(KEY_ENTER)}, 0x1C, 13},
    {"keypad enter", {ch(ESC), ch('O'), ch('M')}, 0xE0, 13},
    // Escape alone.
    {"escape", {ch(ESC)}, 0x01, 27},
    // Function keys.
    {"F1", {fk(KEY_F(1))}, 0x3B, 0},
    {"F10", {fk(KEY_F(10))}, 0x44, 0},
    {"F11", {fk(KEY_F(11))}, 0x85, 0},
    {"F12", {fk(KEY_F(12))}, 0x86, 0},
    {"shift F1", {fk(KEY_F(13))}, 0x54, 0},
    {"ss3 F1", {ch(ESC), ch('O'), ch('P')}, 0x3B, 0},
    {"csi F5", {ch(ESC), ch('['), ch('1'), ch('5'), ch('~')}, 0x3F, 0},
    {"csi F12", {ch(ESC), ch('['), ch('2'), ch('4'), ch('~')}, 0x86, 0},
    // Editing keys.
    {"home", {fk(KEY_HOME)}, 0x47, 0},
    {"end", {fk(KEY_END)}, 0x4F, 0},
    {"page up", {fk(KEY_PPAGE)}, 0x49, 0},
    {"page down", {fk(KEY_NPAGE)}, 0x51, 0},
    {"insert", {fk(KEY_IC)}, 0x52, 0},
    {"delete", {fk(KEY_DC)}, 0x53, 0},
    {"csi home", {ch(ESC), ch('['), ch('1'), ch('~')}, 0x47, 0},
    {"csi delete", {ch(ESC), ch('['), ch('3'), ch('~')}, 0x53, 0},
    {"csi page down", {ch(ESC), ch('['), ch('6'), ch('~')}, 0x51, 0},
    {"csi end", {ch(ESC), ch('['), ch('F')}, 0x4F, 0},
    {"shift tab", {fk(KEY_BTAB)}, 0x0F, 0},
    // Alt+key: Escape and the key.
    {"alt x", {ch(ESC), ch('x')}, 0x2D, 0},
    {"alt X", {ch(ESC), ch('X')}, 0x2D, 0},
    {"alt 1", {ch(ESC), ch('1')}, 0x78, 0},
    {"alt 0", {ch(ESC), ch('0')}, 0x81, 0},
    {"alt backspace", {ch(ESC), ch(127)}, 0x0E, 0},
    {"alt up", {ch(ESC), fk(KEY_UP)}, 0x98, 0},
    {"alt down", {ch(ESC), fk(KEY_DOWN)}, 0xA0, 0},
    {"alt [ alone", {ch(ESC), ch('[')}, 0x1A, 0},
    {"alt O alone", {ch(ESC), ch('O')}, 0x18, 0},
    // Cursor keys with a modifier are not arrows.
    {"ctrl up", {ch(ESC), ch('['), ch('1'), ch(';'), ch('5'), ch('A')}, 0x98, 0},
    {"shift right", {ch(ESC), ch('['), ch('1'), ch(';'), ch('2'), ch('C')}, 0x9D, 0},
    // Characters and control characters as themselves.
    {"a", {ch('a')}, 0x1E, 'a'},
    {"K", {ch('K')}, 0x25, 'K'},
    {"8", {ch('8')}, 0x09, '8'},
    {"space", {ch(' ')}, 0x39, ' '},
    {"tilde", {ch('~')}, 0x29, '~'},
    {"ctrl C", {ch(3)}, 0x2E, 3},
    {"ctrl K", {ch(11)}, 0x25, 11},
    {"ctrl L", {ch(12)}, 0x26, 12},
    {"ctrl J", {ch(10)}, 0x24, 10},
    {"tab", {ch(9)}, 0x0F, 9},
    {"ctrl @", {ch(0)}, 0x03, 0},
    // Keypad digits arrive as digits (the keypad's own scan codes).
    {"keypad 8 in application mode", {ch(ESC), ch('O'), ch('x')}, 0x48, '8'},
    {"keypad 4 in application mode", {ch(ESC), ch('O'), ch('t')}, 0x4B, '4'},
    {"keypad 0 in application mode", {ch(ESC), ch('O'), ch('p')}, 0x52, '0'},
    {"keypad 7 corner", {fk(KEY_A1)}, 0x47, '7'},
    {"keypad 5 centre", {fk(KEY_B2)}, 0x4C, '5'},
    {"keypad 3 corner", {fk(KEY_C3)}, 0x51, '3'},
    {"keypad minus", {ch(ESC), ch('O'), ch('m')}, 0x4A, '-'},
    // Characters beyond ASCII: the code page byte of the same glyph.
    {"e acute", {ch(0xE9)}, 0, 0x82},
    {"pound", {ch(0xA3)}, 0, 0x9C},
    {"box corner", {ch(0x2554)}, 0, 0xC9},
    {"no such glyph", {ch(0x4E2D)}, 0xFF, 0},
    {"smiley is not a control code", {ch(0x263A)}, 0xFF, 0},
};

// Without a name generator the cases are only numbered in the test names, which is why the checks
// above print c.name.
INSTANTIATE_TEST_SUITE_P(Keys, DecodeKeyTable, ::testing::ValuesIn(KEY_CASES));

// A result of 0 means that nothing was used and the caller should come back with more input. The
// same single Escape is asked about twice, and only the finished flag turns the wait into a key
// with 1 input used.
TEST(DecodeKey, LoneEscapeWaitsWhileMoreInputMayFollow) {
  term_input input[] = {ch(ESC)};
  bios_key key{0, 0};
  EXPECT_EQ(decode_key(input, 1, false, &key), 0);
  EXPECT_EQ(decode_key(input, 1, true, &key), 1);
  EXPECT_EQ(key.character, 27);
  EXPECT_EQ(key.scan, SCAN_ESCAPE);
}

// ESC [ 1 ; is the start of a cursor key with a modifier. Once the input is finished all four
// parts go together, so that the "1" and ";" do not turn up as typed characters. The scan must not
// be 0, or the key would count as nothing.
TEST(DecodeKey, UnfinishedSequenceWaitsThenCountsAsOneUnknownKey) {
  term_input input[] = {ch(ESC), ch('['), ch('1'), ch(';')};
  bios_key key{0, 0};
  EXPECT_EQ(decode_key(input, 4, false, &key), 0);
  EXPECT_EQ(decode_key(input, 4, true, &key), 4);
  EXPECT_EQ(key.character, 0);
  EXPECT_FALSE(is_arrow_scan(key.scan));
  EXPECT_NE(key.scan, 0);
}

// Escape before another key normally means Alt, but a second Escape is the exception: the first is
// given out alone and the second is decoded afresh.
TEST(DecodeKey, TwoEscapesAreTwoEscapeKeys) {
  std::vector<decoded> keys = decode_all({ch(ESC), ch(ESC)});
  ASSERT_EQ(keys.size(), 2u);
  for (const decoded& k : keys) EXPECT_EQ(k.character, 27);
}

// A curses key cannot continue a raw sequence. ESC [ 1 is used up as one unknown key, KEY_UP stays
// in the input for the next call, and q follows: five inputs, three keys.
TEST(DecodeKey, SequenceBrokenOffByACursesKeyLeavesThatKey) {
  std::vector<decoded> keys = decode_all({ch(ESC), ch('['), ch('1'), fk(KEY_UP), ch('q')});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].character, 0);
  EXPECT_FALSE(is_arrow_scan(keys[0].scan));
  EXPECT_EQ(keys[1].scan, SCAN_UP);
  EXPECT_EQ(keys[2].character, 'q');
}

// Each call must use exactly its own inputs, or everything after it shifts. Here the nine inputs
// split as 1 + 3 + 1 + 2 + 1 + 1 and give six keys; the last Escape comes out because decode_all
// treats the input as finished.
TEST(DecodeKey, KeysInARowDecodeInOrder) {
  std::vector<decoded> keys =
      decode_all({ch('a'), ch(ESC), ch('['), ch('B'), ch(127), ch(ESC), ch('x'), ch(13), ch(ESC)});
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].character, 'a');
  EXPECT_EQ(keys[1].scan, SCAN_DOWN);
  EXPECT_EQ(keys[2].character, 8);
  EXPECT_EQ(keys[3].character, 0);
  EXPECT_EQ(keys[3].scan, 0x2D);
  EXPECT_EQ(keys[4].character, 13);
  EXPECT_EQ(keys[5].character, 27);
}

// The notice is used up (result 1) but gives scan 0 and character 0, the pair decode_all leaves
// out. The key starts as 1, 1 to show that the zeros are really written.
TEST(DecodeKey, ResizeNoticeIsNoKey) {
  term_input input[] = {fk(KEY_RESIZE)};
  bios_key key{1, 1};
  EXPECT_EQ(decode_key(input, 1, true, &key), 1);
  EXPECT_EQ(key.scan, 0);
  EXPECT_EQ(key.character, 0);
}

// No curses key other than the four arrows may come out with an arrow's
// scan code, and none carries a character except Backspace, Enter and the
// keypad digits.
TEST(DecodeKey, NoOtherCursesKeyLooksLikeAnArrow) {
  // Runs over the whole range of curses codes, those without a KEY_ name and KEY_RESIZE included.
  // Each must use exactly one input, since a 0 would leave an unknown key stuck at the front.
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    if (code == KEY_UP || code == KEY_DOWN || code == KEY_LEFT || code == KEY_RIGHT) continue;
    term_input input[] = {fk(code)};
    bios_key key{0, 0};
    ASSERT_EQ(decode_key(input, 1, true, &key), 1);
    // These keys are excused only from the check for character 0; the arrow check still applies to
    // them.
    bool has_character = code == KEY_BACKSPACE || code == KEY_ENTER || code == KEY_A1 || code == KEY_A3 ||
                         code == KEY_B2 || code == KEY_C1 || code == KEY_C3;
    EXPECT_FALSE(is_arrow_scan(key.scan)) << "key " << code;
    if (!has_character) {
      EXPECT_EQ(key.character, 0) << "key " << code;
    }
  }
}

// The range holds '[' and 'O', which also begin escape sequences. With nothing after them in a
// finished input they too must end as Alt keys, not as unknown ones.
TEST(DecodeKey, EveryAltKeyIsCharacterZeroAndNoArrow) {
  for (int32_t c = 0x20; c <= 0x7E; ++c) {
    std::vector<decoded> keys = decode_all({ch(ESC), ch(c)});
    ASSERT_EQ(keys.size(), 1u) << "Alt+" << c;
    EXPECT_EQ(keys[0].character, 0) << "Alt+" << c;
    EXPECT_NE(keys[0].scan, 0) << "Alt+" << c;
    EXPECT_FALSE(is_arrow_scan(keys[0].scan)) << "Alt+" << c;
  }
}

// The digits matter here: a typed '8' has scan 0x09 from the main keyboard, while the keypad's 8
// would bring the up arrow's 0x48.
TEST(DecodeKey, PrintableCharactersKeepTheirCodeAndNoArrowScan) {
  for (int32_t c = 0x20; c <= 0x7E; ++c) {
    std::vector<decoded> keys = decode_all({ch(c)});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].character, c);
    EXPECT_FALSE(is_arrow_scan(keys[0].scan)) << c;
  }
}

}  // namespace
