// dreskal --decompile: a menu source from a data file. Every data file that
// the compiler writes (the examples, the test menus, the fuzz seeds and a
// table of menus of every feature, under every switch) decompiles into a
// source that compiles into it again byte for byte; a data file made by
// hand gets the closest source and a warning naming what differs; a damaged
// one an error naming its offset and field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/layout/decompile.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"
#include "support/data_builder.h"
#include "support/round_trip.h"

namespace {

namespace fs = std::filesystem;

// The order matters to expect_round_trips: it treats the first set, the one without switches, as
// the run that has to compile, and it tells expert mode by looking for -x at the front of a set. A
// new set goes behind the first one and names -x before -j.
const std::vector<std::vector<std::string>> SWITCHES = {{}, {"-x"}, {"-j"}, {"-x", "-j"}};

class DecompileTest : public CompilerTest {
 protected:
  DecompileTest() : CompilerTest("/tmp/prep_decompile_XXXXXX", record_start::by_the_runs) {}

  // The round trip of `source` under every switch; a source that does not
  // compile is not a data file of the compiler and is passed over.
  void expect_round_trips(const std::string& source, const std::string& name,
                          bool clean = true) {
    // The loop takes each set by reference because the check below compares its address with that
    // of SWITCHES[0]. A copy would have an address of its own, and a clean menu that fails to
    // compile would then pass unnoticed.
    for (const auto& switches : SWITCHES) {
      std::string shown = name;
      for (const auto& s : switches) shown += " " + s;
      SCOPED_TRACE(shown);
      round_trip_outcome o = round_trip(source, switches);
      // A clean menu compiles, under the switches alone at least.
      if (clean && &switches == &SWITCHES[0]) {
        EXPECT_EQ(o.first_code, 0) << o.messages;
      }
      // A switched run that fails to compile ends here without a failure and without being
      // counted, so the callers check compiled_ afterwards to make sure that enough runs got past
      // this point.
      if (o.first_code != 0) continue;
      ++compiled_;
      // round_trip_fault gives a text that describes the broken promise, and an empty one when
      // there is none. This holds for menus that are not clean too; the stricter checks on
      // warnings and equal bytes follow for clean ones.
      EXPECT_EQ(round_trip_fault(o), "");
      EXPECT_TRUE(o.decompiled) << o.messages;
      if (clean) {
        EXPECT_EQ(o.warnings, 0) << o.messages;
        EXPECT_TRUE(o.same) << o.source << o.second_output;
        // Only expert mode is compared with the switches. It has a flag of its own in the data
        // file, while -j shows only in text that was long enough to be wrapped.
        EXPECT_EQ(o.expert_mode, switches.size() > 0 && switches[0] == "-x");
        // The switches that the source's first lines name do as well.
        round_trip_outcome named = round_trip(source, switches, true);
        EXPECT_TRUE(named.same) << named.source;
      }
    }
  }
  // Counts compiled runs, not menus: one menu adds up to four, one for each set of switches. It
  // adds up over all the calls within a test.
  int compiled_ = 0;
};

std::string file_text(const fs::path& path) { return read_file(path); }

TEST_F(DecompileTest, EveryExampleAndTestMenu) {
  fs::path examples = EXAMPLES_DIR;
  // Two steps up from the seed script lead to the folder that holds both e2e and fuzz, from which
  // the two source folders are built below.
  fs::path tests = fs::path(SEED_SCRIPT).parent_path().parent_path();
  std::vector<fs::path> sources = {examples / "TALVERN.TXT", examples / "windows" / "TALVERN.TXT"};
  for (const fs::path& folder : {tests / "e2e" / "menus", tests / "fuzz" / "seeds"})
    for (const auto& entry : fs::directory_iterator(folder)) sources.push_back(entry.path());
  // Replays a fuzz corpus too, when one is named.
  if (const char* corpus = std::getenv("DRESKAL_REPLAY_DIR"))
    for (const auto& entry : fs::directory_iterator(corpus)) sources.push_back(entry.path());
  for (const fs::path& path : sources) {
    std::string source = file_text(path);
    // A source with counted errors may give what no clean source gives: it
    // keeps the round trip's promise all the same.
    for (const auto& switches : SWITCHES) {
      SCOPED_TRACE(path.string());
      round_trip_outcome o = round_trip(source, switches);
      EXPECT_EQ(round_trip_fault(o), "");
      if (o.first_code == 0) ++compiled_;
    }
  }
  expect_round_trips(file_text(examples / "TALVERN.TXT"), "the example");
  // Guards against a loop that tested next to nothing. The two examples give at most 8 compiled
  // runs above and the strict pass 4 more, so 12 in all; reaching 20 takes menus or seeds that
  // compile too.
  EXPECT_GE(compiled_, 20);
}

// At 91 characters this text does not fit the 50 columns of a cursor line, so it is wrapped and
// its first line widened from 45 columns. Every menu built on it therefore differs with and
// without -j, even one without entries.
const std::string KEYS = "CURSOR_TXT = \"Use the arrow keys to move the bar, RETURN to choose, ESC "
                         "to leave, and the letters to jump\"\n";
// Built from KEYS when the program starts. Objects of one file are initialized in the order of
// their definitions, so KEYS has to stay above it.
const std::string HEADER = KEYS + "THE_TITLE = \"OFFICE MENU\"\nVERSION = \"Version %\"\n"
                                  "MENU_TITLE = \"Main Menu\"\n";

TEST_F(DecompileTest, MenusOfEveryFeature) {
  // The quotes belong to the value, so it can be put into a source as it stands. At a width of 22
  // the sentence takes four lines, of which justification widens the first three.
  const std::string justified =
      "\"The quick brown fox jumps over the lazy dog and runs far away into the woods\"";
  // Each source is held as a std::string because most are joined from HEADER at run time; a
  // pointer into such a temporary would dangle once the table is built.
  const struct {
    const char* name;
    std::string source;
  } menus[] = {
      {"no entries", HEADER},
      {"the fixed-line header", "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n24\n\".DMY\"\nBORDER (14,1)\n"
                                "\"A\" \"a\" ** x **\n"},
      {"hour, date and colours", HEADER + "HOUR_FLAG = 7\nDATE_FORMAT = \".-dmy\"\n"
                                          "HIGHLIGHT (15, 4)\nHELP (0, 15)\n\"A\" \"a\" ** x **\n"},
      {"a date format with a letter beyond m d y", HEADER + "DATE_FORMAT = \"mdyx/\"\n\"A\" \"a\" ** x **\n"},
      {"justified descriptions", HEADER + "\"A\" " + justified + " ** x **\n\"B\", 15 " + justified +
                                     "\n ** y **\n"},
      {"prompts and answers", HEADER + "\"Letters\", 2\n\"Writes letters.\"\n**\ncd LETTERS\n"
                                       "wp $1\"Name of the letter: \" $1 $\"Other\" $12 $x $\n"
                                       "copy $3 $9\"To? \"\"x\"\n**\n"},
      {"a question never closed", HEADER + "\"A\" \"a\" **\ncopy $1\"From? \nnext\n**\n"},
      {"blocks of every end", HEADER + "\"A\" \"a\" ** dir/p **\n\"B\" \"b\" **\n**\n"
                                       "\"C\" \"c\" **   $1\"Q\"   x\n  indented *  star\n**\n"},
      {"submenus", HEADER + "\"Letters\" \"l\" ** x **\n\"Utilities\" \"Disk and file tools.\"\n{\n"
                            "\"Directory\" \"Lists the directory.\" ** dir/p **\n\"Tree\",3 \"t\" ** "
                            "tree **\n}\n\"Empty\" \"e\" { }\n\"More\" \"m\" { \"X\" \"x\" ** x ** }\n"},
      {"texts at their limits",
       "CURSOR_TXT = \"" + std::string(200, 'k') + " a b c d e f g h i j k l m n o p\"\n"
       "THE_TITLE = \"" + std::string(31, 't') + "\"\nVERSION = \"" + std::string(22, 'v') +
           "\"\nMENU_TITLE = \"" + std::string(25, 'm') + "\"\n\"" + std::string(21, 'n') +
           "\" \"  two leading blanks, abcdefghijklmnopqrstuvwxyz0123 and \x1b[1mbold\x1b[0m "
           "words, then more and more words until the description has far too many lines for "
           "its pane of eighteen lines of twenty-two columns, which takes a good many words, "
           "so here they come: one two three four five six seven eight nine ten eleven twelve "
           "thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty twenty-one "
           "twenty-two twenty-three twenty-four twenty-five twenty-six twenty-seven twenty-eight "
           "twenty-nine thirty thirty-one thirty-two thirty-three thirty-four thirty-five "
           "thirty-six thirty-seven thirty-eight thirty-nine forty     \" ** x **\n\"\" \"\" ** **\n"},
      {"comments, user numbers and odd spacing",
       HEADER + "-- a comment\n\"A\" , 99 \"a\" ** x ** -- after\n\"B\",\"not a number\" \"b\" "
                "** y **\n\t\"C\"\t,\t0 \"   \" ** z **\n"},
      {"eleven entries", HEADER + [] {
         std::string s;
         for (int i = 0; i < 11; ++i) s += "\"E" + std::to_string(i) + "\" \"d\" ** c" + std::to_string(i) + " **\n";
         return s;
       }()},
  };
  for (const auto& menu : menus) expect_round_trips(menu.source, menu.name);
  // Twelve menus under four sets of switches make at most 48 compiled runs. The twelve runs
  // without switches are each required to compile, so the floor of 40 lets no more than eight
  // switched runs drop out.
  EXPECT_GE(compiled_, 40);
}

// Texts that one form of the source alone gives: a block that the end of the
// file ends after a single "*", the character 0x1A (which a source holds as
// the byte 0x9A, since a byte 0x1A ends it), a word too long for its line
// that holds ESC pairs, cut by bytes before its columns are full, so that a
// blank in place of the byte lost at the cut would end the word there, and
// a block that fits its 1023 characters only with its questions of digit 0
// written without the digit. Each decompiles into that form, which compiles
// into the same bytes.
TEST_F(DecompileTest, TextsThatOneSourceFormAloneGives) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const struct {
    const char* name;
    std::string source;
    std::string holds;  // a part of the decompiled source
    bool at_end;        // ... with which it ends
  } menus[] = {
      {"a block that the end of the file ends after a single star",
       HEADER + "\"e1\" \"d\" ** echo hi *", "\n  **\n  echo hi *", true},
      {"a block of a single star", HEADER + "\"A\" \"a\" ** x **\n\"B\" \"b\" ** *", "\n  **\n  *",
       true},
      {"an open block that ends a submenu, after a question",
       HEADER + "\"A\" \"a\" ** x **\n\"S\" \"s\" {\n\"X\" \"x\" **\ncopy $1\"From? \" $2\nend *",
       "      copy $1\"From? \" $2\n      end *", true},
      {"the character 0x1A in every text",
       "CURSOR_TXT = \"keys \x9A here\"\nTHE_TITLE = \"T\x9A\"\nVERSION = \"V\x9A\"\n"
       "MENU_TITLE = \"\x9A" "M\"\nDATE_FORMAT = \"\x9A/dmy\"\n\"e\x9A\", 3 \"\x9A d \x9A "
       "the description\" **\n\x9A" "echo \x9A $1\"q\x9A\" $\x9A\n**\n"
       "\"S\" \"s\" { \"\x9A\" \"\x9A\" ** \x9A **\n}\n",
       "  echo \x9A $1\"q\x9A\" $\x9A\n", false},
      {"a word with ESC pairs cut before its columns are full",
       HEADER + "\"A\" \"ab \x1b[1m\x1b[4m" + letters + " end\" ** x **\n", "mn_pq", false},
      {"an ESC pair across the cut of a word",
       HEADER + "\"A\" \"ab \x1b[\x1b[abcdefghijklmnopq\x1bQrstuvwxyz end\" ** x **\n", "Q_st",
       false},
      {"a word with ESC pairs cut in the cursor movement line",
       "CURSOR_TXT = \"Use \x1b[1m\x1b[4m\x1b[5m\x1b[7m" + letters + " keys\"\n"
       "THE_TITLE = \"T\"\nVERSION = \"V\"\nMENU_TITLE = \"M\"\n\"A\" \"a\" ** x **\n",
       "_", false},
      {"a word with ESC pairs cut on the last line of a description",
       HEADER + "\"A\" \"" + [] {
         std::string s;
         for (int i = 0; i < 16; ++i) s += std::string(21, static_cast<char>('a' + i)) + " ";
         return s;
       }() + "ab \x1b[1m\x1b[4m" + letters + "\" ** x **\n",
       "ab \x1b[1m\x1b[4mabcdefghijklmn_", false},
      {"a block at its limit, with questions of digit 0 written without it",
       HEADER + "\"A\" \"a\" **\n" + std::string(1005, 'x') + "$\"Q\"$\"Q\"$\"Q\"$\"Q\"\n**\n",
       "x$\"Q\"$\"Q\"$\"Q\"$\"Q\"\n", false},
  };
  for (const auto& menu : menus) {
    SCOPED_TRACE(menu.name);
    expect_round_trips(menu.source, menu.name);
    round_trip_outcome o = round_trip(menu.source, {});
    size_t at = o.source.find(menu.holds);
    EXPECT_NE(at, std::string::npos) << o.source;
    if (at != std::string::npos && menu.at_end) {
      EXPECT_EQ(at + menu.holds.size(), o.source.size()) << o.source;
    }
  }
  EXPECT_GE(compiled_, 36);
}

