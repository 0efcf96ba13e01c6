/*
 * Writes and reads the header and entry records of a data image as runs of zero-terminated texts
 * and fixed-size fields. The writer appends at its length and goes on counting past its capacity,
 * so one set of put functions both measures and writes. The put functions for records note where
 * each field landed, so that positions and units not known yet can be filled in later by the store
 * functions. The readers walk the same fields in the same order and never fail: what lies outside
 * the image reads as empty text or zero, and the position stops at the image's size.
 */
#include "common/data_codec.h"

namespace datafile {

namespace {

// Copies `count` bytes from `position` to `out`; bytes outside the image are
// zero. Returns the position after the field, at most the image's size.
uint32_t read_fixed(const image_view& image, uint32_t position, uint8_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The sum can wrap around at the top of the 32-bit range; a wrapped position would otherwise
    // read bytes from the start of the image.
    uint32_t at = position + i;
    int byte = at < position ? END_MARKER : read_byte_at(image, at);
    out[i] = static_cast<uint8_t>(byte < 0 ? 0 : byte);
  }
  uint32_t end = position + count;
  if (end < position || end > image.size) end = image.size;
  return end;
}

// The texts of the header in their file order.
const text_span* header_text(const header_record& header, int i) {
  // This order is the file format, and the writer and the reader both index it. The overload below
  // must list the same order, or texts would be read back into other fields.
  const text_span* texts[HEADER_TEXT_COUNT] = {&header.fixed_text_1, &header.fixed_text_2,
                                               &header.cursor_text,  &header.screen_title,
                                               &header.version_text, &header.main_title};
  return texts[i];
}

text_span* header_text(header_record* header, int i) {
  text_span* texts[HEADER_TEXT_COUNT] = {&header->fixed_text_1, &header->fixed_text_2,
                                         &header->cursor_text,  &header->screen_title,
                                         &header->version_text, &header->main_title};
  return texts[i];
}

void put_position(image_writer* out, uint32_t value) {
  uint8_t bytes[4];
  put_le32(bytes, value);
  put_bytes(out, bytes, 4);
}

}  // namespace

// ---- Writing ----

image_writer make_writer(uint8_t* bytes, uint32_t capacity) {
  image_writer out;
  out.bytes = bytes;
  // A writer without a buffer gets capacity 0: nothing is stored, but length still counts, which
  // gives the size an image needs.
  out.capacity = bytes ? capacity : 0;
  out.length = 0;
  return out;
}

void put_byte(image_writer* out, uint8_t value) {
  // With capacity 4, putting six bytes stores four and leaves length at 6, so a length above the
  // capacity tells that the image was cut short. The length stops at its maximum instead of
  // wrapping to 0, which would start overwriting the image.
  if (out->length < out->capacity) out->bytes[out->length] = value;
  if (out->length < UINT32_MAX) ++out->length;
}

void put_bytes(image_writer* out, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) put_byte(out, bytes[i]);
}

uint32_t put_text(image_writer* out, text_span text) {
  // Taken before anything is written, so the caller gets the text's start, the value to put in a
  // position field. A null span still writes its terminator and reads back as empty. A zero byte
  // inside the span would end the text there for read_text_at.
  uint32_t position = out->length;
  if (text.bytes) put_bytes(out, text.bytes, text.length);
  put_byte(out, 0);
  return position;
}

void put_header_record(image_writer* out, const header_record& header, header_layout* layout) {
  // The offsets are gathered locally because the caller may pass no layout. The order of the puts
  // must stay in step with read_header_record.
  header_layout at;
  for (int i = 0; i < HEADER_TEXT_COUNT; ++i) at.texts[i] = put_text(out, *header_text(header, i));
  at.flags = out->length;
  put_byte(out, header.flags);
  at.date_group = out->length;
  put_byte(out, header.time_separator);
  put_byte(out, header.date_separator);
  put_bytes(out, header.date_order, 3);
  at.file_units = out->length;
  uint8_t units[2];
  put_le16(units, header.file_units);
  put_bytes(out, units, 2);
  at.attributes = out->length;
  put_bytes(out, header.attributes, ATTRIBUTE_COUNT);
  at.end = out->length;
  if (layout) *layout = at;
}

// Only the low eight bits are kept, so a count is exact from 0 to 255; 256 would read back as 0.
void put_entry_count(image_writer* out, int count) { put_byte(out, static_cast<uint8_t>(count & 0xFF)); }

// The two position fields may hold placeholders at first: store_position fills them in once the
// texts or targets they refer to have been written. The description field's offset is returned for
// that, and the target field's comes through the layout.
uint32_t put_entry(image_writer* out, const entry_fields& entry, entry_layout* layout) {
  entry_layout at;
  at.name = put_text(out, entry.name);
  at.kind = out->length;
  put_byte(out, entry.kind);
  put_byte(out, entry.user_number);
  at.description_field = out->length;
  put_position(out, entry.description_position);
  at.target_field = out->length;
  put_position(out, entry.target_position);
  at.end = out->length;
  if (layout) *layout = at;
  return at.description_field;
}

// An entry with an empty name begins with the same zero byte, so the first byte alone cannot tell
// the two apart.
void put_entry_list_end(image_writer* out) { put_byte(out, 0); }

void put_region_gap(image_writer* out) {
  for (int i = 0; i < REGION_GAP_BYTES; ++i) put_byte(out, 0);
}

