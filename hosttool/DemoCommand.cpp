// veyra-host demo [--out DIR]: the host tool's tour. For now it lists the file types
// that each known host kind gets; it writes no files yet.
#include <array>
#include <iostream>

#include "Arguments.h"
#include "Command.h"
#include "FileTypesReport.h"
#include "HostError.h"
#include "HostSession.h"

namespace veyrahost {

int RunDemo(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"out"});
  if (!arguments.Positional().empty()) throw UsageError("demo takes no file names");
  HostSession session(std::nullopt);
  const auto module = session.FindModule();
  constexpr std::array<std::int32_t, 4> kHostKinds{1, 5, 8, 11};
  for (const auto kind : kHostKinds) {
    session.SetHostKind(kind);
    PrintFileTypes(*module, kind, std::cout);
  }
  return 0;
}

}  // namespace veyrahost
