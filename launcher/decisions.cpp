/*
 * Turns facts the caller has already gathered into decisions: command-line words, the bytes of the
 * settings file, owners and modes of files, the compiler's output. Verdicts come back as return
 * values and texts, and the caller does the printing. The command line passes through
 * read_options, whose leftover words first_menu_words sorts into talvern's arguments;
 * writes_batch_one then tells from those which batch file to expect. distrust_reason and
 * no_compile_reason judge the same place_facts, and an empty string from either means no
 * objection.
 */
#include "launcher/decisions.h"

#include <signal.h>
#include <string.h>

#include <cstring>

#include "common/visible_text.h"

namespace launcher {

const char USAGE[] =
    "Usage: talvern-run [options] [--] [number] [-1|-2] [-x|-s] [-b]\n"
    "Runs the menu talvern, the commands chosen in it, and the menu again,\n"
    "until Escape.\n"
    "\n"
    "Options:\n"
    "  --menu-dir DIR      the menu directory (also --menu-dir=DIR); without it:\n"
    "                      the current directory if it holds TALVERN.DAT or\n"
    "                      TALVERN.TXT, else $XDG_CONFIG_HOME/talvern, else each\n"
    "                      $XDG_CONFIG_DIRS/talvern, else talvern's PATH search\n"
    "  --no-compile        do not run dreskal on a changed TALVERN.TXT\n"
    "  --safe-answers      every typed answer reaches the shell as one literal word\n"
    "  --allow-command     carry out -c COMMAND (refused by default)\n"
    "  --lines             the menu as numbered lines and plain questions, for a\n"
    "                      screen reader or a simple terminal\n"
    "  --cursor-on-bar     the terminal's cursor on the highlighted entry\n"
    "  --no-mouse          no mouse reports\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "The number (anywhere among the switches) opens that main-menu entry at once;\n"
    "-x expert mode, -s no expert mode, -b monochrome. Exit code 0 after Escape,\n"
    "1 after a failure. See talvern-run(1).\n";

// The order is relied on: facts_of in cycle.cpp fills facts.files[i] from MENU_FILES[i], and
// no_compile_reason takes index 0 as the data file and 1 as the source.
const char* const MENU_FILES[3] = {"TALVERN.DAT", "TALVERN.TXT", "talvern-run.conf"};

options_outcome read_options(int argc, const char* const* argv, options& read, std::string& message) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--help") return options_outcome::help;
    if (word == "--version") return options_outcome::version;
    if (word == "--menu-dir") {
      if (i + 1 >= argc) {
        message = "--menu-dir needs a directory";
        return options_outcome::failed;
      }
      read.menu_dir = argv[++i];
      read.have_menu_dir = true;
    } else if (word.rfind("--menu-dir=", 0) == 0) {
      // May leave an empty name; have_menu_dir is set all the same, so that choose_place refuses
      // it instead of searching the default places.
      read.menu_dir = word.substr(std::strlen("--menu-dir="));
      read.have_menu_dir = true;
    } else if (word == "--no-compile") {
      read.no_compile = true;
    } else if (word == "--safe-answers") {
      read.safe_answers = true;
    } else if (word == "--allow-command") {
      read.allow_command = true;
    } else if (word == "--lines") {
      read.lines = true;
    } else if (word == "--cursor-on-bar") {
      read.cursor_on_bar = true;
    } else if (word == "--no-mouse") {
      read.no_mouse = true;
    } else if (word == "--") {
      // The break skips the loop's own ++i, so "--" is stepped over here and stays out of
      // read.words.
      ++i;
      break;
    } else if (word.rfind("--", 0) == 0) {
      message = "unknown option " + word + " (talvern-run --help lists the options)";
      return options_outcome::failed;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) read.words.push_back(argv[i]);
  return options_outcome::run;
}

