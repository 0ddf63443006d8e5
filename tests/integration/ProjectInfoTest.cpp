// A new user's first look at a linked clip: `veyra-host info` on link project files
// written from the format documentation alone, one per application, with the item picked
// by name or identifier, and the properties the documentation promises for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "HandWrittenProjects.h"
#include "NewUserSession.h"

namespace {

using integrationtest::InfoJson;
using integrationtest::ProjectFolder;
using integrationtest::RunHost;
using nlohmann::json;

// The documentation's quick-start file, as printed there.
constexpr const char* kQuickStart = R"~({
  "application": "Splica",
  "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Sequence 01", "duration": 10}
  ]
})~";

// Every value form of the format in one source.
constexpr const char* kValueForms = R"~({
  "application": "Splica",
  "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": {"ticks": 1411200000}, "start": "-5/2",
     "workIn": 0.5, "workOut": "3/2", "frameRate": 0.5, "pixelAspectRatio": [10, 11],
     "alphaMatte": [1, 0.5, 0], "fieldType": 2}
  ]
})~";

// Members the format does not list, at the top and in a source, are ignored.
constexpr const char* kUnlistedMembers = R"~({
  "application": "Splica", "comment": {"by": "hand", "list": [1, 2]},
  "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1, "colour": "teal"}]
})~";

// A sequence with neither uuid nor name, at PAL rate, with one output channel.
constexpr const char* kBareFinalCutXml = R"~(<xmeml version="5"><sequence id="a"><duration>250</duration>
<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>
<media><audio><numOutputChannels>1</numOutputChannels></audio></media></sequence></xmeml>)~";

