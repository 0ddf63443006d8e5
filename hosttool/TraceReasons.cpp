/*
 * Listens to trace lines and remembers the latest one that explains a failure, so that an error
 * sentence can quote it. The constructor prepares the prefixes and filters, then registers a sink
 * that passes each line to Hear, which stores it, clears the stored one or ignores it. The mutex
 * guards only the stored text, because the filters don't change after construction.
 */
#include "TraceReasons.h"

#include <cstdlib>

#include "linkwire/MessageBodies.h"
#include "nuvcore/debug/Trace.h"

namespace veyrahost {

TraceReasons::TraceReasons(std::initializer_list<std::string_view> categories,
                           std::initializer_list<std::string_view> starts, std::initializer_list<std::string_view> clears)
    : mStarts(starts.begin(), starts.end()), mClears(clears.begin(), clears.end()) {
  const bool userSettings = std::getenv("VEYRA_TRACE") != nullptr;
  if (!userSettings) nuvcore::debug::SetTraceToStandardError(false);
  for (const std::string_view category : categories) {
    mPrefixes.push_back(nuvcore::debug::TraceLinePrefix(category, 0));
    if (!userSettings) nuvcore::debug::SetTraceLevel(std::string(category), 0);
  }
  // Registered last: a line may arrive as soon as the sink exists, and Hear reads the prefixes and
  // filters without a lock.
  mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) { Hear(line); });
}

// The sink holds a pointer to this object, so it is removed before the members are destroyed.
TraceReasons::~TraceReasons() { nuvcore::debug::RemoveTraceSink(mSink); }

std::string TraceReasons::Last() const {
  // The text is copied under the lock, so a line heard meanwhile can't change what the caller
  // holds.
  const std::lock_guard lock(mMutex);
  return mLast;
}

void TraceReasons::Hear(std::string_view line) {
  // The plug-in's lines begin with the thread that wrote them: "<3> <VeyraMedia> <0> ".
  if (line.starts_with("<") && line.find("> <") != std::string_view::npos &&
      line.find_first_not_of("0123456789", 1) == line.find('>'))
    line.remove_prefix(line.find('>') + 2);
  for (const std::string& prefix : mPrefixes) {
    if (!line.starts_with(prefix)) continue;
    line.remove_prefix(prefix.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A warning (what a reader ignored) is no reason for a failure.
    if (line.starts_with(veyra::wire::kWarningPrefix)) return;
    // Clearing comes before the wanted test, so a line that fits both lists forgets the reason
    // instead of becoming it.
    for (const std::string& clear : mClears) {
      if (!line.starts_with(clear)) continue;
      const std::lock_guard lock(mMutex);
      mLast.clear();
      return;
    }
    bool wanted = mStarts.empty();
    for (const std::string& start : mStarts) wanted = wanted || line.starts_with(start);
    if (!wanted) return;
    const std::lock_guard lock(mMutex);
    mLast = std::string(line);
    return;
  }
}

// Both categories share one stored line, so the latest matching event decides. The two messages
// about the clip differ only near their ends and must be spelled out that far, or a successful
// reopening would count as a failure.
LinkBreakReasons::LinkBreakReasons()
    : TraceReasons({"VeyraLink", "VeyraMedia"},
                   {"the connection to the render server", "sending ",
                    "The link to the render server broke and the clip could not be opened again"},
                   {"the render server was restarted", "the link to the render server at ",
                    "The link to the render server broke and the clip was opened again"}) {}

std::string WithReason(const std::string& sentence, const std::string& reason) {
  // A sentence that already quotes the reason stays unchanged, so adding the same reason twice
  // does no harm.
  if (reason.empty() || sentence.find(reason) != std::string::npos) return sentence;
  const std::string stem = sentence.ends_with(".") ? sentence.substr(0, sentence.size() - 1) : sentence;
  // A reason that ends in a full stop doesn't get a second one.
  return stem + ": " + reason + (reason.ends_with(".") ? "" : ".");
}

}  // namespace veyrahost
