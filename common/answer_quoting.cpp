#include "common/answer_quoting.h"

#include <cstring>

namespace quoting {

namespace {

// The frames of the POSIX shell's scanner.
enum : uint8_t {
  SINGLE_QUOTES = 1,  // '...'
  DOUBLE_QUOTES,      // "..."
  COMMAND_SUB,        // $(...) and $((...))
  PARAMETER,          // ${...}
  BACKQUOTES,         // `...`
};

// The four bytes "case" as the scanner's recent bytes hold them.
constexpr uint32_t CASE_WORD = (uint32_t{'c'} << 24) | (uint32_t{'a'} << 16) | (uint32_t{'s'} << 8) | 'e';

bool is_name_start(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_'; }
bool is_name_byte(uint8_t b) { return is_name_start(b) || (b >= '0' && b <= '9'); }
// Ends a word and never belongs to one outside quotes.
bool is_separator(uint8_t b) {
  return b == ' ' || b == '\t' || b == '\n' || b == ';' || b == '&' || b == '|' || b == '(' ||
         b == ')' || b == '<' || b == '>';
}
// The parameters of one character after $: $1, $@, $$ and the like.
bool is_special_parameter(uint8_t b) {
  return (b >= '0' && b <= '9') || b == '@' || b == '*' || b == '#' || b == '?' || b == '!' ||
         b == '-' || b == '$';
}

uint8_t top_frame(const quoting_scanner& s) { return s.depth ? s.frames[s.depth - 1] : 0; }

void push(quoting_scanner* s, uint8_t frame) {
  if (s->depth >= SCAN_DEPTH) {
    s->lost = true;
    return;
  }
  s->frames[s->depth] = frame;
  s->parens[s->depth] = 0;
  ++s->depth;
}

void pop(quoting_scanner* s) {
  if (s->depth) --s->depth;
}

bool inside_double_quotes(const quoting_scanner& s) {
  for (int i = 0; i < s.depth; ++i)
    if (s.frames[i] == DOUBLE_QUOTES) return true;
  return false;
}

// A byte in the text of a script: at its top, inside $(...) or ${...}.
void scan_script_byte(quoting_scanner* s, uint8_t b, uint8_t frame) {
  bool was_in_word = s->in_word;
  s->in_word = !is_separator(b);
  // The keyword [[ of some shells takes the operands of -eq and the like as
  // arithmetic, which runs what an array index holds.
  uint8_t before = static_cast<uint8_t>(s->recent >> 16);
  if (frame != PARAMETER && b == '[' && s->last == '[' && (before == 0 || is_separator(before)))
    s->lost = true;
  switch (b) {
    case '\\': s->escaped = true; return;
    case '\'':
      // Shells differ on a single quote in ${...} inside double quotes.
      if (frame == PARAMETER && inside_double_quotes(*s)) {
        s->lost = true;
        return;
      }
      push(s, SINGLE_QUOTES);
      return;
    case '"': push(s, DOUBLE_QUOTES); return;
    case '`': push(s, BACKQUOTES); return;
    case '$': s->dollar = true; return;
    default: break;
  }
  if (frame == PARAMETER) {
    if (b == '}') pop(s);
    return;
  }
  // A here-document's lines are read by other rules; a comment inside a
  // substitution, a case pattern's ")" and the arithmetic command "((" can
  // end the scanner's idea of where a substitution ends.
  if (b == '<' && s->last == '<') s->lost = true;
  if (b == '#' && !was_in_word) {
    if (frame == COMMAND_SUB)
      s->lost = true;
    else
      s->comment = true;
  }
  if (frame == COMMAND_SUB && s->recent == CASE_WORD) s->lost = true;
  if (frame == 0 && b == '(' && s->last == '(') s->lost = true;
  if (frame == COMMAND_SUB) {
    uint8_t& open = s->parens[s->depth - 1];
    if (b == '(') {
      ++open;
    } else if (b == ')') {
      if (open == 0)
        pop(s);
      else
        --open;
    }
  }
}

void scan_sh_byte(quoting_scanner* s, uint8_t b) {
  if (s->comment) {
    if (b == '\n') {
      s->comment = false;
      s->in_word = false;
    }
    return;
  }
  if (s->escaped) {
    // A backslash and a line break join two lines; anything else stands
    // for itself.
    s->escaped = false;
    if (b != '\n') s->in_word = true;
    return;
  }
  uint8_t frame = top_frame(*s);
  if (s->dollar) {
    s->dollar = false;
    if (b == '(') {
      push(s, COMMAND_SUB);
      return;
    }
    if (b == '{') {
      push(s, PARAMETER);
      return;
    }
    // $'...' and $"..." are quotes of their own in some shells, and $[...]
    // is arithmetic.
    if (b == '\'' || b == '"' || b == '[') {
      s->lost = true;
      return;
    }
    if (is_special_parameter(b)) return;
    if (is_name_start(b)) {
      s->name = frame == DOUBLE_QUOTES;
      return;
    }
    // Otherwise the $ stood for itself.
  }
  if (s->name) {
    if (is_name_byte(b)) return;
    s->name = false;
  }
  switch (frame) {
    case SINGLE_QUOTES:
      if (b == '\'') pop(s);
      return;
    case DOUBLE_QUOTES:
      if (b == '\\')
        s->escaped = true;
      else if (b == '"')
        pop(s);
      else if (b == '$')
        s->dollar = true;
      else if (b == '`')
        push(s, BACKQUOTES);
      return;
    case BACKQUOTES:
      // Inside backquotes the quotes, backslashes and expansions follow
      // rules that shells do not share.
      if (b == '`')
        pop(s);
      else if (b == '\\' || b == '\'' || b == '"' || b == '$' || b == '#')
        s->lost = true;
      return;
    default: scan_script_byte(s, b, frame); return;
  }
}

int sh_char_bytes(answer_context context, char c) {
  switch (context) {
    case answer_context::outside_quotes:
    case answer_context::single_quoted: return c == '\'' ? 4 : 1;
    case answer_context::double_quoted:
      return c == '\\' || c == '$' || c == '`' || c == '"' ? 2 : 1;
    case answer_context::unsafe: break;
  }
  return -1;
}

int sh_frame_bytes(answer_context context) {
  switch (context) {
    case answer_context::outside_quotes: return 2;
    case answer_context::single_quoted:
    case answer_context::double_quoted: return 0;
    case answer_context::unsafe: break;
  }
  return -1;
}

// Writes the answer for the place; `out` has room for all of it.
void sh_encode(answer_context context, const char* answer, char* out) {
  char* o = out;
  if (context == answer_context::outside_quotes) *o++ = '\'';
  for (const char* p = answer; *p; ++p) {
    if (context != answer_context::double_quoted && *p == '\'') {
      // The single quote ends the quoted part, stands escaped, and opens
      // the next one.
      std::memcpy(o, "'\\''", 4);
      o += 4;
    } else {
      if (context == answer_context::double_quoted && sh_char_bytes(context, *p) == 2) *o++ = '\\';
      *o++ = *p;
    }
  }
  if (context == answer_context::outside_quotes) *o++ = '\'';
  *o = 0;
}

// The cmd.exe places in the shared terms, and back.
answer_context context_of_place(cmd_place place) {
  switch (place) {
    case cmd_place::outside_quotes: return answer_context::outside_quotes;
    case cmd_place::double_quoted: return answer_context::double_quoted;
    case cmd_place::unsafe: break;
  }
  return answer_context::unsafe;
}

cmd_place place_of_context(answer_context context) {
  switch (context) {
    case answer_context::outside_quotes: return cmd_place::outside_quotes;
    case answer_context::double_quoted: return cmd_place::double_quoted;
    case answer_context::single_quoted:  // a single quote is plain text to cmd.exe
    case answer_context::unsafe: break;
  }
  return cmd_place::unsafe;
}

}  // namespace

quoting_scanner start_scanner(shell_dialect dialect) {
  quoting_scanner scanner;
  std::memset(&scanner, 0, sizeof scanner);
  scanner.dialect = dialect;
  return scanner;
}

void scan_byte(quoting_scanner* scanner, uint8_t byte) {
  if (scanner->lost) return;
  scanner->recent = (scanner->recent << 8) | byte;
  switch (scanner->dialect) {
    case shell_dialect::posix_sh: scan_sh_byte(scanner, byte); break;
    case shell_dialect::windows_cmd: cmd_scan_byte(&scanner->cmd, byte); break;
  }
  scanner->last = byte;
}

void scan_text(quoting_scanner* scanner, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) scan_byte(scanner, static_cast<uint8_t>(text[i]));
}

answer_context context_of(const quoting_scanner& s) {
  if (s.lost) return answer_context::unsafe;
  switch (s.dialect) {
    case shell_dialect::posix_sh:
      if (s.comment) return answer_context::outside_quotes;
      if (s.escaped || s.dollar || s.name) return answer_context::unsafe;
      for (int i = 0; i < s.depth; ++i)
        if (s.frames[i] != SINGLE_QUOTES && s.frames[i] != DOUBLE_QUOTES) return answer_context::unsafe;
      // Quotes inside quotes only come with a substitution between them.
      if (s.depth == 0) return answer_context::outside_quotes;
      return s.frames[0] == SINGLE_QUOTES ? answer_context::single_quoted : answer_context::double_quoted;
    case shell_dialect::windows_cmd: return context_of_place(cmd_place_of(s.cmd));
  }
  return answer_context::unsafe;
}

int encoded_char_bytes(shell_dialect dialect, answer_context context, char c) {
  switch (dialect) {
    case shell_dialect::posix_sh: return sh_char_bytes(context, c);
    case shell_dialect::windows_cmd: return cmd_char_bytes(place_of_context(context), c);
  }
  return -1;
}

int encoded_frame_bytes(shell_dialect dialect, answer_context context) {
  switch (dialect) {
    case shell_dialect::posix_sh: return sh_frame_bytes(context);
    case shell_dialect::windows_cmd: return cmd_frame_bytes(place_of_context(context));
  }
  return -1;
}

int encoded_length(shell_dialect dialect, answer_context context, const char* answer) {
  // The text after the answer is not known here: a " that follows the
  // menu's own quoted answer does not double its trailing backslashes.
  if (dialect == shell_dialect::windows_cmd)
    return cmd_encoded_length(place_of_context(context), answer, false);
  int length = encoded_frame_bytes(dialect, context);
  if (length < 0) return -1;
  for (const char* p = answer; *p; ++p) {
    int bytes = encoded_char_bytes(dialect, context, *p);
    if (bytes < 0) return -1;
    length += bytes;
  }
  return length;
}

int encode_answer(shell_dialect dialect, answer_context context, const char* answer, char* out,
                  int room) {
  int length = encoded_length(dialect, context, answer);
  if (length < 0 || length > room) return length;
  switch (dialect) {
    case shell_dialect::posix_sh: sh_encode(context, answer, out); break;
    case shell_dialect::windows_cmd:
      cmd_encode_answer(place_of_context(context), answer, false, out, room);
      break;
  }
  return length;
}

}  // namespace quoting
