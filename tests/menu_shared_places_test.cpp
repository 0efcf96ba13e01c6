// Files in shared places: a batch file is never written through a link or
// into a file of another user, however they were planted; the data file
// search passes over a FIFO (or anything not a regular file) without
// waiting, and takes an empty PATH entry as the current directory.
//
// Another user is played by a child process that takes the user and group
// IDs of "nobody" (the tests run as root; without root they are skipped).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "menu/data/data_file.h"
#include "menu/submit/submit.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr uid_t VICTIM = 4242;  // a user of no other meaning
const char SUBMIT_ONE[] = "MENUSUB1.BAT";
const std::string BATCH = "Echo off\r\ndir\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n";
const std::string PROFILE = "PATH=$HOME/bin:$PATH\n";

// What a child process ended with, and what it reported.
struct child_result {
  bool exited = false;  // false: killed by a signal (the hang guard among them)
  int code = -1;
  std::string report;
};

struct child_options {
  uid_t user = static_cast<uid_t>(-1);  // -1: stays root
  std::string root;                     // a directory to change the root to, and
  std::string directory;                // the working directory in it
};

// Runs the body in a child process as set up by the options. The body's
// value is the child's exit code; what it puts into its string comes back
// in `report`. A child that still runs after 30 seconds is killed (nothing
// here waits that long unless it hangs).
child_result in_child(const child_options& options, const std::function<int(std::string&)>& body) {
  child_result result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    alarm(30);
    if (!options.root.empty() &&
        (chroot(options.root.c_str()) != 0 || chdir(options.directory.c_str()) != 0))
      _exit(120);
    if (options.user != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setresgid(options.user, options.user, options.user) != 0 ||
         setresuid(options.user, options.user, options.user) != 0))
      _exit(121);
    std::string report;
    int code = body(report);
    size_t done = 0;
    while (done < report.size()) {
      ssize_t n = write(pipe_ends[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(code);
  }
  close(pipe_ends[1]);
  if (pid < 0) {
    close(pipe_ends[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.report.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

// The names in a directory, without "." and "..".
std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

built_data menu_running_dir() {
  built_data data = simple_menu(1);
  data.entries[0].submit = "dir";
  return data;
}

class SharedDirectoryTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "another user is played only as root";
    old_umask = umask(022);
    // Others may pass through the test's directory, not read it.
    ASSERT_EQ(chmod(directory.c_str(), 0711), 0);
  }
  void TearDown() override {
    umask(old_umask);
    MenuTest::TearDown();
  }

  // A directory that everybody may write: sticky (as /tmp is) or not, and
  // owned by root or by the other user.
  std::string shared_directory(mode_t mode, uid_t owner = 0) {
    std::string shared = directory + "/shared";
    EXPECT_EQ(mkdir(shared.c_str(), 0700), 0);
    EXPECT_EQ(chmod(shared.c_str(), mode), 0);
    EXPECT_EQ(chown(shared.c_str(), owner, owner), 0);
    write_data_file(menu_running_dir(), shared + "/TALVERN.DAT");
    return shared;
  }

  // The victim's own file in a directory of the victim's own.
  std::string victim_file(uid_t owner) {
    std::string home = directory + "/home";
    EXPECT_EQ(mkdir(home.c_str(), 0700), 0);
    EXPECT_EQ(chown(home.c_str(), owner, owner), 0);
    std::string profile = home + "/.profile";
    write_file(profile, PROFILE);
    EXPECT_EQ(chown(profile.c_str(), owner, owner), 0);
    return profile;
  }

  // The other user plants a link named MENUSUB1.BAT to the target.
  void plant_link(const std::string& shared, const std::string& target) {
    child_options as_nobody;
    as_nobody.user = NOBODY;
    std::string link = shared + "/" + SUBMIT_ONE;
    child_result planted = in_child(as_nobody, [&](std::string&) {
      return symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(planted.exited && planted.code == 0) << "the link could not be planted";
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    ASSERT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(info.st_uid, NOBODY);
  }

  // The other user plants a file named MENUSUB1.BAT that all may write.
  void plant_file(const std::string& shared) {
    child_options as_nobody;
    as_nobody.user = NOBODY;
    std::string name = shared + "/" + SUBMIT_ONE;
    child_result planted = in_child(as_nobody, [&](std::string&) {
      int handle = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (handle < 0 || fchmod(handle, 0666) != 0 || write(handle, "planted\r\n", 9) != 9) return 1;
      close(handle);
      return 0;
    });
    ASSERT_TRUE(planted.exited && planted.code == 0) << "the file could not be planted";
  }

  // The menu run in the shared directory by root, choosing the command.
  int run_as_root_in(const std::string& shared) {
    EXPECT_EQ(chdir(shared.c_str()), 0);
    mem_add_batch(mem, mem_keys_of("\r"));
    int code = run_talvern();
    EXPECT_EQ(chdir(directory.c_str()), 0);
    return code;
  }

  // The same, by the given user in a child process: its exit code, and the
  // console in the report.
  child_result run_as_user_in(uid_t user, const std::string& shared) {
    child_options as_user;
    as_user.user = user;
    return in_child(as_user, [&](std::string& console) {
      if (chdir(shared.c_str()) != 0) return 122;
      mem_add_batch(mem, mem_keys_of("\r"));
      int code = run_talvern();
      console = mem_console(mem);
      return code;
    });
  }

  mode_t old_umask = 022;
};

struct shared_case {
  const char* name;
  mode_t mode;
  uid_t owner;
};

void PrintTo(const shared_case& c, std::ostream* out) { *out << c.name; }

class PlantedBatchFileTest : public SharedDirectoryTest,
                             public ::testing::WithParamInterface<shared_case> {};

TEST_P(PlantedBatchFileTest, ALinkToTheUsersFileIsReplacedNotWrittenThrough) {
  const shared_case& c = GetParam();
  std::string shared = shared_directory(c.mode, c.owner);
  std::string profile = victim_file(0);
  plant_link(shared, profile);

  EXPECT_EQ(run_as_root_in(shared), 0);
  EXPECT_EQ(read_file(profile), PROFILE) << "the user's own file was written through the link";
  struct stat info;
  ASSERT_EQ(lstat((shared + "/" + SUBMIT_ONE).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the batch file is a file of its own";
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(read_file(shared + "/" + SUBMIT_ONE), BATCH);
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"TALVERN.DAT", SUBMIT_ONE}))
      << "nothing else is left beside it";
}

TEST_P(PlantedBatchFileTest, AFileOfAnotherUserIsReplacedByOneOfTheUsersOwnNotWrittenInto) {
  const shared_case& c = GetParam();
  std::string shared = shared_directory(c.mode, c.owner);
  plant_file(shared);

  EXPECT_EQ(run_as_root_in(shared), 0);
  struct stat info;
  ASSERT_EQ(lstat((shared + "/" + SUBMIT_ONE).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_uid, 0u) << "the batch file stays the other user's, who may still change it";
  EXPECT_EQ(info.st_mode & 07777, 0644u) << "the mode comes from the umask, not from the planted file";
  EXPECT_EQ(read_file(shared + "/" + SUBMIT_ONE), BATCH);
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"TALVERN.DAT", SUBMIT_ONE}));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, PlantedBatchFileTest,
    ::testing::Values(shared_case{"StickyAsTmp", 01777, 0},
                      shared_case{"StickyOfTheOtherUser", 01777, NOBODY},
                      shared_case{"WritableByAll", 0777, 0}),
    [](const ::testing::TestParamInfo<shared_case>& info) { return info.param.name; });

TEST_F(SharedDirectoryTest, ALinkThatCannotBeReplacedGivesCantCreateAndLeavesEverythingAsItWas) {
  // In a sticky directory only the link's owner may replace it.
  std::string shared = shared_directory(01777);
  std::string profile = victim_file(VICTIM);
  plant_link(shared, profile);

  child_result run = run_as_user_in(VICTIM, shared);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.report.find("Can't create MENUSUB1.BAT"), std::string::npos) << run.report;
  EXPECT_EQ(read_file(profile), PROFILE) << "the user's own file was written through the link";
  struct stat info;
  ASSERT_EQ(lstat((shared + "/" + SUBMIT_ONE).c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"TALVERN.DAT", SUBMIT_ONE}))
      << "no file of the failed attempt is left";
}

