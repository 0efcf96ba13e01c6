// PC attributes as terminal colours, screen bytes without Unicode, and the
// country block from the locale's date and time formats.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal/terminal_parts.h"

namespace {

// Both orders use one bit for each primary colour, but blue and red change places: PC blue is bit
// 0, ANSI blue is bit 2. So cyan goes from 3 (binary 011) to 6 (110), while magenta, 5 (101),
// stays the same.
TEST(PcColours, MapToAnsiOrder) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const short expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(ansi_of_pc_colour(pc), expected[pc]) << pc;
}

// One attribute byte and the number of colours the terminal has, with the expected result. The low
// three bits are the foreground, bit 3 makes it bright, bits 4 to 6 are the background and bit 7
// makes that bright. A colour of -1 means that none is set.
struct colour_case {
  uint8_t attribute;
  int colours;
  short foreground, background;
  bool bold, reverse, underline, blank;
};

class AttributeTable : public ::testing::TestWithParam<colour_case> {};

TEST_P(AttributeTable, Maps) {
  const colour_case& c = GetParam();
  term_colour got = map_attribute(c.attribute, c.colours);
  // The attribute is cast to int because a uint8_t would be streamed as a character.
  SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << int(c.attribute) << std::dec
                                    << " with " << c.colours << " colours");
  EXPECT_EQ(got.foreground, c.foreground);
  EXPECT_EQ(got.background, c.background);
  EXPECT_EQ(got.bold, c.bold);
  EXPECT_EQ(got.reverse, c.reverse);
  EXPECT_EQ(got.underline, c.underline);
  EXPECT_EQ(got.blank, c.blank);
}

const colour_case COLOUR_CASES[] = {
    // 256 and 16 colours: bright foregrounds and backgrounds as colour + 8.
    {0x1F, 256, 15, 4, false, false, false, false},  // bright white on blue
    {0x4E, 16, 11, 1, false, false, false, false},   // yellow on red
    {0x30, 256, 0, 6, false, false, false, false},   // black on cyan
    {0x07, 256, 7, 0, false, false, false, false},   // light grey on black
    {0x61, 256, 4, 3, false, false, false, false},   // blue on brown
    {0x2C, 16, 9, 2, false, false, false, false},    // light red on green
    {0xC7, 16, 7, 9, false, false, false, false},    // bit 7: bright red background
    {0x9B, 256, 14, 12, false, false, false, false}, // light cyan on bright blue
    {0x70, 256, 0, 7, false, false, false, false},
    // 8 colours: bright foreground as bold, bright background as the dark one.
    {0x1F, 8, 7, 4, true, false, false, false},
    {0x0E, 8, 3, 0, true, false, false, false},
    {0xC7, 8, 7, 1, false, false, false, false},
    {0x4E, 8, 3, 1, true, false, false, false},
    // 8 colours, a dark character on the bright background of its hue: bold.
    {0x80, 8, 0, 0, true, false, false, false},   // black on dark grey
    {0xF7, 8, 7, 7, true, false, false, false},   // grey on white
    {0x88, 8, 0, 0, true, false, false, false},   // dark grey on dark grey: one colour
    {0x08, 8, 0, 0, true, false, false, false},   // dark grey on black
    {0x00, 8, 0, 0, false, false, false, false},  // black on black: one colour
    // No colours: as a monochrome adapter shows the attributes.
    {0x07, 0, -1, -1, false, false, false, false},
    {0x0F, 0, -1, -1, true, false, false, false},
    {0x70, 0, -1, -1, false, true, false, false},
    {0x00, 0, -1, -1, false, false, false, true},
    {0x01, 0, -1, -1, false, false, true, false},
    {0x09, 0, -1, -1, true, false, true, false},
    {0x08, 0, -1, -1, true, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Colours, AttributeTable, ::testing::ValuesIn(COLOUR_CASES));

// Goes through all 256 bytes to show that the two bright bits work independently of each other,
// and that with 16 colours neither one falls back on bold or another flag.
TEST(PcColours, EveryAttributeWithSixteenColoursKeepsItsBrightBits) {
  for (int a = 0; a < 256; ++a) {
    term_colour got = map_attribute(static_cast<uint8_t>(a), 16);
    EXPECT_EQ(got.foreground, ansi_of_pc_colour(a & 7) + ((a & 0x08) ? 8 : 0)) << a;
    EXPECT_EQ(got.background, ansi_of_pc_colour((a >> 4) & 7) + ((a & 0x80) ? 8 : 0)) << a;
    EXPECT_FALSE(got.bold || got.reverse || got.underline || got.blank) << a;
  }
}

// ---- Glyphs without Unicode ----

struct glyph_case {
  uint8_t byte;
  acs_glyph acs;
};

class FallbackTable : public ::testing::TestWithParam<glyph_case> {};

// The enum values are compared as int so that a failure prints plain numbers.
TEST_P(FallbackTable, UsesLineDrawing) {
  EXPECT_EQ(static_cast<int>(fallback_glyph(GetParam().byte).acs), static_cast<int>(GetParam().acs))
      << "byte 0x" << std::hex << int(GetParam().byte);
}

// Curses has one set of line glyphs here, so double and single frames meet: 0xC9 and 0xDA both
// become the upper left corner, and the mixed tee 0xC7 the same LTEE as 0xCC. A letter has no line
// glyph and gives NONE.
const glyph_case GLYPH_CASES[] = {
    {0xC9, acs_glyph::ULCORNER}, {0xCD, acs_glyph::HLINE},    {0xBB, acs_glyph::URCORNER},
    {0xBA, acs_glyph::VLINE},    {0xC8, acs_glyph::LLCORNER}, {0xBC, acs_glyph::LRCORNER},
    {0xDA, acs_glyph::ULCORNER}, {0xC4, acs_glyph::HLINE},    {0xB3, acs_glyph::VLINE},
    {0xCC, acs_glyph::LTEE},     {0xB9, acs_glyph::RTEE},     {0xCB, acs_glyph::TTEE},
    {0xCA, acs_glyph::BTEE},     {0xCE, acs_glyph::PLUS},     {0xC7, acs_glyph::LTEE},
    {0xDB, acs_glyph::BLOCK},    {0xB1, acs_glyph::CKBOARD},  {0x18, acs_glyph::UARROW},
    {0x19, acs_glyph::DARROW},   {0x1A, acs_glyph::RARROW},   {0x1B, acs_glyph::LARROW},
    {0xF8, acs_glyph::DEGREE},   {0xF9, acs_glyph::BULLET},   {'A', acs_glyph::NONE},
};

INSTANTIATE_TEST_SUITE_P(Glyphs, FallbackTable, ::testing::ValuesIn(GLYPH_CASES));

TEST(GlyphFallback, EveryByteHasAPrintableAsciiStandIn) {
  for (int b = 0; b < 256; ++b) {
    glyph_fallback f = fallback_glyph(static_cast<uint8_t>(b));
    EXPECT_GE(f.ascii, 0x20) << b;
    EXPECT_LE(f.ascii, 0x7E) << b;
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(f.ascii, b);
      EXPECT_EQ(f.acs, acs_glyph::NONE);
    }
  }
  EXPECT_EQ(fallback_glyph(0x00).ascii, ' ');
  EXPECT_EQ(fallback_glyph(0x82).ascii, 'e');  // e acute
  EXPECT_EQ(fallback_glyph(0x9A).ascii, 'U');  // U umlaut
}

