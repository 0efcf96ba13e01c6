// The host's file services: the PATH candidates with either host's
// separators, and (on the host the tests run on) binary handles, the batch
// files made anew, the data file's replacing and telling files apart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace {

// A temporary file of the compiler's kind beside `beside`; its name in `temp`.
int temp_beside(const std::string& beside, const char* prefix, std::string& temp) {
  char name[FILE_PATH_SIZE];
  int handle = file_create_beside(beside.c_str(), prefix, 0600, name);
  temp = handle >= 0 ? name : "";
  return handle;
}

namespace fs = std::filesystem;

// The candidates of a PATH value, split at `list`, with "<too long>" for one
// passed over.
std::vector<std::string> candidates(const char* path, char list, char directory,
                                    bool empty_is_current, size_t size = FILE_PATH_SIZE) {
  std::vector<std::string> out;
  std::vector<char> candidate(size + 1, '#');
  const char* entry = path;
  for (;;) {
    const char* end = entry;
    while (*end && *end != list) ++end;
    bool fits = path_candidate(candidate.data(), size, entry, static_cast<size_t>(end - entry),
                               "TALVERN.DAT", directory, empty_is_current);
    out.push_back(fits ? std::string(candidate.data()) : "<too long>");
    // Nothing is written past the room given.
    EXPECT_EQ(candidate[size], '#');
    if (!*end) return out;
    entry = end + 1;
  }
}

using names = std::vector<std::string>;

TEST(PathCandidates, WindowsEntriesAreSeparatedBySemicolonsAndJoinedWithBackslashes) {
  EXPECT_EQ(candidates("C:\\MENUS;D:\\TOOLS\\BIN", ';', '\\', false),
            (names{"C:\\MENUS\\TALVERN.DAT", "D:\\TOOLS\\BIN\\TALVERN.DAT"}));
  // A drive's colon is part of the entry; a backslash is added even after one.
  EXPECT_EQ(candidates("C:\\", ';', '\\', false), (names{"C:\\\\TALVERN.DAT"}));
  // Empty entries give the separator and the name.
  EXPECT_EQ(candidates(";C:\\X;", ';', '\\', false),
            (names{"\\TALVERN.DAT", "C:\\X\\TALVERN.DAT", "\\TALVERN.DAT"}));
  EXPECT_EQ(candidates("", ';', '\\', false), (names{"\\TALVERN.DAT"}));
  // A slash is no separator of entries.
  EXPECT_EQ(candidates("Z:/tmp/a", ';', '\\', false), (names{"Z:/tmp/a\\TALVERN.DAT"}));
}

// "C:\A\TALVERN.DAT" needs 17 bytes with its terminator.
TEST(PathCandidates, ACandidateTooLongForItsRoomIsPassedOver) {
  EXPECT_EQ(candidates("C:\\A;C:\\AB;D:", ';', '\\', false, 17),
            (names{"C:\\A\\TALVERN.DAT", "<too long>", "D:\\TALVERN.DAT"}));
  EXPECT_EQ(candidates("C:\\A", ';', '\\', false, 16), (names{"<too long>"}));
  EXPECT_EQ(candidates("", ';', '\\', false, 0), (names{"<too long>"}));
  // The name alone of an empty entry needs 12.
  EXPECT_EQ(candidates(":", ':', '/', true, 12), (names{"TALVERN.DAT", "TALVERN.DAT"}));
  EXPECT_EQ(candidates("", ':', '/', true, 11), (names{"<too long>"}));
}

// An empty entry is the current directory, as the shell has it.
TEST(PathCandidates, PosixEntriesAreSeparatedByColonsAndJoinedWithSlashes) {
  EXPECT_EQ(candidates("/usr/local/menus:/opt/menu", ':', '/', true),
            (names{"/usr/local/menus/TALVERN.DAT", "/opt/menu/TALVERN.DAT"}));
  EXPECT_EQ(candidates("a::b/", ':', '/', true),
            (names{"a/TALVERN.DAT", "TALVERN.DAT", "b//TALVERN.DAT"}));
  EXPECT_EQ(candidates("C:\\MENUS;D:\\X", ':', '/', true),
            (names{"C/TALVERN.DAT", "\\MENUS;D/TALVERN.DAT", "\\X/TALVERN.DAT"}));
}

// What a name stands for in the menu's folder, or "<not joined>" where it
// is not joined to the folder.
std::string in_folder(const char* folder, const char* name, size_t size = FILE_PATH_SIZE) {
  std::vector<char> joined(size + 1, '#');
  bool taken = menu_folder_name(joined.data(), size, folder, name);
  EXPECT_EQ(joined[size], '#');
  return taken ? std::string(joined.data()) : "<not joined>";
}

