// The compiler's folders include one way only: every include of a compiler
// source names its own folder, a folder below it (in the order of
// tests/layers.txt), common/, the host services of platform/ that both
// programs share, and the standard library; never the menu program or a
// backend of the platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The compiler's layers, platform/ and common/ from tests/layers.txt, top
// first; each may include the ones after it.
std::vector<std::string> compiler_layers(const fs::path& root) {
  std::vector<std::string> layers;
  std::ifstream in(root / "tests" / "layers.txt");
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::string folder;
    for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r') folder += c;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder == "common" || folder == "platform" || folder.rfind("prep/", 0) == 0)
      layers.insert(layers.begin(), folder);
  }
  return layers;
}

int layer_of(const std::vector<std::string>& layers, const std::string& folder) {
  for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
    if (folder == layers[i]) return i;
  }
  return -1;
}

TEST(PrepLayersTest, EveryIncludeGoesDown) {
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  ASSERT_TRUE(fs::is_directory(root / "prep"));
  const std::vector<std::string> layers = compiler_layers(root);
  ASSERT_GT(layers.size(), 2u) << "no compiler layers in tests/layers.txt";
  const std::regex include_line("^\\s*#\\s*include\\s*\"([^\"]+)/[^/\"]+\"");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "prep")) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
    int own = layer_of(layers, folder);
    ASSERT_GE(own, 0) << "a compiler folder without a layer: " << folder;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      int target = layer_of(layers, m[1].str());
      EXPECT_GE(target, own) << entry.path().generic_string() << " includes " << m[1]
                             << ", which is not below it";
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
