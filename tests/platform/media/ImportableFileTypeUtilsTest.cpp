// Which application a project file belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Ketl/ImportableFileTypeUtils.h"
#include "nuvcore/utility/Strings.h"

using Ketl::ImportableFileTypeUtils;

namespace {

struct ExtensionCase {
  std::u16string_view path;
  bool vitrel;
  bool splica;
};

// The last extension decides, and it must match as a whole: "comp.vtp.bak" and "comp.vtpxx" are
// neither kind, and a dot in a folder's name does not count. A bare ".splx" does count, although
// std::filesystem would say that such a name has no extension.
const ExtensionCase kExtensions[] = {
    {u"/p/comp.vtp", true, false},        {u"/p/COMP.VTP", true, false},     {u"/p/comp.vtpx", true, false},
    {u"C:\\p\\Comp.VtpX", true, false},   {u"/p/seq.splx", false, true},     {u"/p/SEQ.SPLX", false, true},
    {u"/p/seq.spl", false, false},        {u"/p/comp.vtp.bak", false, false}, {u"/p/comp", false, false},
    {u"/p/dir.vtp/item", false, false},   {u"", false, false},               {u"/p/.splx", false, true},
    {u"/p/comp.vtpxx", false, false},     {u"/p/comp.xml", false, false},
};

TEST(ImportableFileTypeUtils, TellsProjectsByExtensionCaseBlind) {
  for (const ExtensionCase& c : kExtensions) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(c.path));
    EXPECT_EQ(ImportableFileTypeUtils::IsVitrelProject(c.path), c.vitrel);
    EXPECT_EQ(ImportableFileTypeUtils::IsSplicaProject(c.path), c.splica);
    // This check also looks into the file, so even "/p/comp.xml" fails it as long as no such file
    // exists.
    EXPECT_FALSE(ImportableFileTypeUtils::IsFCPProject(c.path));
  }
}

// Every byte of a literal, NULs included, without its terminating NUL.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // The length is passed because a string built from the pointer alone would end at the first NUL:
  // "<\0x\0" has N = 5 and must give 4 bytes, not 1.
  return std::string(text, N - 1);
}

class FCPProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the fixture's address go into the name to keep the folders of different tests
    // apart.
    mDir = std::filesystem::temp_directory_path() /
           ("veyra-filetypes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  std::u16string Write(const std::string& name, const std::string& content) {
    const std::filesystem::path path = mDir / name;
    // Binary mode keeps the bytes exactly as given, which the UTF-16 cases need. The temporary
    // stream closes at the end of this statement, so the file is complete before its path is
    // returned.
    std::ofstream(path, std::ios::binary) << content;
    return Path(name);
  }
  std::u16string Path(const std::string& name) const {
    const auto text = nuvcore::utility::UTF8to16((mDir / name).string());
    return std::u16string(text.begin(), text.end());
  }

  std::filesystem::path mDir;
};

// Extension and root element must both fit: the same content in "project.txt" is refused. A
// declaration, a doctype and comments may precede the root, but an xmeml element nested in another
// root does not count. The answer is settled once the root's start tag has been read, so "cut.xml"
// passes while "cut-in-the-root.xml", which ends inside the name, does not. The UTF-16 cases hold
// with a byte order mark and, where an XML declaration opens the file, without one.
TEST_F(FCPProjectTest, NeedsAnXmlFileWhoseRootIsXmeml) {
  const std::string fcp = "<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml>\n<!-- exported -->\n<xmeml version=\"5\">"
                          "<sequence id=\"s1\"/></xmeml>\n";
  const struct {
    const char* name;
    std::string content;
    bool expected;
  } cases[] = {
      {"project.xml", fcp, true},
      {"PROJECT.XML", fcp, true},
      {"bom.xml", "\xEF\xBB\xBF" + fcp, true},
      {"other-root.xml", "<?xml version=\"1.0\"?><fcpxml version=\"1.9\"/>", false},
      {"nested.xml", "<root><xmeml/></root>", false},
      {"not-xml.xml", "this is not XML at all", false},
      {"empty.xml", "", false},
      // Cut short or damaged after the root's start tag: a damaged Final Cut Pro file,
      // which the server then refuses as such.
      {"cut.xml", "<xmeml version=\"5\"><sequence>", true},
      {"damaged.xml", "<xmeml version=\"5\"><sequence></xmeml>", true},
      {"cut-in-the-root.xml", "<?xml version=\"1.0\"?><xme", false},
      {"utf16le.xml", Bytes("\xFF\xFE<\0x\0m\0e\0m\0l\0/\0>\0"), true},
      {"utf16be.xml", Bytes("\xFE\xFF\0<\0x\0m\0e\0m\0l\0/\0>"), true},
      {"utf16le-without-bom.xml", Bytes("<\0?\0x\0m\0l\0 \0?\0>\0<\0x\0m\0e\0m\0l\0/\0>\0"), true},
      {"utf16-other-root.xml", Bytes("\xFF\xFE<\0f\0c\0p\0x\0/\0>\0"), false},
      {"project.txt", fcp, false},
      {"large.xml", "<xmeml version=\"5\">" + std::string(200 * 1024, ' ') + "<sequence/></xmeml>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImportableFileTypeUtils::IsFCPProject(Write(c.name, c.content)), c.expected);
  }
}

TEST_F(FCPProjectTest, AMissingFileOrADirectoryIsNotAProject) {
  EXPECT_FALSE(ImportableFileTypeUtils::IsFCPProject(Path("missing.xml")));
  // The name has the right extension, so the refusal has to come from its not being a readable
  // file.
  std::filesystem::create_directory(mDir / "folder.xml");
  EXPECT_FALSE(ImportableFileTypeUtils::IsFCPProject(Path("folder.xml")));
}

}  // namespace
