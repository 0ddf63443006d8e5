// The frame cache's budget: a quarter of the memory the process may use (the least
// cgroup limit on the way to the root, else physical memory), or VEYRA_FRAME_CACHE_MB,
// which is not taken, with a note saying why and what it takes, when it is not a whole
// number or more than that memory (however many digits it has).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Pixa/FrameCacheBudget.h"
#include "ScratchFolder.h"
#include "Pixa/SharedVideoFrameCache.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
// A quarter of this is 4096 MiB, the default that the refused settings below fall back to.
constexpr std::uint64_t kMemory = std::uint64_t(16) << 30;  // 16 GiB

struct SettingCase {
  const char* name;
  std::optional<std::string> setting;
  std::uint64_t bytes;
  bool taken;
  // Matched as a substring; an empty text also demands that the budget's own note be empty.
  const char* note;  // part of the note; "" for none
};

void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class FrameCacheSettingTest : public ::testing::TestWithParam<SettingCase> {};

// The memory size and its description are passed in, so the results do not depend on the machine
// running the test. A refused setting must produce both the reason and the sentence naming the
// default that stays in force.
TEST_P(FrameCacheSettingTest, TheSettingIsTakenOrTheNoteSaysWhyNot) {
  const SettingCase& c = GetParam();
  const auto budget = Pixa::FrameCacheBudget::For(kMemory, "the cgroup limit", c.setting);
  EXPECT_EQ(budget.bytes, c.bytes);
  EXPECT_EQ(budget.fromEnvironment, c.taken);
  EXPECT_EQ(budget.memoryBytes, kMemory);
  if (c.note[0] == 0) {
    EXPECT_EQ(budget.note, "");
  } else {
    EXPECT_NE(budget.note.find(c.note), std::string::npos) << budget.note;
    EXPECT_NE(budget.note.find("keeps its default budget of 4096 MiB (1/4 of 16384 MiB, the cgroup limit)"),
              std::string::npos)
        << budget.note;
  }
}

// The limit itself is inclusive: 16384 is taken and 16385 is not. 18446744073709551615 still fits
// 64 bits but would overflow when turned into bytes, and one more does not fit at all; both must
// be reported as too large, not as malformed. Length alone proves nothing, as the zeros before
// 1024 show. "0" is a valid budget of nothing, while an empty text is refused, unlike an unset
// variable. The names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, FrameCacheSettingTest,
    ::testing::Values(SettingCase{"Unset", std::nullopt, kMemory / 4, false, ""},
                      SettingCase{"Zero", "0", 0, true, ""}, SettingCase{"Some", "1024", 1024 * kMiB, true, ""},
                      SettingCase{"AllOfIt", "16384", kMemory, true, ""},
                      SettingCase{"MoreThanMemory", "16385", kMemory / 4, false,
                                  "VEYRA_FRAME_CACHE_MB=\"16385\" is more than the 16384 MiB this process may use "
                                  "(the cgroup limit); it takes a whole number of MiB from 0 to 16384"},
                      SettingCase{"Huge", "99999999999999999999999", kMemory / 4, false,
                                  "\"99999999999999999999999\" is more than the 16384 MiB this process may use "
                                  "(the cgroup limit); it takes a whole number of MiB from 0 to 16384"},
                      SettingCase{"JustPastTheWidest", "18446744073709551616", kMemory / 4, false,
                                  "is more than the 16384 MiB"},
                      SettingCase{"Widest", "18446744073709551615", kMemory / 4, false, "is more than the 16384 MiB"},
                      SettingCase{"LeadingZeros", "0000000000000000000000001024", 1024 * kMiB, true, ""},
                      SettingCase{"Negative", "-5", kMemory / 4, false,
                                  "\"-5\" is not a whole number of MiB from 0 to 16384"},
                      SettingCase{"DigitsThenSpace", "12 ", kMemory / 4, false, "is not a whole number"},
                      SettingCase{"Plus", "+12", kMemory / 4, false, "is not a whole number"},
                      SettingCase{"Decimal", "1.5", kMemory / 4, false, "is not a whole number"},
                      SettingCase{"Empty", "", kMemory / 4, false, "is not a whole number"},
                      SettingCase{"Words", "lots", kMemory / 4, false, "is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cgroup tree in a folder of the test's own.
class CgroupTreeTest : public ::testing::Test {
 protected:
  // Creates the missing folders on the way; an empty folder name puts the file in the tree's root.
  // The value ends in a newline, as in the kernel's own files, so the reader has to cope with it.
  void Limit(const std::string& folder, const char* file, const std::string& value) const {
    std::filesystem::create_directories(mRoot / folder);
    std::ofstream(mRoot / folder / file) << value << "\n";
  }
  // Must stay declared before mRoot, whose initializer asks it for the path.
  const scratch::ScratchFolder mFolder{"cgroup"};
  const std::filesystem::path mRoot = mFolder.Path();
};

// The app's own 16 GiB is cut to the 8 GiB of user.slice above it, and the session folder between
// them has no limit file, which must not end the walk. "max" in the root sets no limit, so the
// path "/" gives none.
TEST_F(CgroupTreeTest, TheLeastLimitOnTheWayToTheRootCounts) {
  Limit("", "memory.max", "max");
  Limit("user.slice", "memory.max", "8589934592");
  Limit("user.slice/session/app", "memory.max", "17179869184");
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("0::/user.slice/session/app\n", mRoot), std::uint64_t(8) << 30);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("0::/user.slice\n", mRoot), std::uint64_t(8) << 30);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("0::/\n", mRoot), std::nullopt);
}

