// veyra-host info PROJECT [--source ID|NAME] [--json] [--host-kind N]: imports the
// linked clip through the plug-in's CreateMediaInfo and prints its properties.
#include <iostream>

#include "Arguments.h"
#include "ClipInfo.h"
#include "Command.h"
#include "HostSession.h"
#include "LinkedClip.h"

namespace veyrahost {

int RunInfo(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind"}, {"json"});
  const std::string& project = arguments.Project("info");
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  const ClipProperties properties = ReadClipProperties(clip.Info());
  if (arguments.Flag("json")) {
    WriteClipJSON(properties, std::cout);
  } else {
    WriteClipText(properties, std::cout);
  }
  return 0;
}

}  // namespace veyrahost
