#pragma once
// The host tool's commands. Each command lives in its own file and is listed once in
// Commands.cpp; main dispatches by name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veyrahost {

struct Command {
  std::string_view name;
  std::string_view usage;    // arguments after the name
  std::string_view summary;  // one line for the help text
  // Runs with the words after the command name; answers the exit status. Throws
  // HostError for failures and UsageError for bad arguments.
  int (*run)(const std::vector<std::string>& words);
};

std::span<const Command> Commands();

int RunTypes(const std::vector<std::string>& words);
int RunInfo(const std::vector<std::string>& words);
int RunDemo(const std::vector<std::string>& words);
int RunFrames(const std::vector<std::string>& words);
int RunAudio(const std::vector<std::string>& words);
int RunStills(const std::vector<std::string>& words);
int RunSegments(const std::vector<std::string>& words);
int RunItems(const std::vector<std::string>& words);
int RunCheck(const std::vector<std::string>& words);
int RunCaptions(const std::vector<std::string>& words);
int RunWatch(const std::vector<std::string>& words);
int RunSettings(const std::vector<std::string>& words);

}  // namespace veyrahost
