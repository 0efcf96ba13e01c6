// The bytes a terminal sends turned into PC keys (the key strings of the
// terminal description first), and the pacing of animation frames on a
// slow line.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_pace.h"
#include "platform/terminal/terminal_probe.h"

namespace {

struct key_bytes_case {
  const char* name;
  std::string bytes;
  std::vector<bios_key> keys;  // what comes out once the input is complete
};

class KeyBytes : public ::testing::TestWithParam<key_bytes_case> {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    ASSERT_TRUE(load_terminal_description("xterm-256color"));
  }
};

std::vector<bios_key> all_keys(key_reader* reader) {
  std::vector<bios_key> keys;
  bios_key key;
  while (key_reader_take(reader, &key)) keys.push_back(key);
  return keys;
}

TEST_P(KeyBytes, GiveTheKeys) {
  const key_bytes_case& c = GetParam();
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                  static_cast<int>(c.bytes.size()));
  key_reader_decode(&reader, true);
  std::vector<bios_key> got = all_keys(&reader);
  ASSERT_EQ(got.size(), c.keys.size()) << c.name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].scan, c.keys[i].scan) << c.name << " key " << i;
    EXPECT_EQ(got[i].character, c.keys[i].character) << c.name << " key " << i;
  }
}

const key_bytes_case KEY_BYTES_CASES[] = {
    {"arrows in application mode (the description's strings)", "\x1bOA\x1bOB\x1bOD\x1bOC",
     {{SCAN_UP, 0}, {SCAN_DOWN, 0}, {SCAN_LEFT, 0}, {SCAN_RIGHT, 0}}},
    {"arrows in normal mode", "\x1b[A\x1b[B", {{SCAN_UP, 0}, {SCAN_DOWN, 0}}},
    {"a lone Escape once nothing follows", "\x1b", {{SCAN_ESCAPE, 27}}},
    {"Escape, then a letter: Escape and the letter", "\x1bx", {{SCAN_ESCAPE, 27}, {0x2D, 'x'}}},
    {"two Escapes", "\x1b\x1b", {{SCAN_ESCAPE, 27}, {SCAN_ESCAPE, 27}}},
    {"Enter and Backspace", "\r\x7f", {{SCAN_ENTER, 13}, {SCAN_BACKSPACE, 8}}},
    {"function keys F1 and F5", "\x1bOP\x1b[15~", {{SCAN_F1, 0}, {SCAN_F1 + 4, 0}}},
    {"Home, End, Delete, Page Down", "\x1bOH\x1bOF\x1b[3~\x1b[6~",
     {{SCAN_HOME, 0}, {SCAN_END, 0}, {SCAN_DELETE, 0}, {SCAN_PAGE_DOWN, 0}}},
    {"a letter of the code page in UTF-8", "\xc3\xa9", {{0, 0x82}}},
    {"plain letters and digits", "a1Z", {{0x1E, 'a'}, {0x02, '1'}, {0x2C, 'Z'}}},
    {"Ctrl-C as a key", "\x03", {{0x2E, 3}}},
};

INSTANTIATE_TEST_SUITE_P(Xterm, KeyBytes, ::testing::ValuesIn(KEY_BYTES_CASES));

// Escape typed just before another key: a slow link delivers both in one
// read. Escape and a character that begins no sequence are two keys, Escape
// first (the menu takes no Alt key); Escape before a whole key string is
// Escape and that key. ESC [ and ESC O that go on to a final character are
// the key the terminal sent, one it has no name for among them (ESC O f is
// no key rather than Escape, O and f: terminals send such sequences, for
// Ctrl with an arrow among others). Each read is decoded as far as it goes
// while more may follow; the last decode is the one after the wait for
// the rest of an Escape sequence has run out.
struct escape_case {
  const char* name;
  std::vector<std::string> reads;
  std::vector<bios_key> keys;  // scan, character, typed
};
void PrintTo(const escape_case& c, std::ostream* out) { *out << c.name; }

