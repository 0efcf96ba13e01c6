#include "support/round_trip.h"

#include <cstdio>

#include "prep/layout/decompile.h"
#include "prep/driver/driver.h"

namespace {

bool read_bytes(const char* name, std::string& bytes) {
  bytes.clear();
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return true;
}

bool write_bytes(const char* name, const std::string& bytes) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that it runs even after a short write; buffered bytes may fail to
  // reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

int compile(std::vector<std::string> words, std::string& output, int* errors) {
  words.insert(words.begin(), "dreskal");
  // The pointers lead into the strings of `words`, which must not change from here on. The closing
  // null is not counted: one file name gives 2 arguments and 3 pointers.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  dreskal::compile_run record;
  record.run.console.capture = {[](void* target, const char* bytes, size_t length) {
                                   static_cast<std::string*>(target)->append(bytes, length);
                                 },
                                 &output};
  int code = dreskal::dreskal_main(record, static_cast<int>(words.size()), argv.data());
  if (errors) *errors = record.run.error_count;
  dreskal::end_compile_run(record);
  return code;
}

}  // namespace

round_trip_outcome round_trip(const std::string& source, const std::vector<std::string>& switches,
                              bool named_switches) {
  round_trip_outcome o;
  if (!write_bytes("TALVERN.TXT", source)) return o;
  // A data file left by an earlier trip could otherwise be read as this compilation's output.
  std::remove("TALVERN.DAT");
  std::string output;
  std::vector<std::string> words = {"TALVERN.TXT"};
  words.insert(words.end(), switches.begin(), switches.end());
  o.first_code = compile(words, output, &o.first_errors);
  if (o.first_code != 0 || !read_bytes("TALVERN.DAT", o.first_data)) return o;

  dreskal::decompile_result result;
  o.decompiled = dreskal::decompile_image(reinterpret_cast<const uint8_t*>(o.first_data.data()),
                                          static_cast<uint32_t>(o.first_data.size()),
                                          "TALVERN.DAT", result);
  if (result.messages.bytes) o.messages.assign(result.messages.bytes, result.messages.length);
  if (result.source.bytes) o.source.assign(result.source.bytes, result.source.length);
  o.warnings = result.warnings;
  o.expert_mode = result.expert_mode;
  o.no_justify = result.no_justify;
  dreskal::free_decompile_result(result);
  if (!o.decompiled) return o;

  if (!write_bytes("DECOMPILED.TXT", o.source)) return o;
  std::vector<std::string> again = {"DECOMPILED.TXT", "-O", "AGAIN.DAT"};
  if (named_switches) {
    if (o.expert_mode) again.push_back("-x");
    if (o.no_justify) again.push_back("-j");
  } else {
    again.insert(again.end(), switches.begin(), switches.end());
  }
  o.second_code = compile(again, o.second_output, nullptr);
  std::string second;
  o.same = o.second_code == 0 && read_bytes("AGAIN.DAT", second) && second == o.first_data;
  std::remove("DECOMPILED.TXT");
  std::remove("AGAIN.DAT");
  return o;
}

// A source that the compiler refuses breaks no promise. Different bytes count only without
// warnings, and warnings only without counted errors: 2 errors, 1 warning and different bytes give
// "".
std::string round_trip_fault(const round_trip_outcome& o) {
  if (o.first_code != 0) return "";
  if (!o.decompiled) return "a data file of the compiler did not decompile: " + o.messages;
  if (o.warnings == 0 && !o.same)
    return "the decompiled source, without warnings, compiles into other bytes";
  if (o.first_errors == 0 && o.warnings > 0)
    return "a data file of a source without errors gave warnings: " + o.messages;
  return "";
}
