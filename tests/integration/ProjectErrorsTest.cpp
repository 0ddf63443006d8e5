// The mistakes a new user makes in a link project file: every command that imports a
// clip refuses the file with exit status 1, the host result code in hex and a sentence
// that names the file and, for bad content, the member at fault; it prints nothing on
// standard output, writes no output file and never hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NewUserSession.h"

namespace {

using integrationtest::ProjectFolder;
using integrationtest::RunHost;

// Feeds a table of damaged or contradictory project files to the host program and checks how it
// turns each one down. A row of kBadFiles holds the file to create and the failure text to expect.
// The parameterised test puts that file into a folder, fills in the FILE and OUT placeholders and
// runs the entries of kCommands on it in turn. Splica and Nested supply the JSON around the fault
// under test, so that the message can be tied to that fault. A last test repeats one fault with
// tracing on and looks for the trace line.
constexpr const char* kId = R"~("id": "11111111-2222-4333-8444-555555555555")~";

// A Splica project with one source: the identifier, then `members`.
std::string Splica(const std::string& members) {
  // `members` must not be empty, because the comma after the identifier is already written and a
  // bare "}" behind it would be a JSON syntax error instead of the fault meant. Passing
  // "duration": 0 gives {"application": "Splica", "sources": [{"id": "11111111-...", "duration":
  // 0}]}.
  return std::string(R"~({"application": "Splica", "sources": [{)~") + kId + ", " + members + "}]}";
}

// The enclosing object is a level of its own, so Nested(64) reaches 1 + 64 = 65 levels, one past
// the limit of 64 that the message names. The brackets are balanced and a usable source follows
// them, which leaves the depth as the only thing to refuse.
std::string Nested(int depth) {
  return R"~({"application": "Splica", "deep": )~" + std::string(depth, '[') + std::string(depth, ']') +
         R"~(, "sources": [{"id": "11111111-2222-4333-8444-555555555555", "duration": 1}]})~";
}

struct BadFile {
  const char* name;
  const char* file;
  // A std::string and not a C string, because the UTF-16 row contains zero bytes that would end a
  // C string early.
  std::string contents;  // a folder of that name when "<folder>"
  const char* code;
  std::string sentence;  // a part of the failure line after the code; FILE stands for the path
};

// GoogleTest finds this overload through the namespace of BadFile and shows the row's name in its
// output; without it the parameter would be printed as raw bytes.
void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }

// Holds the placeholder twice, once in the quoted sentence and once as the prefix of the detail.
// It has to stay above kBadFiles, since objects of one source file are initialised in the order of
// their definitions and the rows append to it.
const std::string kCouldNotOpen = "The render server could not open the item of \"FILE\". FILE: ";

