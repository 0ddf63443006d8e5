// veyra-host captions PROJECT [--source ID|NAME] [--host-kind N] --out FILE.vtt: imports
// the linked clip, asks it for its captioning source and writes the cues as WebVTT.
// A clip without captions writes no file and fails.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "Interruption.h"
#include "Hulm/ICaptioningSourceOwner.h"
#include "LinkedClip.h"
#include "OutputFile.h"

namespace veyrahost {
namespace {

// A thousandth of the host's 705,600,000 ticks per second.
constexpr std::int64_t kTicksPerMillisecond = 705600;

// A cue time as WebVTT writes it, HH:MM:SS.mmm, to the nearest millisecond (0 for a
// time before the clip's start).
std::string CueTime(nuvmediatypes::TickTime time) {
  const std::int64_t ticks = std::max<std::int64_t>(time.Get(), 0);
  // Rounds half up: 352,799 ticks give 0 ms and 352,800 give 1 ms. Comparing the remainder, rather
  // than adding half before the division, cannot overflow for a very late time.
  const std::int64_t milliseconds = ticks / kTicksPerMillisecond + (ticks % kTicksPerMillisecond >= kTicksPerMillisecond / 2);
  // Two digits are only the least width of the hours, so the buffer leaves room for more.
  // 3,725,500 ms becomes 01:02:05.500.
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(milliseconds / 3600000),
                static_cast<long long>(milliseconds / 60000 % 60), static_cast<long long>(milliseconds / 1000 % 60),
                static_cast<long long>(milliseconds % 1000));
  return text;
}

}  // namespace

int RunCaptions(const std::vector<std::string>& words) {
  // The command line is read in full, apart from --host-kind, before the session is set up, so a
  // missing --out fails early.
  const Arguments arguments(words, {"source", "host-kind", "out"});
  const std::string& project = arguments.Project("captions");
  const std::string out = arguments.Required("out", "captions needs --out FILE.vtt");
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  // A media info without the owner interface and an owner without a captioning source both end as
  // an empty reference, and so in the one error below, before an output file is touched.
  const auto owner = Zyl::InterfaceRef<Hulm::IMediaInfo>(&clip.Info()).Query<Hulm::ICaptioningSourceOwner>();
  const auto captions = owner ? owner->GetCaptioningSource() : Zyl::InterfaceRef<Hulm::ICaptioningSource>();
  if (!captions)
    throw HostError(Zyl::kResult_NotSupported, "The linked clip \"" + clip.Name() +
                                                   "\" carries no captions (only Splica sequences with WebVTT caption "
                                                   "data do); nothing was written.");
  // The cues go to the temporary path; Commit is reached only once everything was written and
  // closed without an error.
  OutputFile output(out, "\"" + out + "\"");
  std::ofstream file(output.TemporaryPath(), std::ios::binary | std::ios::trunc);
  if (!file) {
    const int error = errno;
    throw HostError(Zyl::kResult_Failure, "Cannot write \"" + out + "\": " + std::strerror(error) + ".");
  }
  file << "WEBVTT\n";
  const std::uint32_t count = captions->GetCueCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    nuvmediatypes::TickTime start, end;
    nuvcore::utility::UTF16String text;
    if (Zyl::Failed(captions->GetCue(i, start, end, text))) continue;
    // The leading newline makes the blank line that WebVTT needs between the header and the first
    // cue and between one cue and the next.
    file << "\n" << CueTime(start) << " --> " << CueTime(end) << "\n"
         << nuvcore::utility::ToStdString(nuvcore::utility::View(text)) << "\n";
  }
  // Closing flushes what is still buffered, so a full disk may show only here; the stream has to
  // be tested after it, not before.
  file.close();
  if (!file) {
    const int error = errno;
    throw HostError(Zyl::kResult_Failure, "Writing \"" + out + "\" failed: " + std::strerror(error) + "; nothing was kept.");
  }
  // The last chance to stop: it stands after the file is complete and before Commit.
  Interruption::Check("nothing was kept: the unfinished " + out + " was removed");
  output.Commit();
  std::cout << "wrote " << count << " cue" << (count == 1 ? "" : "s") << " of \"" << clip.Name() << "\" to " << out << "\n";
  return 0;
}

}  // namespace veyrahost
