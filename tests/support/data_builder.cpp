/*
 * Lays out a data file by running put_data twice: a writer without a buffer only counts the
 * length, then a second one fills a string of just that size. Entry records come before the texts
 * they point to, so they go out with zero positions, the layout notes where each piece lands, and
 * fill_positions goes back to store the real ones. Both passes must write the same pieces in the
 * same order, or the size would not fit. The patch functions work afterwards, on the finished
 * bytes.
 */
#include "support/data_builder.h"

#include <fstream>

using namespace datafile;

namespace {

// The span borrows the string's bytes, so the string must outlive it and stay unchanged.
text_span span(const std::string& text) {
  return text_span{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
}

// The texts are spans into `data`, which must live as long as the returned record. The five bytes
// of the date group split into time separator, date separator and three bytes of order.
header_record header_of(const built_data& data, uint16_t units) {
  header_record header;
  header.fixed_text_1 = span(data.text1);
  header.fixed_text_2 = span(data.text2);
  header.cursor_text = span(data.cursor_text);
  header.screen_title = span(data.screen_title);
  header.version_text = span(data.version_text);
  header.main_title = span(data.main_title);
  header.flags = data.flags;
  header.time_separator = data.date_group[0];
  header.date_separator = data.date_group[1];
  for (int i = 0; i < 3; ++i) header.date_order[i] = data.date_group[2 + i];
  header.file_units = units;
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) header.attributes[i] = data.attributes[i];
  return header;
}

// Writes an entry block; fills the layout of each entry's fields.
void put_block(image_writer* out, const std::vector<built_entry>& entries,
               std::vector<built_entry_layout>& layouts) {
  put_entry_count(out, static_cast<int>(entries.size()));
  // Starts every entry's layout at zero and with an empty submenu, so this must run before the
  // submenu blocks are laid out.
  layouts.assign(entries.size(), built_entry_layout{});
  for (size_t i = 0; i < entries.size(); ++i) {
    const built_entry& entry = entries[i];
    // Both positions are zero for now, as neither the description nor the target has been placed
    // yet.
    entry_fields fields{span(entry.name), entry.kind, entry.user_number, 0, 0};
    entry_layout at;
    put_entry(out, fields, &at);
    layouts[i].record = at.name;
    layouts[i].kind_field = at.kind;
    layouts[i].description_field = at.description_field;
    layouts[i].target_field = at.target_field;
  }
  put_entry_list_end(out);
  // The first entry's description stands directly behind its block; the others wait for put_texts.
  // With no entries there is none to write.
  if (!entries.empty()) layouts[0].description = put_text(out, span(entries[0].description));
}

// The remaining texts of one menu's entries: descriptions (not the first)
// and submit texts.
void put_texts(image_writer* out, const std::vector<built_entry>& entries,
               std::vector<built_entry_layout>& layouts) {
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entry 0 is skipped because put_block has already written its description.
    if (i > 0) layouts[i].description = put_text(out, span(entries[i].description));
    // For other kinds the target stays as put_data set it: the submenu's block, or 0.
    if (entries[i].kind == KIND_COMMAND) layouts[i].target = put_text(out, span(entries[i].submit));
  }
}

// Goes down into each submenu's layout; an empty list ends the descent.
void fill_positions(image_writer* out, const std::vector<built_entry_layout>& layouts) {
  for (const built_entry_layout& at : layouts) {
    store_position(out, at.description_field, at.description);
    store_position(out, at.target_field, at.target);
    fill_positions(out, at.submenu);
  }
}

