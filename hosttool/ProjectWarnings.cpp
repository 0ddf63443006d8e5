/*
 * Installs a trace sink that keeps the lines starting with the category's level-0 prefix and
 * kWarningPrefix, stripped of both.
 */
#include "ProjectWarnings.h"

#include "linkwire/MessageBodies.h"
#include "nuvcore/debug/Trace.h"

namespace veyrahost {
namespace {

constexpr std::string_view kCategory = "VeyraRenderServer";

}  // namespace

ProjectWarnings::ProjectWarnings() {
  // Set only when level 0 is not yet enabled, so a level already chosen stays.
  if (!nuvcore::debug::TraceEnabled(kCategory, 0, true)) nuvcore::debug::SetTraceLevel(kCategory, 0);
  mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) { Hear(line); });
}

// The sink captures `this`, so it must not outlive the object.
ProjectWarnings::~ProjectWarnings() { nuvcore::debug::RemoveTraceSink(mSink); }

std::vector<std::string> ProjectWarnings::Lines() const {
  const std::lock_guard lock(mMutex);
  // Copied under the lock, as Hear may append from another thread.
  return mLines;
}

void ProjectWarnings::Hear(std::string_view line) {
  const std::string prefix = nuvcore::debug::TraceLinePrefix(kCategory, 0) + std::string(veyra::wire::kWarningPrefix);
  if (!line.starts_with(prefix)) return;
  line.remove_prefix(prefix.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::lock_guard lock(mMutex);
  mLines.emplace_back(line);
}

}  // namespace veyrahost
