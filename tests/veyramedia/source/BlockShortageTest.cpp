// Frames over the real link (either transport) against the limits a host lives with:
// frames the host holds cost no descriptors, and a frame that cannot be delivered for
// want of a descriptor or a mapping fails with a reason naming the limit, while the
// clip's next frames come as soon as there is room again.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "BlockShortage.h"
#include "DescriptorLimit.h"
#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "TraceCapture.h"
#include "WaitLimit.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using processresources::BlockShortage;
using processresources::DescriptorLimit;
using testtrace::TraceCapture;

std::int64_t IndexOf(const Frame& frame) {
  const std::uint8_t* p = frame->GetPixels();
  return std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16);
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A block's descriptor is closed just after its reply was handed over, on the thread
// that sent it, which may come after the frame: the tests that count descriptors or
// hold the process at its limit start once none is left.
void WaitForBlockDescriptorsClosed() {
  testwait::Until([] { return processresources::SharedMemoryDescriptors() == 0; }, "the delivered blocks' descriptors to be closed");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line;
  return text;
}

class BlockShortageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veyra::FaultInjection::ClearAll();
    const boost::shared_ptr<veyra::Source> link = OpenLinkedSequence(mProject.Path());
    ASSERT_TRUE(link);
    ASSERT_EQ(VeyraMedia::VeyraSource::CreateSource(mSource, link, 0), Zyl::kResult_Success);
    Pixa::SharedVideoFrameCache::Instance().Clear();
    mPrefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
    // A size whose block is lent again for the next frame (a block fits frames of
    // more than half its size), so a block that failed would be lent again.
    mRecord = Adjusted(320, 180);
  }
  void TearDown() override {
    veyra::FaultInjection::ClearAll();
    mHeld.clear();
    Pixa::SharedVideoFrameCache::Instance().Clear();
    mSource.Reset();
    veyra::LinkClient::WaitForIdle();
  }

  Hulm::RenderParameters Adjusted(std::int32_t width, std::int32_t height) const {
    Hulm::RenderParameters record;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = width;
    record.bottom = height;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    EXPECT_EQ(mSource->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record), Zyl::kResult_Success);
    return record;
  }
  Zyl::ResultCode Get(std::int64_t index, Frame& frame, Hulm::RenderParameters* record = nullptr) {
    const auto time = nuvmediatypes::FrameToTime(index, nuvmediatypes::FrameRate::FromRate(24));
    return mSource->GetFrame(time, record ? record : &mRecord, mPrefs, false, frame);
  }
  // Renders the frame and keeps it, as a host's frame cache or timeline does.
  void Hold(std::int64_t index, Hulm::RenderParameters* record = nullptr) {
    Frame frame;
    ASSERT_EQ(Get(index, frame, record), Zyl::kResult_Success) << "frame " << index;
    ASSERT_TRUE(frame);
    ASSERT_EQ(IndexOf(frame), index);
    mHeld.push_back(frame);
  }

  ProjectFile mProject{"block-shortage.splx", SequenceProject(320, 180)};
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> mSource;
  Quor::BinaryData mPrefs;
  Hulm::RenderParameters mRecord;
  std::vector<Frame> mHeld;
};

// Every held frame keeps its block mapped; no block keeps a descriptor, on the client
// nor, over the in-process link, on the server's side in this process.
TEST_F(BlockShortageTest, HeldFramesCostNoDescriptors) {
  constexpr std::int64_t kFrames = 3000;
  mRecord = Adjusted(64, 36);
  ASSERT_NO_FATAL_FAILURE(Hold(0));
  WaitForBlockDescriptorsClosed();
  const std::size_t before = processresources::OpenDescriptors();
  for (std::int64_t index = 1; index < kFrames; ++index) ASSERT_NO_FATAL_FAILURE(Hold(index));
  WaitForBlockDescriptorsClosed();
  const std::size_t after = processresources::OpenDescriptors();
  EXPECT_LE(after, before) << kFrames << " held frames: descriptors before " << before << ", after " << after;
  for (std::int64_t index = 0; index < kFrames; index += 97)
    ASSERT_EQ(IndexOf(mHeld[static_cast<std::size_t>(index)]), index) << "a held frame reads its own block";
}

struct Shortage {
  const char* name;
  bool descriptors;    // else mappings fail (as at vm.max_map_count)
  const char* reason;  // what the trace says
};

class FrameShortageTest : public BlockShortageTest, public ::testing::WithParamInterface<Shortage> {};

// Over the socket link a block's descriptor is lost on the way in at the descriptor
// limit; over the in-process link the block cannot be made. Either way the frame
// fails, and the block that failed is never lent again without its descriptor.
TEST_P(FrameShortageTest, TheFrameFailsNamingTheLimitAndTheClipsNextFramesCome) {
  const Shortage& c = GetParam();
  if (const char* why = DescriptorLimit::Unavailable(); why && c.descriptors) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(Hold(0));
  WaitForBlockDescriptorsClosed();
  const TraceCapture trace({{"VeyraLink", 0}, {"VeyraRenderServer", 0}}, TraceCapture::StandardError::Silence);
  Frame failed;
  {
    const BlockShortage shortage(c.descriptors);
    ASSERT_TRUE(shortage.Held());
    EXPECT_NE(Get(100, failed), Zyl::kResult_Success);
  }
  EXPECT_FALSE(failed);
  const auto lines = trace.Lines();
  EXPECT_TRUE(AnyLineHas(lines, c.reason)) << Joined(lines);
  // The frame that failed, the frames after it and another size all come now.
  for (std::int64_t index = 100; index < 110; ++index) ASSERT_NO_FATAL_FAILURE(Hold(index));
  Hulm::RenderParameters larger = Adjusted(640, 360);
  ASSERT_NO_FATAL_FAILURE(Hold(200, &larger));
}

