// dreskal --watch in-process: a source saved again and again (written in
// place, renamed over the old one, replaced as an editor that keeps a backup
// does), each save built once with the messages of a plain run and one line
// on what became of the data file; a build that stops leaves the last good
// data file as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "prep/driver/watch.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

const std::string HEADER = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";

class WatchTest : public CompilerTest {
 protected:
  WatchTest() : CompilerTest("/tmp/prep_watch_XXXXXX", record_start::by_the_runs) {}
};

// How a version of the source is saved.
enum class save_kind {
  in_place,     // the file written anew under its name
  by_rename,    // a new file written beside it and renamed over it
  with_backup,  // the old file renamed to a backup, a new one written under the name
};

void save(const std::string& bytes, save_kind kind) {
  switch (kind) {
    case save_kind::in_place: write_file("TALVERN.TXT", bytes); break;
    case save_kind::by_rename:
      write_file(".TALVERN.TXT.swp", bytes);
      ASSERT_EQ(std::rename(".TALVERN.TXT.swp", "TALVERN.TXT"), 0);
      break;
    case save_kind::with_backup:
      ASSERT_EQ(std::rename("TALVERN.TXT", "TALVERN.TXT~"), 0);
      write_file("TALVERN.TXT", bytes);
      break;
  }
}

struct version {
  const char* name;
  std::string source;
  save_kind saved;
  int code;              // of its build
  const char* verdict;   // the line after its messages
  bool writes;           // the data file is this version's (else the last good one stays)
};

// The versions in the order they are saved; the first is there before the watch starts.
const std::vector<version>& versions() {
  static const std::vector<version> all = {
      {"the first", HEADER + "\"One\" \"first\" ** echo 1 **\n", save_kind::in_place, 0,
       "Build 1: TALVERN.DAT written; watching TALVERN.TXT\n", true},
      {"renamed over it", HEADER + "\"Two\" \"second\" ** echo 2 **\n", save_kind::by_rename, 0,
       "Build 2: TALVERN.DAT written; watching TALVERN.TXT\n", true},
      {"with an error", HEADER + "7 7 7 7 7 7\n", save_kind::in_place, 1,
       "Build 3: TALVERN.DAT unchanged; watching TALVERN.TXT\n", false},
      {"good again", HEADER + "\"Four\" \"fourth\" ** echo 4 **\n", save_kind::with_backup, 0,
       "Build 4: TALVERN.DAT written; watching TALVERN.TXT\n", true},
      {"counted errors", HEADER + "\"A\" ** x ** ** y **\n\"B\" \"b\" ** $1\"q **\n",
       save_kind::by_rename, 0, "Build 5: TALVERN.DAT written, 2 counted errors; watching TALVERN.TXT\n",
       true},
  };
  return all;
}

// The run of the watch that the hook looks at after each build.
struct watch_run {
  std::vector<std::string> words;  // of the compiler, less --watch and the program name
  std::string* output;             // the watch's console
  std::vector<std::string> expected_messages;  // of a plain run of each version
  std::vector<std::string> expected_data;      // the data file after each build
  int builds = 0;
};

bool after_build(void* context, int build, int code) {
  watch_run& run = *static_cast<watch_run*>(context);
  run.builds = build;
  const version& v = versions()[static_cast<size_t>(build - 1)];
  SCOPED_TRACE(v.name);
  EXPECT_EQ(code, v.code);
  // The verdict is a line of its own.
  std::string messages = run.expected_messages[static_cast<size_t>(build - 1)];
  if (!messages.empty() && messages.back() != '\n') messages += '\n';
  EXPECT_EQ(*run.output, messages + v.verdict);
  EXPECT_EQ(read_file("TALVERN.DAT"), run.expected_data[static_cast<size_t>(build - 1)]);
  run.output->clear();
  if (static_cast<size_t>(build) == versions().size()) return false;
  save(versions()[static_cast<size_t>(build)].source, versions()[static_cast<size_t>(build)].saved);
  return true;
}