TEST(MenuFolder, ABareNameIsTakenInTheMenusFolder) {
  struct {
    const char* folder;
    const char* name;
    size_t size;
    const char* expected;
  } cases[] = {
      {"C:\\MENUS", "TALVERN.DAT", FILE_PATH_SIZE, "C:\\MENUS\\TALVERN.DAT"},
      {"C:\\", "MENUSUB1.BAT", FILE_PATH_SIZE, "C:\\MENUSUB1.BAT"},
      {"Z:/tmp/", "MENUSUB2.BAT", FILE_PATH_SIZE, "Z:/tmp/MENUSUB2.BAT"},
      {"\\\\server\\share", "TALVERN.DAT", FILE_PATH_SIZE, "\\\\server\\share\\TALVERN.DAT"},
      // A name with a folder or a drive of its own (a PATH candidate) is not.
      {"C:\\MENUS", "D:\\X\\TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      {"C:\\MENUS", "\\TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      {"C:\\MENUS", "sub/TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      {"C:\\MENUS", "D:TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      // Without a folder there is nothing to join.
      {"", "TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      {nullptr, "TALVERN.DAT", FILE_PATH_SIZE, "<not joined>"},
      // "C:\A\TALVERN.DAT" needs 17 bytes with its terminator.
      {"C:\\A", "TALVERN.DAT", 17, "C:\\A\\TALVERN.DAT"},
      {"C:\\A", "TALVERN.DAT", 16, "<not joined>"},
      {"C:\\A", "TALVERN.DAT", 0, "<not joined>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_folder(c.folder, c.name, c.size), c.expected)
        << (c.folder ? c.folder : "(none)") << " + " << c.name << " in " << c.size;
  }
}

// A fresh directory of the test's own, removed at the end.
class FileServices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    ASSERT_FALSE(error);
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    directory = base / ("talvern-files-" + std::to_string(stamp));
    ASSERT_TRUE(fs::create_directory(directory, error)) << error.message();
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(directory, error);
  }
  std::string at(const char* name) const { return (directory / name).string(); }
  std::string contents(const std::string& path) const {
    std::string out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "<none>";
    int c;
    while ((c = std::fgetc(file)) != EOF) out += static_cast<char>(c);
    std::fclose(file);
    return out;
  }
  void write(const std::string& path, const std::string& bytes) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  fs::path directory;
};

// Carriage returns, line feeds and Ctrl-Z go through the handles untouched.
TEST_F(FileServices, HandlesReadAndWriteEveryByteAsItIs) {
  const std::string bytes("Echo off\r\nline\nZ\x1Amore\r\r\n", 24);
  std::string name = at("MENUSUB1.BAT");
  int out = file_create_new(name.c_str());
  ASSERT_GE(out, 0);
  EXPECT_EQ(file_write(out, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  EXPECT_TRUE(file_close(out));
  EXPECT_EQ(contents(name), bytes);

  int in = file_open_read(name.c_str());
  ASSERT_GE(in, 0);
  EXPECT_EQ(file_size(in), static_cast<long>(bytes.size()));
  ASSERT_TRUE(file_seek(in, 10));
  char buffer[64] = {};
  EXPECT_EQ(file_read(in, buffer, sizeof buffer), static_cast<long>(bytes.size() - 10));
  EXPECT_EQ(std::string(buffer, bytes.size() - 10), bytes.substr(10));
  EXPECT_EQ(file_read(in, buffer, sizeof buffer), 0);
  EXPECT_TRUE(file_close(in));

  // Making it again empties it.
  out = file_create_new(name.c_str());
  ASSERT_GE(out, 0);
  EXPECT_TRUE(file_close(out));
  EXPECT_EQ(contents(name), "");
}

TEST_F(FileServices, OnlyRegularFilesOpenForReading) {
  EXPECT_EQ(file_open_read(directory.string().c_str()), -1);
  EXPECT_EQ(file_open_read(at("absent").c_str()), -1);
}

// The menu source opens only when it is a regular file; a directory is
// told from a file that is not there.
TEST_F(FileServices, OnlyARegularFileOpensAsTheSource) {
  write(at("TALVERN.TXT"), "menu");
  std::FILE* file = nullptr;
  ASSERT_EQ(open_source_file(at("TALVERN.TXT").c_str(), file),
            source_kind::opened);
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
  EXPECT_EQ(std::string(buffer), "menu");
  std::fclose(file);
  EXPECT_EQ(open_source_file(directory.string().c_str(), file),
            source_kind::not_regular);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open_source_file(at("absent").c_str(), file), source_kind::missing);
  EXPECT_EQ(file, nullptr);
#ifdef _WIN32
  EXPECT_EQ(open_source_file("NUL", file), source_kind::not_regular);
#else
  EXPECT_EQ(open_source_file("/dev/null", file), source_kind::not_regular);
#endif
  EXPECT_EQ(file, nullptr);
}

TEST_F(FileServices, ReplacingPutsTheNewFileInTheOldOnesPlace) {
  std::string old_file = at("TALVERN.DAT");
  write(old_file, "old data");
  std::string temp;
  int handle = temp_beside(old_file, ".dreskal-", temp);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(old_file).parent_path());
  EXPECT_EQ(fs::path(temp).filename().string().rfind(".dreskal-", 0), 0u) << temp;
  EXPECT_TRUE(file_write_durable(handle, "new\r\ndata", 9));
  EXPECT_TRUE(file_close(handle));
  ASSERT_TRUE(file_replace(temp.c_str(), old_file.c_str()));
  EXPECT_EQ(contents(old_file), "new\r\ndata");
  EXPECT_FALSE(fs::exists(temp));
  // Into a place where nothing stood before.
  std::string second = at("second");
  write(at("source"), "x");
  ASSERT_TRUE(file_replace(at("source").c_str(), second.c_str()));
  EXPECT_EQ(contents(second), "x");
  // A missing file replaces nothing.
  EXPECT_FALSE(file_replace(at("absent").c_str(), old_file.c_str()));
  EXPECT_EQ(contents(old_file), "new\r\ndata");
}

TEST_F(FileServices, TwoTempFilesBesideOneFileHaveTheirOwnNames) {
  std::string old_file = at("TALVERN.DAT");
  std::string first, second;
  int a = temp_beside(old_file, ".dreskal-", first);
  int b = temp_beside(old_file, ".dreskal-", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  file_close(a);
  file_close(b);
}

// The scratch file is the run's alone: once it is closed, nothing of it is
// left in the directory.
TEST_F(FileServices, TheScratchFileLeavesNothingBehind) {
  fs::path before = fs::current_path();
  fs::current_path(directory);
  std::FILE* scratch = create_scratch_file();
  ASSERT_NE(scratch, nullptr);
  ASSERT_GE(std::fputs("scratch", scratch), 0);
  EXPECT_EQ(std::fflush(scratch), 0);
  EXPECT_EQ(stream_size(scratch), 7);
  std::fclose(scratch);
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(directory));
}

// Two files of the same contents are not the same file; the one open is.
TEST_F(FileServices, TheSameFileIsToldFromAnotherOfTheSameContents) {
  write(at("TALVERN.TXT"), "menu");
  write(at("COPY.TXT"), "menu");
  std::FILE* source = std::fopen(at("TALVERN.TXT").c_str(), "rb");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(is_same_file(at("TALVERN.TXT").c_str(), source));
  EXPECT_FALSE(is_same_file(at("COPY.TXT").c_str(), source));
  EXPECT_FALSE(is_same_file(at("absent").c_str(), source));
  std::fclose(source);
}

#ifdef _WIN32
// While MENU.BAT names the menu's folder, the data file is read and the
// batch files are written there, whatever the current folder is.
TEST_F(FileServices, BareNamesAreTakenInTheFolderThatMenuBatNames) {
  write(at("TALVERN.DAT"), "menu");
  ASSERT_EQ(_putenv_s(MENU_FOLDER_VARIABLE, directory.string().c_str()), 0);
  int in = file_open_read("TALVERN.DAT");
  int out = file_create_new("MENUSUB2.BAT");
  _putenv_s(MENU_FOLDER_VARIABLE, "");
  ASSERT_GE(in, 0);
  char bytes[8] = {};
  EXPECT_EQ(file_read(in, bytes, sizeof bytes), 4);
  EXPECT_STREQ(bytes, "menu");
  EXPECT_TRUE(file_close(in));
  ASSERT_GE(out, 0);
  EXPECT_EQ(file_write(out, "Echo off\r\n", 10), 10);
  EXPECT_TRUE(file_close(out));
  EXPECT_EQ(contents(at("MENUSUB2.BAT")), "Echo off\r\n");
  EXPECT_FALSE(fs::exists("MENUSUB2.BAT"));
}
#endif

TEST_F(FileServices, AFileIsNoTerminal) {
  std::FILE* file = std::fopen(at("out").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(is_terminal(file));
  std::fclose(file);
}

}  // namespace
