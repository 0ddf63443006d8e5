#pragma once
// The byte budget of the process-wide frame cache (stand-in extension). By default a
// quarter (kDefaultShare) of the memory the process may use: the least of the memory
// cgroup limits on the way from the process's cgroup to the root (cgroup v2
// memory.max, v1 memory.limit_in_bytes), and physical memory. VEYRA_FRAME_CACHE_MB sets
// it in MiB instead: 0 keeps no frames; a value above the memory the process may use,
// or one that is not a whole number, is not taken, and the note says why.
//
// The cache also bounds its entries, since every cached frame keeps a shared-memory
// block, and each block a mapping (two in process) whatever its size: at most
// kMaxEntries, so that a cache full of thumbnails stays far below the mapping limit
// (vm.max_map_count, 65,530 by default). A mapped block keeps no descriptor, so the
// open-file limit does not bound the entries.
// Value type; the functions are pure but for the reads of /proc and /sys.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Pixa {

struct FrameCacheBudget {
  static constexpr std::uint64_t kDefaultShare = 4;  // the budget is 1/kDefaultShare of memory
  static constexpr std::size_t kMaxEntries = 8192;

  std::uint64_t bytes = 0;          // the budget
  std::uint64_t memoryBytes = 0;    // the memory the process may use
  std::string memorySource;         // "the cgroup limit" or "physical memory"
  bool fromEnvironment = false;     // VEYRA_FRAME_CACHE_MB was taken
  std::string note;                 // why VEYRA_FRAME_CACHE_MB was not taken; empty when it was or is unset
  std::size_t maxEntries = kMaxEntries;

  // The budget from this process's memory and VEYRA_FRAME_CACHE_MB.
  static FrameCacheBudget FromEnvironment();
  // The budget for `memoryBytes` of memory and a VEYRA_FRAME_CACHE_MB text (none: unset).
  static FrameCacheBudget For(std::uint64_t memoryBytes, std::string memorySource,
                              const std::optional<std::string>& setting);
  // The least memory limit on the way from the cgroup that `procCgroup` (a
  // /proc/PID/cgroup text) names to the root of the hierarchy mounted at `cgroupRoot`;
  // none when no limit is set.
  static std::optional<std::uint64_t> CgroupLimit(const std::string& procCgroup,
                                                  const std::filesystem::path& cgroupRoot);
};

}  // namespace Pixa
