#include "common/answer_quoting.h"

#include <cstring>

namespace quoting {

namespace {

// The frames of the POSIX shell's scanner.
enum : uint8_t {
  SINGLE_QUOTES = 1,  // '...'
  DOUBLE_QUOTES,      // "..." (and $"...")
  COMMAND_SUB,        // $(...)
  PARAMETER,          // ${...}
  BACKQUOTES,         // `...`
  ARITHMETIC,         // $((...)) and the command ((...))
  ARITHMETIC_BRACKET, // $[...]
  DOLLAR_QUOTES,      // $'...'
  CASE_COMMAND,       // case ... esac; its count is one of the parts below
};

// The parts of a case command.
enum : uint8_t {
  CASE_SUBJECT,  // the word after case
  CASE_IN,       // the word in
  CASE_PATTERN,  // a pattern up to its )
  CASE_BODY,     // the commands of a pattern, up to ;; or esac
};

// The parts of a parameter expansion ${...}, the count of its frame.
enum : uint8_t {
  PARAMETER_START,  // nothing read yet after ${
  PARAMETER_NAME,   // the parameter's name
  PARAMETER_WORD,   // the word after - = + ? (or :- := :+ :?): expanded as a value
  PARAMETER_OTHER,  // anything else: a length, a pattern, an offset, a subscript
};

// The states of a here-document.
enum : uint8_t {
  NO_HERE_DOCUMENT,
  HERE_WORD,     // its end word being read
  HERE_WAITING,  // the rest of the line that holds <<
  HERE_LINES,    // its lines
};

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

void push(quoting_scanner* s, uint8_t frame, uint8_t count = 0) {
  if (s->depth >= SCAN_DEPTH) {
    s->lost = true;
    return;
  }
  s->frames[s->depth] = frame;
  s->counts[s->depth] = count;
  s->indexes[s->depth] = s->word_index;
  ++s->depth;
  // A substitution's text is a script of its own.
  if (frame == COMMAND_SUB || frame == BACKQUOTES) {
    s->word_index = 0;
    s->in_word = false;
  }
}

// Closes the innermost frame; what it held belongs to the word around it.
void pop(quoting_scanner* s) {
  if (s->depth) --s->depth;
  s->in_word = true;
}

bool inside_double_quotes(const quoting_scanner& s) {
  for (int i = 0; i < s.depth; ++i)
    if (s.frames[i] == DOUBLE_QUOTES) return true;
  return false;
}

bool inside_backquotes(const quoting_scanner& s) {
  for (int i = 0; i < s.depth; ++i)
    if (s.frames[i] == BACKQUOTES) return true;
  return false;
}

// The frames whose text is a script of its own: the top, $(...), `...`
// and the commands of a case.
bool is_script_frame(uint8_t frame) {
  return frame == 0 || frame == COMMAND_SUB || frame == BACKQUOTES || frame == CASE_COMMAND;
}

// A backquote inside quotes or ${...}: it opens backquotes. The shell
// ends backquotes at the first backquote that no backslash quotes,
// wherever it stands in their text: one that would end them anywhere but
// at their own level is text whose reading the shells do not agree on.
void scan_backquote(quoting_scanner* s) {
  if (inside_backquotes(*s))
    s->lost = true;
  else
    push(s, BACKQUOTES);
}

bool word_is(const quoting_scanner& s, const char* text) {
  size_t length = std::strlen(text);
  return s.word_length == length && std::memcmp(s.word, text, length) == 0;
}

void add_to_word(quoting_scanner* s, uint8_t b) {
  if (s->word_length < SCAN_WORD)
    s->word[s->word_length++] = static_cast<char>(b);
  else
    s->word_length = SCAN_WORD + 1;
}

void start_word(quoting_scanner* s) {
  s->word_length = 0;
  s->word_quoted = false;
  s->word_expanded = false;
}

// Closes a substitution: what it gave is part of the word it stands in.
void close_substitution(quoting_scanner* s) {
  pop(s);
  s->word_index = s->indexes[s->depth];
  start_word(s);
  s->word_expanded = true;
}

// The commands that run a text given to them as code: a shell's text, a
// command line of another machine, of another user, of the found files.
bool is_reevaluating_command(const quoting_scanner& s) {
  static const char* const NAMES[] = {"eval", "sh",  "bash", "dash",    "ksh", "mksh",  "zsh", "yash",
                                      "posh", "ash", "ssh",  "busybox", "su",  "xargs", "let"};
  for (const char* name : NAMES)
    if (word_is(s, name)) return true;
  // find's -exec, -execdir, -ok and -okdir.
  if (s.word_length > SCAN_WORD) return false;
  return (s.word_length >= 5 && std::memcmp(s.word, "-exec", 5) == 0) ||
         (s.word_length >= 3 && std::memcmp(s.word, "-ok", 3) == 0);
}

// The integer comparisons of test and [[, whose operands some shells
// evaluate as arithmetic.
bool is_integer_operator(const quoting_scanner& s) {
  static const char* const OPERATORS[] = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
  for (const char* op : OPERATORS)
    if (word_is(s, op)) return true;
  return false;
}

// The reserved words after which a command's name still comes.
bool is_command_prefix(const quoting_scanner& s) {
  static const char* const WORDS[] = {"if", "then", "else", "elif", "do", "while",
                                      "until", "!", "{", "time", "fi", "done", "}"};
  for (const char* w : WORDS)
    if (word_is(s, w)) return true;
  return false;
}

// NAME=...: an assignment before a command's name.
bool is_assignment(const quoting_scanner& s) {
  if (s.word_length == 0 || s.word_length > SCAN_WORD || !is_name_start(s.word[0])) return false;
  for (int i = 1; i < s.word_length; ++i) {
    if (s.word[i] == '=') return true;
    if (!is_name_byte(static_cast<uint8_t>(s.word[i]))) return false;
  }
  return false;
}

// A word of a script frame has ended.
void end_word(quoting_scanner* s) {
  uint8_t frame = top_frame(*s);
  bool plain = !s->word_quoted && !s->word_expanded;
  if (s->arithmetic_word) {
    if (is_integer_operator(*s)) s->reevaluates = true;
    if (plain && word_is(*s, "]]")) s->arithmetic_word = false;
    return;
  }
  if (frame == CASE_COMMAND) {
    uint8_t& part = s->counts[s->depth - 1];
    switch (part) {
      case CASE_SUBJECT: part = CASE_IN; return;
      case CASE_IN:
        if (plain && word_is(*s, "in"))
          part = CASE_PATTERN;
        else
          s->lost = true;
        return;
      case CASE_PATTERN:
        if (plain && word_is(*s, "esac")) {
          --s->depth;
          s->word_index = 1;
        }
        return;
      default:
        if (plain && s->word_index == 0 && word_is(*s, "esac")) {
          --s->depth;
          s->word_index = 1;
          return;
        }
        break;
    }
  }
  if (s->word_index == 0 && plain) {
    if (word_is(*s, "case")) {
      push(s, CASE_COMMAND, CASE_SUBJECT);
      return;
    }
    if (word_is(*s, "[[")) {
      s->arithmetic_word = true;
      s->word_index = 1;
      return;
    }
    if (is_command_prefix(*s)) return;
  }
  if (s->word_index == 0 && !s->word_expanded && is_assignment(*s)) return;
  if (word_is(*s, "let")) s->arithmetic_word = true;
  if (is_reevaluating_command(*s) || is_integer_operator(*s)) s->reevaluates = true;
  if (s->word_index < 255) ++s->word_index;
}

// The end of a command: the next word is a command's name.
void end_command(quoting_scanner* s) {
  // A [[ ends at its ]] or at the command's end; a let command at the end.
  s->word_index = 0;
  s->arithmetic_word = false;
}

// A byte of the end word of a here-document (after << and its -).
bool scan_here_word(quoting_scanner* s, uint8_t b) {
  if (b == '<' && s->here_word_length == 0 && !s->here_quoted && s->last == '<') {
    s->here_document = NO_HERE_DOCUMENT;  // <<< a here-string: a word follows
    return false;
  }
  if (s->here_word_length == 0 && !s->here_quoted) {
    if (b == ' ' || b == '\t') return true;
    if (b == '-' && !s->here_strip && s->last == '<') {
      s->here_strip = true;
      s->last = b;
      return true;
    }
  }
  if (s->here_open_quote) {
    // Inside quotes every byte belongs to the word.
    if (b == s->here_open_quote)
      s->here_open_quote = 0;
    else if (b == '\n' || s->here_word_length >= SCAN_WORD)
      s->lost = true;
    else
      s->here_word[s->here_word_length++] = static_cast<char>(b);
    return true;
  }
  if (b == '\'' || b == '"' || b == '\\') {
    s->here_quoted = true;
    if (b != '\\') s->here_open_quote = b;
    return true;
  }
  if (is_separator(b)) {
    if (s->here_word_length == 0) {
      s->lost = true;
      return true;
    }
    s->here_document = HERE_WAITING;
    return false;  // read as the separator it is
  }
  if (b == '$' || b == '`' || s->here_word_length >= SCAN_WORD) {
    s->lost = true;
    return true;
  }
  s->here_word[s->here_word_length++] = static_cast<char>(b);
  return true;
}

// A byte of a here-document's lines: the line that holds the end word
// alone ends it, and the script goes on after it.
void scan_here_line(quoting_scanner* s, uint8_t b) {
  if (b == '\n') {
    if (s->here_line_length == s->here_word_length &&
        std::memcmp(s->here_line, s->here_word, s->here_word_length) == 0) {
      s->here_document = NO_HERE_DOCUMENT;
      s->here_expanded = false;
      s->dollar = false;
      s->name = false;
      s->in_word = false;
      s->word_index = 0;
    }
    s->here_line_length = 0;
    return;
  }
  if (b == '\t' && s->here_strip && s->here_line_length == 0) return;
  if (s->here_line_length < SCAN_WORD)
    s->here_line[s->here_line_length++] = static_cast<char>(b);
  else
    s->here_line_length = SCAN_WORD + 1;
}

// The expansions of the lines of a here-document whose end word is not
// quoted: $name ends at a byte that is not a name's; a $(...), ${...},
// $[...] or `...` makes the rest of the here-document a place the scanner
// does not follow.
void scan_here_expansion(quoting_scanner* s, uint8_t b) {
  bool was_dollar = s->dollar;
  s->dollar = false;
  if (s->name && !is_name_byte(b)) s->name = false;
  if (was_dollar) {
    if (b == '(' || b == '{' || b == '[')
      s->here_expanded = true;
    else if (is_name_start(b))
      s->name = true;
    return;  // a special parameter, or a $ that stood for itself
  }
  if (b == '$') s->dollar = true;
  if (b == '`') s->here_expanded = true;
}

// A separator byte of a script frame.
void scan_separator(quoting_scanner* s, uint8_t b, uint8_t frame) {
  uint8_t* count = s->depth ? &s->counts[s->depth - 1] : nullptr;
  switch (b) {
    case '\n':
      end_command(s);
      if (s->here_document == HERE_WAITING) {
        s->here_document = HERE_LINES;
        s->here_line_length = 0;
      }
      return;
    case ';':
      end_command(s);
      if (frame == CASE_COMMAND && s->last == ';' && *count == CASE_BODY) *count = CASE_PATTERN;
      return;
    case '&':
    case '|':
      if (frame == CASE_COMMAND && *count == CASE_PATTERN) return;  // patterns' |
      end_command(s);
      return;
    case '(':
      if (frame == CASE_COMMAND && *count == CASE_PATTERN) return;
      // The arithmetic command (( at a command's start.
      if (s->last == '(' && s->word_index == 0 && !s->in_word) {
        if (frame == COMMAND_SUB && *count > 0) --*count;
        push(s, ARITHMETIC);
        return;
      }
      if (frame == COMMAND_SUB) ++*count;
      end_command(s);
      return;
    case ')':
      if (frame == CASE_COMMAND && *count == CASE_PATTERN) {
        *count = CASE_BODY;
        end_command(s);
        return;
      }
      if (frame == COMMAND_SUB) {
        if (*count == 0) {
          close_substitution(s);
          return;
        }
        --*count;
      }
      return;
    case '<':
      if (s->last == '<' && s->before_last == '<') {
        s->here_document = NO_HERE_DOCUMENT;  // <<< a here-string: a word
      } else if (s->last == '<') {
        if (s->here_document != NO_HERE_DOCUMENT) {
          s->lost = true;  // a second here-document on the line
          return;
        }
        // Backquotes are ended before their text is read: a
        // here-document inside them is read otherwise by each shell.
        if (inside_backquotes(*s)) {
          s->lost = true;
          return;
        }
        s->here_document = HERE_WORD;
        s->here_quoted = false;
        s->here_open_quote = 0;
        s->here_strip = false;
        s->here_word_length = 0;
      }
      return;
    default: return;
  }
}

// A byte in the text of a script: at its top, inside $(...) or a case.
void scan_script_byte(quoting_scanner* s, uint8_t b, uint8_t frame) {
  bool was_in_word = s->in_word;
  if (b == '`') {
    if (frame == BACKQUOTES) {
      if (was_in_word) end_word(s);
      close_substitution(s);
    } else if (inside_backquotes(*s)) {
      s->lost = true;
    } else {
      if (!was_in_word) start_word(s);
      push(s, BACKQUOTES);
    }
    return;
  }
  if (is_separator(b)) {
    if (was_in_word) end_word(s);
    s->in_word = false;
    if (s->lost) return;
    scan_separator(s, b, frame);
    if (!s->in_word) start_word(s);
    return;
  }
  if (!was_in_word) {
    if (b == '#') {
      s->comment = true;
      return;
    }
    start_word(s);
  }

  s->in_word = true;
  switch (b) {
    case '\'': push(s, SINGLE_QUOTES); s->word_quoted = true; return;
    case '"': push(s, DOUBLE_QUOTES); s->word_quoted = true; return;
    case '$': s->dollar = true; s->word_expanded = true; return;
    case '[':
      // An array's subscript in an assignment is arithmetic.
      if (s->word_index == 0 && s->word_length > 0 && is_name_start(s->word[0])) {
        bool name = true;
        for (int i = 0; i < s->word_length && i < SCAN_WORD; ++i)
          name = name && is_name_byte(static_cast<uint8_t>(s->word[i]));
        if (name) s->reevaluates = true;
      }
      add_to_word(s, b);
      return;
    default: add_to_word(s, b); return;
  }
}

// A byte after $ that may start an expansion.
bool scan_after_dollar(quoting_scanner* s, uint8_t b, uint8_t frame) {
  s->dollar = false;
  switch (b) {
    case '(': push(s, COMMAND_SUB); return true;
    case '{': push(s, PARAMETER); return true;
    case '[': push(s, ARITHMETIC_BRACKET); return true;
    case '\'':
      if (frame == DOUBLE_QUOTES) break;  // $' inside "..." is plain text
      push(s, DOLLAR_QUOTES);
      return true;
    case '"':
      if (frame == DOUBLE_QUOTES) break;
      push(s, DOUBLE_QUOTES);
      return true;
    default:
      if (is_special_parameter(b)) return true;
      if (is_name_start(b)) {
        s->name = frame == DOUBLE_QUOTES;
        return true;
      }
      break;
  }
  return false;  // the $ stood for itself
}

// Whether a backslash read now quotes the next byte (or joins two lines).
bool backslash_quotes(const quoting_scanner& s) {
  if (s.here_document == HERE_LINES) return !s.here_quoted;
  if (s.here_document == HERE_WORD) return false;
  uint8_t frame = top_frame(s);
  return frame != SINGLE_QUOTES && frame != DOLLAR_QUOTES;
}

// The byte after a backslash that quotes it: a plain character.
void scan_quoted_byte(quoting_scanner* s, uint8_t b) {
  s->dollar = false;  // $\x: the $ stood for itself
  s->name = false;
  uint8_t frame = top_frame(*s);
  if (s->here_document == HERE_LINES) {
    scan_here_line(s, '\\');
    scan_here_line(s, b);
  } else if (is_script_frame(frame)) {
    if (!s->in_word) start_word(s);
    s->in_word = true;
    s->word_quoted = true;
    add_to_word(s, b);
  } else if (frame == ARITHMETIC || frame == ARITHMETIC_BRACKET) {
    s->lost = true;
  }
  s->before_last = s->last;
  s->last = 0;
}

void scan_sh_byte(quoting_scanner* s, uint8_t b) {
  if (s->backquote_backslash) {
    // In backquotes the shell takes away a backslash before $ ` \ (and
    // before " in double quotes, in some shells) before it reads their
    // text, and joins lines at a backslash and a line break: their text is
    // then not the one read here.
    s->backquote_backslash = false;
    if (b == '$' || b == '`' || b == '\\' || b == '"' || b == '\n') {
      s->lost = true;
      return;
    }
  } else if (b == '\\' && inside_backquotes(*s)) {
    s->backquote_backslash = true;
  }
  if (s->backslash) {
    // A backslash and a line break are taken away before anything reads
    // them; before any other byte the backslash quotes it.
    s->backslash = false;
    if (b != '\n') scan_quoted_byte(s, b);
    return;
  }
  if (s->comment) {
    if (b == '`' && inside_backquotes(*s)) s->lost = true;
    if (b != '\n') return;
    s->comment = false;
  }
  if (b == '\\' && backslash_quotes(*s)) {
    s->backslash = true;
    return;
  }
  if (s->here_document == HERE_LINES) {
    if (!s->here_quoted) scan_here_expansion(s, b);
    scan_here_line(s, b);
    s->before_last = s->last;
    s->last = b;
    return;
  }
  if (s->here_document == HERE_WORD && scan_here_word(s, b)) return;
  uint8_t frame = top_frame(*s);
  if (s->dollar && scan_after_dollar(s, b, frame)) {
    s->before_last = s->last;
    s->last = b;
    return;
  }
  if (s->name) {
    if (is_name_byte(b)) return;
    s->name = false;
  }
  // $(( is arithmetic, $( ( a subshell in a substitution.
  if (frame == COMMAND_SUB && s->last == '(' && s->before_last == '$' && b == '(' &&
      s->counts[s->depth - 1] == 0) {
    s->frames[s->depth - 1] = ARITHMETIC;
    s->before_last = s->last;
    s->last = b;
    return;
  }
  switch (frame) {
    case SINGLE_QUOTES:
      if (b == '`' && inside_backquotes(*s)) s->lost = true;
      if (b == '\'')
        pop(s);
      else
        add_to_word(s, b);
      break;
    case DOLLAR_QUOTES:
      // Shells that do not know $'...' end it at the next quote.
      if (b == '\\' || (b == '`' && inside_backquotes(*s)))
        s->lost = true;
      else if (b == '\'')
        pop(s);
      break;
    case DOUBLE_QUOTES:
      if (b == '"')
        pop(s);
      else if (b == '$')
        s->dollar = true, s->word_expanded = true;
      else if (b == '`')
        scan_backquote(s);
      else
        add_to_word(s, b);
      break;
    case PARAMETER: {
      uint8_t& part = s->counts[s->depth - 1];
      bool operator_byte = b == '-' || b == '=' || b == '+' || b == '?';
      if (s->parameter_colon) {
        // ${name:offset} is arithmetic; ${name:-word} and the like are not.
        s->parameter_colon = false;
        if (operator_byte) {
          part = PARAMETER_WORD;
          break;
        }
        s->reevaluates = true;
        part = PARAMETER_OTHER;
      } else if (part == PARAMETER_START) {
        // ${#...} is a length; a name or a parameter of one character.
        if (b != '#' && (is_name_byte(b) || is_special_parameter(b))) {
          part = PARAMETER_NAME;
          break;
        }
        part = PARAMETER_OTHER;
      } else if (part == PARAMETER_NAME) {
        if (is_name_byte(b)) break;
        if (operator_byte) {
          part = PARAMETER_WORD;
          break;
        }
        if (b != ':' && b != '}') part = PARAMETER_OTHER;  // a pattern, a subscript
      }
      switch (b) {
        case '\'':
          // Shells differ on a single quote in ${...} inside double quotes.
          if (inside_double_quotes(*s))
            s->lost = true;
          else
            push(s, SINGLE_QUOTES);
          break;
        case '"': push(s, DOUBLE_QUOTES); break;
        case '`': scan_backquote(s); break;
        case '$': s->dollar = true; break;
        case '}': pop(s); break;
        case '[': s->reevaluates = true; break;
        case ':':
          if (part == PARAMETER_NAME) s->parameter_colon = true;
          break;
        default: break;
      }
      break;
    }
    case ARITHMETIC:
    case ARITHMETIC_BRACKET:
      // A name or an expansion in arithmetic is evaluated as arithmetic
      // again: a value there can hold a subscript that runs a command.
      if (is_name_start(b) || b == '$' || b == '`' || b == '[') s->reevaluates = true;
      if (b == '\'' || b == '"' || b == '`') {
        s->lost = true;
        break;
      }
      if (b == '$') {
        s->dollar = true;
        break;
      }
      if (frame == ARITHMETIC_BRACKET) {
        if (b == ']') pop(s);
        break;
      }
      if (b == ')' && s->close_pending) {
        s->close_pending = false;
        pop(s);
        break;
      }
      if (s->close_pending) s->lost = true;  // a single ) ends nothing
      if (b == '(') {
        ++s->counts[s->depth - 1];
      } else if (b == ')') {
        if (s->counts[s->depth - 1] == 0)
          s->close_pending = true;
        else
          --s->counts[s->depth - 1];
      }
      break;
    default: scan_script_byte(s, b, frame); break;
  }
  s->before_last = s->last;
  s->last = b;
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
  switch (scanner->dialect) {
    case shell_dialect::posix_sh: scan_sh_byte(scanner, byte); break;
    case shell_dialect::windows_cmd: cmd_scan_byte(&scanner->cmd, byte); break;
  }
}

void scan_text(quoting_scanner* scanner, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) scan_byte(scanner, static_cast<uint8_t>(text[i]));
}

void scan_answer(quoting_scanner* scanner, const char* written) {
  if (scanner->lost) return;
  if (scanner->dialect == shell_dialect::windows_cmd) {
    cmd_scan_text(&scanner->cmd, written, std::strlen(written));
    cmd_scan_answer(&scanner->cmd);
    return;
  }
  scanner->name = false;  // the expansion ends a $name before it
  // In a here-document, a line with an answer is not its end line.
  if (scanner->here_document == HERE_LINES) scanner->here_line_length = SCAN_WORD + 1;
  // In a word, quoted, whatever it holds.
  else if (is_script_frame(top_frame(*scanner))) {
    if (!scanner->in_word) start_word(scanner);
    scanner->in_word = true;
    scanner->word_quoted = true;
    scanner->word_expanded = true;
  }
  scanner->before_last = scanner->last;
  scanner->last = 0;
}

bool text_reevaluates(const quoting_scanner& scanner) {
  if (scanner.dialect == shell_dialect::windows_cmd) return scanner.cmd.refused;
  return scanner.reevaluates;
}

answer_context context_of(const quoting_scanner& s) {
  if (s.lost) return answer_context::unsafe;
  switch (s.dialect) {
    case shell_dialect::posix_sh: {
      // The answer is written as an expansion of its variable, which the
      // shell never reads as code wherever it expands parameters: what
      // counts is the quoting state of the innermost script around it.
      if (s.comment) return answer_context::outside_quotes;
      if (s.backslash || s.backquote_backslash || s.dollar || s.reevaluates ||
          s.arithmetic_word || s.here_document == HERE_WORD)
        return answer_context::unsafe;
      bool resolved = false;
      answer_context context = answer_context::outside_quotes;
      // A here-document's lines are expanded as text in double quotes are
      // (a " stands for itself there); with a quoted end word not at all.
      if (s.here_document == HERE_LINES) {
        if (s.here_quoted || s.here_expanded) return answer_context::unsafe;
        context = answer_context::double_quoted;
        resolved = true;
      }
      for (int i = s.depth - 1; i >= 0; --i) {
        answer_context here = answer_context::unsafe;
        switch (s.frames[i]) {
          case SINGLE_QUOTES: here = answer_context::single_quoted; break;
          case DOUBLE_QUOTES: here = answer_context::double_quoted; break;
          case COMMAND_SUB:
          case BACKQUOTES: here = answer_context::outside_quotes; break;  // a script of its own
          case CASE_COMMAND:
            if (s.counts[i] != CASE_BODY) return answer_context::unsafe;
            // Some shells end a $(...) at the ) of a pattern in it.
            for (int j = 0; j < i; ++j)
              if (s.frames[j] == COMMAND_SUB) return answer_context::unsafe;
            continue;
          case PARAMETER:
            // The word of ${x:-word} and the like is expanded as the
            // text around the ${ is.
            if (s.counts[i] != PARAMETER_WORD) return answer_context::unsafe;
            continue;
          default: return answer_context::unsafe;  // arithmetic, $'...'
        }
        if (!resolved) context = here;
        resolved = true;
      }
      return context;
    }
    case shell_dialect::windows_cmd:
      if (cmd_runtime_differs(s.cmd)) return answer_context::unsafe;
      return context_of_place(cmd_place_of(s.cmd));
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
