// veyra-host types [--host-kind N]
#include <iostream>

#include "Arguments.h"
#include "Command.h"
#include "FileTypesReport.h"
#include "HostSession.h"
#include "Tov/ApplicationType.h"

namespace veyrahost {

// The session is constructed with the requested host kind before the module and application type
// are looked up, and it outlives the printing that uses the module.
int RunTypes(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"host-kind"});
  arguments.NoFileNames("types");
  HostSession session(arguments.Integer("host-kind"));
  PrintFileTypes(*session.FindModule(), Tov::GetApplicationType(), std::cout);
  return 0;
}

}  // namespace veyrahost
