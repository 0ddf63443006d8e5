// The one table of applications and project file kinds, walked row by row against
// what the project readers do, what the bundled examples are and what the format
// documentation's table says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "renderserver/Applications.h"
#include "renderserver/ProjectFileReader.h"

namespace {

namespace rs = veyra::renderserver;

// A file that cannot be opened gives an empty string, not an error, so callers must notice missing
// text themselves.
std::string SourceFile(const std::string& relative) {
  std::ifstream file(std::string(VEYRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The rows of the documentation's table of applications ("| Application | Extension | ...").
std::vector<std::string> DocumentedRows() {
  std::istringstream lines(SourceFile("docs/link-project-format.md"));
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    // The heading line only switches the flag on and is not a row itself. After it, the line of
    // dashes is skipped, and the first line that does not begin with a bar ends the table, so
    // later tables are not read.
    if (line.rfind("| Application | Extension |", 0) == 0) inTable = true;
    else if (inTable && line.rfind("|", 0) != 0) break;
    else if (inTable && line.rfind("|---", 0) != 0) rows.push_back(line);
  }
  return rows;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(ApplicationTableTest, EveryFileKindIsDocumentedAsTheTableSays) {
  const auto rows = DocumentedRows();
  ASSERT_FALSE(rows.empty()) << "the documentation's table of applications was not found";
  for (const rs::ProjectFileKind& kind : rs::ProjectFileKinds()) {
    SCOPED_TRACE(std::string(kind.extension));
    // The backquotes are part of the search, so a short extension cannot match inside a longer
    // one.
    const std::string cell = "`" + std::string(kind.extension) + "`";
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return Contains(r, cell); });
    ASSERT_NE(row, rows.end()) << "no documented row names " << cell;
    EXPECT_TRUE(Contains(*row, std::string(kind.application) + " server")) << *row;
    // Compared as equal and not just as true: the row must mention OpenFile when the kind goes
    // through the file server, and must not when it doesn't. The checks for Final Cut Pro and
    // OpenUbiqaAsset work both ways too.
    EXPECT_EQ(Contains(*row, "OpenFile"), kind.throughFileServer) << *row;
    EXPECT_EQ(Contains(*row, "Final Cut Pro"), kind.finalCutXml) << *row;
    if (!kind.finalCutXml) {
      EXPECT_TRUE(Contains(*row, "\"" + std::string(kind.application) + "\"")) << *row;
    }
    const rs::Application* application = rs::FindApplication(kind.application);
    ASSERT_NE(application, nullptr) << "a file kind of an application outside the table";
    EXPECT_EQ(Contains(*row, "OpenUbiqaAsset"), application->opensRemoteAssets && !kind.throughFileServer) << *row;
  }
  // The loop starts from the code's table and would miss a documented row that no file kind leads
  // to; the count catches it.
  EXPECT_EQ(rows.size(), rs::Applications().size() + 1) << "one row per application and one for Final Cut Pro XML";
}

TEST(ApplicationTableTest, EveryApplicationsItemKindIsTheDocumentedDefault) {
  const std::string docs = SourceFile("docs/link-project-format.md");
  for (const rs::Application& application : rs::Applications()) {
    SCOPED_TRACE(std::string(application.name));
    EXPECT_TRUE(Contains(docs, "`\"" + std::string(application.itemKind) + "\"` (" + std::string(application.name) + ")"));
    // The source deliberately gives no kind, so the value read back is the default the reader
    // fills in for this application.
    const std::string project = R"({"application": ")" + std::string(application.name) +
                                R"(", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "A", "duration": 1, "frameRate": 24,
                                   "frame": {"x": 0, "y": 0, "width": 16, "height": 16}}]})";
    const auto read = rs::ParseProjectJSON(project, "table.json");
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.model->sources.at(0).kind, application.itemKind);
  }
  const auto unknown = rs::ParseProjectJSON(R"({"application": "Nope", "sources": []})", "nope.json");
  EXPECT_FALSE(unknown.model);
  // The message for an unknown application must list the known ones, as the table's own text gives
  // them.
  EXPECT_TRUE(Contains(unknown.error, rs::ApplicationNamesText())) << unknown.error;
}

TEST(ApplicationTableTest, EveryBundledExampleIsOfTheKindItsExtensionNames) {
  // Counted because an empty folder would skip the loop and pass without checking anything.
  std::size_t examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VEYRA_SOURCE_DIR) + "/examples")) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    // Every entry directly in the folder must have a known extension, so adding any other file
    // there fails this test.
    const rs::ProjectFileKind* kind = rs::FindProjectFileKind(rs::LowerExtension(path));
    ASSERT_NE(kind, nullptr) << "an example of no known kind";
    const auto read = rs::ReadProjectFile(path);
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.model->application, kind->application);
    EXPECT_EQ(read.model->format == "xmeml", kind->finalCutXml);
    ++examples;
  }
  EXPECT_GT(examples, 0u);
}

TEST(ApplicationTableTest, ExtensionsAreFoundWhateverTheirCase) {
  // Only a dot in the last part of the path counts: "dir.rzd/file" has no extension. A name that
  // is all extension, ".vtpx", does give one, unlike std::filesystem's extension(), which answers
  // empty for it.
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {{"a/b.SPLX", ".splx"}, {"x.y/noext", ""}, {"cut.Xml", ".xml"}, {".vtpx", ".vtpx"}, {"dir.rzd/file", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rs::LowerExtension(c.path), c.extension);
  }
}

}  // namespace