class EscapeTypedFast : public ::testing::TestWithParam<escape_case> {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    ASSERT_TRUE(load_terminal_description("xterm-256color"));
  }
};

TEST_P(EscapeTypedFast, GivesEscapeThenTheKey) {
  const escape_case& c = GetParam();
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  std::vector<bios_key> got;
  for (const std::string& read : c.reads) {
    key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(read.data()), static_cast<int>(read.size()));
    key_reader_decode(&reader, false);
    for (const bios_key& key : all_keys(&reader)) got.push_back(key);
  }
  key_reader_decode(&reader, true);
  for (const bios_key& key : all_keys(&reader)) got.push_back(key);
  ASSERT_EQ(got.size(), c.keys.size()) << c.name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].scan, c.keys[i].scan) << c.name << " key " << i;
    EXPECT_EQ(got[i].character, c.keys[i].character) << c.name << " key " << i;
    EXPECT_EQ(got[i].typed, c.keys[i].typed) << c.name << " key " << i;
  }
}

const bios_key ESCAPE_KEY{SCAN_ESCAPE, 27};
const bios_key LETTER_F{0x21, 'f'};

INSTANTIATE_TEST_SUITE_P(
    Xterm, EscapeTypedFast,
    ::testing::Values(
        escape_case{"ALetterInOneRead", {"\x1b" "f"}, {ESCAPE_KEY, LETTER_F}},
        escape_case{"ACapitalLetter", {"\x1b" "F"}, {ESCAPE_KEY, {0x21, 'F'}}},
        escape_case{"ADigit", {"\x1b" "5"}, {ESCAPE_KEY, {0x06, '5'}}},
        escape_case{"ASpace", {"\x1b "}, {ESCAPE_KEY, {0x39, ' '}}},
        escape_case{"Enter", {"\x1b\r"}, {ESCAPE_KEY, {SCAN_ENTER, 13}}},
        escape_case{"Backspace", {"\x1b\x7f"}, {ESCAPE_KEY, {SCAN_BACKSPACE, 8}}},
        escape_case{"ALetterAndMore", {"\x1b" "fo\r"},
                    {ESCAPE_KEY, LETTER_F, {0x18, 'o'}, {SCAN_ENTER, 13}}},
        escape_case{"AKnownCsiKeyStaysTheKey", {"\x1b[A"}, {{SCAN_UP, 0}}},
        escape_case{"ACsiFunctionKeyStaysTheKey", {"\x1b[15~" "f"}, {{SCAN_F1 + 4, 0}, LETTER_F}},
        escape_case{"AKnownSs3KeyStaysTheKey", {"\x1bOB"}, {{SCAN_DOWN, 0}}},
        escape_case{"AnSs3FunctionKeyStaysTheKey", {"\x1bOP"}, {{SCAN_F1, 0}}},
        escape_case{"AnSs3FinalOfNoKeyIsOneUnknownKey", {"\x1bO" "f"}, {{SCAN_OTHER, 0}}},
        escape_case{"EscapeAndOThenEnter", {"\x1bO\r"}, {ESCAPE_KEY, {0x18, 'O'}, {SCAN_ENTER, 13}}},
        escape_case{"EscapeAndOAtTheEnd", {"\x1bO"}, {ESCAPE_KEY, {0x18, 'O'}}},
        escape_case{"EscapeAndABracketAtTheEnd", {"\x1b["}, {ESCAPE_KEY, {0x1A, '['}}},
        escape_case{"TwoEscapes", {"\x1b\x1b"}, {ESCAPE_KEY, ESCAPE_KEY}},
        escape_case{"TwoEscapesAndALetter", {"\x1b\x1b" "f"}, {ESCAPE_KEY, ESCAPE_KEY, LETTER_F}},
        escape_case{"EscapeBeforeAKeyString", {"\x1b\x1bOA"}, {ESCAPE_KEY, {SCAN_UP, 0}}},
        escape_case{"EscapeBeforeACsiKey", {"\x1b\x1b[B"}, {ESCAPE_KEY, {SCAN_DOWN, 0}}},
        escape_case{"AUtf8Character", {"\x1b\xc3\xa9"}, {ESCAPE_KEY, {0, 0x82, 0xE9}}},
        escape_case{"AUtf8CharacterWithoutAGlyph", {"\x1b\xe4\xb8\xad"}, {ESCAPE_KEY, {0xFF, 0, 0x4E2D}}},
        escape_case{"TheLetterInTheNextRead", {"\x1b", "f"}, {ESCAPE_KEY, LETTER_F}},
        escape_case{"TheRestOfAKeyInTheNextRead", {"\x1b", "OA"}, {{SCAN_UP, 0}}},
        escape_case{"TheRestOfACsiKeyInTheNextRead", {"\x1b[", "A"}, {{SCAN_UP, 0}}},
        escape_case{"EscapeAloneAfterTheWait", {"\x1b"}, {ESCAPE_KEY}},
        escape_case{"AMouseReportStaysAReport", {"\x1b[<0;10;9M"}, {{SCAN_MOUSE, 0}}},
        escape_case{"EscapeBeforeAMouseReport", {"\x1b\x1b[<0;10;9M"}, {ESCAPE_KEY, {SCAN_MOUSE, 0}}},
        escape_case{"AMouseReportThenEscapeAndALetter", {"\x1b[<0;10;9M\x1b" "f"},
                    {{SCAN_MOUSE, 0}, ESCAPE_KEY, LETTER_F}}),
    [](const ::testing::TestParamInfo<escape_case>& info) { return info.param.name; });