// Each version's messages and data file as a plain run gives them, in a
// directory of their own (so that the watched one sees nothing of them).
void expect_plain_runs(watch_run& run) {
  std::string last_good;
  for (const version& v : versions()) {
    write_file("plain/TALVERN.TXT", v.source);
    std::vector<std::string> words = {"plain/TALVERN.TXT", "-O", "plain/TALVERN.DAT"};
    for (const std::string& word : run.words) words.push_back(word);
    std::string output;
    ASSERT_EQ(run_compiler(words, output), v.code) << v.name;
    // The names of the plain run's messages are the watched run's.
    for (size_t at; (at = output.find("plain/")) != std::string::npos;) output.erase(at, 6);
    run.expected_messages.push_back(output);
    if (v.writes) last_good = read_file("plain/TALVERN.DAT");
    run.expected_data.push_back(last_good);
  }
}

void watch_every_version(std::vector<std::string> words) {
  std::string output;
  watch_run run;
  run.words = words;
  run.output = &output;
  ASSERT_NO_FATAL_FAILURE(expect_plain_runs(run));
  save(versions()[0].source, versions()[0].saved);

  words.insert(words.begin(), {"dreskal", "--watch"});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  dreskal::compile_run record;
  record.run.console.capture = capture_into(output);
  // A save that the watch misses would hold it for ever: the alarm ends
  // the test program instead.
  alarm(60);
  int code = dreskal::run_watch(record, static_cast<int>(words.size()), argv.data(),
                                dreskal::watch_hooks{after_build, &run});
  alarm(0);
  record.run.console.capture = {};
  dreskal::end_compile_run(record);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.builds, static_cast<int>(versions().size()));
}

TEST_F(WatchTest, EachSaveIsBuiltOnceWithItsMessagesAndVerdict) {
  ASSERT_EQ(std::system("mkdir plain"), 0);
  {
    SCOPED_TRACE("--quiet");
    watch_every_version({"--quiet"});
  }
  {
    SCOPED_TRACE("--diagnostics=gnu");
    watch_every_version({"--diagnostics=gnu"});
  }
}

// Without --quiet each build starts with the banner, as every run does.
TEST_F(WatchTest, EachBuildIsAWholeRun) {
  ASSERT_EQ(std::system("mkdir plain"), 0);
  watch_every_version({});
}

// The source the command line compiles, found as the command line reads it.
TEST(WatchSourceTest, TheSourceOfTheCommandLine) {
  struct Case {
    std::vector<std::string> words;
    const char* source;
  };
  const Case cases[] = {
      {{}, "TALVERN.TXT"},
      {{"A.TXT"}, "A.TXT"},
      {{"-x", "--quiet", "A.TXT", "B.TXT"}, "A.TXT"},
      {{"-O", "OUT.DAT", "A.TXT"}, "A.TXT"},
      {{"-O", "-j", "OUT.DAT"}, "TALVERN.TXT"},
      {{"-o", "OUT.DAT", "-x"}, "TALVERN.TXT"},
      {{"--diagnostics=gnu", "-"}, "TALVERN.TXT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    EXPECT_STREQ(dreskal::watched_source_name(static_cast<int>(argv.size()), argv.data()), c.source);
  }
}

// A source whose directory does not exist cannot be watched: no build runs.
TEST_F(WatchTest, ASourceThatCannotBeWatched) {
  std::string output;
  std::vector<std::string> words = {"dreskal", "--watch", "no/such/dir/TALVERN.TXT"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  dreskal::compile_run record;
  record.run.console.capture = capture_into(output);
  int builds = 0;
  auto count = [](void* context, int, int) {
    ++*static_cast<int*>(context);
    return false;
  };
  EXPECT_EQ(dreskal::run_watch(record, 3, argv.data(), dreskal::watch_hooks{count, &builds}), 1);
  record.run.console.capture = {};
  dreskal::end_compile_run(record);
  EXPECT_EQ(output, "Can't watch no/such/dir/TALVERN.TXT\n");
  EXPECT_EQ(builds, 0);
  EXPECT_FALSE(file_exists("TALVERN.DAT"));
}

}  // namespace