// Whether justification is seen in the file: the source names -j when the
// descriptions were wrapped without it, and not when they were justified.
TEST_F(DecompileTest, TheSwitchesAreFoundInTheFile) {
  // The description has to be wider than 22 columns, or it would not be wrapped and the file would
  // hold no trace of justification. It breaks after "fox" and after "lazy", and both lines have 19
  // columns to widen.
  std::string source = HEADER + "\"A\" \"The quick brown fox jumps over the lazy dog and runs\" ** x **\n";
  round_trip_outcome plain = round_trip(source, {});
  EXPECT_FALSE(plain.no_justify);
  // The line end is part of the searched text: without it a hint that goes on with -x or -j would
  // match too.
  EXPECT_NE(plain.source.find("-- Compile it with: dreskal\n"), std::string::npos) << plain.source;
  // The switches are given here as -j -x, yet the hint expected below reads -x -j: it is written
  // in a fixed order, not in that of the command line.
  round_trip_outcome both = round_trip(source, {"-j", "-x"});
  EXPECT_TRUE(both.no_justify);
  EXPECT_TRUE(both.expert_mode);
  EXPECT_NE(both.source.find("-- Compile it with: dreskal -x -j\n"), std::string::npos);
  EXPECT_NE(plain.first_data, both.first_data);
}

