// docs/architecture.md against the tree: every path its code map names (a word in
// backticks with a folder in it) is a file or folder of the repository, so that a move
// or rename that leaves the map behind fails here rather than misleading a reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream file(std::string(VEYRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The backticked words with a '/' that are no include prefix ("Zyl/") and no type.
std::set<std::string> NamedPaths(const std::string& text) {
  static const std::regex kTicked("`([A-Za-z0-9_./-]+/[A-Za-z0-9_./-]*)`");
  std::set<std::string> paths;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kTicked); it != std::sregex_iterator(); ++it) {
    const std::string word = (*it)[1];
    const bool prefix = word.back() == '/' && word.find('/') == word.size() - 1 &&
                        !std::filesystem::is_directory(std::filesystem::path(VEYRA_SOURCE_DIR) / word);
    if (!prefix) paths.insert(word);
  }
  return paths;
}

TEST(ArchitectureMap, EveryPathItNamesExists) {
  const std::string text = SourceFile("docs/architecture.md");
  ASSERT_FALSE(text.empty()) << "docs/architecture.md could not be read";
  const std::set<std::string> paths = NamedPaths(text);
  EXPECT_GT(paths.size(), 40u) << "the map names the files of both walks";
  for (const std::string& path : paths) {
    // Paths inside the plug-in's folder are written from there in its table.
    const std::filesystem::path root(VEYRA_SOURCE_DIR);
    const bool exists = std::filesystem::exists(root / path) || std::filesystem::exists(root / "veyramedia" / path);
    EXPECT_TRUE(exists) << path << " is named in docs/architecture.md but is not in the tree";
  }
}

}  // namespace
