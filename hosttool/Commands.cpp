#include "Command.h"

#include <array>

namespace veyrahost {

std::span<const Command> Commands() {
  static const std::array<Command, 2> commands{{
      {"types", "[--host-kind N]", "list the project file types the plug-in accepts", RunTypes},
      {"demo", "[--out DIR]", "run the host tool on the bundled examples", RunDemo},
  }};
  return commands;
}

}  // namespace veyrahost
