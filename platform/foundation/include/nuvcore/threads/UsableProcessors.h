#pragma once
// How many processors this process may keep busy (stand-in extension), for the sizes of
// thread pools: the processors of the calling thread's affinity mask (sched_getaffinity,
// which taskset and cpusets narrow), fewer when the cpu quota of the process's cgroup, or
// of a cgroup above it, allows less time than that (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us, rounded up). std::thread::hardware_concurrency
// counts every processor of the machine, whatever the process may use.
// Reads /proc and /sys on every call; any thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace nuvcore::threads {

// At least 1.
std::size_t UsableProcessors();

// The processors the calling thread may run on (sched_getaffinity); 0 when unknown.
std::size_t AffinityProcessors();

// The least cpu quota, in processors (rounded up, at least 1), on the way from the cgroup
// that `procCgroup` (a /proc/PID/cgroup text) names to the root of the hierarchy mounted
// at `cgroupRoot`; none when no quota is set there.
std::optional<std::size_t> CgroupCpuQuota(const std::string& procCgroup, const std::filesystem::path& cgroupRoot);

}  // namespace nuvcore::threads
