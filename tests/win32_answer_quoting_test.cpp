// Safe answers in cmd.exe's batch files: the reading of a batch line up to
// an answer, the writing of an answer in each place, and (on Windows, under
// wine here) a table of hostile answers written into a real batch file that
// cmd.exe runs, each reaching its command exactly as typed with nothing
// else run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/answer_quoting_cmd.h"

namespace {

using quoting::cmd_place;

cmd_place place_after(const std::string& text) {
  quoting::cmd_scanner scanner = quoting::start_cmd_scanner();
  quoting::cmd_scan_text(&scanner, text.data(), text.size());
  return quoting::cmd_place_of(scanner);
}

// The answer as written there, "<refused>" when it cannot be.
std::string encoded(cmd_place place, const std::string& answer, bool quote_follows = false) {
  int length = quoting::cmd_encoded_length(place, answer.c_str(), quote_follows);
  if (length < 0) return "<refused>";
  std::vector<char> out(static_cast<size_t>(length) + 1, '#');
  EXPECT_EQ(quoting::cmd_encode_answer(place, answer.c_str(), quote_follows, out.data(), length),
            length);
  // Never more than the characters' and the frame's bytes.
  int most = quoting::cmd_frame_bytes(place);
  for (char c : answer) most += quoting::cmd_char_bytes(place, c);
  EXPECT_LE(length, most) << answer;
  return std::string(out.data());
}

TEST(CmdAnswerQuoting, TheScannerFollowsQuotesCaretsPercentsAndRereadingCommands) {
  struct place_case {
    const char* text;
    cmd_place place;
  };
  const place_case cases[] = {
      {"", cmd_place::outside_quotes},
      {"echo ", cmd_place::outside_quotes},
      {"echo \"", cmd_place::double_quoted},
      {"echo \"a\" \"", cmd_place::double_quoted},
      {"echo \"a\" ", cmd_place::outside_quotes},
      // Inside quotes a caret is text; outside it takes the next byte, a quote too.
      {"echo \"^", cmd_place::double_quoted},
      {"echo ^", cmd_place::unsafe},
      {"echo ^\"", cmd_place::outside_quotes},
      {"echo ^^", cmd_place::outside_quotes},
      // %% and the arguments are closed; a name or %~ still open is not.
      {"echo 100%% ", cmd_place::outside_quotes},
      {"echo %1 %* ", cmd_place::outside_quotes},
      {"echo %~dp0", cmd_place::outside_quotes},
      {"echo %PATH% \"", cmd_place::double_quoted},
      {"echo %", cmd_place::unsafe},
      {"echo \"50% ", cmd_place::unsafe},
      {"echo %~d", cmd_place::unsafe},
      {"echo %~$PATH:1 ", cmd_place::unsafe},
      // Delayed expansion would take the answer into a name.
      {"echo !x! ", cmd_place::outside_quotes},
      {"echo \"!x ", cmd_place::unsafe},
      // Commands that read their text again, in any case and any spelling.
      {"call :sub ", cmd_place::unsafe},
      {"CMD /c echo ", cmd_place::unsafe},
      {"C:\\Windows\\cmd.exe /c \"", cmd_place::unsafe},
      {"for %%f in (", cmd_place::unsafe},
      {"echo \"looking for\" ", cmd_place::unsafe},
      {"c^all x ", cmd_place::unsafe},
      {"call", cmd_place::unsafe},
      {"echo calls recall forward ", cmd_place::outside_quotes},
      // A line break starts afresh, but after a caret the line goes on.
      {"echo \"%\ncall x\necho \"", cmd_place::double_quoted},
      {"echo ^\n", cmd_place::unsafe},
      {"echo a ^\n\"", cmd_place::outside_quotes},
  };
  for (const place_case& c : cases)
    EXPECT_EQ(place_after(c.text), c.place) << "after \"" << c.text << "\"";
}

TEST(CmdAnswerQuoting, AnswersAreQuotedWithPercentsDoubledAndTheUnsoundOnesRefused) {
  struct encode_case {
    const char* answer;
    const char* outside;  // written outside quotes
    const char* quoted;   // written inside the menu's quotes
    const char* closing;  // written inside them right before their closing quote
  };
  const encode_case cases[] = {
      {"", "\"\"", "", ""},
      {"a & echo X", "\"a & echo X\"", "a & echo X", "a & echo X"},
      {"%PATH%", "\"%%PATH%%\"", "%%PATH%%", "%%PATH%%"},
      {"50%", "\"50%%\"", "50%%", "50%%"},
      {"C:\\dir\\", "\"C:\\dir\\\\\"", "C:\\dir\\", "C:\\dir\\\\"},
      {"\\\\", "\"\\\\\\\\\"", "\\\\", "\\\\\\\\"},
      {"a\\b", "\"a\\b\"", "a\\b", "a\\b"},
      {"(|<>)", "\"(|<>)\"", "(|<>)", "(|<>)"},
      {"a\"b", "<refused>", "<refused>", "<refused>"},
      {"a^b", "<refused>", "<refused>", "<refused>"},
      {"!PATH!", "<refused>", "<refused>", "<refused>"},
      {"a\tb", "<refused>", "<refused>", "<refused>"},
      {"a\nb", "<refused>", "<refused>", "<refused>"},
      {"\x7f", "<refused>", "<refused>", "<refused>"},
      {"\xe9", "<refused>", "<refused>", "<refused>"},
  };
  for (const encode_case& c : cases) {
    for (bool quote_follows : {false, true})
      EXPECT_EQ(encoded(cmd_place::outside_quotes, c.answer, quote_follows), c.outside) << c.answer;
    EXPECT_EQ(encoded(cmd_place::double_quoted, c.answer), c.quoted) << c.answer;
    EXPECT_EQ(encoded(cmd_place::double_quoted, c.answer, true), c.closing) << c.answer;
    EXPECT_EQ(encoded(cmd_place::unsafe, c.answer), "<refused>") << c.answer;
  }
  // Nothing is written beyond the room; an answer too long for it is not written.
  char out[5] = {'#', '#', '#', '#', '#'};
  EXPECT_EQ(quoting::cmd_encode_answer(cmd_place::outside_quotes, "ab", false, out, 3), -1);
  EXPECT_EQ(std::string(out, 5), "#####");
  EXPECT_EQ(quoting::cmd_encode_answer(cmd_place::outside_quotes, "ab", false, out, 4), 4);
  EXPECT_EQ(std::string(out, 5), std::string("\"ab\"\0", 5));
}

#ifdef _WIN32

namespace fs = std::filesystem;

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The hostile answers: every one that can be written reaches the program
// as one argument, and echo as the written text; none runs anything.
TEST(CmdAnswerQuoting, CmdExeGivesEveryHostileAnswerToItsCommandAsTyped) {
  const char* answers[] = {
      "&", "|", ">", "<", "(", ")", "^", "\"", "!", "%PATH%", "%PATH", "50%", "%%", "%1", "%*",
      "%~dp0", "a & echo X", "a & echo PWNED>pwned.txt", "x|echo PWNED>pwned.txt",
      ")&echo PWNED>pwned.txt&(", "&& echo PWNED>pwned.txt", "|| echo PWNED>pwned.txt",
      "a\" & echo PWNED>pwned.txt & \"", "^& echo PWNED>pwned.txt", "!PATH!", "C:\\dir\\",
      "a\\", "\\\\", "two  words", ";,=", "*", "?", "", "it's", "a%PATH:~0,1%b",
      "call :x & echo PWNED>pwned.txt"};
  // Each place: the text before and after the answer, and what reaches the
  // command (the arguments program's lines); @ is the answer, for echo the
  // written answer after cmd.exe's % expansion.
  struct place_case {
    const char* before;
    const char* after;
    cmd_place place;
    bool program;         // the arguments program, not echo
    const char* arrives;  // with @ for the answer
  };
  const place_case places[] = {
      {"", "", cmd_place::outside_quotes, true, "@"},
      {"\"", "\"", cmd_place::double_quoted, true, "@"},
      {"\"[", "]\"", cmd_place::double_quoted, true, "[@]"},
      {"\"a b\" ", " x", cmd_place::outside_quotes, true, "a b\n@\nx"},
      {"echo ", ">", cmd_place::outside_quotes, false, "@"},
      {"echo \"[", "]\">", cmd_place::double_quoted, false, "\"[@]\""},
  };
  fs::path dir = fs::temp_directory_path() / ("talvern-test-quoting-" + std::to_string(std::rand()));
  fs::create_directories(dir);
  std::string batch = "@echo off\r\n";
  struct expected_output {
    fs::path file;
    std::string text;
    std::string what;
  };
  std::vector<expected_output> outputs;
  int written = 0;
  for (const place_case& p : places) {
    for (const char* answer : answers) {
      fs::path out = dir / ("out" + std::to_string(outputs.size()) + ".txt");
      std::string out_name = out.string();
      std::string before = p.program ? std::string(SHOW_ARGS_BINARY " ") + out_name + " " + p.before
                                     : std::string(p.before);
      std::string after = p.program ? std::string(p.after) : p.after + out_name;
      ASSERT_EQ(place_after(before), p.place) << before;
      bool quote_follows = p.after[0] == '"';
      int length = quoting::cmd_encoded_length(p.place, answer, quote_follows);
      bool allowed = true;
      for (const char* c = answer; *c; ++c) allowed = allowed && quoting::cmd_answer_char_allowed(*c);
      ASSERT_EQ(length >= 0, allowed) << answer;
      if (length < 0) continue;
      std::vector<char> text(static_cast<size_t>(length) + 1);
      quoting::cmd_encode_answer(p.place, answer, quote_follows, text.data(), length);
      // What the command gets: the typed text, or for echo the written one
      // with each %% made one %.
      std::string echoed;
      for (const char* c = text.data(); *c; ++c) {
        echoed += *c;
        if (*c == '%') ++c;
      }
      std::string arrives = p.arrives;
      arrives.replace(arrives.find('@'), 1, p.program ? std::string(answer) : echoed);
      // The written answer never leaves the line in the other quoting state
      // (a word such as CALL in it makes the rest of the line unsafe).
      quoting::cmd_scanner scanner = quoting::start_cmd_scanner();
      quoting::cmd_scan_text(&scanner, before.data(), before.size());
      quoting::cmd_scan_text(&scanner, text.data(), static_cast<size_t>(length));
      cmd_place after_answer = quoting::cmd_place_of(scanner);
      EXPECT_TRUE(after_answer == p.place || after_answer == cmd_place::unsafe) << answer;
      batch += before + text.data() + after + "\r\n";
      outputs.push_back({out, arrives + (p.program ? "\n" : "\r\n"),
                         std::string(p.before) + "<" + answer + ">" + p.after});
      ++written;
    }
  }
  batch += "echo END>" + (dir / "end.txt").string() + "\r\n";
  fs::path batch_file = dir / "ANSWERS.BAT";
  {
    std::ofstream file(batch_file, std::ios::binary);
    file << batch;
  }
  std::string command = "cmd /d /c " + batch_file.string();
  std::system(command.c_str());
  EXPECT_EQ(file_text(dir / "end.txt"), "END\r\n") << "the batch file did not run to its end";
  EXPECT_FALSE(fs::exists(dir / "pwned.txt")) << "an answer ran a command";
  EXPECT_FALSE(fs::exists("pwned.txt")) << "an answer ran a command";
  for (const expected_output& o : outputs)
    EXPECT_EQ(file_text(o.file), o.text) << o.what;
  // All but the refused characters' answers were written in every place.
  EXPECT_EQ(written, 6 * 30);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// Where the C runtime of the program splits its command line otherwise than
// cmd.exe reads the quotes: a "" that opens quotes again right after they
// closed, \" and ^" before the answer, an answer in quotes of its own that a
// quote or another answer follows at once. Those places are refused; the
// table shows, with the arguments program, what the plain writing of the
// answer would give there (not the typed text), and that the places beside
// them, which are written, give it.
TEST(CmdAnswerQuoting, PlacesTheRuntimeSplitsOtherwiseAreRefused) {
  struct split_case {
    const char* before;  // the text before the first answer
    const char* after;   // and after it (@ a second use of the answer)
    bool refused;
    int whole;           // written as before, the answer arrives as one argument: 1, 0, -1 either
  };
  const split_case cases[] = {
      {"", "\"-suffix\"", true, 0},
      {"", "@", true, 0},
      // (wine's cmd.exe and runtime do not show these two as Windows does:
      // there the answer arrives as four arguments.)
      {"^\"x\" ", "", true, -1},
      {"\\\" ", "", true, -1},
      // (Runtimes differ on "" inside quotes; this one may come back in step.)
      {"\"a\"\"b\" ", "", true, -1},
      {"\"a b\" ", " x", false, 1},
      {"\"\" ", "", false, 1},
      {"", " \"-suffix\"", false, 1},
  };
  const std::string answer = "a -b c";
  fs::path dir = fs::temp_directory_path() / ("talvern-test-split-" + std::to_string(std::rand()));
  fs::create_directories(dir);
  std::string batch = "@echo off\r\n";
  std::vector<fs::path> outs;
  for (const split_case& c : cases) {
    quoting::cmd_scanner scanner = quoting::start_cmd_scanner();
    quoting::cmd_scan_text(&scanner, c.before, std::strlen(c.before));
    bool unsafe = quoting::cmd_place_of(scanner) == cmd_place::unsafe ||
                  quoting::cmd_runtime_differs(scanner);
    // The writing for the place cmd.exe sees there, as it was before the
    // runtime's rules were followed.
    quoting::cmd_scanner as_cmd_reads = scanner;
    std::string written = quoting::cmd_place_of(as_cmd_reads) == cmd_place::double_quoted
                              ? answer
                              : "\"" + answer + "\"";
    std::string after = c.after;
    if (after == "@") after = written;
    quoting::cmd_scan_text(&scanner, written.data(), written.size());
    quoting::cmd_scan_answer(&scanner);
    if (std::string(c.after) == "@") {
      unsafe = unsafe || quoting::cmd_place_of(scanner) == cmd_place::unsafe ||
               quoting::cmd_runtime_differs(scanner);
      quoting::cmd_scan_text(&scanner, written.data(), written.size());
      quoting::cmd_scan_answer(&scanner);
    } else {
      quoting::cmd_scan_text(&scanner, after.data(), after.size());
    }
    EXPECT_EQ(unsafe || scanner.refused, c.refused) << c.before << "<answer>" << c.after;
    fs::path out = dir / ("split" + std::to_string(outs.size()) + ".txt");
    outs.push_back(out);
    batch += std::string(SHOW_ARGS_BINARY " ") + out.string() + " " + c.before + written + after +
             "\r\n";
  }
  batch += "echo END>" + (dir / "end.txt").string() + "\r\n";
  fs::path batch_file = dir / "SPLIT.BAT";
  {
    std::ofstream file(batch_file, std::ios::binary);
    file << batch;
  }
  std::string command = "cmd /d /c " + batch_file.string();
  std::system(command.c_str());
  EXPECT_EQ(file_text(dir / "end.txt"), "END\r\n");
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string got = file_text(outs[i]);
    // The answer arrives whole as one argument (its line) only where it is
    // written.
    bool whole = got.find("\n" + answer + "\n") != std::string::npos || got.rfind(answer + "\n", 0) == 0;
    if (cases[i].whole >= 0)
      EXPECT_EQ(whole, cases[i].whole == 1) << cases[i].before << "<answer>" << cases[i].after << ": "
                                        << got;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

#endif

}  // namespace
