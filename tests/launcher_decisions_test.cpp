// The launcher's decisions, in-process: its options, the yes-or-no settings
// of the environment, the lines of talvern-run.conf, the first menu's
// words, the trust in a menu place and the automatic compile (on the status
// records that the cycle takes from what it opened), the compiler's
// messages, and the batch files read through the menu's own definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/batch_lines.h"
#include "launcher/decisions.h"

namespace {

using namespace launcher;

// The user the launcher runs as in most of these cases. The owner name that goes with it never
// shows up in an expected reason, because a place of this user is reported as "yours".
constexpr unsigned USER = 1000;
constexpr unsigned OTHER = 1001;

// The mode carries just the permission and special bits, since the type sits in its own flag. The
// gid is the same for every directory here; whether its group holds the user alone is told
// separately, through place().
file_status directory_of(unsigned uid, unsigned mode) {
  file_status s{};
  s.is_directory = true;
  s.uid = uid;
  s.gid = 50;
  s.mode = mode;
  return s;
}

// A plain file has just its own status: the target fields stay untouched, in contrast to
// link_to().
name_facts file_of(unsigned uid, unsigned mode) {
  name_facts f;
  f.present = true;
  f.own.is_regular = true;
  f.own.uid = uid;
  f.own.mode = mode;
  f.own_owner = uid == 0 ? "root" : uid == USER ? "victim" : "other";
  return f;
}

// Keeps the link's own status apart from its target's, so a test can give them different owners.
// The link itself gets mode 0777, as symbolic links usually show, and those bits must not count as
// write access: the rows that use it expect a reason about the target or about the link being one.
name_facts link_to(unsigned link_uid, unsigned target_uid, unsigned target_mode) {
  name_facts f;
  f.present = true;
  f.own.is_link = true;
  f.own.uid = link_uid;
  f.own.mode = 0777;
  f.own_owner = link_uid == 0 ? "root" : link_uid == USER ? "victim" : "other";
  f.target_present = true;
  f.target.is_regular = true;
  f.target.uid = target_uid;
  f.target.mode = target_mode;
  f.target_owner = target_uid == 0 ? "root" : target_uid == USER ? "victim" : "other";
  return f;
}

struct trust_case {
  const char* what;
  place_facts facts;
  const char* reason;  // "" when trusted
};

place_facts place(file_status directory, bool group_alone, name_facts data = {}, name_facts source = {},
                  name_facts conf = {}) {
  place_facts p;
  p.directory = directory;
  p.directory_group_alone = group_alone;
  p.directory_owner = directory.uid == 0 ? "root" : directory.uid == USER ? "victim" : "other";
  p.files[0] = data;
  p.files[1] = source;
  p.files[2] = conf;
  return p;
}

// The modes are octal. 02775 is setgid plus 0775, whose group write bit 0020 makes the directory
// distrusted unless the group holds the user alone; the same mode gives "" once that flag is set.
// 01777 adds the sticky bit, which does not excuse the write bits. In the user's sticky directory
// with a foreign file both rules are broken, and the owner of the file is what gets reported.
TEST(LauncherTrustTest, APlaceIsTrustedOnlyWhenNobodyElseMayWriteItOrItsFiles) {
  // 0664 has the group write bit 0020 set. The copy below differs in own_group_alone alone, so the
  // two rows that use them show that this flag by itself turns the refusal into trust.
  name_facts group_writable = file_of(USER, 0664);
  name_facts group_writable_alone = group_writable;
  group_writable_alone.own_group_alone = true;
  const trust_case cases[] = {
      {"own 0755 directory and files", place(directory_of(USER, 0755), false, file_of(USER, 0644)), ""},
      {"root's 0755 directory", place(directory_of(0, 0755), false, file_of(0, 0644)), ""},
      {"another user's directory", place(directory_of(OTHER, 0755), false, file_of(OTHER, 0644)),
       "the directory belongs to other"},
      {"root's sticky directory", place(directory_of(0, 01777), false, file_of(0, 0644)),
       "the directory belongs to root, but others may write it"},
      {"the user's own team directory (2775)", place(directory_of(USER, 02775), false, file_of(USER, 0644)),
       "the directory is yours, but others may write it"},
      {"a group of the user alone may write it", place(directory_of(USER, 02775), true, file_of(USER, 0644)),
       ""},
      {"another's file in the user's sticky directory",
       place(directory_of(USER, 01777), false, file_of(OTHER, 0644)), "TALVERN.DAT belongs to other"},
      {"a data file the group may write", place(directory_of(USER, 0755), false, group_writable),
       "TALVERN.DAT is yours, but others may write it"},
      {"a data file of a group of the user alone", place(directory_of(USER, 0755), false, group_writable_alone),
       ""},
      {"a data file all may write", place(directory_of(0, 0755), false, file_of(0, 0666)),
       "TALVERN.DAT belongs to root, but others may write it"},
      {"another user's source", place(directory_of(USER, 0755), false, {}, file_of(OTHER, 0644)),
       "TALVERN.TXT belongs to other"},
      {"another user's conf", place(directory_of(0, 0755), false, file_of(0, 0644), {}, file_of(OTHER, 0644)),
       "talvern-run.conf belongs to other"},
      {"a link to another user's file", place(directory_of(USER, 0755), false, link_to(USER, OTHER, 0644)),
       "TALVERN.DAT is a link to a file of other"},
      {"a link to a file others may write", place(directory_of(USER, 0755), false, link_to(USER, USER, 0666)),
       "TALVERN.DAT is a link to a file that others may write"},
  };
  // Each row is streamed with its description, so a failure names the case instead of just two
  // differing strings.
  for (const trust_case& c : cases)
    EXPECT_EQ(distrust_reason(c.facts, USER), c.reason) << c.what;
}

TEST(LauncherTrustTest, TheOwnersComeBeforeTheWriteBitsAsTheMessagesAlwaysSaid) {
  // Root in a team directory of its own whose source another user wrote:
  // the foreign source is named, not the group's write bit.
  place_facts team = place(directory_of(0, 02775), false, file_of(0, 0644), file_of(OTHER, 0644));
  // The user asking is 0 here, so the directory and the data file count as the user's own. Only
  // the group bit of 02775 and the source of OTHER are left to object to.
  EXPECT_EQ(distrust_reason(team, 0), "TALVERN.TXT belongs to other");
}

// Compiling asks for more than trust does. A root directory with 0755 is trusted above but refused
// here, since the directory must belong to the user, and a data file that is a link is refused
// even when its target is the user's own file with mode 0644.
TEST(LauncherCompileTest, OnlyTheUsersOwnSourceInAPlaceNobodyElseMayWriteIsCompiled) {
  struct compile_case {
    const char* what;
    place_facts facts;
    const char* reason;
  };
  // Owner and mode stay those of an acceptable file and just the type flags change, so the refusal
  // can come from nothing but the type.
  name_facts fifo = file_of(USER, 0644);
  fifo.own.is_regular = false;
  fifo.own.is_fifo = true;
  const compile_case cases[] = {
      {"own source and directory", place(directory_of(USER, 0755), false, file_of(USER, 0644), file_of(USER, 0644)),
       ""},
      {"another's source", place(directory_of(USER, 0755), false, {}, file_of(OTHER, 0644)),
       "the source is not yours"},
      {"another's directory", place(directory_of(0, 0755), false, {}, file_of(USER, 0644)),
       "the directory is not yours (owner: root)"},
      {"a linked data file", place(directory_of(USER, 0755), false, link_to(USER, USER, 0644), file_of(USER, 0644)),
       "TALVERN.DAT is a symbolic link"},
      {"a FIFO as data file", place(directory_of(USER, 0755), false, fifo, file_of(USER, 0644)),
       "TALVERN.DAT is not a regular file"},
      {"a team directory of the user's own", place(directory_of(USER, 02775), false, {}, file_of(USER, 0644)),
       "others may write the directory"},
      {"a source the group may write", place(directory_of(USER, 0755), false, {}, file_of(USER, 0664)),
       "others may write the source"},
  };
  for (const compile_case& c : cases) {
    // An output of the call, declared anew for each row. The test compares the returned reason and
    // leaves this value unchecked.
    std::string owner;
    EXPECT_EQ(no_compile_reason(c.facts, USER, owner), c.reason) << c.what;
  }
}

TEST(LauncherSettingsTest, ConfLinesAndNulBytes) {
  struct conf_case {
    std::string text;
    bool ok;
    int line;
    const char* setting;
  };
  const conf_case cases[] = {
      {"safe-answers\n", true, 1, ""},
      {"# comment\n\n  no-compile  # why\r\nallow-command", true, 3, ""},
      {"safe_answers\n", false, 1, "safe_answers"},
      {"\nsafe answers\n", false, 2, "safe answers"},
      {std::string("safe-\0answers\n", 14), false, 1, ""},
  };
  for (const conf_case& c : cases) {
    // New settings for each row, so that nothing an earlier text switched on carries over.
    conf_settings settings;
    int line = 0;
    std::string setting;
    EXPECT_EQ(read_conf(c.text.data(), c.text.size(), settings, line, setting), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(line, c.line) << c.text;
      // An empty expected setting means that the word is not compared in this loop. The row with
      // the NUL byte uses this, and its word is checked after the loop.
      if (*c.setting) {
        EXPECT_EQ(setting, c.setting);
      }
    }
  }
  // The NUL byte stays in the word, shown visibly.
  conf_settings settings;
  int line = 0;
  std::string setting;
  // The length is given because construction from the literal alone would stop at the NUL and
  // leave "safe-". It is 5 + 1 + 7 = 13 characters, one fewer than in the table, which has a
  // newline at the end.
  std::string text("safe-\0answers", 13);
  ASSERT_FALSE(read_conf(text.data(), text.size(), settings, line, setting));
  // Were the NUL byte dropped, the word would read "safe-answers", which the first row of the
  // table accepts.
  EXPECT_FALSE(settings.safe_answers);
  EXPECT_EQ(shown(setting), "safe-^@answers");
}

// A null value, meaning an unset variable, counts as no, while a variable set to the empty string
// is invalid. Case does not matter, as "YeS" shows. The message is compared right after the
// invalid call, because all calls share the one string.
TEST(LauncherSettingsTest, EnvironmentValues) {
  std::string message;
  EXPECT_EQ(environment_setting("X", nullptr, message), yes_no::no);
  EXPECT_EQ(environment_setting("X", "YeS", message), yes_no::yes);
  EXPECT_EQ(environment_setting("X", "off", message), yes_no::no);
  EXPECT_EQ(environment_setting("X", "", message), yes_no::invalid);
  EXPECT_EQ(message, "X=\"\" is neither yes nor no (1, yes, true, on or 0, no, false, off); nothing is started");
}

// The number moves to the front and the other words keep their order: -s -2 3 -b becomes 3 -s -2
// -b. The word -2 is a switch and not a second number, whereas "2 3" has two numbers and is
// refused.
TEST(LauncherWordsTest, TheNumberGoesFirstAndOtherWordsAreRefused) {
  struct words_case {
    std::vector<std::string> words;
    std::vector<std::string> arguments;  // empty with a refusal
    bool ok;
  };
  const words_case cases[] = {
      {{"-x", "2"}, {"2", "-x"}, true},
      {{"-s", "-2", "3", "-b"}, {"3", "-s", "-2", "-b"}, true},
      {{"2", "3"}, {}, false},
      {{"-xj"}, {}, false},
      {{"files"}, {}, false},
  };
  for (const words_case& c : cases) {
    std::vector<std::string> arguments;
    std::string message;
    EXPECT_EQ(first_menu_words(c.words, arguments, message), c.ok);
    if (c.ok) {
      EXPECT_EQ(arguments, c.arguments);
    }
  }
  // With -1 followed by -2 the answer is no; with neither of them it is yes, so a bare -x still
  // gets the default.
  EXPECT_FALSE(writes_batch_one({"3", "-1", "-2"}));
  EXPECT_TRUE(writes_batch_one({"-x"}));
}

// The "--" ends the options and is itself left out of the words. What follows is taken as it
// stands, so --lines becomes a word and read.lines stays unset.
TEST(LauncherOptionsTest, OptionsEndAtTheFirstOtherWord) {
  const char* argv[] = {"talvern-run", "--menu-dir", "m", "--no-mouse", "--", "--lines", "2"};
  options read;
  std::string message;
  ASSERT_EQ(read_options(7, argv, read, message), options_outcome::run);
  EXPECT_EQ(read.menu_dir, "m");
  EXPECT_TRUE(read.no_mouse);
  EXPECT_FALSE(read.lines);
  EXPECT_EQ(read.words, (std::vector<std::string>{"--lines", "2"}));
  const char* bad[] = {"talvern-run", "--bogus", "--help"};
  options other;
  // Reading stops at the unknown option, so the --help after it does not change the outcome to
  // anything but failed.
  EXPECT_EQ(read_options(3, bad, other, message), options_outcome::failed);
  EXPECT_EQ(message, "unknown option --bogus (talvern-run --help lists the options)");
}

TEST(LauncherCompilerTest, OnlyTheSizeLineIsNotWorthReading) {
  EXPECT_FALSE(compiler_reported(""));
  EXPECT_FALSE(compiler_reported("Final file size, 2k\n"));
  // A blank line in front of the size line is already enough to count as a report; the size line
  // is ignored just when it is the whole output.
  EXPECT_TRUE(compiler_reported("\nFinal file size, 2k\n"));
  EXPECT_TRUE(compiler_reported("Expected a string at line 1\nFinal file size, 2k\n"));
  EXPECT_EQ(signal_name(9), "KILL");
}

// Formats both closing lines, reads them back and expects the same values. The number 4 is padded
// to "04", and the two flags become -x and -1.
TEST(LauncherBatchTest, TheBatchFileIsReadThroughTheDefinitionThatWritesIt) {
  char restart[batchfile::LINE_ROOM];
  char chain[batchfile::LINE_ROOM];
  batchfile::format_restart_line({4, true, true}, restart);
  batchfile::format_chain_line(true, chain);
  EXPECT_STREQ(restart, "talvern 04 -x -1");
  EXPECT_STREQ(chain, "IF NOT ERRORLEVEL 1 MENUSUB1");
  // The formatted lines carry no line ending, so the CR LF pairs are added here.
  std::string file = std::string("Echo off\r\nls -l\r\necho 'a b'\r\n") + restart + "\r\n" + chain + "\r\n";
  batchfile::batch_text batch{};
  ASSERT_TRUE(batchfile::read_batch_text(file.data(), file.size(), &batch));
  // Built with an explicit length from the reader's count. The first line and the two closing
  // lines are taken off, and each command is left ending in a plain newline instead of CR LF.
  EXPECT_EQ(std::string(batch.commands, batch.commands_length), "ls -l\necho 'a b'\n");
  EXPECT_EQ(batch.restart.entry_number, 4);
  EXPECT_TRUE(batch.restart.expert_mode);
  EXPECT_TRUE(batch.restart.next_writes_one);
  EXPECT_TRUE(batch.chain_names_one);
  // Each text fails at the part named beside it. The first line is matched with its case, so "echo
  // off" is refused, and the restart and chain lines must match to their end: a further command
  // after ";" or "&&" refuses the whole file.
  const char* refused[] = {
      "Echo off\r\ntalvern -x -1\r\n",                                        // no chain line
      "echo off\r\ntalvern -x -1\r\nIF NOT ERRORLEVEL 1 MENUSUB1\r\n",          // first line
      "Echo off\r\ntalvern -x -1; id\r\nIF NOT ERRORLEVEL 1 MENUSUB1\r\n",      // restart line
      "Echo off\r\ntalvern -x -1\r\nIF NOT ERRORLEVEL 1 MENUSUB1 && id\r\n",  // chain line
  };
  for (const char* text : refused) {
    std::string copy = text;
    EXPECT_FALSE(batchfile::read_batch_text(copy.data(), copy.size(), &batch)) << text;
  }
  // The length is 10 for "Echo off" with its CR LF, 3 for x, NUL and y, and 2 for the last CR LF,
  // 15 in all. Without it the string would end after the x and the text would test something else.
  // The closing lines are valid, so the NUL is the reason for the refusal.
  std::string with_nul = std::string("Echo off\r\nx\0y\r\n", 15) + restart + "\r\n" + chain + "\r\n";
  EXPECT_FALSE(batchfile::read_batch_text(with_nul.data(), with_nul.size(), &batch));
}

}  // namespace
