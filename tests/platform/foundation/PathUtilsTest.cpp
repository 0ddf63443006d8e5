/*
 * Checks how paths are split into extension, bare file name and full file name, working on the
 * text alone, and which paths count as existing files, using a real temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Zyl/PathUtils.h"

namespace {

using Zyl::PathUtils;
using nuvcore::utility::UTF16String;

TEST(PathUtilsTest, PartsOfPaths) {
  struct Case {
    const char16_t* path;
    const char16_t* extension;
    const char16_t* file;
    const char16_t* fullFile;
  };
  // The extension runs from the last dot of the last component, dot included: "My Comp.v2.vtpx"
  // gives ".vtpx" and "My Comp.v2", while the dot in "/work.d/README" is ignored. A trailing dot
  // is an extension by itself, and letter case is kept.
  const Case cases[] = {
      {u"/work/Edit.splx", u".splx", u"Edit", u"Edit.splx"},
      {u"/work/My Comp.v2.vtpx", u".vtpx", u"My Comp.v2", u"My Comp.v2.vtpx"},
      {u"/work.d/README", u"", u"README", u"README"},
      {u"Edit.rzd", u".rzd", u"Edit", u"Edit.rzd"},
      {u"/work/", u"", u"", u""},
      {u"", u"", u"", u""},
      {u"/a/trailing.", u".", u"trailing", u"trailing."},
      {u"/a/Ünïcødé.XML", u".XML", u"Ünïcødé", u"Ünïcødé.XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(std::u16string_view(c.path)));
    EXPECT_EQ(PathUtils::GetExtensionPart(c.path), UTF16String(c.extension));
    EXPECT_EQ(PathUtils::GetFilePart(c.path), UTF16String(c.file));
    EXPECT_EQ(PathUtils::GetFullFilePart(c.path), UTF16String(c.fullFile));
  }
}

TEST(PathUtilsTest, ExistsOnDiskOnlyForRegularFiles) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("pathutils-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "Project.vtp";
  std::ofstream(file) << "{}";
  const auto u16 = [](const std::filesystem::path& p) { return nuvcore::utility::ToUTF16(p.string()); };
  EXPECT_TRUE(PathUtils::ExistsOnDisk(u16(file)));
  EXPECT_FALSE(PathUtils::ExistsOnDisk(u16(dir))) << "a directory is not a file";
  EXPECT_FALSE(PathUtils::ExistsOnDisk(u16(dir / "missing.vtp")));
  EXPECT_FALSE(PathUtils::ExistsOnDisk(u""));
  // The explicit length of 6 keeps the embedded null and the x after it in the view.
  EXPECT_FALSE(PathUtils::ExistsOnDisk(std::u16string_view(u"/tmp\0x", 6)));
  std::filesystem::remove_all(dir);
}

}  // namespace
