// Collects trace lines while it lives: sets the given categories to their levels on
// construction, and removes its sink and turns those categories off on destruction,
// so a failed assertion can never leave a sink that writes into a finished test.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvcore/debug/Trace.h"

namespace testtrace {

class TraceCapture {
 public:
  enum class StandardError { Keep, Silence };

  TraceCapture(std::initializer_list<std::pair<const char*, int>> levels, StandardError standardError) :
      mCategories(levels.begin(), levels.end()) {
    if (standardError == StandardError::Silence) nuvcore::debug::SetTraceToStandardError(false);
    for (const auto& [category, level] : mCategories) nuvcore::debug::SetTraceLevel(category, level);
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      const std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  ~TraceCapture() {
    nuvcore::debug::RemoveTraceSink(mSink);
    for (const auto& entry : mCategories) nuvcore::debug::SetTraceLevel(entry.first, -1);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> Lines() const {
    const std::lock_guard lock(mMutex);
    return mLines;
  }
  void Clear() {
    const std::lock_guard lock(mMutex);
    mLines.clear();
  }

 private:
  std::vector<std::pair<const char*, int>> mCategories;
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

}  // namespace testtrace