// ---- Country block ----

struct country_case {
  // The formats are written as for strftime. The order is 0 for month first, 1 for day first and 2
  // for year first.
  const char* date_format;
  const char* time_format;
  int order;
  char date_separator;
  char time_separator;
  bool hours_24;
};

class CountryTable : public ::testing::TestWithParam<country_case> {};

TEST_P(CountryTable, FillsTheFourPlaces) {
  const country_case& c = GetParam();
  host_locale locale = locale_from_formats(c.date_format, c.time_format);
  SCOPED_TRACE(::testing::Message() << c.date_format << " / " << c.time_format);
  EXPECT_EQ(static_cast<int>(locale.order), c.order);
  EXPECT_EQ(locale.date_separator, c.date_separator);
  EXPECT_EQ(locale.time_separator, c.time_separator);
  EXPECT_EQ(locale.clock_24_hour, c.hours_24);
}

// Short forms such as %D, %F, %T and %r name no separator and must be understood as what they
// stand for: %F is year, month, day with '-'. Flags and modifiers as in %-d and %OH are passed
// over. The Japanese separators take several bytes and do not fit the single place in the block,
// so '-' and ':' stand there. Empty formats give month first, '/', ':' and 24 hours.
const country_case COUNTRY_CASES[] = {
    {"%m/%d/%y", "%H:%M:%S", 0, '/', ':', true},       // the C locale
    {"%m/%d/%Y", "%r", 0, '/', ':', false},            // en_US
    {"%d/%m/%y", "%T", 1, '/', ':', true},             // en_GB
    {"%d.%m.%Y", "%T", 1, '.', ':', true},             // de_DE
    {"%d.%m.%Y", "%H.%M.%S", 1, '.', '.', true},       // fi_FI
    {"%Y-%m-%d", "%H:%M:%S", 2, '-', ':', true},       // sv_SE
    {"%Y/%m/%d", "%l:%M:%S %p", 2, '/', ':', false},
    {"%D", "%I:%M %p", 0, '/', ':', false},
    {"%F", "%R", 2, '-', ':', true},
    {"%e-%m-%Y", "%k:%M", 1, '-', ':', true},
    {"%-d/%-m/%Y", "%OH:%OM", 1, '/', ':', true},
    {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M\xE5\x88\x86", 2, '-', ':', true},  // ja_JP
    {"", "", 0, '/', ':', true},
};

INSTANTIATE_TEST_SUITE_P(Locales, CountryTable, ::testing::ValuesIn(COUNTRY_CASES));

}  // namespace
