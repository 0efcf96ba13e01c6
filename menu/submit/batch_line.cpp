#include "menu/submit/batch_line.h"

#include <climits>
#include <cstring>

#include "common/data_format.h"
#include "menu/submit/submit_text.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Room for the encoded answers that check_lines walks over (answers are
// far shorter than this; a longer one is measured but not scanned).
constexpr int ENCODED_ROOM = 4 * LINE_BUFFER_SIZE + 2;

}  // namespace

// submit->scan is left alone. Since line_scanner starts from it, it has to hold the quoting state
// at the start of the line now being built.
void clear_line(submission* submit) {
  submit->line_buffer[0] = 0;
  submit->line_length = 0;
}

bool append_byte(submission* submit, uint8_t b) {
  if (submit->line_length >= LINE_LIMIT) return false;
  submit->line_buffer[submit->line_length++] = static_cast<char>(b);
  submit->line_buffer[submit->line_length] = 0;
  if (submit->safe_answers && b != OMITTED_BYTE) quoting::scan_byte(&submit->scan, b);
  return true;
}

bool append_text(submission* submit, const char* text) {
  size_t length = std::strlen(text);
  // All or nothing: a text that does not fit leaves the line unchanged. The cast relies on
  // line_length not exceeding LINE_LIMIT, as a negative difference would become a huge size.
  if (length > static_cast<size_t>(LINE_LIMIT - submit->line_length)) return false;
  std::memcpy(submit->line_buffer + submit->line_length, text, length + 1);
  submit->line_length += static_cast<int>(length);
  return true;
}

line_check check_lines(const submission* submit, const uint8_t* text, int length, check_start start,
                       int slot, const char* candidate) {
  const bool at_prompt = start == check_start::prompt;
  const bool at_line_start = start == check_start::line_start;
  const bool safe = submit->safe_answers;
  // null: the slot inserts nothing.
  const char* known[ANSWER_SLOTS];
  for (int i = 0; i < ANSWER_SLOTS; ++i) known[i] = submit->answers[i];
  bool variable_live = slot >= 0;
  quoting::quoting_scanner scan = line_scanner(submit);
  quoting::answer_context prompt_context = quoting::context_of(scan);
  int prompt_frame = safe ? quoting::encoded_frame_bytes(ANSWER_DIALECT, prompt_context) : 0;
  if (prompt_frame < 0) prompt_frame = 0;
  line_check result = {true, true, INT_MAX};
  int uses = 0;    // the variable's uses on this line, without a candidate
  int frames = 0;  // and the quotes that they take
  bool written = length > 0;  // the line has bytes, so it will be written
  bool percent_on_line = false;  // an answer with a % on this line
  int answers_seen = 0;

  // Appends an answer to the line as submit_entry will, and reads it.
  auto insert = [&](const char* answer) {
    int bytes = static_cast<int>(std::strlen(answer));
    if (!safe) {
      length += bytes;
      if (bytes > 0) written = true;
      return;
    }
    quoting::answer_context context = quoting::context_of(scan);
    char encoded[ENCODED_ROOM + 1];
    int n = quoting::encode_answer(ANSWER_DIALECT, context, answer, encoded, ENCODED_ROOM);
    if (n < 0) {
      result.safe = false;
      return;
    }
    // Written for its place, an answer leaves the quoting state as an
    // empty one does.
    if (n > ENCODED_ROOM) quoting::encode_answer(ANSWER_DIALECT, context, "", encoded, ENCODED_ROOM);
    quoting::scan_answer(&scan, encoded);
    if (std::strchr(answer, '%')) percent_on_line = true;
    ++answers_seen;
    length += n;
    if (n > 0) written = true;
  };
  auto use_variable = [&] {
    if (candidate) {
      insert(candidate);
      return;
    }
    ++uses;
    int before = length;
    insert("");
    frames += length - before;
    length = before;
  };
  auto finish_line = [&] {
    if (length + frames > LINE_LIMIT) result.fits = false;
    // cmd.exe runs each side of a pipe in a cmd /c of its own, which
    // expands % again: no answer there may hold one.
    if (safe && ANSWER_DIALECT == quoting::shell_dialect::windows_cmd && percent_on_line &&
        scan.cmd.pipe)
      result.safe = false;
    percent_on_line = false;
    if (uses > 0) {
      int free = LINE_LIMIT - length - frames + uses * prompt_frame;
      int room = free > 0 ? free / uses : 0;
      if (room < result.room) result.room = room;
    }
    if (written || frames > 0) quoting::scan_byte(&scan, '\n');
  };
  if (at_prompt) use_variable();
  submit_text_reader reader = read_submit_text(text, at_line_start);
  for (;;) {
    submit_item item = next_submit_item(&reader);
    if (item.kind == submit_item_kind::end) break;
    switch (item.kind) {
      case submit_item_kind::line_end:
        finish_line();
        length = 0;
        uses = 0;
        frames = 0;
        written = false;
        break;
      case submit_item_kind::prompt:
        // That prompt's answer is not known yet: empty for now, and its own
        // prompt limits it when it is asked.
        insert("");
        if (item.slot >= 0) {
          if (item.slot == slot) variable_live = false;
          known[item.slot] = "";
        }
        break;
      case submit_item_kind::answer:
        if (item.slot >= 0) {
          if (item.slot == slot && variable_live)
            use_variable();
          else if (known[item.slot])
            insert(known[item.slot]);
        }
        break;
      case submit_item_kind::literal:
        ++length;
        written = true;
        if (item.byte != OMITTED_BYTE) quoting::scan_byte(&scan, item.byte);
        break;
      case submit_item_kind::end: break;
    }
  }
  finish_line();
  // A text that evaluates values as code again anywhere (or whose answers
  // run into each other as the program's runtime splits its arguments)
  // makes every answer of it unsafe, also those read before.
  if (safe && answers_seen > 0 && quoting::text_reevaluates(scan)) result.safe = false;
  return result;
}