// The whole file into `out`, in region order.
void put_data(image_writer* out, const built_data& data, built_layout& at) {
  // Cleared because build_data passes the same layout to both passes.
  at = built_layout{};
  header_layout header;
  // The size field holds 0 until the whole length is known; store_file_units fills it at the end.
  put_header_record(out, header_of(data, 0), &header);
  at.header_flags = header.flags;

  // Region 2: the main menu's entry block.
  at.main_block = out->length;
  put_block(out, data.entries, at.entries);
  // Region 3: one block per submenu entry, in main-menu order.
  for (size_t i = 0; i < data.entries.size(); ++i) {
    const built_entry& entry = data.entries[i];
    // A submenu entry without entries gets no block, and its target stays 0.
    if (entry.kind == KIND_COMMAND || entry.submenu.empty()) continue;
    // Taken before the block is written, so it is the position of the block's first byte.
    at.entries[i].target = out->length;
    put_block(out, entry.submenu, at.entries[i].submenu);
  }
  // Region 4.
  put_region_gap(out);
  // Region 5.
  put_texts(out, data.entries, at.entries);
  // Submenu texts follow all texts of the main menu, again in main-menu order.
  for (size_t i = 0; i < data.entries.size(); ++i)
    if (data.entries[i].kind != KIND_COMMAND)
      put_texts(out, data.entries[i].submenu, at.entries[i].submenu);

  fill_positions(out, at.entries);
  // A value of 0 or more is stored as given, even if it disagrees with the real size; a negative
  // one asks for the computed size.
  uint16_t units = data.file_units >= 0 ? static_cast<uint16_t>(data.file_units)
                                        : file_units_for(static_cast<long>(out->length));
  store_file_units(out, header, units);
  at.size = out->length;
}

}  // namespace

std::string build_header(const built_data& data, uint32_t units) {
  image_writer counter = make_writer(nullptr, 0);
  // Only the low 16 bits of `units` are kept, so 65537 is stored as 1.
  header_record header = header_of(data, static_cast<uint16_t>(units));
  put_header_record(&counter, header, nullptr);
  std::string out(counter.length, '\0');
  image_writer writer = make_writer(reinterpret_cast<uint8_t*>(out.data()), counter.length);
  put_header_record(&writer, header, nullptr);
  return out;
}

std::string build_data(const built_data& data, built_layout* layout) {
  built_layout local;
  // The layout is filled even if the caller wants none, since the positions are stored from it.
  built_layout& at = layout ? *layout : local;
  // Once to learn the size, once into the bytes.
  image_writer counter = make_writer(nullptr, 0);
  put_data(&counter, data, at);
  std::string out(counter.length, '\0');
  image_writer writer = make_writer(reinterpret_cast<uint8_t*>(out.data()), counter.length);
  put_data(&writer, data, at);
  return out;
}

void write_data_file(const built_data& data, const std::string& path, built_layout* layout) {
  std::string bytes = build_data(data, layout);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void patch_byte(std::string& bytes, uint32_t position, uint8_t value) {
  // A position past the end is ignored and never lengthens the data; a wider patch that straddles
  // the end changes just the bytes that exist.
  if (position < bytes.size()) bytes[position] = static_cast<char>(value);
}

void patch_le32(std::string& bytes, uint32_t position, uint32_t value) {
  // Lowest byte first: 0x12345678 at position 10 puts 78, 56, 34, 12 into bytes 10 to 13.
  for (int i = 0; i < 4; ++i) patch_byte(bytes, position + i, static_cast<uint8_t>(value >> (8 * i)));
}

void patch_le16(std::string& bytes, uint32_t position, uint16_t value) {
  patch_byte(bytes, position, static_cast<uint8_t>(value & 0xFF));
  patch_byte(bytes, position + 1, static_cast<uint8_t>(value >> 8));
}

built_data simple_menu(int entries) {
  built_data data;
  // Numbering starts at 1, and a count of 0 gives an empty main menu. Kind and user number keep
  // their defaults.
  for (int i = 1; i <= entries; ++i) {
    built_entry entry;
    entry.name = "Entry " + std::to_string(i);
    entry.description = "Description " + std::to_string(i);
    entry.submit = "command " + std::to_string(i);
    data.entries.push_back(entry);
  }
  return data;
}
