// The launcher's decisions, apart from the processes and the file system:
// its command line, the yes-or-no settings of the environment, the lines of
// talvern-run.conf, the entry number and the switches for the first menu,
// whether a menu place is trusted and whether its source is compiled, taken
// on the status of what was opened. The cycle (cycle.h) gathers the facts
// and acts on the answers; the tests ask these functions directly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace launcher {

constexpr const char PROGRAM_NAME[] = "talvern-run";

// ---- The command line ----------------------------------------------------------

struct options {
  bool safe_answers = false;
  bool allow_command = false;
  bool no_compile = false;
  bool have_menu_dir = false;
  std::string menu_dir;
  bool lines = false;
  bool cursor_on_bar = false;
  bool no_mouse = false;
  std::vector<std::string> words;  // after the options: the number, the switches, or -c ...
};

enum class options_outcome { run, help, version, failed };

// Reads the options (before the first word that is not one, or after
// "--"); a failure leaves its message (without the program's name) in
// `message`.
options_outcome read_options(int argc, const char* const* argv, options& read, std::string& message);

// The usage text of --help.
extern const char USAGE[];

// A yes-or-no setting of the environment: unset is no; 1, yes, true, on and
// 0, no, false, off in any case; anything else (an empty value too) fails
// with the message.
enum class yes_no { yes, no, invalid };
yes_no environment_setting(const char* name, const char* value, std::string& message);

// ---- talvern-run.conf -------------------------------------------------------------

struct conf_settings {
  bool safe_answers = false;
  bool no_compile = false;
  bool allow_command = false;
};
// Reads the file's bytes: one setting a line, "#" starting a comment, a CR
// before the line end allowed; words are separated by blanks and tabs. A
// NUL byte is a byte of its word (so "safe-\0answers" is no setting). False
// on the first line that is not a setting, with its number and words.
bool read_conf(const char* bytes, size_t length, conf_settings& settings, int& line_number,
               std::string& setting);

// ---- The first menu's words ---------------------------------------------------------

// The entry number goes first wherever it stands; a second number, or a
// word that is neither a number nor one of -1 -2 -x -s -b (either case),
// fails with the message.
bool first_menu_words(const std::vector<std::string>& words, std::vector<std::string>& arguments,
                      std::string& message);
// Whether the talvern started with these words writes MENUSUB1.BAT: the
// last word beginning with -1 or -2 decides, -1 by default.
bool writes_batch_one(const std::vector<std::string>& arguments);

// ---- Trust --------------------------------------------------------------------------

// What was found of one name: its own status (a link or not) and, for a
// link, the status of what it names. `group_alone` tells whether the user
// is the only member of the file's group (for a group write bit).
struct name_facts {
  bool present = false;        // the name stands in the directory
  file_status own{};           // its own status
  bool own_group_alone = false;
  bool target_present = false; // a link naming something
  file_status target{};
  bool target_group_alone = false;
  bool readable = true;        // the owner could be read
  std::string own_owner, target_owner;  // the owners' names
};

struct place_facts {
  file_status directory{};
  bool directory_group_alone = false;
  std::string directory_owner;
  name_facts files[3];  // TALVERN.DAT, TALVERN.TXT, talvern-run.conf
};

extern const char* const MENU_FILES[3];

// Whether others than the user (and root, who may write anything) may
// write what has this status.
bool others_may_write(const file_status& status, bool group_alone);

// Why a place found by search is passed over ("the directory belongs to
// alice", ...), or an empty text when it is trusted: the directory and its
// menu files (a link, and the file it names) belong to the user or to root,
// and nobody else may write any of them.
std::string distrust_reason(const place_facts& facts, unsigned user);

// Why a source is not compiled automatically, or an empty text: the user
// owns the source (a link and the file it names) and the directory, nobody
// else may write either, and the data file is a regular file or absent.
// `source_owner` is set to the name shown in the message.
std::string no_compile_reason(const place_facts& facts, unsigned user, std::string& source_owner);

// Whether the compiler's messages hold anything besides its size line
// ("Final file size, Nk"), line by line.
bool compiler_reported(const std::string& output);

// The name of a signal as the shell's kill -l gives it ("KILL"), or its
// number.
std::string signal_name(int signal_number);

// The text with its control characters in the visible form.
std::string shown(const std::string& text);

}  // namespace launcher