// The wait for the rest of an Escape sequence is as before: a lone Escape
// at the end of a read is held while more may follow and taken alone once
// the wait is over.
TEST(KeyReader, ALoneEscapeIsHeldUntilTheWaitIsOver) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_TRUE(load_terminal_description("xterm-256color"));
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  key_reader_feed(&reader, reinterpret_cast<const uint8_t*>("f\x1b"), 2);
  EXPECT_FALSE(key_reader_decode(&reader, false));
  bios_key key{0xAA, 0xAA};
  ASSERT_TRUE(key_reader_take(&reader, &key));
  EXPECT_EQ(key.character, 'f');
  EXPECT_FALSE(key_reader_take(&reader, &key)) << "the Escape is held";
  EXPECT_TRUE(key_reader_decode(&reader, true));
  ASSERT_TRUE(key_reader_take(&reader, &key));
  EXPECT_EQ(key.scan, SCAN_ESCAPE);
  EXPECT_EQ(key.character, 27);
  EXPECT_FALSE(key_reader_take(&reader, &key));
}

TEST(KeyReader, WaitsForTheRestOfAKeyStringOrACharacter) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_TRUE(load_terminal_description("xterm-256color"));
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  const struct {
    const char* first;
    const char* rest;
    bios_key key;
  } cases[] = {
      {"\x1b", "OB", {SCAN_DOWN, 0}},
      {"\x1bO", "A", {SCAN_UP, 0}},
      {"\x1b[1", "5~", {SCAN_F1 + 4, 0}},
      {"\xc3", "\xa9", {0, 0x82}},
  };
  for (const auto& c : cases) {
    key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(c.first),
                    static_cast<int>(std::strlen(c.first)));
    EXPECT_FALSE(key_reader_decode(&reader, false)) << "begun: " << c.first;
    EXPECT_EQ(reader.key_count, 0) << "no key yet for " << c.first;
    key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(c.rest),
                    static_cast<int>(std::strlen(c.rest)));
    EXPECT_TRUE(key_reader_decode(&reader, false));
    bios_key key{0xAA, 0xAA};
    ASSERT_TRUE(key_reader_take(&reader, &key)) << c.first;
    EXPECT_EQ(key.scan, c.key.scan) << c.first;
    EXPECT_EQ(key.character, c.key.character) << c.first;
    EXPECT_EQ(reader.key_count, 0);
  }
}

