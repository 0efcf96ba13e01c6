// The command log, in-process: the log settings of talvern-run.conf, the
// record's fields read back one by one (an answer with control bytes, an
// entry path with a UTF-8 name), the answers hidden where the menu's note
// places them, records appended to a file and served to a system log
// socket of the test's own, the log files refused (a link, one that others
// may write, another user's, one with two names, not a regular file), and
// a failure told once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/choice_note.h"
#include "common/utf8.h"
#include "launcher/command_log.h"
#include "launcher/decisions.h"

namespace {

using namespace launcher;

// ---- Reading a record back ---------------------------------------------------

// A quoted field's bytes: \\ \" \^ and the visible forms taken back. A
// C1 control (\x9b) is the character U+009B in a field whose other bytes
// are UTF-8, and the byte 0x9B in one whose bytes are not.
std::string unquote(const std::string& field, bool& ok) {
  // A lone quote is both the first and the last byte, so the size test is needed beside the other
  // two. When the field fails here the loop does not run and an empty string comes back with ok
  // false.
  ok = field.size() >= 2 && field.front() == '"' && field.back() == '"';
  std::string literal;             // the bytes that stand as they are
  // The C1 controls are held back because their bytes depend on the whole field. The places count
  // bytes of the literal, not of the field: \x9b2J gives the literal 2J and one control 0x9b at
  // place 0.
  std::vector<std::pair<size_t, int>> controls;  // C1 controls, by where they go in `literal`
  // The walk starts after the opening quote and stops before the closing one, so the look ahead to
  // i + 1 stays inside the field, at worst on the closing quote.
  for (size_t i = 1; ok && i + 1 < field.size(); ++i) {
    char c = field[i];
    if (c == '\\') {
      char next = field[i + 1];
      if (next == '\\' || next == '"' || next == '^') {
        literal += next;
        ++i;
      } else if (next == 'x' && i + 3 < field.size()) {
        controls.emplace_back(literal.size(), std::stoi(field.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        ok = false;
      }
    } else if (c == '^') {
      char next = field[i + 1];
      // A caret form is the control byte plus 64: ^[ is 91 - 64 = 27, the escape byte. DEL is
      // written ^? and needs its own case, since 63 - 64 would give -1.
      literal += next == '?' ? '\x7F' : static_cast<char>(next - 64);
      ++i;
    } else if (c == '"') {
      // A quote without a backslash would have ended the field earlier, so inside one it is an
      // error.
      ok = false;
    } else {
      literal += c;
    }
  }
  // Only the bytes written as they are decide the encoding. A field of plain ASCII counts as
  // UTF-8, so its controls become two bytes; a raw 0xFF beside \x80 makes the literal invalid, and
  // \x80 goes back as one byte.
  bool as_utf8 = utf8::is_valid(literal.data(), literal.size());
  std::string out;
  size_t at = 0;
  // The places rise or stay equal because the literal only grows. Two controls side by side have
  // the same place, so the piece between them is empty and their order is kept.
  for (const auto& [place, value] : controls) {
    out += literal.substr(at, place - at);
    at = place;
    // U+0080 to U+009F are coded in UTF-8 as 0xC2 and then the value itself, so 0x9B becomes C2
    // 9B.
    if (as_utf8) out += '\xC2';
    out += static_cast<char>(value);
  }
  return out + literal.substr(at);
}

// The fields of a record in order: name, then the value (a quoted value
// taken back to its bytes, with `quoted` set).
struct field {
  std::string name, value;
  bool quoted;
};

// Splits the record at each = and then by the form of the value. Errors are reported without
// stopping the test, so a caller has to check the number of fields before it indexes them.
std::vector<field> fields_of(const std::string& record) {
  std::vector<field> fields;
  size_t at = 0;
  while (at < record.size()) {
    size_t equals = record.find('=', at);
    if (equals == std::string::npos) {
      ADD_FAILURE() << "no = after " << record.substr(at);
      break;
    }
    field f{record.substr(at, equals - at), "", false};
    // One past the value: the separating space, or the record's size for the last field.
    size_t end;
    if (equals + 1 < record.size() && record[equals + 1] == '"') {
      // An escape is skipped as two bytes, so the quote in \" does not end the value. The scan
      // stops on the closing quote and the step after it moves past, which lets the substring hold
      // both quotes, as unquote needs.
      end = equals + 2;
      while (end < record.size() && record[end] != '"') end += record[end] == '\\' ? 2 : 1;
      ++end;
      bool ok = false;
      f.value = unquote(record.substr(equals + 1, end - equals - 1), ok);
      EXPECT_TRUE(ok) << record;
      f.quoted = true;
    } else {
      end = record.find(' ', equals);
      if (end == std::string::npos) end = record.size();
      f.value = record.substr(equals + 1, end - equals - 1);
    }
    fields.push_back(f);
    if (end < record.size()) {
      EXPECT_EQ(record[end], ' ') << record;
    }
    // Steps over the space. After the last field this is one more than the record's size, which
    // ends the loop.
    at = end + 1;
  }
  return fields;
}

// A fixed moment, read in UTC: 4 January 2027, 09:05:07.
constexpr time_t MOMENT = 1799053507;

// Gives each test a new directory and the UTC time zone, so that MOMENT is written as the same
// text on every machine, and puts the caller's zone back afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_tz = old != nullptr;
    // The value is copied because setenv may change or free the text that getenv pointed to.
    if (had_tz) saved_tz = old;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ; not every conversion to local time reads the
    // variable again by itself.
    tzset();
    // A writable array, because mkdtemp puts the name it chose over the X characters.
    char pattern[] = "/tmp/talvern-log-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // An unset TZ means the system's zone while an empty one means UTC, so the two cases are
    // restored apart.
    if (had_tz)
      setenv("TZ", saved_tz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir;
  bool had_tz = false;
  std::string saved_tz;

  static record_facts facts() {
    record_facts f;
    f.when = MOMENT;
    f.user = "alice";
    f.terminal = "/dev/pts/3";
    f.menu_dir = "/etc/xdg/talvern";
    f.entry_known = true;
    f.entry_path = {"Syst\xC3\xA8me", "Uptime"};
    // Mixes real controls (ESC, BEL, U+009B) with typed text that looks like their visible forms.
    // The literal is split before 2J because a hexadecimal escape takes in every hexadecimal digit
    // after it, so the 2 would join \x9B.
    f.command_lines = {"uptime", "echo 'a\x1B]0;x\x07' \xC2\x9B" "2J \\x9b ^[ \"q\""};
    return f;
  }
};

// One check for the record wherever it comes from: the formatter, the log file or the system log's
// datagram. It expects the values of facts(), and its size assertion comes first because it leaves
// this function before the table is read past its end.
void expect_record_fields(const std::string& record) {
  std::vector<field> f = fields_of(record);
  ASSERT_EQ(f.size(), 7u) << record;
  const std::pair<const char*, const char*> expected[] = {
      {"time", "2027-01-04T09:05:07+0000"},
      {"user", "alice"},
      {"terminal", "/dev/pts/3"},
      {"menu", "/etc/xdg/talvern"},
      {"entry", "Syst\xC3\xA8me / Uptime"},
      {"command", "uptime"},
      {"command", "echo 'a\x1B]0;x\x07' \xC2\x9B" "2J \\x9b ^[ \"q\""},
  };
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].name, expected[i].first) << i;
    EXPECT_EQ(f[i].value, expected[i].second) << i;
    // Only the time, at index 0, is a bare word; the other six are quoted.
    EXPECT_EQ(f[i].quoted, i > 0) << i;
  }
}