INSTANTIATE_TEST_SUITE_P(Limits, FrameShortageTest,
                         ::testing::Values(Shortage{"DescriptorLimit", true, "Too many open files (the process's open-file limit, ulimit -n"},
                                           Shortage{"MappingLimit", false, "Cannot allocate memory (the process is out of memory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One failed mapping costs one attempt: the frame's next attempt gets a new block
// with its descriptor, instead of the unmapped one without.
TEST_F(BlockShortageTest, OneFailedMappingIsMadeGoodByTheFramesNextAttempt) {
  ASSERT_NO_FATAL_FAILURE(Hold(0));
  veyra::FaultInjection::FailBlockMappings(1, ENOMEM);
  ASSERT_NO_FATAL_FAILURE(Hold(1));
  for (std::int64_t index = 2; index < 6; ++index) ASSERT_NO_FATAL_FAILURE(Hold(index));
}

// A shortage met while the host's frame cache holds the blocks: the retry of the frame
// comes after the cache gave back frames (the oldest half first, everything before the
// last retry); a mapping limit (LimitBlockMappings) that giving back blocks lifts stands
// for a real one, over either transport. A failure that is no shortage keeps the cache.
struct CachedShortage {
  const char* name;
  std::size_t mappedLimit;  // mappings fail while this many blocks are mapped here
  int error;
  bool frameComes;
  std::size_t cachedAfter;  // frames the cache holds after the request
  const char* reason;       // what the trace says when the frame fails
};

constexpr std::size_t kCachedFrames = 8;

class CachedFrameShortageTest : public BlockShortageTest, public ::testing::WithParamInterface<CachedShortage> {};

TEST_P(CachedFrameShortageTest, TheCacheGivesBackFramesBeforeTheFrameFails) {
  const CachedShortage& c = GetParam();
  Pixa::SharedVideoFrameCache& cache = Pixa::SharedVideoFrameCache::Instance();
  // The cache alone holds these frames: each keeps a block of its own mapped.
  for (std::int64_t index = 0; index < static_cast<std::int64_t>(kCachedFrames); ++index) {
    Frame frame;
    ASSERT_EQ(Get(index, frame), Zyl::kResult_Success) << "frame " << index;
  }
  ASSERT_EQ(cache.GetStats().entries, kCachedFrames);
  // An answer's callback lets its waiters go before it returns, and holds the frame's
  // block until then: once the callbacks have run, the cache alone holds the blocks
  // (a block let go only after the cache gave back its frames would be lent again
  // still mapped, and the retry would need no new mapping).
  veyra::LinkClient::WaitForIdle();
  const TraceCapture trace({{"VeyraLink", 0}, {"VeyraMedia", 0}}, TraceCapture::StandardError::Silence);
  veyra::FaultInjection::LimitBlockMappings(c.mappedLimit, c.error);
  Frame frame;
  const Zyl::ResultCode code = Get(100, frame);
  veyra::FaultInjection::LimitBlockMappings(0, 0);
  const auto lines = trace.Lines();
  if (c.frameComes) {
    ASSERT_EQ(code, Zyl::kResult_Success) << Joined(lines);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), 100);
    EXPECT_TRUE(AnyLineHas(lines, "the frame cache gave back before the retry: 4")) << Joined(lines);
  } else {
    EXPECT_NE(code, Zyl::kResult_Success);
    EXPECT_FALSE(frame);
    // The plug-in's own failure line carries the link's reason, which names the limit.
    bool named = false;
    for (const auto& line : lines)
      named = named || (line.find("RenderVideo failed because: ") != std::string::npos && line.find(c.reason) != std::string::npos);
    EXPECT_TRUE(named) << Joined(lines);
  }
  EXPECT_EQ(cache.GetStats().entries, c.cachedAfter);
  // The most recently used frames are the ones kept.
  if (c.cachedAfter > 1) {
    const auto time = [](std::int64_t index) { return nuvmediatypes::FrameToTime(index, nuvmediatypes::FrameRate::FromRate(24)); };
    Frame oldest;
    Frame newest;
    ASSERT_EQ(mSource->GetFrame(time(0), &mRecord, mPrefs, true, oldest), Zyl::kResult_Success);
    ASSERT_EQ(mSource->GetFrame(time(kCachedFrames - 1), &mRecord, mPrefs, true, newest), Zyl::kResult_Success);
    EXPECT_EQ(!oldest, c.cachedAfter < kCachedFrames);
    EXPECT_TRUE(newest);
  }
  // The clip goes on once the limit is gone.
  for (std::int64_t index = 100; index < 104; ++index) ASSERT_NO_FATAL_FAILURE(Hold(index));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CachedFrameShortageTest,
    ::testing::Values(
        CachedShortage{"PassingMappingLimit", kCachedFrames, ENOMEM, true, kCachedFrames / 2 + 1, ""},
        CachedShortage{"PassingDescriptorLimit", kCachedFrames, EMFILE, true, kCachedFrames / 2 + 1, ""},
        CachedShortage{"MappingLimitThatStays", 0, ENOMEM, false, 0, "vm.max_map_count allows"},
        CachedShortage{"SystemDescriptorLimitThatStays", 0, ENFILE, false, 0, "the system's open-file limit, fs.file-max, is reached"},
        CachedShortage{"NotAShortage", 0, EACCES, false, kCachedFrames, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framestest
