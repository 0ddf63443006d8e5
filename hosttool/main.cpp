// veyra-host: a command-line host that loads the plug-in the way a media host does.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "HostError.h"
#include "Interruption.h"
#include "TraceReasons.h"
#include "PluginLibrary.h"
#include "PluginVersion.h"
#include "ServerRestarts.h"
#include "ServerWarnings.h"
#include "nuvcore/utility/NearestNames.h"
#include "veyra/LinkClient.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: veyra-host COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const auto& command : veyrahost::Commands())
    out << "  " << command.name << " " << command.usage << "\n      " << command.summary << "\n";
  out << "\n  help COMMAND\n      print the usage of one command (also COMMAND --help or -h)\n"
         "  --version\n      print the version of veyra-host and of the plug-in it loads\n"
         "\nThe plug-in is loaded from VEYRA_PLUGIN, else from ../lib/" VEYRA_PLUGIN_SONAME " beside this program.\n";
}

void PrintCommandUsage(const veyrahost::Command& command, std::ostream& out) {
  out << "usage: veyra-host " << command.name << " " << command.usage << "\n  " << command.summary << "\n";
}

// The tool's version and the plug-in's, read from the loaded file.
int PrintVersions() {
  const auto library = veyrahost::PluginLibrary::Load();
  const auto plugin = veyrahost::PluginVersion::Of(library);
  veyrahost::WriteVersions(plugin, std::cout);
  plugin.Check();
  return 0;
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

// "; did you mean frames?" for a word that names no command (or top-level option), or
// nothing when none is near.
std::string NearestCommand(const std::string& word) {
  std::vector<std::string> names;
  for (const auto& command : veyrahost::Commands()) names.emplace_back(command.name);
  for (const char* other : {"help", "--help", "--version"}) names.emplace_back(other);
  const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(word, names));
  return guess.empty() ? guess : "; " + guess;
}

bool AsksForHelp(const std::string& word) { return word == "--help" || word == "-h"; }

}  // namespace

// help [COMMAND]: the usage of every command or of one.
int RunHelp(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    PrintUsage(std::cout);
    return 0;
  }
  const auto* command = FindCommand(args[1]);
  if (args.size() > 2 || !command) {
    std::cerr << "veyra-host help: "
              << (command ? "takes one command name" : "unknown command \"" + args[1] + "\"" + NearestCommand(args[1]))
              << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  PrintCommandUsage(*command, std::cout);
  return 0;
}

// Runs the command and answers the exit status: a stop by SIGINT, SIGTERM or SIGHUP is
// 128 + its number, naming what was kept, whatever else the command met on its way out
// (a signal that also stopped the render server fails the calls waiting on it).
int RunCommand(const veyrahost::Command& command, const std::vector<std::string>& words) {
  // A command that fails after the link to the render server broke says so: the
  // plug-in's result codes name no reason, the link client's trace line does (its
  // reader saw the server close the connection, or a call found the socket broken).
  const veyrahost::LinkBreakReasons linkBreaks;
  // What the render server ignored in the project file, said as it reads the file.
  const veyrahost::ServerWarnings serverWarnings;
  // That the render server died and was restarted (or was reached again), said as it happens.
  const veyrahost::ServerRestarts serverRestarts;
  const auto interrupted = [&](int signal, const std::string& kept) {
    std::cerr << "veyra-host " << command.name << ": interrupted by " << veyrahost::Interruption::Name(signal)
              << (kept.empty() ? "" : "; " + kept) << "\n";
    return 128 + signal;
  };
  try {
    const int status = command.run(words);
    if (const int signal = veyrahost::Interruption::Signal(); signal != 0 && status == 0)
      return interrupted(signal, "the command was done by then: what it wrote is complete");
    return status;
  } catch (const veyrahost::Interrupted& e) {
    return interrupted(e.Signal(), e.what());
  } catch (const veyrahost::UsageError& e) {
    std::cerr << "veyra-host " << command.name << ": " << e.what() << "\nusage: veyra-host " << command.name << " "
              << command.usage << "\n";
    return 2;
  } catch (const veyrahost::HostError& e) {
    if (const int signal = veyrahost::Interruption::Signal(); signal != 0) return interrupted(signal, "");
    // The reason belongs to the failure's own sentence, before what became of the run.
    const std::string sentence = veyrahost::WithReason(e.Sentence(), linkBreaks.Last());
    PrintFailure(command.name, e.Code(), (e.Aftermath().empty() ? sentence : sentence + " " + e.Aftermath()).c_str());
    return 1;
  } catch (const std::exception& e) {
    if (const int signal = veyrahost::Interruption::Signal(); signal != 0) return interrupted(signal, "");
    PrintFailure(command.name, Zyl::kResult_Failure, veyrahost::WithReason(e.what(), linkBreaks.Last()).c_str());
    return 1;
  }
}

bool AsksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin() + 1, args.end(), [](const std::string& word) { return AsksForHelp(word); });
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (AsksForHelp(args[0]) || args[0] == "help") return RunHelp(args);
  if (args[0] == "--version") {
    try {
      return PrintVersions();
    } catch (const veyrahost::HostError& e) {
      PrintFailure("--version", e.Code(), e.what());
      return 1;
    }
  }
  if (args[0].starts_with("-")) {
    std::cerr << "veyra-host: unknown option " << args[0] << " (options follow the command)" << NearestCommand(args[0])
              << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  const auto* command = FindCommand(args[0]);
  if (!command) {
    std::cerr << "veyra-host: unknown command \"" << args[0] << "\"" << NearestCommand(args[0]) << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  if (AsksForHelp(args)) {
    PrintCommandUsage(*command, std::cout);
    return 0;
  }
  veyrahost::Interruption::Install(std::string(command->name));
  const int status = RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
  // A run stopped by a signal ends its links before the process's objects go: a clip may be
  // healing on a link-client thread (the server stopped on the same Ctrl-C) and would meet
  // them gone. After the first shutdown calls fail without a loss, so nothing heals again;
  // the second ends a link that a heal under way made meanwhile. Still under the 5 s limit.
  if (veyrahost::Interruption::Came()) {
    veyra::LinkClient::Shutdown();
    veyra::LinkClient::WaitForIdle();
    veyra::LinkClient::Shutdown();
  }
  veyrahost::Interruption::Done();
  return status;
}