// ---- The settings ------------------------------------------------------------------

TEST(LogSettingsTest, TheLogLinesOfTalvernRunConf) {
  // The last two members are compared only where the text is accepted, since the loop leaves a
  // refused row early.
  struct row {
    const char* text;
    bool ok;
    const char* log;
    bool answers;
  };
  // A later line of the same name wins, a carriage return before the line end and text after # are
  // dropped, and a log path has to start with a slash. With no log line the place stays empty, and
  // the answers are written unless turned off.
  const row rows[] = {
      {"log syslog\n", true, "syslog", true},
      {"log off\n", true, "off", true},
      {"log /var/log/menu.log\r\nlog-answers off\n", true, "/var/log/menu.log", false},
      {"log syslog\nlog off # no log after all\n", true, "off", true},
      {"log-answers off\nlog-answers on\n", true, "", true},
      {"safe-answers\n", true, "", true},
      {"log menu.log\n", false, "", true},
      {"log /a b\n", false, "", true},
      {"log\n", false, "", true},
      {"log SYSLOG\n", false, "", true},
      {"log-answers\n", false, "", true},
  };
  for (const row& r : rows) {
    std::string text = r.text;
    // New settings for each row, so that a value from one row cannot pass for the result of the
    // next.
    conf_settings settings;
    int line = 0;
    std::string setting;
    SCOPED_TRACE(r.text);
    EXPECT_EQ(read_conf(text.data(), text.size(), settings, line, setting), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(settings.log, r.log);
    EXPECT_EQ(settings.log_answers, r.answers);
  }
  // The path with a NUL byte in it is no setting.
  std::string nul("log /x\0y\n", 9);
  conf_settings settings;
  int line = 0;
  std::string setting;
  // The text was built with its length of 9 bytes, so the NUL and the bytes after it reach the
  // reader instead of ending the string.
  EXPECT_FALSE(read_conf(nul.data(), nul.size(), settings, line, setting));
}

// ---- The record ---------------------------------------------------------------------

TEST_F(LogTest, EveryFieldReadsBackWithControlBytesAndAUtf8Name) {
  std::string record = format_record(facts());
  // One line, and nothing a terminal would act on.
  for (char c : record) {
    // Where char is signed the bytes of the UTF-8 name are negative and would count as below 0x20,
    // hence the cast.
    unsigned char b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << record;
  }
  // Searched for by itself because both bytes of U+009B are above 0x7F and pass the loop, although
  // a terminal may take the character for the start of a control sequence.
  EXPECT_EQ(record.find("\xC2\x9B"), std::string::npos) << record;
  EXPECT_NE(record.find("Syst\xC3\xA8me / Uptime"), std::string::npos) << "the UTF-8 name kept as it is";
  expect_record_fields(record);
}

TEST_F(LogTest, NoTerminalAndAnUnnotedChoiceAreBareWords) {
  record_facts f = facts();
  f.terminal.clear();
  // The entry path is still filled in, so this also shows that the flag alone decides. A bare
  // unknown cannot be mistaken for an entry of that name, which would be quoted.
  f.entry_known = false;
  std::vector<field> fields = fields_of(format_record(f));
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[2].name, "terminal");
  EXPECT_EQ(fields[2].value, "none");
  EXPECT_FALSE(fields[2].quoted);
  EXPECT_EQ(fields[4].name, "entry");
  EXPECT_EQ(fields[4].value, "unknown");
  EXPECT_FALSE(fields[4].quoted);
}