bool safe_answers_wanted(const submission* submit) {
  return submit->menus->settings->safe_answers;
}

quoting::quoting_scanner line_scanner(const submission* submit) { return submit->scan; }

quoting::answer_context answer_context_here(const submission* submit) {
  if (!submit->safe_answers) return quoting::answer_context::outside_quotes;
  return quoting::context_of(line_scanner(submit));
}

int answer_character_bytes(const submission* submit, char c) {
  if (!submit->safe_answers) return 1;
  return quoting::encoded_char_bytes(ANSWER_DIALECT, answer_context_here(submit), c);
}

int answer_frame_bytes(const submission* submit) {
  if (!submit->safe_answers) return 0;
  return quoting::encoded_frame_bytes(ANSWER_DIALECT, answer_context_here(submit));
}

int inserted_length(const submission* submit, const char* answer) {
  if (!submit->safe_answers) return static_cast<int>(std::strlen(answer));
  return quoting::encoded_length(ANSWER_DIALECT, answer_context_here(submit), answer);
}

namespace {

// Notes where the bytes [start, line_length) of the line being built, just
// appended as an answer, stand in the line as it will be written (without
// the bytes that are left out of it).
void note_answer_place(submission* submit, int start) {
  int length = submit->line_length - start;
  int written = 0;
  for (int i = 0; i < start; ++i)
    if (static_cast<uint8_t>(submit->line_buffer[i]) != OMITTED_BYTE) ++written;
  note_answer_span(submit, submit->command_lines, written, length);
}

}  // namespace

void note_answer_span(submission* submit, int line, int start, int length) {
  if (length <= 0) return;
  if (submit->answer_place_count >= choicenote::MAX_SPANS) {
    submit->places_lost = true;
    return;
  }
  submit->answer_places[submit->answer_place_count++] = {
      static_cast<uint16_t>(line), static_cast<uint16_t>(start), static_cast<uint16_t>(length)};
}

bool append_answer(submission* submit, const char* answer) {
  int start = submit->line_length;
  if (!submit->safe_answers) {
    if (!append_text(submit, answer)) return false;
    note_answer_place(submit, start);
    return true;
  }
  int room = LINE_LIMIT - submit->line_length;
  char* at = submit->line_buffer + submit->line_length;
  int length = quoting::encode_answer(ANSWER_DIALECT, answer_context_here(submit), answer, at, room);
  if (length < 0 || length > room) return false;
  submit->line_length += length;
  quoting::scan_answer(&submit->scan, at);
  // A file of variables holds no answer in its command lines: the places of
  // the answers are those of the assignments (submit.cpp).
  if (ANSWER_DIALECT != quoting::shell_dialect::posix_sh) note_answer_place(submit, start);
  return true;
}

int answer_room(const submission* submit, const uint8_t* rest, int slot, int length) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = NO_VARIABLE_SLOT;
  line_check check = check_lines(submit, rest, length, check_start::prompt, slot, nullptr);
  return check.room;
}

bool answer_fits(const submission* submit, const uint8_t* rest, int slot, const char* candidate) {
  if (slot < 0 || slot >= ANSWER_SLOTS) slot = NO_VARIABLE_SLOT;
  line_check check =
      check_lines(submit, rest, submit->line_length, check_start::prompt, slot, candidate);
  return check.fits && check.safe;
}

}  // namespace talvern