TEST(KeyReader, ACharacterBeyondAsciiSaysWhatWasTyped) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_TRUE(load_terminal_description("xterm-256color"));
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  const char typed[] = "a\xc3\xa9\xe4\xb8\xad\x1b[A";
  key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(typed), static_cast<int>(std::strlen(typed)));
  key_reader_decode(&reader, true);
  std::vector<bios_key> keys = all_keys(&reader);
  ASSERT_EQ(keys.size(), 4u);
  const struct {
    uint8_t scan, character;
    char32_t typed;
  } expected[] = {{0x1E, 'a', 0}, {0, 0x82, 0xE9}, {0xFF, 0, 0x4E2D}, {SCAN_UP, 0, 0}};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].scan, expected[i].scan) << i;
    EXPECT_EQ(keys[i].character, expected[i].character) << i;
    EXPECT_EQ(keys[i].typed, expected[i].typed) << i;
  }
  EXPECT_EQ(key_of_typed_keystroke(0xFF, 0, 0x4E2D), MENU_KEY_OTHER_CHARACTER);
  EXPECT_EQ(key_of_typed_keystroke(0xFF, 0, 0), MENU_KEY_NONE);
}

TEST(KeyReader, KeepsEveryKeyOfAFullReadAhead) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_TRUE(load_terminal_description("xterm-256color"));
  static key_reader reader;
  key_reader_reset(&reader);
  key_reader_load(&reader);
  // More keys than the read-ahead and the queue hold, fed as fast as there
  // is room: the read-ahead full at once, decoded twice before the keys are
  // taken out, so that keys wait in the queue while bytes wait behind them.
  std::string typed;
  for (int i = 0; i < 3 * KEY_QUEUE_SIZE; ++i) typed += static_cast<char>('a' + i % 26);
  std::string seen;
  size_t fed = 0;
  bool filled = false;
  int most_waiting = 0;
  auto feed = [&] {
    int room = KEY_BYTES_SIZE - reader.byte_count;
    int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(room), typed.size() - fed));
    key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(typed.data() + fed), n);
    fed += static_cast<size_t>(n);
    if (reader.byte_count == KEY_BYTES_SIZE) filled = true;
  };
  while (fed < typed.size() || reader.key_count > 0 || reader.byte_count > 0) {
    feed();
    key_reader_decode(&reader, true);
    feed();
    key_reader_decode(&reader, true);
    if (reader.key_count > most_waiting) most_waiting = reader.key_count;
    bios_key key;
    while (key_reader_take(&reader, &key)) seen += static_cast<char>(key.character);
  }
  EXPECT_TRUE(filled) << "the read-ahead was never full";
  EXPECT_GT(most_waiting, KEY_BYTES_SIZE / 2) << "the queue never held more than a helping";
  EXPECT_EQ(seen, typed);
}

// ---- Pacing ----------------------------------------------------------------------

TEST(FramePace, ALineOfNinetySixHundredBaudLeavesOutFramesWhileItIsBusy) {
  frame_pace pace{};
  pace_set_baud(&pace, 9600);  // 0.96 bytes a millisecond
  // The first frame of an animation always goes out.
  EXPECT_FALSE(pace_should_skip(&pace, 0.0));
  pace_sent(&pace, 96, 0.0);  // busy for 100 ms
  double due = pace_pause(&pace, 6, 0.5);
  EXPECT_DOUBLE_EQ(due, 6.5);
  EXPECT_TRUE(pace_should_skip(&pace, 7.0)) << "the line still carries the first frame";
  // Each pause sleeps to its frame's time, and the frame is shown then.
  while (due < 100) {
    EXPECT_TRUE(pace_should_skip(&pace, due + 0.1)) << "frame due at " << due;
    due = pace_pause(&pace, 6, due + 0.2);
  }
  EXPECT_FALSE(pace_should_skip(&pace, due + 0.1)) << "the line is free again at " << due;
  pace_sent(&pace, 48, due + 0.1);
  EXPECT_TRUE(pace_should_skip(&pace, due + 6.2));
  // The wait after the animation brings the final screen whatever the line.
  pace_end_animation(&pace);
  EXPECT_FALSE(pace_should_skip(&pace, 120.0));
}

