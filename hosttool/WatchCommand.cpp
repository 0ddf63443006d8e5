// veyra-host watch PROJECT [--source ID|NAME] [--host-kind N] [--for SECONDS]: imports
// the linked clip, then refreshes it whenever its project file changes on disk (is
// written, replaced, deleted or created again) and prints each changed or deleted
// message as it reaches the host's UI thread, one line each ("changed NAME",
// "deleted NAME"). Ends on Ctrl-C or after --for seconds, or with a failure when the
// link to the render server broke and the clip could not be opened again.
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "Arguments.h"
#include "Command.h"
#include "FileState.h"
#include "HostError.h"
#include "HostSession.h"
#include "Interruption.h"
#include "Hulm/IMediaFile.h"
#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "LinkedClip.h"
#include "TimeSpanOptions.h"
#include "TraceReasons.h"
#include "Zyl/StationRegistry.h"
#include "Zyl/StationUtils.h"

namespace veyrahost {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How the plug-in says that the clip could not be opened again after its link broke.
constexpr std::string_view kNotOpenedAgain = "The link to the render server broke and the clip could not be opened again";

// Prints the station's changed and deleted messages on the UI thread while it lives.
class MessagePrinter {
 public:
  MessagePrinter(const Zyl::StationID& station, std::string name) : mName(std::move(name)) {
    mSubscription = Zyl::StationRegistry::Subscribe(station, [this](const Zyl::Message& message) {
      if (Zyl::MessageCast<Hulm::MediaInfoChangedMessage>(message)) Print("changed");
      if (Zyl::MessageCast<Hulm::MediaInfoDeletedMessage>(message)) Print("deleted");
    });
  }
  ~MessagePrinter() {
    Zyl::StationUtils::FlushUIThread();
    Zyl::StationRegistry::Unsubscribe(mSubscription);
  }
  MessagePrinter(const MessagePrinter&) = delete;
  MessagePrinter& operator=(const MessagePrinter&) = delete;

 private:
  void Print(const char* what) { std::cout << what << " " << mName << std::endl; }

  std::string mName;
  Zyl::SubscriptionID mSubscription = 0;
};

std::optional<std::chrono::steady_clock::duration> Limit(const Arguments& arguments) {
  const auto text = arguments.Value("for");
  if (!text) return std::nullopt;
  constexpr std::int64_t kTicksPerSecond = 705600000;
  const auto ticks = SecondsInTicks(*text);
  if (!ticks || *ticks <= 0 || *ticks > std::int64_t(1000000) * kTicksPerSecond)
    throw UsageError("option --for takes " + std::string(kSecondsForms) + ", above 0 (at most 1000000), not \"" + *text +
                     "\"");
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(double(*ticks) / double(kTicksPerSecond)));
}

}  // namespace

int RunWatch(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "for"});
  const std::string& project = arguments.Project("watch");
  const auto limit = Limit(arguments);
  // When the link to the render server breaks, a refresh has the plug-in open the clip
  // again on the server reached then (telling of a change or a deletion meanwhile as any
  // refresh does), and the watch goes on; it ends when the clip cannot be opened again.
  // Heard from before the import, so that a break at any time after it is seen.
  const LinkBreakReasons linkBreaks;
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  const auto file = Zyl::InterfaceRef<Hulm::IMediaInfo>(&clip.Info()).Query<Hulm::IMediaFile>();
  if (!file) throw HostError(Zyl::kResult_NoInterface, "The media info offers no refresh.");
  const nuvcore::utility::UTF16String path = clip.Info().GetFilePath();

  std::cerr << "watching \"" << clip.Name() << "\" in " << project
            << (limit ? "" : " (Ctrl-C ends)") << std::endl;
  {
    const MessagePrinter printer(clip.Info().GetStationID(), clip.Name());
    const auto end = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    FileState seen = FileState::Of(project);
    std::string healing;  // the break a refresh was asked for
    while (Interruption::Signal() == 0 && std::chrono::steady_clock::now() < end) {
      const std::string broke = linkBreaks.Last();
      if (broke.starts_with(kNotOpenedAgain)) break;
      if (broke.empty()) healing.clear();
      if (!broke.empty() && broke != healing) {
        healing = broke;
        file->RefreshFile(path);
      }
      std::this_thread::sleep_for(kPollInterval);
      const FileState now = FileState::Of(project);
      if (now == seen) continue;
      seen = now;
      file->RefreshFile(path);
    }
  }
  // Ctrl-C is how a watch without --for ends: no interruption, status 0. Another signal
  // ends it as an interruption. Either is the cause when the link broke as well: Ctrl-C
  // in a terminal stops the render server of the process group too.
  if (Interruption::AcceptInterrupt()) return 0;
  Interruption::Check("");
  if (const std::string broke = linkBreaks.Last(); broke.starts_with(kNotOpenedAgain))
    throw HostError(Zyl::kResult_Failure, "Watching \"" + clip.Name() + "\" ended: " + broke + ".");
  return 0;
}

}  // namespace veyrahost
