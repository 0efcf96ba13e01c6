#include "support/data_builder.h"

#include <fstream>

using namespace datafile;

namespace {

void put_text(std::string& out, const std::string& text) {
  out += text;
  out += '\0';
}

void put_position(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  put_le32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Writes an entry block; fills the layout of each entry's fields.
void put_block(std::string& out, const std::vector<built_entry>& entries,
               std::vector<built_entry_layout>& layouts) {
  out += static_cast<char>(entries.size() & 0xFF);
  layouts.assign(entries.size(), built_entry_layout{});
  for (size_t i = 0; i < entries.size(); ++i) {
    const built_entry& entry = entries[i];
    built_entry_layout& at = layouts[i];
    at.record = static_cast<uint32_t>(out.size());
    put_text(out, entry.name);
    at.kind_field = static_cast<uint32_t>(out.size());
    out += static_cast<char>(entry.kind);
    out += static_cast<char>(entry.user_number);
    at.description_field = static_cast<uint32_t>(out.size());
    put_position(out, 0);
    at.target_field = static_cast<uint32_t>(out.size());
    put_position(out, 0);
  }
  out += '\0';
  if (!entries.empty()) {
    layouts[0].description = static_cast<uint32_t>(out.size());
    put_text(out, entries[0].description);
  }
}

// The remaining texts of one menu's entries: descriptions (not the first)
// and submit texts.
void put_texts(std::string& out, const std::vector<built_entry>& entries,
               std::vector<built_entry_layout>& layouts) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      layouts[i].description = static_cast<uint32_t>(out.size());
      put_text(out, entries[i].description);
    }
    if (entries[i].kind == KIND_COMMAND) {
      layouts[i].target = static_cast<uint32_t>(out.size());
      put_text(out, entries[i].submit);
    }
  }
}

void fill_positions(std::string& out, const std::vector<built_entry_layout>& layouts) {
  for (const built_entry_layout& at : layouts) {
    patch_le32(out, at.description_field, at.description);
    patch_le32(out, at.target_field, at.target);
    fill_positions(out, at.submenu);
  }
}

}  // namespace

std::string build_header(const built_data& data, uint32_t units) {
  std::string out;
  put_text(out, data.text1);
  put_text(out, data.text2);
  put_text(out, data.cursor_text);
  put_text(out, data.screen_title);
  put_text(out, data.version_text);
  put_text(out, data.main_title);
  out += static_cast<char>(data.flags);
  out.append(reinterpret_cast<const char*>(data.date_group), DATE_GROUP_SIZE);
  out += static_cast<char>(units & 0xFF);
  out += static_cast<char>((units >> 8) & 0xFF);
  out.append(reinterpret_cast<const char*>(data.attributes), ATTRIBUTE_COUNT);
  return out;
}

std::string build_data(const built_data& data, built_layout* layout) {
  built_layout local;
  built_layout& at = layout ? *layout : local;
  at = built_layout{};
  std::string out = build_header(data, 0);
  at.header_flags = static_cast<uint32_t>(out.size() - 1 - DATE_GROUP_SIZE - 2 - ATTRIBUTE_COUNT);
  uint32_t units_field = static_cast<uint32_t>(out.size() - 2 - ATTRIBUTE_COUNT);

  // Region 2: the main menu's entry block.
  at.main_block = static_cast<uint32_t>(out.size());
  put_block(out, data.entries, at.entries);
  // Region 3: one block per submenu entry, in main-menu order.
  for (size_t i = 0; i < data.entries.size(); ++i) {
    const built_entry& entry = data.entries[i];
    if (entry.kind == KIND_COMMAND || entry.submenu.empty()) continue;
    at.entries[i].target = static_cast<uint32_t>(out.size());
    put_block(out, entry.submenu, at.entries[i].submenu);
  }
  // Region 4.
  out.append(3, '\0');
  // Region 5.
  put_texts(out, data.entries, at.entries);
  for (size_t i = 0; i < data.entries.size(); ++i)
    if (data.entries[i].kind != KIND_COMMAND)
      put_texts(out, data.entries[i].submenu, at.entries[i].submenu);

  fill_positions(out, at.entries);
  uint16_t units = data.file_units >= 0 ? static_cast<uint16_t>(data.file_units)
                                        : file_units_for(static_cast<long>(out.size()));
  patch_le16(out, units_field, units);
  at.size = static_cast<uint32_t>(out.size());
  return out;
}

void write_data_file(const built_data& data, const std::string& path, built_layout* layout) {
  std::string bytes = build_data(data, layout);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void patch_byte(std::string& bytes, uint32_t position, uint8_t value) {
  if (position < bytes.size()) bytes[position] = static_cast<char>(value);
}

void patch_le32(std::string& bytes, uint32_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i) patch_byte(bytes, position + i, static_cast<uint8_t>(value >> (8 * i)));
}

void patch_le16(std::string& bytes, uint32_t position, uint16_t value) {
  patch_byte(bytes, position, static_cast<uint8_t>(value & 0xFF));
  patch_byte(bytes, position + 1, static_cast<uint8_t>(value >> 8));
}

built_data simple_menu(int entries) {
  built_data data;
  for (int i = 1; i <= entries; ++i) {
    built_entry entry;
    entry.name = "Entry " + std::to_string(i);
    entry.description = "Description " + std::to_string(i);
    entry.submit = "command " + std::to_string(i);
    data.entries.push_back(entry);
  }
  return data;
}
