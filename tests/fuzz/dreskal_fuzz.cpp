// Fuzz harness: one whole compiler run on arbitrary source bytes.
//
// Checks after every run: the exit code is 0 or 1; no scratch file and no
// temporary data file is left; exit code 0 means a data file within 32767
// bytes whose every stored position lies inside it; exit code 1 means the
// old data file is unchanged. And the round trip through the decompiler: a
// data file of the compiler always decompiles, a source without warnings
// compiles into the same bytes again, and a source without counted errors
// gives no warning (tests/support/round_trip.h).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "prep/driver/driver.h"
#include "support/round_trip.h"

using namespace datafile;

namespace {

const char OLD_DATA[] = "OLD DATA FILE";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dreskal_fuzz: %s\n", what);
  std::abort();
}

std::vector<uint8_t> read_all(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) fail("data file missing after a successful run");
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(f);
  return bytes;
}

void write_all(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) fail("cannot write a fuzz input file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write a fuzz input file");
  std::fclose(f);
}

// Steps over a NUL-terminated text at `at`; the NUL must lie inside the file.
size_t skip_text(const std::vector<uint8_t>& file, size_t at) {
  while (at < file.size() && file[at] != 0) ++at;
  if (at >= file.size()) fail("text runs past the end of the data file");
  return at + 1;
}

void check_text_at(const std::vector<uint8_t>& file, uint32_t position) {
  if (position >= file.size()) fail("stored position outside the data file");
  skip_text(file, position);
}

// Checks the entry block at `at`; submenus are followed one level down.
void check_block(const std::vector<uint8_t>& file, size_t at, int level) {
  if (at >= file.size()) fail("entry block outside the data file");
  int count = file[at++];
  if (count > MAX_ENTRIES) fail("more than 11 entries in a block");
  for (int i = 0; i < count; ++i) {
    at = skip_text(file, at);
    if (at + ENTRY_FIXED_BYTES > file.size()) fail("entry runs past the end of the data file");
    uint8_t kind = file[at];
    uint8_t user = file[at + 1];
    uint32_t description = get_le32(&file[at + 2]);
    uint32_t target = get_le32(&file[at + 6]);
    at += ENTRY_FIXED_BYTES;
    if (kind > KIND_SUBMENU) fail("bad entry kind");
    if (user > 15) fail("user number above 15");
    check_text_at(file, description);
    if (kind == KIND_COMMAND) {
      check_text_at(file, target);
    } else if (target != 0) {
      if (level > 0) fail("a submenu inside a submenu");
      check_block(file, target, level + 1);
    }
  }
  if (at >= file.size() || file[at] != 0) fail("entry block without its end byte");
}

void check_data_file(const std::vector<uint8_t>& file) {
  if (file.size() > static_cast<size_t>(MAX_DATA_FILE_SIZE)) fail("data file over 32767 bytes");
  size_t at = 0;
  for (int i = 0; i < 6; ++i) at = skip_text(file, at);
  if (at + 17 > file.size()) fail("header cut short");
  if (file[at] & 0x7C) fail("unused flag bits set");
  uint16_t units = get_le16(&file[at + 6]);
  if (units != file_units_for(static_cast<long>(file.size()))) fail("wrong file_units");
  check_block(file, at + 17, 0);
}

bool is_leftover(const std::string& name) {
  return name == "TALVERN.$$$" || name.rfind(".dreskal", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/dreskal_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) fail("cannot make a work directory");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_all("TALVERN.TXT", data, size);
  write_all("TALVERN.DAT", reinterpret_cast<const uint8_t*>(OLD_DATA), sizeof OLD_DATA - 1);

  // The switches come from the input's length, so that every input runs once.
  std::vector<std::string> words = {"dreskal"};
  if (size & 1) words.push_back("-x");
  if (size & 2) words.push_back("-j");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // A record of its own for every input: nothing of one run reaches the next.
  std::string output;
  dreskal::compile_run record;
  record.run.console.capture = {[](void* target, const char* bytes, size_t length) {
                                   static_cast<std::string*>(target)->append(bytes, length);
                                 },
                                 &output};
  int code = dreskal::dreskal_main(record, static_cast<int>(words.size()), argv.data());
  dreskal::end_compile_run(record);

  if (code != 0 && code != 1) fail("exit code neither 0 nor 1");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (is_leftover(entry.path().filename().string())) fail("scratch or temporary file left behind");
  }
  std::vector<uint8_t> file = read_all("TALVERN.DAT");
  if (code == 1) {
    if (file != std::vector<uint8_t>(OLD_DATA, OLD_DATA + sizeof OLD_DATA - 1)) {
      fail("a failed run changed the old data file");
    }
  } else {
    check_data_file(file);
    round_trip_outcome outcome = round_trip(
        std::string(reinterpret_cast<const char*>(data), size),
        std::vector<std::string>(words.begin() + 1, words.end()));
    std::string fault = round_trip_fault(outcome);
    if (!fault.empty()) fail(fault.c_str());
  }
  return 0;
}
