// The UTF-8 decoder of the sources; the ASCII forms live in common/.
#include "prep/parse/ascii_form.h"

#include "common/ascii_form.h"
#include "common/utf8.h"

namespace dreskal {

const char* ascii_form(uint32_t code_point) { return ascii::ascii_form(code_point); }

int utf8_length(unsigned char lead) { return utf8::sequence_length(lead); }

bool decode_utf8(const unsigned char* bytes, int length, uint32_t& code_point) {
  return utf8::decode(bytes, length, code_point);
}

}  // namespace dreskal