namespace {

// Only `value` is folded to lower case, so `word` must be given in lower case. Folding by ASCII
// range keeps the locale out of it.
bool same_letters(const char* value, const char* word) {
  size_t n = std::strlen(word);
  if (std::strlen(value) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool is_number(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// An unset variable means no, but one set to nothing matches neither list and is invalid.
// `message` is written only in that case.
yes_no environment_setting(const char* name, const char* value, std::string& message) {
  if (value == nullptr) return yes_no::no;
  if (std::strcmp(value, "1") == 0 || same_letters(value, "yes") || same_letters(value, "true") ||
      same_letters(value, "on"))
    return yes_no::yes;
  if (std::strcmp(value, "0") == 0 || same_letters(value, "no") || same_letters(value, "false") ||
      same_letters(value, "off"))
    return yes_no::no;
  message = std::string(name) + "=\"" + value +
            "\" is neither yes nor no (1, yes, true, on or 0, no, false, off); nothing is started";
  return yes_no::invalid;
}

// Settings can only be switched on here. On false, line_number and setting name the offending
// line, and settings from the lines before it are already in `settings`.
bool read_conf(const char* bytes, size_t length, conf_settings& settings, int& line_number,
               std::string& setting) {
  // The text as the shell took it: its last line ends are not lines.
  while (length > 0 && bytes[length - 1] == '\n') --length;
  size_t at = 0;
  line_number = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && bytes[end] != '\n') ++end;
    // Blank and comment lines are counted too, so the number reported is the one an editor shows.
    ++line_number;
    size_t line_end = end;
    if (line_end > at && bytes[line_end - 1] == '\r') --line_end;
    // The words, up to one that begins with "#".
    setting.clear();
    size_t p = at;
    while (p < line_end) {
      while (p < line_end && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
      if (p >= line_end) break;
      size_t word_end = p;
      while (word_end < line_end && bytes[word_end] != ' ' && bytes[word_end] != '\t') ++word_end;
      // "#" opens a comment only at the start of a word: "no-compile # x" is the setting
      // no-compile, while "no-compile#x" is one unknown word.
      if (bytes[p] == '#') break;
      if (!setting.empty()) setting += ' ';
      setting.append(bytes + p, word_end - p);
      p = word_end;
    }
    if (setting == "safe-answers")
      settings.safe_answers = true;
    else if (setting == "no-compile")
      settings.no_compile = true;
    else if (setting == "allow-command")
      settings.allow_command = true;
    else if (!setting.empty())
      return false;
    at = end + 1;
  }
  return true;
}

// The number goes first and the switches follow in the order given: "-x 3 -2" becomes "3 -x -2".
// That order matters to writes_batch_one. On failure `arguments` is left as it was.
bool first_menu_words(const std::vector<std::string>& words, std::vector<std::string>& arguments,
                      std::string& message) {
  std::string number;
  std::vector<std::string> switches;
  for (const std::string& word : words) {
    if (is_number(word)) {
      if (!number.empty()) {
        message = "two entry numbers, " + number + " and " + word +
                  "; nothing is started (one number opens that main-menu entry)";
        return false;
      }
      number = word;
      continue;
    }
    // strchr also finds the zero that ends its string, hence the separate test of word[1].
    if (word.size() == 2 && word[0] == '-' && std::strchr("12xsbXSB", word[1]) && word[1] != 0) {
      switches.push_back(word);
      continue;
    }
    message = "\"" + word +
              "\" is neither an entry number nor a switch (-1, -2, -x, -s, -b); nothing is started "
              "(talvern-run --help)";
    return false;
  }
  arguments.clear();
  if (!number.empty()) arguments.push_back(number);
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  return true;
}

// The last of -1 and -2 wins, and file one is the default: "-1 -2" gives false. run_cycle asks
// again for the arguments of each restart line.
bool writes_batch_one(const std::vector<std::string>& arguments) {
  bool one = true;
  for (const std::string& word : arguments) {
    if (word.rfind("-1", 0) == 0) one = true;
    if (word.rfind("-2", 0) == 0) one = false;
  }
  return one;
}

// With mode 0775 the answer depends on the group: false when the user is its only member. With
// 0777 it is true whatever the group.
bool others_may_write(const file_status& status, bool group_alone) {
  if (status.mode & 0002) return true;
  return (status.mode & 0020) && !group_alone;
}

namespace {

bool owner_counts(unsigned owner, unsigned user) { return owner == user || owner == 0; }

}  // namespace

// The first objection found is the one reported: owners come before write permissions.
std::string distrust_reason(const place_facts& facts, unsigned user) {
  const file_status& directory = facts.directory;
  if (directory.uid != user) {
    if (directory.uid != 0) return "the directory belongs to " + facts.directory_owner;
    if (others_may_write(directory, facts.directory_group_alone))
      return "the directory belongs to root, but others may write it";
  }
  for (int i = 0; i < 3; ++i) {
    const name_facts& file = facts.files[i];
    if (!file.present) continue;
    std::string name = MENU_FILES[i];
    // Must come before the owner test: after a refused lookup facts_of fills in no owner.
    if (!file.readable) return "the owner of " + name + " cannot be read";
    if (!owner_counts(file.own.uid, user)) return name + " belongs to " + file.own_owner;
    if (file.own.is_link && file.target_present && !owner_counts(file.target.uid, user))
      return name + " is a link to a file of " + file.target_owner;
  }
  // Nobody else may write the place or its files: another member of a
  // team directory could otherwise swap the menu while the cycle runs.
  if (directory.uid == user && others_may_write(directory, facts.directory_group_alone))
    return "the directory is yours, but others may write it";
  // A link is judged by its target's mode, since a link's own permission bits do not govern
  // writing. A link without a target has nothing to judge here.
  for (int i = 0; i < 3; ++i) {
    const name_facts& file = facts.files[i];
    if (!file.present) continue;
    std::string name = MENU_FILES[i];
    if (!file.own.is_link && others_may_write(file.own, file.own_group_alone))
      return name + (file.own.uid == user ? " is yours" : " belongs to root") + ", but others may write it";
    if (file.own.is_link && file.target_present && others_may_write(file.target, file.target_group_alone))
      return name + " is a link to a file that others may write";
  }
  return "";
}

// Stricter than distrust_reason: root's ownership is not enough, both directory and source must be
// the user's. The source must be present, as check_source makes sure before calling. source_owner
// is set whatever the verdict.
std::string no_compile_reason(const place_facts& facts, unsigned user, std::string& source_owner) {
  const name_facts& source = facts.files[1];
  const name_facts& data = facts.files[0];
  // The owner shown: the link's when it is not the user's, else the file's.
  bool link_foreign = source.own.is_link && source.own.uid != user;
  source_owner = link_foreign || !source.own.is_link ? source.own_owner : source.target_owner;
  bool owned = source.own.uid == user && (!source.own.is_link || source.target.uid == user);
  if (!owned) return "the source is not yours";
  if (facts.directory.uid != user)
    return "the directory is not yours (owner: " + facts.directory_owner + ")";
  // A missing TALVERN.DAT is no objection, as the first compile has none yet.
  if (data.present && data.own.is_link) return "TALVERN.DAT is a symbolic link";
  if (data.present && !data.own.is_regular) return "TALVERN.DAT is not a regular file";
  if (others_may_write(facts.directory, facts.directory_group_alone)) return "others may write the directory";
  const file_status& text = source.own.is_link ? source.target : source.own;
  bool alone = source.own.is_link ? source.target_group_alone : source.own_group_alone;
  if (others_may_write(text, alone)) return "others may write the source";
  return "";
}

// True as soon as one line is something other than the size line, an empty line included;
// check_source then waits for Enter so that the messages can be read. "Final file size, 12k" alone
// gives false, as does no output.
bool compiler_reported(const std::string& output) {
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    static const char start[] = "Final file size, ";
    bool size_line = line.size() > sizeof start - 1 && line.compare(0, sizeof start - 1, start) == 0 &&
                     line.back() == 'k';
    // Checks what lies between the prefix and the closing "k", which the bound i + 1 leaves out.
    for (size_t i = sizeof start - 1; size_line && i + 1 < line.size(); ++i)
      if (line[i] < '0' || line[i] > '9') size_line = false;
    if (!size_line) return true;
    at = end + 1;
  }
  return false;
}

// The abbreviation comes without "SIG", so 15 gives "TERM"; a number without a name is shown in
// digits.
std::string signal_name(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return name ? std::string(name) : std::to_string(signal_number);
}

std::string shown(const std::string& text) { return visible::text(text); }

}  // namespace launcher
