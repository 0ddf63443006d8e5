#pragma once
// What a process has cost so far, read from /proc/PID/stat: processor time (user and
// system) and page faults, for benchmarks that print the cost per frame of both ends of
// the link beside its rate; and the render server a benchmark's link spawned. Linux
// only; a process that is gone reads as zeros.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace benchstat {

struct ProcessCost {
  double userSeconds = 0;
  double systemSeconds = 0;
  std::uint64_t minorFaults = 0;
  std::uint64_t majorFaults = 0;
  std::uint64_t voluntarySwitches = 0;    // sleeps: the threads waited (from /proc/PID/status)
  std::uint64_t involuntarySwitches = 0;  // preemptions

  double Seconds() const { return userSeconds + systemSeconds; }
  ProcessCost operator-(const ProcessCost& before) const {
    return {userSeconds - before.userSeconds,
            systemSeconds - before.systemSeconds,
            minorFaults - before.minorFaults,
            majorFaults - before.majorFaults,
            voluntarySwitches - before.voluntarySwitches,
            involuntarySwitches - before.involuntarySwitches};
  }
};

inline std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The sum over the process's live threads of a "name:\tN" line of
// /proc/PID/task/TID/status (the process's own status counts its main thread only).
inline std::uint64_t SumOverThreads(pid_t pid, const std::string& name) {
  std::uint64_t sum = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream lines(FileText(task.path().string() + "/status"));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + ":", 0) == 0) sum += std::stoull(line.substr(name.size() + 1));
  }
  return sum;
}

// The cost of process `pid` (this process when 0) so far.
inline ProcessCost CostOf(pid_t pid = 0) {
  if (pid == 0) pid = ::getpid();
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  ProcessCost cost;
  // Fields after the command name in brackets, which may hold blanks: state is field 3.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return cost;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  if (values.size() < 13) return cost;
  const double tick = double(::sysconf(_SC_CLK_TCK));
  // Fields 10 minflt, 12 majflt, 14 utime, 15 stime, counted from 1 with the pid as 1.
  cost.minorFaults = std::stoull(values[10 - 3]);
  cost.majorFaults = std::stoull(values[12 - 3]);
  cost.userSeconds = double(std::stoull(values[14 - 3])) / tick;
  cost.systemSeconds = double(std::stoull(values[15 - 3])) / tick;
  if (pid == ::getpid()) {
    // This process's own count includes the threads that are gone (the link's callback
    // threads leave when idle).
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    cost.voluntarySwitches = std::uint64_t(usage.ru_nvcsw);
    cost.involuntarySwitches = std::uint64_t(usage.ru_nivcsw);
    return cost;
  }
  cost.voluntarySwitches = SumOverThreads(pid, "voluntary_ctxt_switches");
  cost.involuntarySwitches = SumOverThreads(pid, "nonvoluntary_ctxt_switches");
  return cost;
}

// The render server this process spawned (a child named veyra-render-server); 0 when none.
inline pid_t SpawnedServer() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::istringstream children(FileText(task.path().string() + "/children"));
    for (pid_t child = 0; children >> child;)
      if (FileText("/proc/" + std::to_string(child) + "/comm").rfind("veyra-render-s", 0) == 0) return child;
  }
  return 0;
}

}  // namespace benchstat