TEST(QuotedFieldTest, TellsEveryTextBack) {
  // Typed look-alikes such as ^[ and \x9b must come back as typed, not as controls. C2 9B and the
  // raw 80 FF take the two ways through unquote's encoding test, and the empty text must still be
  // written with both quotes.
  const std::string texts[] = {"",          "plain",       "a \"b\" c",         "back\\slash",
                               "^[ not ESC", "\\x9b typed", "\x1B[31mred\x1B[0m", "\xC2\x9B" "2J",
                               "\x80\xFF raw", "tab\there\nline", "\x7F"};
  for (const std::string& text : texts) {
    bool ok = false;
    EXPECT_EQ(unquote(quoted_field(text), ok), text) << quoted_field(text);
    EXPECT_TRUE(ok);
  }
}

// ---- Answers hidden ------------------------------------------------------------------

choicenote::note note_of(std::vector<choicenote::answer_span> spans) {
  choicenote::note n{};
  n.title_count = 1;
  n.titles[0][0] = 'x';
  n.title_lengths[0] = 1;
  n.span_count = static_cast<int>(spans.size());
  // Nothing here compares the count with the room in the note; the tests pass at most three spans.
  for (size_t i = 0; i < spans.size(); ++i) n.spans[i] = spans[i];
  return n;
}