TEST_F(CgroupTreeTest, VersionOneLimitsAreReadAndItsNoLimitIsNone) {
  Limit("docker/abc", "memory.limit_in_bytes", "2147483648");
  // This is 2^63 - 4096, the figure version 1 shows for an unlimited group where pages are 4 KiB.
  Limit("free", "memory.limit_in_bytes", "9223372036854771712");
  // The memory line has to be picked from among the others: the cpu line's folder does not exist,
  // and the root named by the last line has no limit file.
  const std::string lines = "4:cpu:/docker/xyz\n3:memory:/docker/abc\n0::/\n";
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit(lines, mRoot), std::uint64_t(2) << 30);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("3:memory:/free\n", mRoot), std::nullopt);
  // A cpu-only cgroup's limit files are not the memory controller's.
  Limit("cpuonly", "memory.limit_in_bytes", "1048576");
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("4:cpu:/cpuonly\n", mRoot), std::nullopt);
}

// Text that is not a number, a missing folder, a line without colons and an empty list must all
// come back as no value, neither as a limit of 0 nor as an exception.
TEST_F(CgroupTreeTest, UnreadableOrMissingFilesAreNoLimit) {
  Limit("odd", "memory.max", "a lot");
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("0::/odd\n", mRoot), std::nullopt);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("0::/nowhere\n", mRoot), std::nullopt);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("garbage", mRoot), std::nullopt);
  EXPECT_EQ(Pixa::FrameCacheBudget::CgroupLimit("", mRoot), std::nullopt);
}

TEST(FrameCacheEntries, TheEntryBoundDoesNotShrinkWithTheOpenFileLimit) {
  // A cached frame keeps no descriptor: a host under a small ulimit -n keeps as many
  // thumbnails as any other.
  ::rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const rlim_t limit : {rlim_t(1024), rlim_t(256), rlim_t(64)}) {
    SCOPED_TRACE(limit);
    ::rlimit lowered = saved;
    // Just the soft limit is lowered, which a process may raise again without privileges, and it
    // may not exceed the hard limit.
    lowered.rlim_cur = std::min(limit, saved.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const Pixa::FrameCacheBudget budget = Pixa::FrameCacheBudget::FromEnvironment();
    // Put back before the check, so that a failure cannot leave the rest of the test process with
    // few descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(budget.maxEntries, Pixa::FrameCacheBudget::kMaxEntries);
  }
}

// Looks at the real process, so it can assert relations but no fixed sizes. The memory figure may
// lie below the physical memory because a cgroup can limit it.
TEST(ProcessFrameCacheBudget, TheProcessCacheStartsWithAShareOfTheMemoryItMayUse) {
  const auto& budget = Pixa::SharedVideoFrameCache::ProcessBudget();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  EXPECT_GT(budget.memoryBytes, 0u);
  EXPECT_LE(budget.memoryBytes, std::uint64_t(pages) * std::uint64_t(pageSize));
  // With the variable set in the environment the budget is whatever the user chose, and the
  // quarter does not apply.
  if (!budget.fromEnvironment) {
    EXPECT_EQ(budget.bytes, budget.memoryBytes / 4);
  }
  // The running cache must have been built with this same budget, not with one worked out
  // separately.
  EXPECT_EQ(Pixa::SharedVideoFrameCache::Instance().GetStats().budgetBytes, budget.bytes);
  EXPECT_EQ(Pixa::SharedVideoFrameCache::Instance().GetStats().maxEntries, budget.maxEntries);
}

}  // namespace
