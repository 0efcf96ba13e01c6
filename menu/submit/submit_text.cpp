#include "menu/submit/submit_text.h"

#include "common/ascii.h"
#include "common/data_format.h"

namespace talvern {

using namespace datafile;

namespace {

// The slot digit after a mark: the byte is consumed whatever it is; a byte
// other than a digit names no slot. A mark at the very end names none.
int read_slot(submit_text_reader* reader) {
  int slot = -1;
  if (*reader->next) {
    if (ascii::is_digit(*reader->next)) slot = *reader->next - '0';
    ++reader->next;
  }
  return slot;
}

}  // namespace

submit_text_reader read_submit_text(const uint8_t* text, bool at_line_start) {
  return submit_text_reader{text, at_line_start};
}

submit_item next_submit_item(submit_text_reader* reader) {
  submit_item item = {submit_item_kind::end, 0, -1, nullptr, 0};
  for (;;) {
    uint8_t b = *reader->next;
    if (b == 0) return item;
    if (b == LINE_END) {
      ++reader->next;
      reader->at_line_start = true;
      item.kind = submit_item_kind::line_end;
      return item;
    }
    if (b == PROMPT_MARK) {
      ++reader->next;
      item.kind = submit_item_kind::prompt;
      item.slot = read_slot(reader);
      item.text = reader->next;
      while (*reader->next && *reader->next != PROMPT_END) ++reader->next;
      item.text_length = static_cast<int>(reader->next - item.text);
      if (*reader->next) ++reader->next;  // the PROMPT_END
      reader->at_line_start = false;
      return item;
    }
    if (b == ANSWER_MARK) {
      ++reader->next;
      item.kind = submit_item_kind::answer;
      item.slot = read_slot(reader);
      reader->at_line_start = false;
      return item;
    }
    ++reader->next;
    if (reader->at_line_start && (b <= 32 || b >= 128)) continue;
    reader->at_line_start = false;
    item.kind = submit_item_kind::literal;
    item.byte = b;
    return item;
  }
}

}  // namespace talvern
