#pragma once
// Shows the plug-in's progress messages while it lives: it subscribes to the progress
// station and writes each VeyraProgress as one line on standard error, its text
// localised and its placeholders (^1, ^2, ...) filled in, with the fraction done when
// the sender gives one. Lines are written on the host's UI thread; destruction waits
// until everything posted so far has been shown. Create and destroy on one thread.
#include <string>
#include <vector>

#include "HostSession.h"
#include "Zyl/StationRegistry.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {

class ProgressPrinter {
 public:
  explicit ProgressPrinter(const HostSession& session);
  ~ProgressPrinter();
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;

  // The line shown for a message text, its arguments and progress (pure; for tests too).
  static std::string FormatLine(const std::string& text, const std::vector<nuvcore::utility::UTF16String>& arguments,
                                double progress);

 private:
  Zyl::SubscriptionID mSubscription = 0;
};

}  // namespace veyrahost
