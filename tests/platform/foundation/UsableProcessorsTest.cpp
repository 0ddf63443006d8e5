// The processors a process may keep busy: its affinity mask, narrowed by the cpu quota
// of its cgroup or one above it (v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us).
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "nuvcore/threads/UsableProcessors.h"

namespace {

using nuvcore::threads::CgroupCpuQuota;

// A cgroup hierarchy in a folder of its own, removed at the end.
class CgroupTree {
 public:
  void Write(const std::string& folder, const std::string& file, const std::string& text) const {
    std::filesystem::create_directories(Root() / folder);
    std::ofstream(Root() / folder / file) << text << "\n";
  }
  const std::filesystem::path& Root() const { return mFolder.Path(); }

 private:
  scratch::ScratchFolder mFolder{"cgroup"};
};

struct QuotaCase {
  const char* name;
  const char* procCgroup;
  // folder (relative to the root), file, text
  std::vector<std::array<const char*, 3>> files;
  std::optional<std::size_t> processors;
};

void PrintTo(const QuotaCase& c, std::ostream* out) { *out << c.name; }

class CgroupCpuQuotaTest : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupCpuQuotaTest, TheLeastQuotaOnTheWayToTheRootIsTaken) {
  const QuotaCase& c = GetParam();
  CgroupTree tree;
  for (const auto& [folder, file, text] : c.files) tree.Write(folder, file, text);
  EXPECT_EQ(CgroupCpuQuota(c.procCgroup, tree.Root()), c.processors);
}

INSTANTIATE_TEST_SUITE_P(
    Hierarchies, CgroupCpuQuotaTest,
    ::testing::Values(
        QuotaCase{"V2NoQuota", "0::/app\n", {{"app", "cpu.max", "max 100000"}}, std::nullopt},
        QuotaCase{"V2WholeProcessors", "0::/app\n", {{"app", "cpu.max", "300000 100000"}}, 3},
        QuotaCase{"V2PartRoundsUp", "0::/app\n", {{"app", "cpu.max", "250000 100000"}}, 3},
        QuotaCase{"V2LessThanOne", "0::/app\n", {{"app", "cpu.max", "10000 100000"}}, 1},
        QuotaCase{"V2ParentIsLess",
                  "0::/slice/app\n",
                  {{"slice", "cpu.max", "200000 100000"}, {"slice/app", "cpu.max", "800000 100000"}},
                  2},
        QuotaCase{"V2NotANumber", "0::/app\n", {{"app", "cpu.max", "lots 100000"}}, std::nullopt},
        QuotaCase{"V1Quota",
                  "4:memory:/x\n3:cpu,cpuacct:/job\n",
                  {{"job", "cpu.cfs_quota_us", "150000"}, {"job", "cpu.cfs_period_us", "100000"}},
                  2},
        QuotaCase{"V1NoQuota",
                  "3:cpu,cpuacct:/job\n",
                  {{"job", "cpu.cfs_quota_us", "-1"}, {"job", "cpu.cfs_period_us", "100000"}},
                  std::nullopt},
        // cpuset and cpuacct are other controllers, though their names begin with cpu.
        QuotaCase{"V1OtherControllers",
                  "5:cpuset:/job\n2:cpuacct:/job\n",
                  {{"job", "cpu.cfs_quota_us", "100000"}, {"job", "cpu.cfs_period_us", "100000"}},
                  std::nullopt},
        QuotaCase{"NothingWritten", "0::/app\n", {}, std::nullopt},
        QuotaCase{"NoCgroupText", "", {{"", "cpu.max", "100000 100000"}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsableProcessorsTest, NoMoreThanTheAffinityMaskAndAtLeastOne) {
  const std::size_t usable = nuvcore::threads::UsableProcessors();
  EXPECT_GE(usable, 1u);
  const std::size_t affinity = nuvcore::threads::AffinityProcessors();
  ASSERT_GE(affinity, 1u);
  EXPECT_LE(usable, affinity);
}

// A thread held to one processor (as taskset does) may keep one busy, however many the
// machine has.
TEST(UsableProcessorsTest, AThreadHeldToOneProcessorCountsOne) {
  std::size_t usable = 0;
  std::size_t affinity = 0;
  bool pinned = false;
  std::jthread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    affinity = nuvcore::threads::AffinityProcessors();
    usable = nuvcore::threads::UsableProcessors();
  }).join();
  ASSERT_TRUE(pinned);
  EXPECT_EQ(affinity, 1u);
  EXPECT_EQ(usable, 1u);
}

}  // namespace
