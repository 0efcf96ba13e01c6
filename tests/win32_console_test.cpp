// The Windows console backend's colours, cursor shapes, country block and
// message line ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/console_parts.h"

namespace {

// ---- Colours ----

TEST(ConsoleColours, ColourScreensShowThePcAttributeItself) {
  for (int attribute = 0; attribute < 256; ++attribute)
    EXPECT_EQ(console_attribute(static_cast<uint8_t>(attribute), false), attribute) << attribute;
}

TEST(ConsoleColours, MonochromeScreensShowWhatTheMonochromeAdapterShows) {
  const struct {
    uint8_t attribute;
    uint16_t shown;
  } cases[] = {
      {0x07, 0x07},                       // normal
      {0x0F, 0x0F},                       // bright
      {0x17, 0x07},                       // grey on blue: normal
      {0x1F, 0x0F},                       // white on blue: bright
      {0x70, 0x70},                       // reverse
      {0x30, 0x70},                       // black on cyan: reverse
      {0x78, 0x78},                       // reverse with the bright bit
      {0x00, 0x00},                       // black on black: nothing shown
      {0x80, 0x00},                       // the bright background bit alone too
      {0x08, 0x0F},                       // dark grey on black is shown bright
      {0x01, CONSOLE_UNDERSCORE | 0x07},  // foreground 1: underlined
      {0x09, CONSOLE_UNDERSCORE | 0x0F},  // bright and underlined
      {0x71, 0x07},                       // blue on grey: normal
  };
  for (const auto& c : cases)
    EXPECT_EQ(console_attribute(c.attribute, true), c.shown) << std::hex << int(c.attribute);
}

// ---- Cursor shapes ----

TEST(ConsoleCursor, ShapesBecomeTheShareOfTheCell) {
  const struct {
    uint16_t shape;
    bool monochrome;
    uint32_t size;
    bool visible;
  } cases[] = {
      {0x0607, false, 25, true},   // the colour underline: 2 of 8 lines
      {0x0007, false, 100, true},  // the colour block
      {0x0407, false, 50, true},   // half a cell
      {0x0B0C, true, 14, true},    // the monochrome underline: 2 of 14 lines
      {0x000D, true, 100, true},   // the monochrome block
      {0x0000, false, 13, true},   // one line
      {0x0601, false, 50, true},   // wraps: lines 6, 7, 0 and 1
      {0x0F0F, false, 13, true},   // lines past the cell count as its last
      {0xFF00, false, 1, false},   // hidden (start 0xFF has bit 5)
      {0x2000, false, 1, false},   // hidden
      {0x2607, true, 1, false},    // hidden
  };
  for (const auto& c : cases) {
    console_cursor cursor = console_cursor_of_shape(c.shape, c.monochrome);
    EXPECT_EQ(cursor.visible, c.visible) << std::hex << c.shape;
    if (c.visible) {
      EXPECT_EQ(cursor.size, c.size) << std::hex << c.shape;
    }
  }
}

TEST(ConsoleCursor, EveryVisibleShapeHasASizeTheConsoleTakes) {
  for (int shape = 0; shape < 0x10000; ++shape)
    for (bool monochrome : {false, true}) {
      console_cursor cursor = console_cursor_of_shape(static_cast<uint16_t>(shape), monochrome);
      EXPECT_GE(cursor.size, 1u);
      EXPECT_LE(cursor.size, 100u);
      ASSERT_EQ(cursor.visible, ((shape >> 8) & 0x20) == 0) << shape;
    }
}

// ---- Country block ----

struct country {
  int order;
  char date_separator;
  char time_separator;
  bool hours_24;
};

country decode(const char* date, const char* time) {
  host_locale locale = locale_from_pictures(date, time);
  return {static_cast<int>(locale.order), locale.date_separator, locale.time_separator,
          locale.clock_24_hour};
}

TEST(ConsoleCountry, LocalePicturesGiveTheCountryBlock) {
  const struct {
    const char* locale;
    const char* date;
    const char* time;
    country expected;
  } cases[] = {
      {"en-US", "M/d/yyyy", "h:mm:ss tt", {0, '/', ':', false}},
      {"en-GB", "dd/MM/yyyy", "HH:mm:ss", {1, '/', ':', true}},
      {"de-DE", "dd.MM.yyyy", "HH:mm:ss", {1, '.', ':', true}},
      {"fi-FI", "d.M.yyyy", "H.mm.ss", {1, '.', '.', true}},
      {"ja-JP", "yyyy/MM/dd", "H:mm:ss", {2, '/', ':', true}},
      {"sv-SE", "yyyy-MM-dd", "HH:mm:ss", {2, '-', ':', true}},
      {"hu-HU", "yyyy. MM. dd.", "H:mm:ss", {2, '.', ':', true}},
      {"nl-NL", "d-M-yyyy", "HH:mm:ss", {1, '-', ':', true}},
      {"ko-KR", "yyyy-MM-dd", "tt h:mm:ss", {2, '-', ':', false}},
      {"en-US with the weekday", "ddd M/d/yyyy", "h:mm tt", {0, '/', ':', false}},
      // Quoted text and characters outside ASCII count for nothing.
      {"quoted text", "'day' d/M/yyyy", "'h' HH:mm", {1, '/', ':', true}},
      {"a separator outside ASCII", "yyyy\x01M\x01d\x01", "H\x01mm", {2, '-', ':', true}},
      {"nothing", "", "", {0, '/', ':', true}},
  };
  for (const auto& c : cases) {
    country got = decode(c.date, c.time);
    EXPECT_EQ(got.order, c.expected.order) << c.locale;
    EXPECT_EQ(got.date_separator, c.expected.date_separator) << c.locale;
    EXPECT_EQ(got.time_separator, c.expected.time_separator) << c.locale;
    EXPECT_EQ(got.hours_24, c.expected.hours_24) << c.locale;
  }
}

TEST(ConsoleCountry, MissingPicturesGiveTheDefaults) {
  country got = decode(nullptr, nullptr);
  EXPECT_EQ(got.order, 0);
  EXPECT_EQ(got.date_separator, '/');
  EXPECT_EQ(got.time_separator, ':');
  EXPECT_TRUE(got.hours_24);
}

// ---- Message line ends ----

std::string translated(std::initializer_list<const char*> pieces) {
  console_line_ends state{false, false};
  std::string out;
  for (const char* piece : pieces) translate_line_ends(&state, piece, std::strlen(piece), &out);
  return out;
}

TEST(ConsoleMessages, EveryLineEndsWithCarriageReturnAndLineFeed) {
  const struct {
    std::initializer_list<const char*> pieces;
    const char* out;
  } cases[] = {
      {{"\nCan't find TALVERN.DAT\n\r\a"}, "\r\nCan't find TALVERN.DAT\r\n\a"},
      {{"\nOut of memory"}, "\r\nOut of memory"},
      {{"one\ntwo\n"}, "one\r\ntwo\r\n"},
      {{"one\r\ntwo"}, "one\r\ntwo"},
      {{"\n\r\n"}, "\r\n\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"back\rover"}, "back\rover"},
      // The pair may come one byte at a time.
      {{"\n", "\r", "x"}, "\r\nx"},
      {{"a", "\r", "\n", "b"}, "a\r\nb"},
      {{"\n", "\a", "\r"}, "\r\n\a\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(translated(c.pieces), c.out) << c.out;
}

}  // namespace
