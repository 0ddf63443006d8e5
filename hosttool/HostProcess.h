#pragma once
// The one host session of a process whose linked clips are opened by a module loaded
// into another program (the GStreamer element, the MLT producer): the plug-in is
// loaded, bound and initialised once, on the first clip opened, and shut down at process
// exit (the host's registries keep the plug-in's objects until then).
// Imports are serialised: the source selector and the host kind are process-wide.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HostSession.h"
#include "LinkedClip.h"
#include "TraceReasons.h"

namespace veyrahost {

class HostProcess {
 public:
  // Imports the item `source` (identifier or name; the first when absent) of the project
  // at `projectPath` in host kind `hostKind` (the environment's when absent). The plug-in
  // is VEYRA_PLUGIN, else the plug-in's soname in the folder above this module's. Throws
  // HostError with the plug-in's result code and a sentence. What the render server
  // warned about as it read the project goes into `warnings` when given. Any thread.
  static LinkedClip Import(const std::string& projectPath, const std::optional<std::string>& source,
                           std::optional<std::int32_t> hostKind, std::vector<std::string>* warnings = nullptr);
  // Why the link to the render server broke, in the words of the link's trace ("the
  // connection to the render server broke: ..."), as veyra-host names it; empty while
  // it has not broken, or before the first import. Any thread.
  static std::string LinkBreak();

 private:
  static std::mutex& Mutex();
  // The session, made on first use under Mutex().
  static HostSession& SessionLocked();
  // The link's trace lines that say it broke, heard from the first use on (the first
  // import makes it). Thread-safe.
  static const TraceReasons& LinkBreaks();
};

}  // namespace veyrahost