TEST_F(SharedDirectoryTest, AFileOfAnotherUserThatCannotBeReplacedGivesCantCreate) {
  std::string shared = shared_directory(01777);
  plant_file(shared);

  child_result run = run_as_user_in(VICTIM, shared);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.report.find("Can't create MENUSUB1.BAT"), std::string::npos) << run.report;
  EXPECT_EQ(read_file(shared + "/" + SUBMIT_ONE), "planted\r\n") << "written into another user's file";
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"TALVERN.DAT", SUBMIT_ONE}));
}

TEST_F(SharedDirectoryTest, TheUsersOwnBatchFileIsMadeAfreshWithTheModeOfTheUmask) {
  std::string shared = shared_directory(01777);
  write_file(shared + "/" + SUBMIT_ONE, "old\r\n");
  ASSERT_EQ(chmod((shared + "/" + SUBMIT_ONE).c_str(), 0600), 0);
  umask(027);
  EXPECT_EQ(run_as_root_in(shared), 0);
  struct stat info;
  ASSERT_EQ(lstat((shared + "/" + SUBMIT_ONE).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(shared + "/" + SUBMIT_ONE), BATCH);
}

// ---- The data file search --------------------------------------------------

// What the search found: the bytes of the file, or "(none)".
int report_search(std::string& report) {
  prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
  if (!prog.data.file) {
    report = "(none)";
    return 0;
  }
  for (int byte; (byte = read_byte(prog.data.file)) != END_MARKER;) report += static_cast<char>(byte);
  return 0;
}

enum class odd_kind { fifo, device };

struct odd_case {
  const char* name;
  odd_kind kind;
  std::vector<std::string> odd;    // where the odd TALVERN.DATs stand ("." the current directory)
  std::vector<std::string> files;  // directories holding a real one, each holding its name
  std::vector<std::string> path;   // PATH: directories in the test's directory
  std::string found;
};

void PrintTo(const odd_case& c, std::ostream* out) { *out << c.name; }

class OddDataFileTest : public MenuTest, public ::testing::WithParamInterface<odd_case> {};

TEST_P(OddDataFileTest, IsPassedOverWithoutWaitingAndTheSearchGoesOn) {
  const odd_case& c = GetParam();
  for (const std::string& place : c.odd) {
    if (place != ".") {
      ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
    }
    std::string name = place + "/TALVERN.DAT";
    if (c.kind == odd_kind::fifo) {
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    } else if (mknod(name.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "no device can be made here";
    }
  }
  for (const std::string& place : c.files) {
    ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
    write_file(place + "/TALVERN.DAT", place);
  }
  std::string path;
  for (const std::string& entry : c.path) path += (path.empty() ? "" : ":") + directory + "/" + entry;
  if (!c.path.empty()) mem_set_env(mem, "PATH", path.c_str());

  child_result search = in_child({}, report_search);
  ASSERT_TRUE(search.exited) << "the search waited on " << c.name << " until it was killed";
  EXPECT_EQ(search.report, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddDataFileTest,
    ::testing::Values(
        odd_case{"FifoHere", odd_kind::fifo, {"."}, {"menus"}, {"menus"}, "menus"},
        odd_case{"FifoHereAndNoPath", odd_kind::fifo, {"."}, {}, {}, "(none)"},
        odd_case{"FifoInThePath", odd_kind::fifo, {"first"}, {"second"}, {"first", "second"}, "second"},
        odd_case{"FifosEverywhere", odd_kind::fifo, {".", "a", "b"}, {}, {"a", "b"}, "(none)"},
        odd_case{"DeviceHere", odd_kind::device, {"."}, {"menus"}, {"menus"}, "menus"}),
    [](const ::testing::TestParamInfo<odd_case>& info) { return info.param.name; });

// An empty PATH entry is never the root directory. The child's root
// directory is the test's directory, which holds a TALVERN.DAT of its own;
// the search starts in /here, which holds none. (That an empty entry names
// the current directory, "TALVERN.DAT" alone, PathCandidates checks.)
struct empty_entry_case {
  const char* name;
  std::string path;
  std::string found;
};

void PrintTo(const empty_entry_case& c, std::ostream* out) { *out << c.name; }

class EmptyPathEntryTest : public MenuTest, public ::testing::WithParamInterface<empty_entry_case> {};

TEST_P(EmptyPathEntryTest, IsNeverTheRootDirectory) {
  const empty_entry_case& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "changing the root directory needs root";
  write_file("TALVERN.DAT", "root directory");
  ASSERT_EQ(mkdir("here", 0755), 0);
  ASSERT_EQ(mkdir("there", 0755), 0);
  write_file("there/TALVERN.DAT", "there");
  mem_set_env(mem, "PATH", c.path.c_str());

  child_options chrooted;
  chrooted.root = directory;
  chrooted.directory = "/here";
  child_result search = in_child(chrooted, report_search);
  ASSERT_TRUE(search.exited);
  ASSERT_NE(search.code, 120) << "the root directory could not be changed";
  EXPECT_EQ(search.report, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EmptyPathEntryTest,
    ::testing::Values(empty_entry_case{"AloneAsAnEmptyPath", "", "(none)"},
                      empty_entry_case{"Two", ":", "(none)"},
                      empty_entry_case{"BeforeADirectory", "::/there", "there"},
                      empty_entry_case{"AfterADirectoryWithout", "/nowhere::/there", "there"},
                      empty_entry_case{"DotIsTheSame", ".:/there", "there"}),
    [](const ::testing::TestParamInfo<empty_entry_case>& info) { return info.param.name; });

}  // namespace
