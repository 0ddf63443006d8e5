// veyra-host: a command-line host that loads the plug-in the way a media host does.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "HostError.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: veyra-host COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const auto& command : veyrahost::Commands())
    out << "  " << command.name << " " << command.usage << "\n      " << command.summary << "\n";
  out << "\nThe plug-in is loaded from VEYRA_PLUGIN, else from ../lib/libVeyraMedia.so beside this program.\n";
}

// One line for every failure: the command, the host result code in hex and the sentence.
void PrintFailure(std::string_view command, Zyl::ResultCode code, const char* sentence) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(code));
  std::cerr << "veyra-host " << command << ": error " << hex << ": " << sentence << "\n";
}

const veyrahost::Command* FindCommand(const std::string& name) {
  for (const auto& command : veyrahost::Commands())
    if (command.name == name) return &command;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    PrintUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  const auto* command = FindCommand(args[0]);
  if (!command) {
    std::cerr << "veyra-host: unknown command \"" << args[0] << "\"\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  try {
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const veyrahost::UsageError& e) {
    std::cerr << "veyra-host " << command->name << ": " << e.what() << "\nusage: veyra-host " << command->name << " "
              << command->usage << "\n";
    return 2;
  } catch (const veyrahost::HostError& e) {
    PrintFailure(command->name, e.Code(), e.what());
    return 1;
  } catch (const std::exception& e) {
    PrintFailure(command->name, Zyl::kResult_Failure, e.what());
    return 1;
  }
}
