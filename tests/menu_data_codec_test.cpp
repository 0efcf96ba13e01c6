// The data file codec: the bytes it writes for a header and an entry, a
// whole file written and read back field for field, every cut and spoilt
// image read without a look outside it, and the seed script's copy of the
// codec's values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_codec.h"

using namespace datafile;

namespace {

// The span borrows the string's bytes, so the string must outlive it and stay unchanged.
text_span span(const std::string& text) {
  return text_span{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
}

// For an empty span the pointer is not used, so it may be null.
std::string text_of(text_span text) {
  return text.length ? std::string(reinterpret_cast<const char*>(text.bytes), text.length)
                     : std::string();
}

// Runs `put` once to learn the size and once into bytes of exactly that size.
template <typename Put>
std::vector<uint8_t> written(Put put) {
  // With no bytes and no room the first run just counts. Since `put` runs twice, it has to write
  // the same thing both times; layouts and positions it captures are simply filled in again with
  // equal values.
  image_writer counter = make_writer(nullptr, 0);
  put(&counter);
  std::vector<uint8_t> bytes(counter.length);
  image_writer out = make_writer(bytes.data(), counter.length);
  put(&out);
  EXPECT_EQ(out.length, counter.length);
  return bytes;
}

// The view borrows the vector's bytes and must not be used after the vector is gone or resized.
image_view view_of(const std::vector<uint8_t>& bytes) {
  return image_view{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// A header with every field set apart from its default.
struct full_header {
  // The control byte, the byte above 0x7F and the line break show that texts are carried as raw
  // bytes and that no such byte ends them.
  std::string texts[HEADER_TEXT_COUNT] = {"fixed one", "fixed two\x1A", "Move\x82with\nthe keys",
                                          "A Title", "Ver %", "Main"};
  // The spans in the result point into `texts` of this object, so it must live as long as the
  // record is used.
  header_record record() const {
    header_record h;
    h.fixed_text_1 = span(texts[0]);
    h.fixed_text_2 = span(texts[1]);
    h.cursor_text = span(texts[2]);
    h.screen_title = span(texts[3]);
    h.version_text = span(texts[4]);
    h.main_title = span(texts[5]);
    h.flags = EXPERT_FLAG | HOUR_CODE_24;
    h.time_separator = '.';
    h.date_separator = '-';
    h.date_order[0] = DATE_FIELD_YEAR;
    h.date_order[1] = DATE_FIELD_MONTH;
    h.date_order[2] = DATE_FIELD_DAY;
    // A placeholder with two different bytes: write_whole replaces it with the real value once the
    // file's length is known.
    h.file_units = 0x1234;
    // A different value for each attribute, so that two swapped ones would be noticed.
    for (int i = 0; i < ATTRIBUTE_COUNT; ++i) h.attributes[i] = static_cast<uint8_t>(0x41 + i);
    return h;
  }
};

TEST(DataCodecTest, DefaultHeaderHasTheFileFormatsBytes) {
  // The documented header of a source that sets no colours and gives no
  // date format: the fixed texts, flags 0, the group 0 0 3 3 3, file_units,
  // and the attributes 03 0E 2F 1F 20 10 0E 00 0E.
  std::string want = std::string("Do not try to edit this file with a Word Processor!") + '\0' +
                     "See instructions and edit   TALVERN.TXT\x1A" + '\0' + "c" + '\0' + "t" +
                     '\0' + "v" + '\0' + "m" + '\0';
  // The explicit lengths keep the zero bytes in the string. The last two of these eight bytes are
  // file_units, 7, with the low byte first.
  want += std::string("\x00\x00\x00\x03\x03\x03\x07\x00", 8);
  want += std::string("\x03\x0E\x2F\x1F\x20\x10\x0E\x00\x0E", 9);
  header_record header = default_header(span_of("c"), span_of("t"), span_of("v"), span_of("m"));
  header.file_units = 7;
  header_layout layout;
  std::vector<uint8_t> bytes = written([&](image_writer* out) { put_header_record(out, header, &layout); });
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want);
  // The fixed texts take 51 + 1 and 40 + 1 bytes with their end bytes, so the third text starts at
  // 93. Four texts of two bytes each lead to the flags at 101; then come 1 flag byte, 5 of the
  // date group, 2 of file_units and 9 attributes, ending at 118.
  EXPECT_EQ(layout.texts[2], 93u);
  EXPECT_EQ(layout.flags, 101u);
  EXPECT_EQ(layout.date_group, 102u);
  EXPECT_EQ(layout.file_units, 107u);
  EXPECT_EQ(layout.attributes, 109u);
  EXPECT_EQ(layout.end, 118u);
  EXPECT_EQ(layout.end - layout.flags, static_cast<uint32_t>(HEADER_FIXED_BYTES));
}

TEST(DataCodecTest, EntryHasTheFileFormatsBytes) {
  // The four bytes of each position differ, so the expected bytes prove that the low byte comes
  // first.
  entry_fields entry{span_of("Name"), KIND_SUBMENU, 15, 0x01020304, 0x0A0B0C0D};
  entry_layout layout;
  uint32_t slot = 0;
  std::vector<uint8_t> bytes = written([&](image_writer* out) {
    put_entry_count(out, 1);
    slot = put_entry(out, entry, &layout);
    put_entry_list_end(out);
    put_region_gap(out);
  });
  const std::string want("\x01Name\x00\x01\x0F\x04\x03\x02\x01\x0D\x0C\x0B\x0A\x00\x00\x00\x00", 20);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want);
  // put_entry returns where the description position is stored: one count byte, five for the name
  // with its end byte, then kind and user number put it at 8. The target position follows four
  // bytes later.
  EXPECT_EQ(slot, 8u);
  EXPECT_EQ(layout.name, 1u);
  EXPECT_EQ(layout.kind, 6u);
  EXPECT_EQ(layout.description_field, 8u);
  EXPECT_EQ(layout.target_field, 12u);
  EXPECT_EQ(layout.end, 16u);
}

// A whole file: header, a main menu of two entries (the second opens a
// submenu of one), the gap and the texts, with every position filled in.
struct whole_file {
  std::vector<uint8_t> bytes;
  header_layout header;
  // In the order written: Run, More, then Sub of the submenu.
  entry_layout entries[3];
  // The texts in the order they are put: Run's description, Sub's description, Run's commands,
  // More's description. Sub's commands are not kept here.
  uint32_t main_block = 0, sub_block = 0, texts[4] = {};
};

// Entries go out with zero positions, because their texts and the submenu block come later in the
// file. Once everything is placed, the real positions are stored over those zeros.
whole_file write_whole(const header_record& header) {
  whole_file f;
  entry_fields main_entries[2] = {{span_of("Run"), KIND_COMMAND, 3, 0, 0},
                                  {span_of("More"), KIND_SUBMENU, 0, 0, 0}};
  entry_fields sub_entry{span_of("Sub"), KIND_COMMAND, 9, 0, 0};
  f.bytes = written([&](image_writer* out) {
    put_header_record(out, header, &f.header);
    f.main_block = out->length;
    put_entry_count(out, 2);
    for (int i = 0; i < 2; ++i) put_entry(out, main_entries[i], &f.entries[i]);
    put_entry_list_end(out);
    f.texts[0] = put_text(out, span_of("Runs it"));
    f.sub_block = out->length;
    put_entry_count(out, 1);
    put_entry(out, sub_entry, &f.entries[2]);
    put_entry_list_end(out);
    f.texts[1] = put_text(out, span_of("Sub described"));
    put_region_gap(out);
    f.texts[2] = put_text(out, span_of("echo run\n\xFC\x31Which? \x80"));
    f.texts[3] = put_text(out, span_of("More described"));
    uint32_t sub_submit = put_text(out, span_of("echo sub"));
    store_position(out, f.entries[0].description_field, f.texts[0]);
    store_position(out, f.entries[0].target_field, f.texts[2]);
    store_position(out, f.entries[1].description_field, f.texts[3]);
    // A submenu entry's target is the position of a block's count byte; a command entry's target
    // is the position of its text.
    store_position(out, f.entries[1].target_field, f.sub_block);
    store_position(out, f.entries[2].description_field, f.texts[1]);
    store_position(out, f.entries[2].target_field, sub_submit);
    // This has to follow the last put_text, since file_units is worked out from the complete
    // length.
    store_file_units(out, f.header, file_units_for(static_cast<long>(out->length)));
  });
  return f;
}

TEST(DataCodecTest, WholeFileReadsBackFieldForField) {
  full_header source;
  header_record header = source.record();
  whole_file f = write_whole(header);
  image_view image = view_of(f.bytes);

  header_record back;
  header_layout layout;
  // The return value is the position just after the header, which is where the main menu's count
  // byte stands.
  EXPECT_EQ(read_header_record(image, &back, &layout), f.header.end);
  const text_span* texts[HEADER_TEXT_COUNT] = {&back.fixed_text_1, &back.fixed_text_2,
                                               &back.cursor_text,  &back.screen_title,
                                               &back.version_text, &back.main_title};
  for (int i = 0; i < HEADER_TEXT_COUNT; ++i) {
    EXPECT_EQ(text_of(*texts[i]), source.texts[i]) << i;
    EXPECT_EQ(layout.texts[i], f.header.texts[i]) << i;
  }
  EXPECT_EQ(back.flags, header.flags);
  EXPECT_EQ(hour_code_of(back.flags), HOUR_CODE_24);
  EXPECT_TRUE(expert_flag_of(back.flags));
  EXPECT_EQ(back.time_separator, '.');
  EXPECT_EQ(back.date_separator, '-');
  EXPECT_EQ(std::memcmp(back.date_order, header.date_order, 3), 0);
  // Compared with the computed value and not with header.file_units, which still holds the
  // placeholder.
  EXPECT_EQ(back.file_units, file_units_for(static_cast<long>(f.bytes.size())));
  EXPECT_EQ(std::memcmp(back.attributes, header.attributes, ATTRIBUTE_COUNT), 0);
  EXPECT_EQ(layout.flags, f.header.flags);
  EXPECT_EQ(layout.date_group, f.header.date_group);
  EXPECT_EQ(layout.file_units, f.header.file_units);
  EXPECT_EQ(layout.attributes, f.header.attributes);
  EXPECT_EQ(f.main_block, layout.end);

  // The main menu, then the submenu that its second entry leads to.
  ASSERT_EQ(read_entry_count(image, layout.end), 2);
  entry_fields run, more, sub;
  entry_layout at;
  // The entries start one byte after the count, and each read returns where the next one begins.
  // After the last entry that is the list's end byte.
  uint32_t next = read_entry_at(image, layout.end + 1, &run, &at);
  EXPECT_EQ(at.description_field, f.entries[0].description_field);
  EXPECT_EQ(at.end, next);
  next = read_entry_at(image, next, &more, nullptr);
  EXPECT_EQ(read_byte_at(image, next), 0) << "the end byte of the entries";
  EXPECT_EQ(text_of(run.name), "Run");
  EXPECT_EQ(run.kind, KIND_COMMAND);
  EXPECT_EQ(run.user_number, 3);
  EXPECT_EQ(text_of(read_text_at(image, run.description_position, nullptr)), "Runs it");
  EXPECT_EQ(text_of(read_text_at(image, run.target_position, nullptr)), "echo run\n\xFC\x31Which? \x80");
  EXPECT_EQ(text_of(more.name), "More");
  EXPECT_EQ(more.kind, KIND_SUBMENU);
  EXPECT_EQ(text_of(read_text_at(image, more.description_position, nullptr)), "More described");
  // The submenu is reached through the position read from the file, as a reader without the
  // writer's layout must do it.
  ASSERT_EQ(read_entry_count(image, more.target_position), 1);
  read_entry_at(image, more.target_position + 1, &sub, nullptr);
  EXPECT_EQ(text_of(sub.name), "Sub");
  EXPECT_EQ(sub.user_number, 9);
  EXPECT_EQ(text_of(read_text_at(image, sub.description_position, nullptr)), "Sub described");
  EXPECT_EQ(text_of(read_text_at(image, sub.target_position, nullptr)), "echo sub");
  EXPECT_EQ(read_position_at(image, f.entries[1].target_field), f.sub_block);
}

// Every read stays inside [bytes, bytes + size): the image is copied into an
// allocation of exactly its size, so that a sanitizer build sees any look
// beyond it, and every text and position that comes back is checked.
void expect_inside(const image_view& image, text_span text, const char* what, uint32_t cut) {
  // An empty text may come with a pointer that means nothing, so there are no bounds to check.
  if (text.length == 0) return;
  EXPECT_GE(text.bytes, image.bytes) << what << " at cut " << cut;
  EXPECT_LE(text.bytes + text.length, image.bytes + image.size) << what << " at cut " << cut;
}

TEST(DataCodecTest, CutImagesReadSafely) {
  // The temporary full_header lives until the end of this statement, long enough for write_whole
  // to copy the texts its record points to.
  whole_file f = write_whole(full_header().record());
  // Both ends are included: cut 0 is an image without bytes, and the last cut is the whole file,
  // where the results must equal the full layout.
  for (uint32_t cut = 0; cut <= f.bytes.size(); ++cut) {
    std::vector<uint8_t> part(f.bytes.begin(), f.bytes.begin() + cut);
    image_view image = view_of(part);
    header_record h;
    header_layout layout;
    uint32_t end = read_header_record(image, &h, &layout);
    EXPECT_LE(end, cut);
    EXPECT_EQ(end, cut < f.header.end ? cut : f.header.end) << cut;
    for (const text_span* t : {&h.fixed_text_1, &h.fixed_text_2, &h.cursor_text, &h.screen_title,
                               &h.version_text, &h.main_title})
      expect_inside(image, *t, "header text", cut);
    // Fixed fields that the cut takes away read as zero.
    if (cut <= f.header.flags) {
      EXPECT_EQ(h.flags, 0) << cut;
    }
    // The bound is the first of the two bytes: with one byte left, the low half would still be
    // read and need not be zero.
    if (cut <= f.header.file_units) {
      EXPECT_EQ(h.file_units, 0) << cut;
    }
    if (cut <= f.header.attributes + ATTRIBUTE_COUNT - 1) {
      EXPECT_EQ(h.attributes[ATTRIBUTE_COUNT - 1], 0) << cut;
    }

    entry_fields e;
    // Entries beyond the cut are read as well. `e` is reused from read to read, so a zero target
    // must have been set by the call and cannot be a leftover from an earlier entry.
    for (const entry_layout& at : f.entries) {
      uint32_t next = read_entry_at(image, at.name, &e, nullptr);
      EXPECT_LE(next, cut);
      expect_inside(image, e.name, "entry name", cut);
      if (cut <= at.target_field) {
        EXPECT_EQ(e.target_position, 0u) << cut;
      }
    }
    for (uint32_t position : f.texts) {
      uint32_t next = 0;
      expect_inside(image, read_text_at(image, position, &next), "text", cut);
      EXPECT_LE(next, cut);
    }
  }
}

TEST(DataCodecTest, PositionsOutsideTheImageReadAsTheEnd) {
  whole_file f = write_whole(full_header().record());
  image_view image = view_of(f.bytes);
  const uint32_t size = image.size;
  // The largest values catch bounds checks that overflow: in 32 bits 0xFFFFFFFC + 4 and 0xFFFFFFFF
  // + 1 both wrap to 0, which would seem to lie inside the image.
  for (uint32_t position : {size, size + 1, 0x7FFF0000u, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
    // A single byte or a count outside the image gives END_MARKER, whereas the kind and positions
    // of an entry there read as zero.
    EXPECT_EQ(read_byte_at(image, position), END_MARKER) << position;
    EXPECT_EQ(read_entry_count(image, position), END_MARKER) << position;
    uint32_t next = 0;
    EXPECT_EQ(read_text_at(image, position, &next).length, 0u) << position;
    EXPECT_EQ(next, size) << position;
    EXPECT_EQ(read_position_at(image, position), 0u) << position;
    entry_fields e;
    EXPECT_EQ(read_entry_at(image, position, &e, nullptr), size) << position;
    EXPECT_EQ(e.name.length, 0u);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.description_position, 0u);
  }
  // A field that starts inside and runs out: the bytes inside count, the
  // rest are zero.
  std::vector<uint8_t> tail = {0xAA, 0xBB};
  // 0xAA is the lowest byte and 0xBB the next; the two missing high bytes count as zero. One byte
  // further on, 0xBB alone is the lowest.
  EXPECT_EQ(read_position_at(view_of(tail), 0), 0xBBAAu);
  EXPECT_EQ(read_position_at(view_of(tail), 1), 0xBBu);
  // An image without bytes.
  image_view none{nullptr, 0};
  header_record h;
  EXPECT_EQ(read_header_record(none, &h, nullptr), 0u);
  EXPECT_EQ(h.cursor_text.length, 0u);
  EXPECT_EQ(h.flags, 0);
}

TEST(DataCodecTest, WriterCountsPastItsRoomAndKeepsOnlyThat) {
  // The writer is told of six bytes, and the last two serve as a guard whose 0xEE must survive.
  uint8_t room[8];
  std::memset(room, 0xEE, sizeof room);
  image_writer out = make_writer(room, 6);
  uint32_t slot = put_entry(&out, entry_fields{span_of("ab"), KIND_COMMAND, 1, 0, 0}, nullptr);
  EXPECT_EQ(slot, 5u);
  // Three bytes for the name with its end byte, one each for kind and user number, and two
  // positions of four make 13.
  EXPECT_EQ(out.length, 13u) << "every byte counted";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(room), 6), std::string("ab\0\0\1\0", 6));
  EXPECT_EQ(room[6], 0xEE) << "nothing written beyond the room";
  // The four bytes at slot 5 would reach to 8, past the room of 6, so the store is refused. At
  // position 2 they end exactly at the room's edge, and the high byte 0x01 lands in room[5].
  EXPECT_FALSE(store_position(&out, slot, 99));
  EXPECT_TRUE(store_position(&out, 2, 0x01020304));
  EXPECT_EQ(room[5], 0x01);
  EXPECT_EQ(room[6], 0xEE);
}

