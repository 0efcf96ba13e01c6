// The compiler's messages for a Windows console: UTF-8 outside ASCII as
// UTF-16 with CR LF line ends, everything else left to go out as bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_text.h"

namespace {

// The UTF-16 form as code units in hex, or "<bytes>" for a message that
// goes out as it is.
std::string shown(const std::string& bytes) {
  std::u16string wide(console_utf16_room(bytes.size()) + 1, u'#');
  size_t units = console_utf16(bytes.data(), bytes.size(), wide.data(), wide.size());
  if (units == 0) {
    // Nothing is written for a message that goes out as bytes.
    EXPECT_EQ(wide, std::u16string(wide.size(), u'#'));
    return "<bytes>";
  }
  EXPECT_LE(units, console_utf16_room(bytes.size()));
  wide.resize(units);
  std::string out;
  char unit[8];
  for (char16_t c : wide) {
    std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

TEST(ConsoleText, Utf8OutsideAsciiBecomesItsCharactersWithCrLf) {
  struct {
    std::string bytes;
    const char* expected;
  } cases[] = {
      // The warning of a UTF-8 source: the characters themselves.
      {"\"\xC3\xA9\" as \"e\"", "0022 00E9 0022 0020 0061 0073 0020 0022 0065 0022"},
      {"\n\xE2\x82\xAC\n", "000D 000A 20AC 000D 000A"},
      // A character beyond the first plane takes a surrogate pair.
      {"\xF0\x9F\x98\x80", "D83D DE00"},
      {"\xF4\x8F\xBF\xBF", "DBFF DFFF"},
      // Plain ASCII goes out as bytes, as before.
      {"", "<bytes>"},
      {"\nFinal file size, 1k\n", "<bytes>"},
      // Bytes that are not UTF-8 (a source in the console's own code page,
      // a sequence cut short, an overlong form, a surrogate, past U+10FFFF)
      // go out as they are, the whole message.
      {"caf\xE9 \xC3\xA9", "<bytes>"},
      {"\xC3", "<bytes>"},
      {"\xE2\x82", "<bytes>"},
      {"\xC3\xA9\xC3", "<bytes>"},
      {"\xC0\xA9", "<bytes>"},
      {"\xE0\x80\xAF", "<bytes>"},
      {"\xED\xA0\x80", "<bytes>"},
      {"\xF4\x90\x80\x80", "<bytes>"},
      {"\xA9", "<bytes>"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.bytes), c.expected) << c.bytes;
}

}  // namespace