TEST(FramePace, AFastLineSendsEveryFrameThatIsOnTime) {
  frame_pace pace{};
  pace_set_baud(&pace, FAST_LINE_BAUD);  // what a pseudo-terminal reports
  double now = 0;
  for (int frame = 0; frame < 40; ++frame) {
    EXPECT_FALSE(pace_should_skip(&pace, now + 0.2)) << frame;
    pace_sent(&pace, 4000, now + 0.2);
    now = pace_pause(&pace, 6, now + 0.3);
  }
  // A frame drawn a whole step after its time is left out.
  EXPECT_TRUE(pace_should_skip(&pace, now + 7.0));
}

// A frame presented while the line still carries the last one waits: as
// long as the bytes sent take at the line's speed, or as the output queue
// says, whichever is longer; then it goes.
TEST(FramePace, AFrameIsHeldWhileTheLineIsBusyAndGoesOnceItIsFree) {
  struct hold_case {
    const char* what;
    double now;
    long queued;  // the output queue, -1 not known
    bool held;
  };
  const hold_case CASES[] = {
      {"just after the write", 1.0, -1, true},
      {"near its end", 90.0, -1, true},
      {"once the line has carried it", 100.0, -1, false},
      {"the queue empty, the time not over", 50.0, 0, true},
      {"the time over, the queue not empty", 150.0, 48, true},
      {"the time over and the queue empty", 150.0, 0, false},
      {"long after", 5000.0, -1, false},
  };
  frame_pace pace{};
  pace_set_baud(&pace, 9600);
  ASSERT_TRUE(pace_holds_frames(&pace));
  pace_sent(&pace, 96, 0.0);  // 100 ms on the line
  for (const hold_case& c : CASES)
    EXPECT_EQ(pace_hold_ms(&pace, c.now, c.queued) > 0, c.held) << c.what;
  EXPECT_NEAR(pace_hold_ms(&pace, 40.0, -1), 60.0, 1.5) << "held until the line is free";
  EXPECT_NEAR(pace_hold_ms(&pace, 150.0, 48), 50.0, 1.5) << "until the queue has gone out";
  EXPECT_GE(pace_piece_bytes(&pace), 1u);
  EXPECT_LT(pace_piece_bytes(&pace), 96u) << "a piece is a moment of the line";
}

TEST(FramePace, ALineThatKeepsUpNeverHoldsAFrame) {
  for (long baud : {0L, FAST_LINE_BAUD, 115200L}) {
    frame_pace pace{};
    pace_set_baud(&pace, baud);
    EXPECT_FALSE(pace_holds_frames(&pace)) << baud;
    pace_sent(&pace, 100000, 0.0);
    EXPECT_EQ(pace_hold_ms(&pace, 0.0, 5000), 0.0) << baud;
  }
}

TEST(FramePace, APauseLongAfterTheLastFrameStartsANewSchedule) {
  frame_pace pace{};
  pace_set_baud(&pace, 0);
  EXPECT_DOUBLE_EQ(pace_pause(&pace, 6, 100.0), 106.0);
  EXPECT_DOUBLE_EQ(pace_pause(&pace, 6, 103.0), 112.0) << "the schedule, not the clock";
  EXPECT_DOUBLE_EQ(pace_pause(&pace, 6, 500.0), 506.0) << "a new animation";
}

}  // namespace