// The decompiler on a data file made by hand.
struct Decompiled {
  // Stays true when there are warnings, since a source is still made then; it is false for a
  // damaged file.
  bool made;
  std::string source;
  std::string messages;
  int warnings;
};

// The name passed on serves the messages, which the tests expect to begin with HAND.DAT. The texts
// are copied into strings of their own so that they outlive the result, which is freed before the
// return.
Decompiled decompile(const std::string& bytes) {
  dreskal::decompile_result result;
  Decompiled d;
  d.made = dreskal::decompile_image(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()), "HAND.DAT", result);
  // A null pointer is read as an empty text, because building a std::string from null is
  // undefined. The length is passed along, so the copy does not depend on an end byte.
  d.source = result.source.bytes ? std::string(result.source.bytes, result.source.length) : "";
  d.messages = result.messages.bytes ? std::string(result.messages.bytes, result.messages.length) : "";
  d.warnings = result.warnings;
  dreskal::free_decompile_result(result);
  return d;
}

TEST_F(DecompileTest, AFileOfTheBuilderAsTheCompilerWritesIt) {
  Decompiled d = decompile(build_data(simple_menu(3)));
  EXPECT_TRUE(d.made);
  EXPECT_EQ(d.warnings, 0) << d.messages;
  EXPECT_NE(d.source.find("\"Entry 2\", 0\n  \"Description 2\"\n  **\n  command 2**\n"),
            std::string::npos)
      << d.source;
}

