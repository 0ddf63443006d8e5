#include "ServerRestarts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Interruption.h"
#include "nuvcore/debug/Trace.h"

namespace veyrahost {
namespace {

constexpr std::string_view kCategory = "VeyraLink";
constexpr std::string_view kStarts[] = {"the render server was restarted: ", "the link to the render server at "};

}  // namespace

ServerRestarts::ServerRestarts() {
  const bool userSettings = std::getenv("VEYRA_TRACE") != nullptr;
  if (!userSettings) nuvcore::debug::SetTraceToStandardError(false);
  if (!nuvcore::debug::TraceEnabled(kCategory, 0, true)) nuvcore::debug::SetTraceLevel(kCategory, 0);
  // Trace output the user asked for shows the lines itself.
  if (userSettings && nuvcore::debug::TraceToStandardError()) return;
  mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) { Hear(line); });
}

ServerRestarts::~ServerRestarts() {
  if (mSink != 0) nuvcore::debug::RemoveTraceSink(mSink);
}

void ServerRestarts::Hear(std::string_view line) {
  const std::string prefix = nuvcore::debug::TraceLinePrefix(kCategory, 0);
  if (!line.starts_with(prefix)) return;
  line.remove_prefix(prefix.size());
  bool restart = false;
  for (const std::string_view start : kStarts) restart = restart || line.starts_with(start);
  if (!restart) return;
  // Ctrl-C reaches the whole process group, the spawned server too, which stops on it as
  // the tool does: a server started again while the tool itself is stopping is no news.
  if (Interruption::Came()) return;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::string text = "veyra-host: " + std::string(line) + "\n";
  const std::lock_guard lock(mMutex);
  std::fputs(text.c_str(), stderr);
}

}  // namespace veyrahost
