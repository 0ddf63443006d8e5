#include "nuvcore/threads/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace nuvcore::threads {
namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string text{std::istreambuf_iterator<char>(file), {}};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Processors that `quota` microseconds of every `period` give, rounded up; none for no
// quota ("max" or -1) or numbers that are not one.
std::optional<std::size_t> Processors(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return std::max<std::size_t>(1, static_cast<std::size_t>((*quota + *period - 1) / *period));
}

// The quota set in one cgroup folder: cpu.max "QUOTA PERIOD" (v2), or cpu.cfs_quota_us
// over cpu.cfs_period_us (v1).
std::optional<std::size_t> QuotaIn(const std::filesystem::path& folder) {
  const std::string max = FileText(folder / "cpu.max");
  if (const auto space = max.find(' '); space != std::string::npos)
    return Processors(WholeNumber(std::string_view(max).substr(0, space)),
                      WholeNumber(std::string_view(max).substr(space + 1)));
  return Processors(WholeNumber(FileText(folder / "cpu.cfs_quota_us")),
                    WholeNumber(FileText(folder / "cpu.cfs_period_us")));
}

// Whether a /proc/PID/cgroup line's controllers ("cpu,cpuacct"; empty for v2) hold cpu.
bool HoldsCpu(const std::string& controllers) {
  if (controllers.empty()) return true;
  std::istringstream names(controllers);
  for (std::string name; std::getline(names, name, ',');)
    if (name == "cpu") return true;
  return false;
}

}  // namespace

std::size_t AffinityProcessors() {
  // A mask for more processors than CPU_SETSIZE is asked for in a larger set.
  for (std::size_t count = CPU_SETSIZE; count <= (std::size_t(1) << 16); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(count);
    const int answer = ::sched_getaffinity(0, bytes, set);
    const std::size_t processors = answer == 0 ? static_cast<std::size_t>(CPU_COUNT_S(bytes, set)) : 0;
    CPU_FREE(set);
    if (answer == 0) return processors;
    if (errno != EINVAL) return 0;
  }
  return 0;
}

std::optional<std::size_t> CgroupCpuQuota(const std::string& procCgroup, const std::filesystem::path& cgroupRoot) {
  std::optional<std::size_t> least;
  std::istringstream lines(procCgroup);
  for (std::string line; std::getline(lines, line);) {
    // "ID:CONTROLLERS:PATH": v2 has ID 0 and no controllers; v1 names "cpu".
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos || !HoldsCpu(line.substr(first + 1, second - first - 1))) continue;
    std::filesystem::path path = line.substr(second + 1);
    for (;;) {
      const auto quota = QuotaIn(cgroupRoot / path.relative_path());
      if (quota && (!least || *quota < *least)) least = quota;
      if (path == path.parent_path() || path.empty()) break;
      path = path.parent_path();
    }
  }
  return least;
}

std::size_t UsableProcessors() {
  std::size_t processors = AffinityProcessors();
  const std::string procCgroup = FileText("/proc/self/cgroup");
  for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    const auto quota = CgroupCpuQuota(procCgroup, root);
    if (quota && (processors == 0 || *quota < processors)) processors = *quota;
  }
  return std::max<std::size_t>(processors, 1);
}

}  // namespace nuvcore::threads