struct InfoCase {
  const char* name;
  const char* file;
  const char* contents;
  const char* options;
  const char* expected;  // members of the JSON object that must match; numbers within 1e-9
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

const InfoCase kInfoCases[] = {
    {"QuickStartSplica", "edit.splx", kQuickStart, "",
     R"~({"name": "Sequence 01", "sourceID": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 10.0,
         "frameRate": 30.0, "frameRateText": "30", "width": 1920, "height": 1080, "pixelAspectRatio": [1, 1],
         "fieldType": 0, "start": 0.0, "workIn": 0.0, "workOut": 10.0, "dropFrame": false, "hasAudio": false,
         "channels": 0, "channelLayout": [], "alphaMatteColor": "#000000"})~"},
    {"SplicaFirstItemByDefault", "edit.splx", integrationtest::kSplicaProject, "",
     R"~({"name": "Main Edit", "displayName": "Main Edit/edit.splx", "sourceID": "11111111-2222-4333-8444-555555555555",
         "duration": 100.1, "frameRateText": "30000/1001", "frameRate": 29.97002997002997, "width": 1280,
         "height": 720, "fieldType": 1, "dropFrame": true, "start": 3600.0, "workIn": 0.0, "workOut": 100.1,
         "hasAudio": true, "sampleRate": 48000.0, "channels": 6, "channelLayout": [100, 101, 102, 103, 104, 105]})~"},
    {"SplicaItemByName", "edit.splx", integrationtest::kSplicaProject, "--source 'Titles (silent)'",
     R"~({"name": "Titles (silent)", "sourceID": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "duration": 4.0,
         "frameRateText": "25", "width": 320, "height": 240, "fieldType": 0, "dropFrame": false,
         "hasAudio": false, "channels": 0, "workOut": 4.0})~"},
    {"SplicaItemByLowerCaseIdentifier", "edit.splx", integrationtest::kSplicaProject,
     "--source aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", R"~({"name": "Titles (silent)"})~"},
    {"SplicaItemByUpperCaseIdentifier", "edit.splx", integrationtest::kSplicaProject,
     "--source 11111111-2222-4333-8444-555555555555", R"~({"name": "Main Edit"})~"},
    {"SplicaExtensionInUpperCase", "EDIT.SPLX", kQuickStart, "", R"~({"name": "Sequence 01"})~"},
    {"VitrelComposition", "comp.vtp", integrationtest::kVitrelProject, "",
     R"~({"name": "Comp 1", "sourceID": "c0c0c0c0-0000-4000-8000-000000000001", "duration": 2.5,
         "frameRateText": "24000/1001", "width": 640, "height": 360, "pixelAspectRatio": [10, 11],
         "hasAudio": true, "sampleRate": 44100.0, "channels": 1, "channelLayout": [0]})~"},
    {"VitrelXProject", "comp.vtpx", integrationtest::kVitrelProject, "", R"~({"name": "Comp 1", "width": 640})~"},
    {"RastelDocument", "poster.rzd", integrationtest::kRastelDocument, "--host-kind 8",
     R"~({"name": "Poster", "sourceID": "d0d0d0d0-0000-4000-8000-000000000002", "duration": 1.0,
         "frameRateText": "1", "width": 800, "height": 600, "hasAudio": false})~"},
    {"GlimraFirstItemInTicks", "photos.qmcat", integrationtest::kGlimraCatalog, "--host-kind 11",
     R"~({"name": "Beach", "duration": 1.0, "frameRateText": "30", "width": 400, "height": 300})~"},
    {"GlimraItemByName", "photos.qmcat", integrationtest::kGlimraCatalog, "--host-kind 11 --source Mountain",
     R"~({"name": "Mountain", "sourceID": "e0e0e0e0-0000-4000-8000-000000000004", "duration": 3.0,
         "frameRateText": "10", "width": 300, "height": 400})~"},
    {"FinalCutXmlSequence", "cut.xml", integrationtest::kFinalCutXml, "--host-kind 11",
     R"~({"name": "Rough Cut", "sourceID": "f0f0f0f0-0000-4000-8000-000000000005", "duration": 10.01,
         "frameRateText": "30000/1001", "width": 720, "height": 480, "fieldType": 2, "dropFrame": true,
         "start": 3603.6, "workIn": 0.0, "workOut": 10.01, "hasAudio": true, "sampleRate": 48000.0,
         "channels": 6, "channelLayout": [100, 101, 102, 103, 104, 105]})~"},
    {"FinalCutXmlDefaults", "bare.xml", kBareFinalCutXml, "",
     R"~({"name": "Sequence 1", "duration": 10.0, "frameRateText": "25", "width": 1920, "height": 1080,
         "fieldType": 0, "dropFrame": false, "start": 0.0, "hasAudio": true, "sampleRate": 48000.0,
         "channelLayout": [0]})~"},
    {"EveryValueForm", "forms.splx", kValueForms, "",
     R"~({"name": "Untitled", "duration": 2.0, "start": -2.5, "workIn": 0.5, "workOut": 1.5, "frameRateText": "1/2",
         "pixelAspectRatio": [10, 11], "alphaMatteColor": "#FF8000", "fieldType": 2})~"},
    {"UnlistedMembersIgnored", "extra.splx", kUnlistedMembers, "", R"~({"name": "Untitled", "duration": 1.0})~"},
};

class ProjectInfoTest : public ::testing::TestWithParam<InfoCase> {
 protected:
  ProjectFolder folder;
};

TEST_P(ProjectInfoTest, ShowsTheDocumentedProperties) {
  const InfoCase& c = GetParam();
  folder.Write(c.file, c.contents);
  // A relative path, as a user in the project's folder types it.
  const json info = InfoJson(std::string(c.file) + " " + c.options, folder.Path());
  // The plug-in was handed the absolute path, as from a file dialog.
  EXPECT_EQ(info.value("filePath", ""), (folder.Path() / c.file).string());
  const json expected = json::parse(c.expected);
  for (const auto& [key, value] : expected.items()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(info.contains(key)) << info.dump();
    if (value.is_number_float())
      EXPECT_NEAR(info[key].get<double>(), value.get<double>(), 1e-9);
    else
      EXPECT_EQ(info[key], value);
  }
}