TEST(LoggedLinesTest, AnswersAreWrittenOrHiddenWhereTheNotePlacesThem) {
  const std::string commands = "echo secret x\nprintf %s: 'pa'\\''ss' 'pa'\\''ss'\nuptime\n";
  choicenote::note note = note_of({{0, 5, 6}, {1, 11, 10}, {1, 22, 10}});
  EXPECT_EQ(logged_lines(commands.data(), commands.size(), &note, true),
            (std::vector<std::string>{"echo secret x", "printf %s: 'pa'\\''ss' 'pa'\\''ss'", "uptime"}));
  // The starts count in the line as it was given. The second answer is still found at 22 although
  // the first has shrunk from 10 bytes to 3.
  EXPECT_EQ(logged_lines(commands.data(), commands.size(), &note, false),
            (std::vector<std::string>{"echo *** x", "printf %s: *** ***", "uptime"}));
}

TEST(LoggedLinesTest, WithoutAPlaceThatFitsEveryLineIsHidden) {
  const std::string commands = "echo secret\nuptime\n";
  // The first line has 11 bytes, so a span of 5 + 7 = 12 passes its end, and 5 to 11 overlaps 7 to
  // 9. One span that does not fit hides every line, even uptime, because none of the note's places
  // can then be relied on.
  const std::vector<std::vector<choicenote::answer_span>> bad = {
      {{2, 0, 1}},             // no such line
      {{0, 5, 7}},             // past the line's end
      {{0, 5, 6}, {0, 7, 2}},  // overlapping
      {{1, 0, 1}, {0, 5, 6}},  // out of order
      {{0, 5, 0}},             // empty
  };
  for (const auto& spans : bad) {
    choicenote::note note = note_of(spans);
    EXPECT_EQ(logged_lines(commands.data(), commands.size(), &note, false),
              (std::vector<std::string>{"***", "***"}));
    // With the answers written, the lines as they stand.
    EXPECT_EQ(logged_lines(commands.data(), commands.size(), &note, true),
              (std::vector<std::string>{"echo secret", "uptime"}));
  }
  EXPECT_EQ(logged_lines(commands.data(), commands.size(), nullptr, false),
            (std::vector<std::string>{"***", "***"}));
}

