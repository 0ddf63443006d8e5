// Frame identity at NTSC rates through the real link: every frame of a run hashed in
// order, then asked for again in a random order by eight threads with the host's frame
// cache emptied, must come back with the same pixels, the same identifier and its own
// index in pixel (0,0).
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

constexpr std::int64_t kFrames = 300;
constexpr int kThreads = 8;

struct Seen {
  std::uint64_t hash = 0;
  std::string identifier;
  std::int64_t coded = -1;
};

std::uint64_t HashOf(Quor::IVideoFrame& frame) {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  const std::uint8_t* row = frame.GetPixels();
  for (std::int32_t y = 0; y < frame.GetHeight(); ++y, row += frame.GetRowBytes())
    XXH3_64bits_update(state, row, std::size_t(frame.GetWidth()) * 4);
  const std::uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return hash;
}

struct RateCase {
  const char* name;
  const char* rate;  // as the project file writes it
  std::int64_t numerator, denominator;
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class FrameIdentityTest : public ::testing::TestWithParam<RateCase> {
 protected:
  void SetUp() override {
    const boost::shared_ptr<veyra::Source> link = OpenLinkedSequence(mProject.Path());
    ASSERT_TRUE(link);
    ASSERT_EQ(VeyraMedia::VeyraSource::CreateSource(mSource, link, 0), Zyl::kResult_Success);
    Pixa::SharedVideoFrameCache::Instance().Clear();
    mPrefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
    mRecord.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    mRecord.right = 320;
    mRecord.bottom = 180;
    mRecord.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    ASSERT_EQ(mSource->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &mRecord), Zyl::kResult_Success);
  }
  void TearDown() override {
    mSource.Reset();
    Pixa::SharedVideoFrameCache::Instance().Clear();
    veyra::LinkClient::WaitForIdle();
  }

  static std::string Project(const char* rate) {
    return R"({"application": "Splica", "sources": [{"id": ")" + kSequenceID.AsStdString() +
           R"(", "name": "Sequence 01", "duration": 600, "frameRate": ")" + rate +
           R"(", "frame": {"x": 0, "y": 0, "width": 320, "height": 180}}]})";
  }
  // The frame at `index` as the host sees it; a failure is recorded in `seen.coded`.
  Seen Get(std::int64_t index) {
    Frame frame;
    const auto time = nuvmediatypes::FrameToTime(index, mSource->GetFrameRate());
    if (Zyl::Failed(mSource->GetFrame(time, &mRecord, mPrefs, false, frame)) || !frame) return {};
    const std::uint8_t* p = frame->GetPixels();
    return {HashOf(*frame), frame->GetIdentifier().AsStdString(),
            std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16)};
  }

  ProjectFile mProject{std::string("identity-") + GetParam().name + ".splx", Project(GetParam().rate)};
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> mSource;
  Quor::BinaryData mPrefs;
  Hulm::RenderParameters mRecord;
};

TEST_P(FrameIdentityTest, FramesAskedAtRandomByEightThreadsMatchTheFramesInOrder) {
  ASSERT_EQ(mSource->GetFrameRate().PerSecond(),
            nuvmediatypes::RatioTime(GetParam().numerator, GetParam().denominator));
  // Frames from the start and from far into the clip (index code beyond one byte).
  std::vector<std::int64_t> indices;
  for (std::int64_t i = 0; i < kFrames; ++i) indices.push_back(i < kFrames / 2 ? i : 14000 + i);
  std::vector<Seen> inOrder;
  for (const std::int64_t index : indices) inOrder.push_back(Get(index));
  for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(inOrder[i].coded, indices[i]) << "in order, frame " << indices[i];

  Pixa::SharedVideoFrameCache::Instance().Clear();  // so that every frame is rendered again
  std::vector<std::size_t> order(indices.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  std::vector<Seen> atRandom(indices.size());
  {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (std::size_t at = next.fetch_add(1); at < order.size(); at = next.fetch_add(1))
          atRandom[order[at]] = Get(indices[order[at]]);
      });
  }
  for (std::size_t i = 0; i < indices.size(); ++i) {
    SCOPED_TRACE(indices[i]);
    EXPECT_EQ(atRandom[i].coded, indices[i]);
    EXPECT_EQ(atRandom[i].hash, inOrder[i].hash);
    EXPECT_EQ(atRandom[i].identifier, inOrder[i].identifier);
  }
}

INSTANTIATE_TEST_SUITE_P(Ntsc, FrameIdentityTest,
                         ::testing::Values(RateCase{"Film", "24000/1001", 24000, 1001},
                                           RateCase{"Video", "30000/1001", 30000, 1001}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framestest
