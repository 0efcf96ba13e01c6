// prep/layout: a menu source from a menu data file (dreskal --decompile). The
// data file is read through the codec (common/data_codec.h); the source is
// written in the keyword form: the header with its colours, then every
// entry with its title, user number, description as one text, and its
// submit block with its questions and answer codes, or its submenu in
// braces.
//
// Compiled with the switches it names (-x when the data file has the expert
// flag, -j when its descriptions were wrapped without justification), the
// source gives the same data file byte for byte, for every data file that
// the compiler writes. A data file that no source gives (one made by hand)
// gets the closest source and a warning for each thing that differs; a
// damaged one (a position outside the file, a text without its end, a
// count above 11) gets an error naming its offset and field, and no source.
//
// Plain records and malloc'd buffers; no state beyond the result record.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace dreskal {

// Text put together in a malloc'd buffer; `bytes` is NUL-terminated when
// not null. `failed` is set when memory ran out.
struct text_out {
  char* bytes = nullptr;
  size_t length = 0;
  size_t room = 0;
  bool failed = false;
};

void out_bytes(text_out& out, const char* bytes, size_t length);
void out_text(text_out& out, const char* text);
void out_printf(text_out& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void out_vprintf(text_out& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
void free_text_out(text_out& out);

struct decompile_result {
  text_out source;    // the menu source
  text_out messages;  // one line each: "NAME: warning: TEXT" or "NAME: error: TEXT"
  bool expert_mode = false;  // the source is to be compiled with -x
  bool no_justify = false;   // ... and with -j
  int warnings = 0;
  int errors = 0;
};

// Decompiles the data file image `bytes` (`size` bytes), naming it `name`
// in the messages. True when a source was made (with or without warnings),
// false for a damaged file (its error is in `messages`).
bool decompile_image(const uint8_t* bytes, uint32_t size, const char* name,
                     decompile_result& result);

// Frees the buffers of the result.
void free_decompile_result(decompile_result& result);

}  // namespace dreskal
