#pragma once
// What this process holds of the kernel's per-process resources, read from /proc/self:
// open descriptors, memory mappings and threads. For the tests and benchmarks that
// check resource bounds. Any thread; each call reads /proc afresh.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace processresources {

// Entries of a /proc/self folder (descriptors or threads).
inline std::size_t EntriesOf(const char* folder) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

// Open descriptors, the one that lists them not counted.
inline std::size_t OpenDescriptors() {
  const std::size_t entries = EntriesOf("/proc/self/fd");
  return entries == 0 ? 0 : entries - 1;
}

// Memory mappings: lines of /proc/self/maps.
inline std::size_t MemoryMappings() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

inline std::size_t Threads() { return EntriesOf("/proc/self/task"); }

// Threads of another process of this user (0 when it is gone).
inline std::size_t ThreadsOf(int pid) { return EntriesOf(("/proc/" + std::to_string(pid) + "/task").c_str()); }

}  // namespace processresources