TEST(ChoiceNoteFormatTest, ReadsWhatItWritesAndNothingElse) {
  // 65535 is the largest length used here; the refused texts below hold 65536.
  choicenote::note note = note_of({{0, 5, 6}, {12, 300, 65535}});
  // The name has 10 bytes, two of them for the accented letter. Its line feed and escape byte show
  // why names are written in hexadecimal: a raw line feed would break the note's lines.
  std::memcpy(note.titles[0], "Syst\xC3\xA8me\n\x1B", 10);
  note.title_lengths[0] = 10;
  note.title_count = 2;
  note.title_lengths[1] = 0;
  char text[choicenote::NOTE_ROOM];
  size_t length = choicenote::format_note(note, text, sizeof text);
  ASSERT_GT(length, 0u);
  std::string written(text, length);
  EXPECT_EQ(written, "talvern-choice\ntitle 53797374c3a86d650a1b\ntitle \nanswer 0 5 6\nanswer 12 300 65535\nend\n");
  choicenote::note read{};
  ASSERT_TRUE(choicenote::read_note(written.data(), written.size(), &read));
  EXPECT_EQ(read.title_count, 2);
  EXPECT_EQ(std::string(read.titles[0], read.title_lengths[0]), "Syst\xC3\xA8me\n\x1B");
  // An empty name still counts as a name: its line is kept with nothing after the space.
  EXPECT_EQ(read.title_lengths[1], 0u);
  ASSERT_EQ(read.span_count, 2);
  EXPECT_EQ(read.spans[1].line, 12);
  EXPECT_EQ(read.spans[1].start, 300);
  EXPECT_EQ(read.spans[1].length, 65535);
  const std::string bad[] = {
      "",
      "talvern-choice\n",                                    // not whole
      "talvern-choice\nend\nend\n",                          // more after the end
      "talvern-choice\ntitle 4\nend\n",                      // half a byte
      "talvern-choice\ntitle 4G\nend\n",                     // not hexadecimal
      "talvern-choice\ntitle 41\ntitle 42\ntitle 43\nend\n", // three names
      "talvern-choice\nanswer 0 5\nend\n",                   // a number short
      "talvern-choice\nanswer 0 5 65536\nend\n",             // too big
      "talvern-choice\nanswer 0 5 6 7\nend\n",               // a number over
      "talvern-choice\nanswer -1 5 6\nend\n",
      "talvern-choice\nexit 0\nend\n",
      "talvern-choice\nend",                                 // no line end
  };
  for (const std::string& text_of : bad) {
    choicenote::note n{};
    EXPECT_FALSE(choicenote::read_note(text_of.data(), text_of.size(), &n)) << text_of;
  }
  // A note that does not fit its room is not written at all.
  EXPECT_EQ(choicenote::format_note(note, text, 20), 0u);
}

// ---- The log file --------------------------------------------------------------------

