#pragma once
// What this process holds of the kernel's per-process resources, read from /proc/self:
// open descriptors (shared-memory ones too), memory mappings and threads, and the
// link's shared-memory blocks this process (and a render server process) maps. For the tests and benchmarks that
// check resource bounds. Any thread; each call reads /proc afresh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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

// One line of /proc/PID/maps.
struct Mapping {
  std::uintptr_t start = 0, end = 0;
  std::string device;
  std::uint64_t inode = 0;
  std::string path;
};

inline bool ReadMapping(const std::string& line, Mapping& mapping) {
  std::istringstream fields(line);
  std::string range, permissions, offset;
  if (!(fields >> range >> permissions >> offset >> mapping.device >> mapping.inode)) return false;
  const auto dash = range.find('-');
  if (dash == std::string::npos) return false;
  mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
  mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
  std::getline(fields >> std::ws, mapping.path);
  return true;
}

// The name the render server gives its pooled blocks, as a mapping of one shows it.
inline constexpr const char* kLinkBlockMapping = "/memfd:veyra-link-block";

// Bytes of the link's shared-memory blocks mapped by the processes (0 is this one),
// each block counted once however many processes or mappings show it.
inline std::size_t LinkBlockBytes(std::initializer_list<int> pids) {
  std::map<std::pair<std::string, std::uint64_t>, std::size_t> blocks;
  for (const int pid : pids) {
    std::ifstream maps(pid == 0 ? std::string("/proc/self/maps") : "/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
      Mapping mapping;
      if (!ReadMapping(line, mapping) || mapping.path.rfind(kLinkBlockMapping, 0) != 0) continue;
      std::size_t& bytes = blocks[{mapping.device, mapping.inode}];
      bytes = std::max<std::size_t>(bytes, mapping.end - mapping.start);
    }
  }
  std::size_t total = 0;
  for (const auto& [block, bytes] : blocks) total += bytes;
  return total;
}

// The mapping of this process that holds `address`: its size and path (empty when none).
inline Mapping MappingAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    Mapping mapping;
    if (ReadMapping(line, mapping) && mapping.start <= at && at < mapping.end) return mapping;
  }
  return {};
}

// Open descriptors of shared-memory files (memfd), such as link blocks.
inline std::size_t SharedMemoryDescriptors() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
    if (!unreadable && target.rfind("/memfd:", 0) == 0) ++count;
  }
  return count;
}

// Bytes of this process's heap in use now (the allocator's count: under a sanitizer,
// the sanitizer's), for the tests of what outside input may make a process allocate.
inline std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

}  // namespace processresources