TEST_F(DecompileTest, WhatNoSourceGivesIsWarnedOf) {
  using datafile::KIND_SUBMENU;
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each works
    // only on the menu it is handed.
    void (*change)(built_data&);
    // An empty text means that the change has an exact source and must bring no warning at all.
    const char* warning;  // a part of the one warning
  };
  const Case cases[] = {
      {"a user number above 15", [](built_data& d) { d.entries[0].user_number = 20; },
       "HAND.DAT: warning: entry 1 of the main menu: its user number 20 is above 15; the source gives 15"},
      {"a double quote in a name", [](built_data& d) { d.entries[1].name = "Say \"hi\""; },
       "entry 2 of the main menu: its name holds characters that no source string can hold"},
      {"a name too long", [](built_data& d) { d.entries[1].name = std::string(25, 'n'); },
       "its name is 25 characters long; the compiler keeps at most 20"},
      {"a description not formatted", [](built_data& d) { d.entries[2].description = "a\x1b\nb\nc"; },
       "entry 3 of the main menu: its description (\"a^[^Jb^Jc...\") is not what the compiler makes"},
      {"a byte of no submit block", [](built_data& d) { d.entries[0].submit = "copy\xff x"; },
       "entry 1 of the main menu: its submit text is not what the compiler makes of any submit block"},
      {"a submit text that begins with a blank", [](built_data& d) { d.entries[0].submit = " x"; },
       "it begins with a blank or a control character"},
      {"a flag bit", [](built_data& d) { d.flags = 0x44; }, "the flags byte 0x44 has bits set"},
      {"the hour code 3", [](built_data& d) { d.flags = 3; }, "the hour code 3 is written by no source"},
      {"a wrong size field", [](built_data& d) { d.file_units = 9; }, "the size field says 9 units"},
      {"another fixed text", [](built_data& d) { d.text1 = "Hello"; }, "header text 1 is not the compiler's"},
      {"a date group without a time separator",
       [](built_data& d) { d.date_group[1] = '/'; }, "the date group has no time separator"},
      {"a submenu in a submenu",
       [](built_data& d) {
         built_entry sub;
         sub.name = "Inner";
         sub.kind = KIND_SUBMENU;
         sub.description = "i";
         built_entry outer;
         outer.name = "Outer";
         outer.kind = KIND_SUBMENU;
         outer.description = "o";
         outer.submenu.push_back(sub);
         // simple_menu(3) already has three entries, so this one becomes the fourth, and the
         // warning counts from 1: entry 1 of the submenu of entry 4.
         d.entries.push_back(outer);
       },
       "entry 1 of the submenu of entry 4 opens a submenu inside a submenu"},
      {"an empty submenu with a block",
       [](built_data& d) {
         // A submenu without entries can be written in a source as { }, as the "Empty" entry of
         // the feature menus shows, which is why this case expects no warning.
         d.entries[1].kind = KIND_SUBMENU;
         d.entries[1].submit.clear();
         d.entries[1].submenu.clear();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one change does not carry over into the next.
    built_data data = simple_menu(3);
    c.change(data);
    Decompiled d = decompile(build_data(data));
    EXPECT_TRUE(d.made) << d.messages;
    if (c.warning[0] != 0) {
      EXPECT_NE(d.messages.find(c.warning), std::string::npos) << d.messages;
      // Exactly one warning, so a single altered field must not set off further complaints about
      // the fields around it.
      EXPECT_EQ(d.warnings, 1) << d.messages;
    } else {
      EXPECT_EQ(d.warnings, 0) << d.messages;
    }
    // The closest source compiles.
    write_file("CLOSEST.TXT", d.source);
    std::string output;
    EXPECT_EQ(run_compiler({"CLOSEST.TXT"}, output), 0) << d.source << output;
  }
}

TEST_F(DecompileTest, ALayoutThatPassTwoDoesNotWrite) {
  built_layout layout;
  std::string bytes = build_data(simple_menu(3), &layout);
  // The second entry shares the first one's description.
  patch_le32(bytes, layout.entries[1].description_field, layout.entries[0].description);
  Decompiled d = decompile(bytes);
  EXPECT_TRUE(d.made);
  EXPECT_NE(d.messages.find("the file is laid out in an order the compiler does not write"),
            std::string::npos)
      << d.messages;
  EXPECT_NE(d.messages.find("entry 2 of the main menu, its description position"), std::string::npos)
      << d.messages;
}

TEST_F(DecompileTest, ADamagedFileIsAnErrorNamingItsOffset) {
  built_layout layout;
  const std::string good = build_data(simple_menu(3), &layout);
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Works on a fresh copy of the good bytes at each call, so every case holds just its own damage.
  auto patched = [&](uint32_t at, uint8_t value) {
    std::string b = good;
    patch_byte(b, at, value);
    return b;
  };
  std::string outside = good;
  // Any position past the end would do; 40000 is also above the 32767 bytes that a data file can
  // hold.
  patch_le32(outside, layout.entries[1].description_field, 40000);
  std::string too_big = good + std::string(40000, 'x');
  // The cuts are placed by the layout. Header text 1 takes 52 bytes with its end byte, so a cut at
  // 70 leaves 18 bytes of header text 2 and the error names offset 52. A cut inside the third
  // record is reported for entry 1, because its description position is followed first and already
  // points past the cut.
  const Case cases[] = {
      {"twelve entries", patched(layout.main_block, 12),
       "offset " + std::to_string(layout.main_block) +
           ": the entry block of the main menu counts 12 entries; a menu holds at most 11"},
      {"a position outside", outside,
       "offset " + std::to_string(layout.entries[1].description_field) +
           ": entry 2 of the main menu: its description position: the position 40000 lies outside the file"},
      {"a kind byte", patched(layout.entries[0].kind_field, 5),
       "entry 1 of the main menu: its kind byte 5 is neither 0 nor 1"},
      {"cut in the header", good.substr(0, 70),
       "offset 52: header text 2 runs to the end of the file without its end byte"},
      {"cut in the fixed fields", good.substr(0, layout.header_flags + 4), "cut short by the end of the file"},
      {"cut in an entry", good.substr(0, layout.entries[2].record + 3),
       "entry 1 of the main menu: its description position: the position " +
           std::to_string(layout.entries[0].description) + " lies outside the file (" +
           std::to_string(layout.entries[2].record + 3) + " bytes)"},
      {"a name without its end", good.substr(0, layout.entries[0].record + 3),
       "offset " + std::to_string(layout.entries[0].record) +
           ": entry 1 of the main menu: its name runs to the end of the file"},
      {"too large", too_big, "a data file holds at most 32767"},
      {"empty", "", "offset 0: header text 1: the position 0 lies outside the file (0 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decompiled d = decompile(c.bytes);
    EXPECT_FALSE(d.made);
    // The cases give only the part behind this prefix, so it is checked on its own: damage must be
    // reported as an error, not as a warning.
    EXPECT_NE(d.messages.find("HAND.DAT: error: "), std::string::npos) << d.messages;
    EXPECT_NE(d.messages.find(c.error), std::string::npos) << d.messages;
  }
}

// The program: the source to standard output or to -o FILE, the messages
// on standard error, exit code 1 for a damaged file, and --help names it.
TEST_F(DecompileTest, TheCommandLine) {
  write_data_file(simple_menu(2), "GOOD.DAT");
  write_file("BAD.DAT", "nothing\x01");
  std::string program = DRESKAL_BINARY;
  // What the program wrote as text: a Windows host ends the lines of its
  // standard streams with CR LF.
  auto read_text = [](const char* name) {
    std::string text = read_file(name);
    std::string lines;
    // Drops a CR only when an LF follows it, so a CR standing alone is kept: "a\r\nb\r" becomes
    // "a\nb\r". The bound on i keeps the look ahead inside the text.
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
  };
  EXPECT_EQ(std::system((program + " --decompile GOOD.DAT > OUT.TXT 2> ERR.TXT").c_str()), 0);
  // Uses the other spelling of the option, with an equals sign, so that comparing the two outputs
  // covers both spellings and both ways to write the source.
  EXPECT_EQ(std::system((program + " --decompile=GOOD.DAT -o FILE.TXT").c_str()), 0);
  EXPECT_EQ(read_text("OUT.TXT"), read_text("FILE.TXT"));
  EXPECT_NE(read_text("OUT.TXT").find("\"Entry 2\""), std::string::npos);
  EXPECT_EQ(read_text("ERR.TXT"), "");
  // Only compared with zero, since what std::system returns for a failed program is up to the
  // platform; on POSIX systems it is a wait status, where exit code 1 shows as 256.
  EXPECT_NE(std::system((program + " --decompile BAD.DAT > OUT.TXT 2> ERR.TXT").c_str()), 0);
  // The shell empties OUT.TXT before the program starts, so the source from the earlier run is
  // gone and an empty file means that this run wrote nothing.
  EXPECT_EQ(read_text("OUT.TXT"), "");
  EXPECT_NE(read_text("ERR.TXT").find("BAD.DAT: error: offset 0: header text 1"), std::string::npos)
      << read_text("ERR.TXT");
  EXPECT_NE(std::system((program + " --decompile NOSUCH.DAT 2> ERR.TXT").c_str()), 0);
  // A file that cannot be read is reported under the program's name, whereas damage inside a file
  // is reported under the name of the data file.
  EXPECT_EQ(read_text("ERR.TXT"), "dreskal: error: cannot read the data file NOSUCH.DAT\n");
  EXPECT_EQ(std::system((program + " --help > HELP.TXT").c_str()), 0);
  for (const char* word : {"--check", "--diagnostics=gnu", "--decompile"})
    EXPECT_NE(read_text("HELP.TXT").find(word), std::string::npos) << word;
}

}  // namespace