std::string read_all(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(LogTest, RecordsAreAppendedToAFileMadeForTheUserAlone) {
  std::string path = dir + "/menu.log";
  std::string record = format_record(facts());
  // The first pass makes the file and the second finds it there, so both ways of opening are used.
  for (int i = 0; i < 2; ++i) {
    log_result result = append_to_log_file(path, record, geteuid());
    EXPECT_TRUE(result.written) << result.why;
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string text = read_all(path);
  ASSERT_EQ(text, record + "\n" + record + "\n");
  expect_record_fields(text.substr(0, text.find('\n')));
}

TEST_F(LogTest, AnExistingLogKeepsWhatItHeld) {
  std::string path = dir + "/menu.log";
  {
    // The inner block closes the stream, so its bytes are in the file before the record is
    // appended.
    std::ofstream out(path);
    out << "earlier\n";
  }
  // The group may read this log but not write it, which is no reason for a refusal.
  chmod(path.c_str(), 0640);
  EXPECT_TRUE(append_to_log_file(path, "later", geteuid()).written);
  EXPECT_EQ(read_all(path), "earlier\nlater\n");
}

TEST_F(LogTest, ALogFileIsRefusedThroughALinkOrWhenOthersCouldWriteIt) {
  std::string target = dir + "/target";
  {
    std::ofstream out(target);
    out << "kept\n";
  }
  chmod(target.c_str(), 0600);
  std::string link = dir + "/link.log";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  std::string dangling = dir + "/dangling.log";
  // An open that creates files and follows links would make the missing target here; the end of
  // the test looks for it.
  ASSERT_EQ(symlink((dir + "/nowhere").c_str(), dangling.c_str()), 0);
  std::string shared = dir + "/shared.log";
  ASSERT_EQ(close(open(shared.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  // Set by chmod because the umask takes bits from the mode given to open: under 022, 0666 would
  // become 0644 and the file would not be refused.
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  std::string second = dir + "/second.log";
  // The hard link gives the target two names as well. The call is written with :: because the
  // local string link hides the function.
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  std::string fifo = dir + "/fifo.log";
  // Nothing reads this FIFO, so a call that waited for a reader would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string directory = dir + "/directory.log";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);

  // By now the target has two names, yet its link is refused for being a link: the name given is
  // judged before what it points to.
  const std::pair<std::string, const char*> rows[] = {
      {link, "it is a symbolic link"},
      {dangling, "it is a symbolic link"},
      {shared, "others may write it"},
      {second, "it has more than one name"},
      {fifo, "it is not a regular file"},
      {directory, "it is not a regular file"},
  };
  for (const auto& [path, why] : rows) {
    log_result result = append_to_log_file(path, "record", geteuid());
    EXPECT_FALSE(result.written) << path;
    EXPECT_TRUE(result.refused) << path;
    EXPECT_EQ(result.why, why) << path;
  }
  EXPECT_EQ(read_all(target), "kept\n") << "nothing written through the link or the second name";
  EXPECT_EQ(read_all(shared), "");
  struct stat info;
  EXPECT_NE(lstat((dir + "/nowhere").c_str(), &info), 0) << "nothing made where the dangling link points";
}

TEST_F(LogTest, AnotherUsersLogFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  std::string path = dir + "/theirs.log";
  ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
  log_result result = append_to_log_file(path, "record", 1000);
  EXPECT_TRUE(result.refused);
  // Only the start is compared, since what follows depends on whether the machine has a name for
  // user 4321.
  EXPECT_EQ(result.why.rfind("it belongs to ", 0), 0u) << result.why;
  EXPECT_EQ(read_all(path), "");
  // Root's own file is the user's to append to when nobody else may write it.
  ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
  EXPECT_TRUE(append_to_log_file(path, "record", geteuid()).written);
}

TEST(LogFileRefusalTest, OnTheStatusOfWhatWasOpened) {
  auto status = [](unsigned uid, unsigned mode, unsigned long links, bool regular) {
    file_status s{};
    s.uid = uid;
    s.mode = mode;
    s.links = links;
    s.is_regular = regular;
    return s;
  };
  // The member alone goes to the check as its third argument: when true, a group write bit is
  // accepted (0620), while a write bit for others (0602) is still refused.
  struct row {
    file_status s;
    bool alone;
    const char* why;
  };
  const row rows[] = {
      {status(1000, 0600, 1, true), false, ""},
      {status(0, 0644, 1, true), false, ""},
      {status(1000, 0620, 1, true), true, ""},
      {status(1000, 0620, 1, true), false, "others may write it"},
      {status(1000, 0602, 1, true), true, "others may write it"},
      {status(1001, 0600, 1, true), false, "it belongs to bob"},
      {status(1000, 0600, 2, true), false, "it has more than one name"},
      {status(1000, 0600, 1, false), false, "it is not a regular file"},
  };
  // The user is 1000 in each row, so a file of user 0 or 1000 passes the owner check and one of
  // 1001 does not. The last argument is the name put into the message.
  for (const row& r : rows) EXPECT_EQ(log_file_refusal(r.s, 1000, r.alone, "bob"), r.why);
}

// ---- The system log ---------------------------------------------------------------------

// A datagram socket of the test's own, served as the system log's.
struct log_server {
  int handle = -1;
  std::string path;
  // Binding makes the socket's file at the path, so nothing may stand there yet. Closing does not
  // remove that file; it goes with the test's directory. The checks are EXPECT because ASSERT
  // returns a value-less result, which a constructor cannot do.
  explicit log_server(const std::string& where) : path(where) {
    handle = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~log_server() { close(handle); }
  // The next datagram waiting, or "" when none is.
  std::string take() {
    char buffer[65536];
    // Without waiting, a missing datagram gives an empty string instead of a hanging test.
    ssize_t n = recv(handle, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
};

TEST_F(LogTest, ARecordReachesTheSystemLogAsSyslogWritesIt) {
  log_server server(dir + "/log");
  std::string record = format_record(facts());
  // The datagram waits in the socket's queue until take() is called, so no second thread is needed
  // to serve the log.
  log_result result = send_to_system_log(server.path, record, MOMENT, 4242);
  ASSERT_TRUE(result.written) << result.why;
  std::string got = server.take();
  // Facility user, level info; the time in the C locale's form; the tag.
  const std::string header = "<14>Jan  4 09:05:07 talvern-run[4242]: ";
  // Stops the test when the text is too short, since substr would throw for a start past its end.
  ASSERT_EQ(got.substr(0, header.size()), header) << got;
  expect_record_fields(got.substr(header.size()));
  EXPECT_EQ(server.take(), "") << "one datagram for one record";
}

TEST_F(LogTest, AFailureIsToldOnceAndTheNextRecordsAreStillTried) {
  command_log log;
  log.settings.place = log_place::system;
  log.settings.system_socket = dir + "/log";  // nobody serves it yet
  std::string message;
  // The result says whether there is a message to tell, not whether the record was written: it is
  // true for this first failure and false for the third record, which arrives.
  ASSERT_TRUE(write_record(log, "first", MOMENT, 1, geteuid(), message));
  EXPECT_EQ(message, "the system log (" + dir + "/log) cannot be written (No such file or directory); "
                     "the commands are run without a record");
  // Emptied so that the next check shows the second failure left the message alone.
  message.clear();
  EXPECT_FALSE(write_record(log, "second", MOMENT, 1, geteuid(), message));
  EXPECT_EQ(message, "");
  // Served again, the records go there, and nothing more is told.
  log_server server(dir + "/log");
  EXPECT_FALSE(write_record(log, "third", MOMENT, 1, geteuid(), message));
  EXPECT_NE(server.take().find("]: third"), std::string::npos);

  // What has been told belongs to each command_log, so a new one tells its own first failure.
  command_log file_log;
  file_log.settings.place = log_place::file;
  file_log.settings.file = dir + "/no/such/directory/menu.log";
  ASSERT_TRUE(write_record(file_log, "first", MOMENT, 1, geteuid(), message));
  EXPECT_EQ(message, "the command log " + file_log.settings.file +
                         " cannot be written (No such file or directory); the commands are run without a record");
  EXPECT_FALSE(write_record(file_log, "second", MOMENT, 1, geteuid(), message));

  std::string link = dir + "/link.log";
  // A refused file gets other words than one that cannot be opened: it is not used, and the reason
  // follows.
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  command_log refused;
  refused.settings.place = log_place::file;
  refused.settings.file = link;
  ASSERT_TRUE(write_record(refused, "first", MOMENT, 1, geteuid(), message));
  EXPECT_EQ(message, "the command log " + link +
                         " is not used: it is a symbolic link; the commands are run without a record");

  // With its default settings a log has no place to write to, so there is nothing to fail and
  // nothing to tell.
  command_log none;
  EXPECT_FALSE(write_record(none, "first", MOMENT, 1, geteuid(), message));
}

TEST_F(LogTest, AWriteThatFailsIsNotTakenForARecord) {
  // A file size limit that the record would pass, in a child of its own.
  std::string path = dir + "/full.log";
  {
    std::ofstream out(path);
    out << "earlier\n";
  }
  chmod(path.c_str(), 0600);
  // The size limit and the ignored signal stay in the child and do not reach the other tests.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process at the limit; ignored, it lets the write fail with
    // an error that can be reported.
    signal(SIGXFSZ, SIG_IGN);
    // The file already holds the 8 bytes of its first line, so the append starts at the limit and
    // not one byte of the record fits.
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    log_result result = append_to_log_file(path, "a record longer than the limit", geteuid());
    // Leaves at once, without the test program's exit handlers or the fixture's clean-up, which
    // belong to the parent. The exit status carries the verdict: a failed write is neither written
    // nor refused.
    _exit(!result.written && !result.refused && result.why == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LogTest, AProbeMakesTheFileAndWritesNothing) {
  std::string path = dir + "/menu.log";
  EXPECT_TRUE(probe_log_file(path, geteuid()).written);
  EXPECT_EQ(read_all(path), "");
  std::string link = dir + "/link.log";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // The link leads to the file the first probe accepted, so the link itself is the only ground for
  // refusal.
  log_result result = probe_log_file(link, geteuid());
  EXPECT_FALSE(result.written);
  EXPECT_TRUE(result.refused);
}

}  // namespace