bool store_position(image_writer* out, uint32_t field, uint32_t value) {
  // The capacity is tested first because the subtraction is unsigned and would wrap below 4. With
  // capacity 10, field 6 is the last accepted, covering bytes 6 to 9. A measuring writer has
  // capacity 0 and gets false. The writer's length is neither checked nor changed.
  if (out->capacity < 4 || field > out->capacity - 4) return false;
  put_le32(out->bytes + field, value);
  return true;
}

// The layout must come from put_header_record on an image laid out the same way, since its offset
// moves with the lengths of the header texts.
bool store_file_units(image_writer* out, const header_layout& layout, uint16_t units) {
  if (out->capacity < 2 || layout.file_units > out->capacity - 2) return false;
  put_le16(out->bytes + layout.file_units, units);
  return true;
}

text_span span_of(const char* text) {
  text_span span;
  // The span borrows the text, which must outlive it. A null text gives a null span of length 0.
  span.bytes = reinterpret_cast<const uint8_t*>(text);
  span.length = 0;
  if (text)
    while (text[span.length] != 0) ++span.length;
  return span;
}

// The four spans are kept as given, without copying their bytes, so the callers' texts must live
// until the header is written. The file units start at 0 and can be set after writing with
// store_file_units.
header_record default_header(text_span cursor_text, text_span screen_title,
                             text_span version_text, text_span main_title) {
  header_record header;
  header.fixed_text_1 = span_of(HEADER_TEXT_1);
  header.fixed_text_2 = span_of(HEADER_TEXT_2);
  header.cursor_text = cursor_text;
  header.screen_title = screen_title;
  header.version_text = version_text;
  header.main_title = main_title;
  header.flags = 0;
  header.time_separator = NO_DATE_GROUP[0];
  header.date_separator = NO_DATE_GROUP[1];
  for (int i = 0; i < 3; ++i) header.date_order[i] = NO_DATE_GROUP[2 + i];
  header.file_units = 0;
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) header.attributes[i] = DEFAULT_ATTRIBUTES[i];
  return header;
}

// ---- Reading ----

int read_byte_at(const image_view& image, uint32_t position) {
  if (!image.bytes || position >= image.size) return END_MARKER;
  return image.bytes[position];
}

// The span points into the image, so it is valid only as long as the image's bytes are. A null
// pointer means that the position was outside the image, while an empty text has a pointer and
// length 0. A text without a terminator ends with the image: at position 7 of 10 bytes it gets
// length 3, and next becomes 10.
text_span read_text_at(const image_view& image, uint32_t position, uint32_t* next) {
  text_span text;
  text.bytes = nullptr;
  text.length = 0;
  if (!image.bytes || position >= image.size) {
    if (next) *next = image.bytes ? image.size : 0;
    return text;
  }
  text.bytes = image.bytes + position;
  uint32_t end = position;
  while (end < image.size && image.bytes[end] != 0) ++end;
  text.length = end - position;
  if (next) *next = end < image.size ? end + 1 : image.size;
  return text;
}

uint32_t read_position_at(const image_view& image, uint32_t position) {
  uint8_t bytes[4];
  // A field cut off by the image's end is filled up with zeros, so the result alone does not show
  // that bytes were absent.
  read_fixed(image, position, bytes, 4);
  return get_le32(bytes);
}

uint32_t read_header_record(const image_view& image, header_record* header, header_layout* layout) {
  header_layout at;
  uint32_t position = 0;
  for (int i = 0; i < HEADER_TEXT_COUNT; ++i) {
    // Noted before the read, which moves position on to the next text.
    at.texts[i] = position;
    *header_text(header, i) = read_text_at(image, position, &position);
  }
  at.flags = position;
  position = read_fixed(image, position, &header->flags, 1);
  at.date_group = position;
  uint8_t group[DATE_GROUP_SIZE];
  position = read_fixed(image, position, group, DATE_GROUP_SIZE);
  header->time_separator = group[0];
  header->date_separator = group[1];
  for (int i = 0; i < 3; ++i) header->date_order[i] = group[2 + i];
  at.file_units = position;
  uint8_t units[2];
  position = read_fixed(image, position, units, 2);
  header->file_units = get_le16(units);
  at.attributes = position;
  position = read_fixed(image, position, header->attributes, ATTRIBUTE_COUNT);
  at.end = position;
  if (layout) *layout = at;
  return position;
}

int read_entry_count(const image_view& image, uint32_t position) {
  // Outside the image this gives END_MARKER, not 0, so an absent count differs from an empty list.
  return read_byte_at(image, position);
}

// The returned position is where a following entry would start. At the end of an image it stays at
// the size and the name is null, so a loop over entries needs its own count or an end test.
uint32_t read_entry_at(const image_view& image, uint32_t position, entry_fields* entry,
                       entry_layout* layout) {
  entry_layout at;
  at.name = position;
  entry->name = read_text_at(image, position, &position);
  at.kind = position;
  uint8_t kind_and_user[2];
  position = read_fixed(image, position, kind_and_user, 2);
  entry->kind = kind_and_user[0];
  entry->user_number = kind_and_user[1];
  at.description_field = position;
  uint8_t field[4];
  position = read_fixed(image, position, field, 4);
  entry->description_position = get_le32(field);
  at.target_field = position;
  position = read_fixed(image, position, field, 4);
  entry->target_position = get_le32(field);
  at.end = position;
  if (layout) *layout = at;
  return position;
}

}  // namespace datafile