// Limits are probed just past their edge: 2592001 seconds is 30 * 86400 + 1, and 16385 is one more
// than the largest frame side. HugeFrame breaks both sides but expects the width to be named, so
// the height row keeps a valid width of 100. The UTF-16 row passes its length of 24 explicitly, 2
// bytes of byte order mark and 11 characters of 2 bytes each, because the literal would otherwise
// stop at its first zero byte. Where a sentence ends early, as for the thirty days, the rest of
// the message is left unchecked.
const BadFile kBadFiles[] = {
    {"NameOfWrongType", "a.splx", Splica(R"~("name": 42, "duration": 10)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].name: expected a text"},
    {"DurationOfWrongType", "a.splx", Splica(R"~("duration": "ten")~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].duration: \"ten\" is not an integer"},
    {"DropFrameOfWrongType", "a.splx", Splica(R"~("duration": 10, "dropFrame": "yes")~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].dropFrame: expected true or false"},
    {"FrameRateOfWrongType", "a.splx", Splica(R"~("duration": 10, "frameRate": true)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].frameRate: expected a rate"},
    {"SourcesNotAnArray", "a.splx", R"~({"application": "Splica", "sources": {"id": "x"}})~", "0xa00703e9",
     kCouldNotOpen + "needs a \"sources\" array"},
    {"NegativeDuration", "a.splx", Splica(R"~("duration": -5)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].duration: must be more than 0"},
    {"NegativeFractionDuration", "a.splx", Splica(R"~("duration": "-5/2")~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].duration: must be more than 0"},
    {"ZeroDuration", "a.splx", Splica(R"~("duration": 0)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].duration: must be more than 0"},
    {"DurationOverThirtyDays", "a.splx", Splica(R"~("duration": 2592001)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].duration: "},
    {"ZeroDenominator", "a.splx", Splica(R"~("duration": 10, "frameRate": "30/0")~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].frameRate: the denominator of \"30/0\" must be more than 0"},
    {"HugeFrame", "a.splx", Splica(R"~("duration": 10, "frame": {"width": 100000, "height": 100000})~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].frame.width: 100000 is outside 1 to 16384"},
    {"FrameOneOverTheLimit", "a.splx", Splica(R"~("duration": 10, "frame": {"width": 100, "height": 16385})~"),
     "0xa00703e9", kCouldNotOpen + "sources[0].frame.height: 16385 is outside 1 to 16384"},
    {"WorkOutBeforeWorkIn", "a.splx", Splica(R"~("duration": 10, "workIn": 5, "workOut": 2)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].workOut: is before workIn"},
    {"NoAudioChannels", "a.splx", Splica(R"~("duration": 10, "audio": {"channels": []})~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].audio.channels: needs 1 to 64 channels"},
    {"FieldTypeOutOfRange", "a.splx", Splica(R"~("duration": 10, "fieldType": 5)~"), "0xa00703e9",
     kCouldNotOpen + "sources[0].fieldType: 5 is outside 0 to 4"},
    {"NotAnIdentifier", "a.splx", R"~({"application": "Splica", "sources": [{"id": "not-a-guid", "duration": 1}]})~",
     "0xa00703e9", kCouldNotOpen + "sources[0].id: \"not-a-guid\" is not an identifier"},
    {"UnknownApplication", "a.splx", R"~({"application": "Premiere", "sources": []})~", "0xa00703e9",
     kCouldNotOpen + "application: unknown application \"Premiere\""},
    {"ApplicationInOtherLetterCase", "a.splx", R"~({"application": "splica", "sources": []})~", "0xa00703e9",
     kCouldNotOpen + "application: unknown application \"splica\""},
    {"NoApplication", "a.splx", R"~({"sources": []})~", "0xa00703e9", kCouldNotOpen + "needs an \"application\""},
    {"VersionTwo", "a.splx", R"~({"application": "Splica", "version": 2, "sources": []})~", "0xa00703e9",
     kCouldNotOpen + "version: 2 is outside 1 to 1"},
    {"DuplicateIdentifiers", "a.splx",
     R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555", "duration": 1},
         {"id": "11111111-2222-4333-8444-555555555555", "duration": 2}]})~",
     "0xa00703e9", kCouldNotOpen + "sources[1].id: duplicate id 11111111-2222-4333-8444-555555555555"},
    {"DuplicateIdentifiersInOtherLetterCase", "a.splx",
     R"~({"application": "Splica", "sources": [{"id": "aaaaaaaa-2222-4333-8444-555555555555", "duration": 1},
         {"id": "AAAAAAAA-2222-4333-8444-555555555555", "duration": 2}]})~",
     "0xa00703e9", kCouldNotOpen + "sources[1].id: duplicate id aaaaaaaa-2222-4333-8444-555555555555"},
    {"TruncatedJson", "a.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-)~",
     "0xa00703e9", kCouldNotOpen + "not valid JSON"},
    {"EmptyFile", "a.splx", "", "0xa00703e9", kCouldNotOpen + "not valid JSON"},
    {"EmptyVitrelFile", "a.vtp", "", "0xa00703e9", kCouldNotOpen + "not valid JSON"},
    {"NestedTooDeep", "a.splx", Nested(64), "0xa00703e9", kCouldNotOpen + "nesting deeper than 64 levels"},
    {"FaultStatusZero", "a.splx",
     R"~({"application": "Splica", "sources": [], "faults": {"RenderVideo": {"status": 0}}})~", "0xa00703e9",
     kCouldNotOpen + "faults.RenderVideo.status: a fault status must not be 0"},
    {"NoSources", "a.splx", R"~({"application": "Splica", "sources": []})~", "0xa00703e9",
     "The project \"FILE\" has no items."},
    {"FinalCutWithoutDuration", "a.xml",
     R"~(<xmeml version="4"><sequence><name>x</name><rate><timebase>25</timebase></rate></sequence></xmeml>)~",
     "0xa00703e9", kCouldNotOpen + "sequence[0]: needs a <duration> of more than 0 frames"},
    {"XmlWithoutXmeml", "a.xml", "<notxmeml/>", "0xa00f0001", "\"FILE\" is not a project the plug-in links"},
    // Damaged Final Cut Pro XML is a damaged project, not a file of no known kind.
    {"FinalCutCutShort", "a.xml",
     "<?xml version=\"1.0\"?>\n<xmeml version=\"4\">\n  <sequence>\n    <name>x</name>\n    <rate><time",
     "0xa00703e9", kCouldNotOpen + "not valid XML"},
    {"FinalCutUtf16CutShort", "a.xml", std::string("\xFF\xFE<\0x\0m\0e\0m\0l\0>\0<\0s\0e\0q\0", 24),
     "0xa00703e9", kCouldNotOpen + "not valid XML"},
    {"FinalCutDamagedAfterTheRoot", "a.xml", "<xmeml version=\"4\"><sequence></xmeml>", "0xa00703e9",
     kCouldNotOpen + "not valid XML"},
    {"TextFile", "notes.txt", "not a project", "0xa00f0001", "\"FILE\" is not a project the plug-in links"},
    // The application and the extension disagree: refused, though the sentence gives no reason.
    {"SplicaContentsInRastelFile", "a.rzd", Splica(R"~("duration": 10)~"), "0xa00703e9",
     "The render server could not open "},
    {"SplicaContentsInVitrelFile", "a.vtp", Splica(R"~("duration": 10)~"), "0xa00703e9",
     "The render server could not open "},
    {"VitrelContentsInSplicaFile", "a.splx", R"~({"application": "Vitrel", "sources": [{)~" + std::string(kId) +
                                                 R"~(, "duration": 10}]})~",
     "0xa00703e9", "The render server could not open "},
    {"FolderNamedLikeAProject", "a.splx", "<folder>", "0xa00f0003", "There is no project file at \"FILE\": it is a folder."},
    {"FolderNamedLikeAComposition", "a.vtp", "<folder>", "0xa00f0003", "There is no project file at \"FILE\": it is a folder."},
};

// The name serves twice, as the first word on the command line and in the "veyra-host <name>:
// error" prefix expected on standard error.
struct Command {
  const char* name;
  const char* options;  // after the project; OUT is the output path
};

// Every row of kBadFiles runs against each entry here, so a command added to this list is tested
// with all the bad files at once. An entry that writes a file needs OUT in its options, or the
// check for a left-over file proves nothing about it.
const Command kCommands[] = {
    {"info", ""},
    {"frames", "--frames 0:1 --out OUT"},
    {"audio", "--out OUT"},
};

class ProjectErrorsTest : public ::testing::TestWithParam<BadFile> {
 protected:
  // GoogleTest builds a new fixture for each row, so rows do not share this member, but the
  // commands run for one row do.
  ProjectFolder folder;
};

TEST_P(ProjectErrorsTest, RefusedWithCodeAndSentence) {
  const BadFile& c = GetParam();
  std::string project;
  // Both branches leave in `project` the form of the path that goes on the command line. The
  // folder row creates a directory under the project's name and writes no file.
  if (c.contents == "<folder>") {
    std::filesystem::create_directories(folder / c.file);
    project = folder.Quoted(c.file);
  } else {
    project = folder.Write(c.file, c.contents);
  }
  std::string sentence = c.sentence;
  const std::string path = (folder / c.file).string();
  // Replaces each placeholder, so both places in kCouldNotOpen receive the path. The plain path is
  // used here, not the quoted one, because the message is compared as printed and not read by a
  // shell.
  for (std::size_t at; (at = sentence.find("FILE")) != std::string::npos;) sentence.replace(at, 4, path);

  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    std::string options = command.options;
    // The info entry has no OUT and is left as it is. The output path is quoted because it becomes
    // part of a command line.
    if (const auto at = options.find("OUT"); at != std::string::npos) options.replace(at, 3, folder.Quoted("out"));
    const auto run = RunHost(std::string(command.name) + " " + project + " " + options);
    // These checks are EXPECT and not ASSERT, so a failure with one command still lets the
    // remaining commands run.
    EXPECT_EQ(run.status, 1) << run.err;
    // For ZeroDuration and info this starts "veyra-host info: error 0xa00703e9: The render server
    // could not open". It is searched for anywhere in standard error, so other output may stand
    // before or after it.
    const std::string line = std::string("veyra-host ") + command.name + ": error " + c.code + ": " + sentence;
    EXPECT_NE(run.err.find(line), std::string::npos) << "expected: " << line << "\nstderr: " << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
  }
}

// The row's name becomes the last part of the test name, so names must be unique within the table
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HandWritten, ProjectErrorsTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// With the render server's trace on, the refusal also gives one trace line naming the
// file and the member, in the documented form.
TEST(ProjectErrorsTrace, OneServerLineNamesFileAndMember) {
  ProjectFolder folder;
  const std::string project = folder.Write("edit.splx", Splica(R"~("duration": -5)~"));
  // The second argument turns the trace on for this run; its VeyraRenderServer and 0 come back as
  // the two bracketed fields of the expected line.
  const auto run = RunHost("info " + project, "VEYRA_TRACE=VeyraRenderServer:0");
  EXPECT_EQ(run.status, 1);
  // The line ends in CR LF, the trace format of the whole system.
  const std::string line =
      "<VeyraRenderServer> <0> " + (folder / "edit.splx").string() + ": sources[0].duration: must be more than 0\r\n";
  const auto first = run.err.find(line);
  EXPECT_NE(first, std::string::npos) << line << run.err;
  // Starting one past the first match keeps that line from being found again. If there was no
  // match, npos + 1 wraps to 0 and the whole output is searched, so a server line with different
  // wording is reported here too.
  EXPECT_EQ(run.err.find("<VeyraRenderServer>", first + 1), std::string::npos) << "one line only\n" << run.err;
}

}  // namespace
