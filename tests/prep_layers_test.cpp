// The compiler's folders include one way only: every include of a compiler
// source names its own folder, a folder below it, or common/ and the
// standard library; never the menu program or the platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

// The layers from the top; each may include the ones after it.
const char* const LAYERS[] = {"prep/driver", "prep/build", "prep/header", "prep/parse", "prep/core",
                              "common"};

int layer_of(const std::string& folder) {
  for (int i = 0; i < static_cast<int>(std::size(LAYERS)); ++i) {
    if (folder == LAYERS[i]) return i;
  }
  return -1;
}

TEST(PrepLayersTest, EveryIncludeGoesDown) {
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  ASSERT_TRUE(fs::is_directory(root / "prep"));
  const std::regex include_line("^\\s*#\\s*include\\s*\"([^\"]+)/[^/\"]+\"");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "prep")) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
    int own = layer_of(folder);
    ASSERT_GE(own, 0) << "a compiler folder without a layer: " << folder;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      int target = layer_of(m[1].str());
      EXPECT_GE(target, own) << entry.path().generic_string() << " includes " << m[1]
                             << ", which is not below it";
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
