// Which render server opens a file, by the file's kind, and the connection type by the
// host kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScratchFolder.h"
#include "link/ServerKind.h"
#include "nuvcore/utility/Strings.h"

namespace {

using VeyraMedia::ServerKind;

// The XML cases need a real file on disk, because an .xml path gets its kind from the root element
// inside the file, not from the extension.
std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
  return scratch::ProcessScratchFolder("serverkind").Write(name, text);
}

ServerKind KindOf(const std::filesystem::path& path) {
  return VeyraMedia::ServerKindForPath(nuvcore::utility::ToUTF16(path.string()));
}

struct KindCase {
  const char* path;
  ServerKind kind;
};

TEST(ServerKind, EveryRowOfTheTableByExtension) {
  // None of these paths is written first, so the extension alone has to decide, in any letter
  // case. Only the last extension of the final path component counts: "/p.splx/inside" has its dot
  // in a folder name and "edit.splx.bak" ends in .bak, so both give kNone. An .xml file that can't
  // be read gives kNone too.
  const KindCase cases[] = {
      {"/p/comp.vtp", ServerKind::kVitrel},      {"/p/comp.VTPX", ServerKind::kVitrel},
      {"/p/edit.splx", ServerKind::kSplica},     {"/p/edit.SpLx", ServerKind::kSplica},
      {"/p/art.rzd", ServerKind::kRastel},       {"/p/ART.RZD", ServerKind::kRastel},
      {"/p/photos.qmcat", ServerKind::kGlimra},  {"/p/photos.QMCAT", ServerKind::kGlimra},
      {"/p/clip.mov", ServerKind::kNone},        {"/p/noextension", ServerKind::kNone},
      {"/p.splx/inside", ServerKind::kNone},     {"", ServerKind::kNone},
      {"/p/missing.xml", ServerKind::kNone},     {"/p/edit.splx.bak", ServerKind::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KindOf(c.path), c.kind);
  }
}

TEST(ServerKind, FinalCutProXMLIsRecognisedByItsRootElement) {
  EXPECT_EQ(KindOf(WriteFile("seq.xml", "<?xml version=\"1.0\"?>\n<xmeml version=\"5\"><sequence/></xmeml>\n")),
            ServerKind::kFinalCutPro);
  // Neither the XML declaration nor version 5 is required, and the extension matches in upper
  // case.
  EXPECT_EQ(KindOf(WriteFile("SEQ.XML", "<xmeml version=\"4\"/>")), ServerKind::kFinalCutPro);
  EXPECT_EQ(KindOf(WriteFile("other.xml", "<project/>")), ServerKind::kNone);
  // Text that doesn't parse yields kNone, the same answer as a foreign root element.
  EXPECT_EQ(KindOf(WriteFile("broken.xml", "not xml at all")), ServerKind::kNone);
}

TEST(ServerKind, ConnectionTypeIsOneOnlyInHostKindEight) {
  // 7 and 9 sit on either side of 8, so a range test in place of equality would fail here.
  for (const std::int32_t kind : {-1, 0, 1, 5, 7, 9, 11}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(VeyraMedia::ConnectionTypeForHostKind(kind), veyra::kServerConnectionType_Local);
  }
  EXPECT_EQ(VeyraMedia::ConnectionTypeForHostKind(8), veyra::kServerConnectionType_AlternateLocal);
}

}  // namespace