INSTANTIATE_TEST_SUITE_P(HandWritten, ProjectInfoTest, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Final Cut Pro XML as exporters write it: in any encoding that a byte order mark or the
// declaration names, pretty-printed with values on lines of their own, flags in any case.
// Plug-in and server both take it for Final Cut Pro XML and read the same values.
std::u16string PrettyFinalCutXml(std::u16string_view encoding) {
  return u"<?xml version=\"1.0\" encoding=\"" + std::u16string(encoding) + u"\"?>\n<!DOCTYPE xmeml>\n"
         u"<xmeml version=\"4\">\n  <sequence id=\"seq-1\">\n"
         u"    <uuid>\n      f0f0f0f0-0000-4000-8000-000000000006\n    </uuid>\n"
         u"    <name>\n      Caf\u00e9 Cut\n    </name>\n"
         u"    <duration>\n      300\n    </duration>\n"
         u"    <rate>\n      <timebase>30</timebase>\n      <ntsc>\n        True\n      </ntsc>\n    </rate>\n"
         u"    <timecode>\n      <frame>0</frame>\n      <displayformat>\n df\n </displayformat>\n    </timecode>\n"
         u"    <media><video><format><samplecharacteristics>\n"
         u"      <fielddominance>\n        Lower\n      </fielddominance>\n"
         u"    </samplecharacteristics></format></video></media>\n"
         u"  </sequence>\n</xmeml>\n";
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Every unit of `text` in `width` bytes, least or most significant first.
std::string Units(std::u16string_view text, int width, bool bigEndian) {
  std::string out;
  for (const char16_t c : text)
    for (int b = 0; b < width; ++b) {
      const int shift = bigEndian ? 8 * (width - 1 - b) : 8 * b;
      out += char((std::uint32_t(c) >> shift) & 0xFF);
    }
  return out;
}

TEST(ProjectInfoFinalCut, ReadInEveryEncodingPrettyPrintedWithFlagsInAnyCase) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", Utf8(PrettyFinalCutXml(u"UTF-8"))},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Utf8(PrettyFinalCutXml(u"UTF-8"))},
      {"UTF-16LE with BOM", Units(u"\uFEFF" + PrettyFinalCutXml(u"UTF-16"), 2, false)},
      {"UTF-16BE with BOM", Units(u"\uFEFF" + PrettyFinalCutXml(u"UTF-16"), 2, true)},
      {"UTF-16LE by its declaration", Units(PrettyFinalCutXml(u"UTF-16"), 2, false)},
      {"UTF-32LE with BOM", Units(u"\uFEFF" + PrettyFinalCutXml(u"UTF-32"), 4, false)},
      {"ISO-8859-1 by its declaration", Units(PrettyFinalCutXml(u"ISO-8859-1"), 1, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFolder folder;
    const json info = InfoJson(folder.Write("export.xml", c.bytes));
    EXPECT_EQ(info["name"], "Caf\u00e9 Cut");
    EXPECT_EQ(info["sourceID"], "f0f0f0f0-0000-4000-8000-000000000006");
    EXPECT_EQ(info["frameRateText"], "30000/1001") << "<ntsc> True on its own line";
    EXPECT_EQ(info["dropFrame"], true);
    EXPECT_EQ(info["fieldType"], 2);
    EXPECT_NEAR(info["duration"].get<double>(), 10.01, 1e-9);
  }
}

// The text form shows the same values, the exact rate beside frames per second.
TEST(ProjectInfoText, ShowsAlignedLinesOfTheSameValues) {
  ProjectFolder folder;
  const auto run = RunHost("info " + folder.Write("edit.splx", integrationtest::kSplicaProject));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"Main Edit/edit.splx\n", "  name                Main Edit\n",
                           "  duration            100.1 s\n", "  frame rate          30000/1001 (29.970 frames/s)\n",
                           "  frame size          1280 x 720\n", "  field type          1 (upper field first)\n",
                           "  start               3600 s\n", "  drop frame          yes\n",
                           "  sample rate         48000 Hz\n", "  channels            6 (labels 100 101 102 103 104 105)\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// However the progress messages are paced, the last one a project's import shows is the
// count of its items, and the sentence names the file.
TEST(ProjectInfoProgress, EndsWithTheCountOfItemsRead) {
  ProjectFolder folder;
  const auto run = RunHost("info " + folder.Write("edit.splx", integrationtest::kSplicaProject));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string last = "progress: Read 2 items of edit.splx (100%)\n";
  ASSERT_GE(run.err.size(), last.size());
  EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last) << run.err;
}

// The content identifier follows the item's entry: editing one item changes its own
// identifier and no other, and writing the entry back restores it.
TEST(ProjectInfoContent, IdentifierChangesExactlyWithTheEntry) {
  ProjectFolder folder;
  const auto project = [&](int secondDuration) {
    return folder.Write("cs.splx", R"~({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "A", "duration": 10},
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11", "name": "B", "duration": )~" +
                                          std::to_string(secondDuration) + "}]}");
  };
  const auto identifiers = [&](const std::string& path) {
    return std::make_pair(InfoJson(path + " --source A")["contentIdentifier"],
                          InfoJson(path + " --source B")["contentIdentifier"]);
  };
  const auto first = identifiers(project(5));
  EXPECT_NE(first.first, first.second);
  EXPECT_EQ(identifiers(project(5)), first) << "an unchanged file keeps its identifiers";
  const auto edited = identifiers(project(6));
  EXPECT_EQ(edited.first, first.first);
  EXPECT_NE(edited.second, first.second);
  EXPECT_EQ(identifiers(project(5)), first);
}

// A Final Cut Pro sequence without a uuid gets the same identifier on every run, and
// another one when its id attribute changes.
TEST(ProjectInfoFinalCut, IdentifierWithoutUuidIsStable) {
  ProjectFolder folder;
  const auto sequence = [&](const std::string& id) {
    return folder.Write("cut.xml", "<xmeml version=\"5\"><sequence id=\"" + id +
                                       "\"><duration>48</duration><rate><timebase>24</timebase></rate>"
                                       "</sequence></xmeml>");
  };
  const json first = InfoJson(sequence("a"))["sourceID"];
  ASSERT_TRUE(first.is_string());
  EXPECT_EQ(first.get<std::string>().size(), 36u);
  EXPECT_EQ(InfoJson(sequence("a"))["sourceID"], first);
  EXPECT_NE(InfoJson(sequence("b"))["sourceID"], first);
}

// The file types offered in each host kind the plug-in knows, by four-character code.
TEST(ProjectTypes, OfferedPerHostKind) {
  const struct {
    int kind;
    std::vector<std::string> codes;
  } cases[] = {
      {1, {"0x53706C50"}},
      {5, {"0x56747250", "0x56747258"}},
      {8, {"0x56747250", "0x56747258", "0x53706C50", "0x52737444"}},
      {11, {"0x56747250", "0x56747258", "0x53706C50", "0x476C6D43", "0x00525A44", "0x46435058"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto run = RunHost("types --host-kind " + std::to_string(c.kind));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("host kind " + std::to_string(c.kind) + ": " + std::to_string(c.codes.size()) +
                                (c.codes.size() == 1 ? " file type" : " file types") + " from Veyra Media\n",
                            0),
              0u)
        << run.out;
    std::size_t at = 0;
    for (const auto& code : c.codes) {
      const std::size_t found = run.out.find("  " + code + "  ", at);
      EXPECT_NE(found, std::string::npos) << code << " in order\n" << run.out;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), std::ptrdiff_t(c.codes.size() + 1)) << run.out;
  }
}

}  // namespace
