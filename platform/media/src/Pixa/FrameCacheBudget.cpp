/*
 * Works out how many bytes the frame cache may use. FromEnvironment takes the physical memory,
 * lowers it to the smallest cgroup limit found and reads the environment setting; For turns these
 * values into a budget without reading anything itself. With no usable setting the budget is a
 * fixed share of the memory, and a refused setting leaves a note saying why.
 */
#include "Pixa/FrameCacheBudget.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Pixa {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
// cgroup v1 writes "no limit" as a huge number rounded to pages; anything this large is none.
constexpr std::uint64_t kNoLimitFrom = std::uint64_t(1) << 62;

// The whole text must be digits: "512" passes, while " 512", "+512" and "512MB" do not. A number
// beyond 64 bits also gives nothing, which is why For needs AllDigits to tell the two cases apart.
std::optional<std::uint64_t> WholeNumber(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Digits only, however many: a whole number, perhaps too large for any budget.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that cannot be opened gives empty text, which WholeNumber turns into no value, so callers
// need not check that it exists.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string text{std::istreambuf_iterator<char>(file), {}};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The limit in one cgroup folder: memory.max (v2) or memory.limit_in_bytes (v1).
std::optional<std::uint64_t> LimitIn(const std::filesystem::path& folder) {
  for (const char* name : {"memory.max", "memory.limit_in_bytes"}) {
    // An unlimited v2 group holds the word "max", which is not a number, so it counts as no limit.
    const auto value = WholeNumber(FileText(folder / name));
    if (value && *value < kNoLimitFrom) return value;
  }
  return std::nullopt;
}

std::string MiBText(std::uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

}  // namespace

FrameCacheBudget FrameCacheBudget::FromEnvironment() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // Zero stands for unknown, as sysconf answers -1 on failure; the first cgroup limit found is
  // then taken whatever its size.
  std::uint64_t memory = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
  std::string source = "physical memory";
  const std::string procCgroup = FileText("/proc/self/cgroup");
  // The usual mount points of v2, of the v1 memory controller and of v2 beside v1. A root that
  // does not exist yields no limit.
  for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/unified"}) {
    const auto limit = CgroupLimit(procCgroup, root);
    if (limit && (*limit < memory || memory == 0)) {
      memory = *limit;
      source = "the cgroup limit";
    }
  }
  // A variable that is set but empty still counts as a setting, and For refuses it with a note.
  const char* setting = std::getenv("VEYRA_FRAME_CACHE_MB");
  return For(memory, source, setting ? std::optional<std::string>(setting) : std::nullopt);
}

FrameCacheBudget FrameCacheBudget::For(std::uint64_t memoryBytes, std::string memorySource,
                                       const std::optional<std::string>& setting) {
  FrameCacheBudget budget;
  budget.memoryBytes = memoryBytes;
  budget.memorySource = std::move(memorySource);
  budget.bytes = memoryBytes / kDefaultShare;
  if (!setting) return budget;
  const std::string told = "VEYRA_FRAME_CACHE_MB=\"" + *setting + "\"";
  const std::string kept = "; the frame cache keeps its default budget of " + MiBText(budget.bytes) + " (1/" +
                           std::to_string(kDefaultShare) + " of " + MiBText(memoryBytes) + ", " +
                           budget.memorySource + ")";
  const std::string range = "a whole number of MiB from 0 to " + std::to_string(memoryBytes / kMiB);
  const auto mib = WholeNumber(*setting);
  // Digits too many for 64 bits pass on to the next check, so the note calls them too large rather
  // than not a number.
  if (!mib && !AllDigits(*setting)) {
    budget.note = told + " is not " + range + kept;
    return budget;
  }
  // Compared in MiB so that the multiplication below cannot overflow. With 4096 MiB of memory,
  // 4096 is accepted and 4097 refused; 0 is accepted and gives a budget of no bytes.
  if (!mib || *mib > memoryBytes / kMiB) {
    budget.note = told + " is more than the " + MiBText(memoryBytes) + " this process may use (" +
                  budget.memorySource + "); it takes " + range + kept;
    return budget;
  }
  budget.bytes = *mib * kMiB;
  budget.fromEnvironment = true;
  return budget;
}

std::optional<std::uint64_t> FrameCacheBudget::CgroupLimit(const std::string& procCgroup,
                                                           const std::filesystem::path& cgroupRoot) {
  std::optional<std::uint64_t> least;
  std::istringstream lines(procCgroup);
  for (std::string line; std::getline(lines, line);) {
    // "ID:CONTROLLERS:PATH": v2 has ID 0 and no controllers; v1 names "memory".
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    // "0::/a/b" is used and "5:cpu:/a" is skipped.
    if (!controllers.empty() && controllers.find("memory") == std::string::npos) continue;
    std::filesystem::path path = line.substr(second + 1);
    // A parent's limit binds its children too, so "/a/b" is tried as a/b, then a, then the root
    // folder itself. The loop ends at "/", which is its own parent, or at an empty path.
    for (;;) {
      // Joining an absolute path would replace cgroupRoot, so the leading slash is dropped first.
      const auto limit = LimitIn(cgroupRoot / path.relative_path());
      if (limit && (!least || *limit < *least)) least = limit;
      if (path == path.parent_path() || path.empty()) break;
      path = path.parent_path();
    }
  }
  return least;
}

}  // namespace Pixa
