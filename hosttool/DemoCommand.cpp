// veyra-host demo [--out DIR]: the host tool's tour. It lists the file types that each
// known host kind gets, prints the properties of every bundled example, then links the
// bundled Splica sequence, prints its still ranges and smart-render segments and writes
// its frames, a contact sheet and its sound into DIR (demo-output when not given); last
// it writes a Final Cut Pro XML export with media of its own into DIR/final-cut, links
// it and writes the edit's frames, their sheet and its sound.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "ClipInfo.h"
#include "ClipSound.h"
#include "Command.h"
#include "DemoExport.h"
#include "FileTypesReport.h"
#include "FramesCommand.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "Quor/ISource.h"
#include "SequenceReports.h"
#include "Tov/ApplicationType.h"
#include "veyra/LinkClient.h"

namespace veyrahost {
namespace {

// The bundled examples: VEYRA_EXAMPLES when set, else those installed beside the
// program (../share/VeyraMedia/examples), else the source tree's examples folder.
std::filesystem::path ExamplesFolder() {
  if (const char* folder = std::getenv("VEYRA_EXAMPLES"); folder && *folder) return folder;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto installed = program.parent_path().parent_path() / "share" / "VeyraMedia" / "examples";
  if (!error && std::filesystem::is_directory(installed, error)) return installed;
  return VEYRA_EXAMPLES_DIR;
}

// The properties of every example, as `veyra-host info` prints them. A file that
// cannot be linked is reported and the tour goes on; answers the names of those files.
std::vector<std::string> WriteExampleInfos(HostSession& session) {
  std::vector<std::filesystem::path> examples;
  for (const auto& entry : std::filesystem::directory_iterator(ExamplesFolder()))
    if (entry.is_regular_file()) examples.push_back(entry.path());
  std::sort(examples.begin(), examples.end());
  std::vector<std::string> failed;
  for (const auto& example : examples) {
    const std::string name = example.filename().string();
    std::cout << "\n" << name << ": ";
    try {
      const LinkedClip clip = LinkedClip::Open(session, example.string(), std::nullopt);
      WriteClipText(ReadClipProperties(clip.Info()), std::cout);
    } catch (const HostError& error) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(error.Code()));
      std::cout << "not linked (error " << code << ")\n";
      std::cerr << "veyra-host demo: error " << code << ": " << name << ": " << error.what() << "\n";
      failed.push_back(name);
    }
  }
  std::cout << "\n";
  return failed;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The first two seconds of the Splica sequence at a quarter of its size and their sheet.
FrameJob DemoFramesJob(const std::filesystem::path& out) {
  FrameJob job;
  for (std::int64_t index = 0; index < 48; ++index) job.frames.push_back(index);
  job.request.width = 480;
  job.request.height = 270;
  job.request.threads = 4;
  job.outDir = out / "frames";
  job.sheet = out / "frames-sheet.png";
  return job;
}

// The frames of DemoFramesJob, then the sequence's sound at its own rate, as `veyra-host
// frames` and `audio` write them.
void WriteDemoFiles(HostSession& session, const std::filesystem::path& out) {
  const LinkedClip clip = LinkedClip::Open(session, (ExamplesFolder() / "edit.splx").string(), "Sequence 01");
  WriteClipFrames(clip, DemoFramesJob(out), std::cout);
  SoundRequest request;
  request.out = (out / "sequence-01.wav").string();
  const SoundWritten written = WriteClipSound(clip, request, std::cerr);
  PrintSoundWritten(clip, request, written, std::cout);
}

// The frames of the demo's own Final Cut Pro XML export: its two seconds at its size.
FrameJob ExportFramesJob(const std::filesystem::path& out) {
  FrameJob job;
  for (std::int64_t index = 0; index < 60; ++index) job.frames.push_back(index);
  job.request.threads = 4;
  job.outDir = out / "final-cut" / "frames";
  job.sheet = out / "final-cut" / "frames-sheet.png";
  return job;
}

// An export with media beside it, as an editor hands one over: its properties, the
// edit's frames and sheet and its sound, as `veyra-host info`, `frames` and `audio`
// write them.
void WriteExportFiles(HostSession& session, const std::filesystem::path& out) {
  const std::filesystem::path xml = WriteDemoExport(out / "final-cut");
  std::cout << "\n" << xml.filename().string() << " (written with its media by the demo): ";
  const LinkedClip clip = LinkedClip::Open(session, xml.string(), std::nullopt);
  WriteClipText(ReadClipProperties(clip.Info()), std::cout);
  WriteClipFrames(clip, ExportFramesJob(out), std::cout);
  SoundRequest request;
  request.out = (out / "final-cut" / "demo-export.wav").string();
  const SoundWritten written = WriteClipSound(clip, request, std::cerr);
  PrintSoundWritten(clip, request, written, std::cout);
}

// The still ranges and smart-render segments of the Splica sequence, as `veyra-host
// stills` and `segments` print them.
void WriteSequenceReports(HostSession& session) {
  const LinkedClip clip = LinkedClip::Open(session, (ExamplesFolder() / "edit.splx").string(), "Sequence 01");
  const auto source = Zyl::InterfaceRef<Hulm::IVideoSource>(&clip.Video()).Query<Quor::ISource>();
  const TimeSpan whole{nuvmediatypes::kTime_Zero, source ? source->GetDuration() : nuvmediatypes::kTime_Zero};
  WriteStillRanges(clip, std::nullopt, false, std::cout);
  WriteSegments(clip, whole, false, std::cout);
  std::cout << "\n";
}

}  // namespace

int RunDemo(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"out"});
  arguments.NoFileNames("demo");
  // What stops every example alike stops the tour before it starts, said once: a link
  // setting the client cannot use, a folder of examples that is not there.
  if (const std::string error = veyra::LinkClient::TransportSettingError(); !error.empty())
    throw HostError(Zyl::kResult_Failure, error + ".");
  const std::filesystem::path examples = ExamplesFolder();
  if (std::error_code error; !std::filesystem::is_directory(examples, error))
    throw HostError(Zyl::kResult_FileNotFound,
                    "There is no folder of examples at " + examples.string() +
                        (std::getenv("VEYRA_EXAMPLES") && *std::getenv("VEYRA_EXAMPLES") ? " (VEYRA_EXAMPLES)" : "") + ".");
  HostSession session(std::nullopt);
  const auto module = session.FindModule();
  const std::int32_t hostKind = Tov::GetApplicationType();
  constexpr std::array<std::int32_t, 4> kHostKinds{1, 5, 8, 11};
  for (const auto kind : kHostKinds) {
    session.SetHostKind(kind);
    PrintFileTypes(*module, kind, std::cout);
  }
  session.SetHostKind(hostKind);
  const std::filesystem::path out = arguments.Value("out").value_or("demo-output");
  CheckOutFolders(DemoFramesJob(out));
  NoteCacheBudget();
  CheckOutFolders(ExportFramesJob(out));
  const std::vector<std::string> failed = WriteExampleInfos(session);
  WriteSequenceReports(session);
  WriteDemoFiles(session, out);
  WriteExportFiles(session, out);
  if (!failed.empty())
    throw HostError(Zyl::kResult_Failure, std::to_string(failed.size()) + " of the example files could not be linked: " +
                                              Listed(failed) + " (see above); the rest of the tour was written.");
  return 0;
}

}  // namespace veyrahost
