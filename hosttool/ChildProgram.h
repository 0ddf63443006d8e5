#pragma once
// Runs another program of this installation to its end, as the demo runs
// veyra-sample-media: without a shell, its standard output and error collected.
#include <filesystem>
#include <string>
#include <vector>

namespace veyrahost {

struct ChildResult {
  bool exitedZero = false;
  std::string ending;  // how it ended otherwise: "exit status 1", "killed by signal 9"
  std::string output;  // what it wrote on standard output and standard error
};

// The program `name` in the folder of the running program (where the installation puts
// its programs side by side).
std::filesystem::path ProgramBesideThisOne(const std::string& name);

// Starts `program` with `arguments` and waits until it has ended. Throws HostError when it
// cannot be started. Thread-safe.
ChildResult RunChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace veyrahost