// ---- The seed script of the menu program's fuzz harness keeps a copy of
// the codec's values in Python; they must agree.

std::string script_line(const std::string& script, const std::string& name) {
  // The name must open the line and be followed by " = ", so an indented assignment or a longer
  // name does not match. The first match wins; a missing name fails the test and gives an empty
  // string.
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
  ADD_FAILURE() << name << " is not in the seed script";
  return "";
}

// b"..." with \xHH escapes.
std::string python_bytes(const std::string& literal) {
  std::string out;
  EXPECT_EQ(literal.rfind("b\"", 0), 0u) << literal;
  for (size_t i = 2; i < literal.size() && literal[i] != '"'; ++i) {
    // For \x1A the two digits after the x become one byte, and the skip of 3 plus the loop's own
    // step passes all four characters. Other escapes are not decoded but copied as they stand.
    if (literal[i] == '\\' && i + 3 < literal.size() && literal[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(literal.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += literal[i];
    }
  }
  return out;
}

// bytes([n, n, ...]) with decimal or 0x numbers.
std::string python_byte_list(const std::string& literal) {
  std::string out;
  size_t open = literal.find('[');
  EXPECT_NE(open, std::string::npos) << literal;
  const char* p = literal.c_str() + open + 1;
  while (*p && *p != ']') {
    char* end = nullptr;
    // Base 0 accepts both decimal and 0x numbers, and strtol skips blanks itself. Where no number
    // is found, as at a comma, one character is passed over so that the loop moves on: "3, 0x0E]"
    // gives 3 and 14.
    long value = std::strtol(p, &end, 0);
    if (end == p) {
      ++p;
      continue;
    }
    out += static_cast<char>(value);
    p = end;
  }
  return out;
}

TEST(DataCodecTest, SeedScriptAgreesWithTheCodec) {
  std::ifstream file(SEED_SCRIPT);
  // Without the script the checks below would just report each name as missing, so the test ends
  // here and shows the path.
  ASSERT_TRUE(file) << SEED_SCRIPT;
  std::stringstream text;
  text << file.rdbuf();
  const std::string script = text.str();
  EXPECT_EQ(python_bytes(script_line(script, "TEXT1")), HEADER_TEXT_1);
  EXPECT_EQ(python_bytes(script_line(script, "TEXT2")), HEADER_TEXT_2);
  // The tables are compared as raw bytes with a given length, because the default attributes
  // include a zero that would end a C string early.
  EXPECT_EQ(python_byte_list(script_line(script, "DEFAULT_ATTRIBUTES")),
            std::string(reinterpret_cast<const char*>(DEFAULT_ATTRIBUTES), ATTRIBUTE_COUNT));
  EXPECT_EQ(python_byte_list(script_line(script, "NO_DATE_GROUP")),
            std::string(reinterpret_cast<const char*>(NO_DATE_GROUP), DATE_GROUP_SIZE));
}

}  // namespace
