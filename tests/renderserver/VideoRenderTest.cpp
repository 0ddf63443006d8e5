// Frames from the render server: the frame-index code in pixel (0,0), the block
// header, the asked bounds and formats, a recognisable picture, and pooled blocks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "CarriedRates.h"
#include "FrameCode.h"
#include "LinkTestSupport.h"
#include "WaitLimit.h"
#include "xlane/VideoBlockHeader.h"

namespace {

using namespace linktest;
using nuvmediatypes::PixelFormat;
using nuvmediatypes::RatioTime;
using veyra::ConnectionStatus;

using RenderProbe = Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>;

class VideoRenderTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // 3000 s at 24 frames per second: frame indices up to 71999 use all three code bytes.
    path = folder.Write("long.splx", std::string(R"({"application": "Splica", "sources": [{"id": ")") + kSequenceID +
                                         R"(", "duration": 3000, "frameRate": 24, "pixelAspectRatio": [10, 11], "fieldType": 2,
                                         "frame": {"x": 0, "y": 0, "width": 320, "height": 180}}]})");
    opened = OpenSequence(path);
    ASSERT_TRUE(opened.source);
  }

  boost::shared_ptr<veyra::VideoRenderer> Renderer(const veyra::VideoRenderOptions& options, ConnectionStatus expected = 0) {
    Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
    opened.source->GetVideoRenderer(probe.Callback(), options);
    auto [status, renderer] = probe.Wait();
    EXPECT_EQ(status, expected);
    return renderer;
  }

  static boost::shared_ptr<xlane::BinaryReference> Render(veyra::VideoRenderer& renderer, RatioTime time) {
    RenderProbe probe;
    const auto id = nuvcore::utility::Guid::CreateUnique();
    renderer.RenderVideo(probe.Callback(), id, time);
    auto [answeredID, block, status] = probe.Wait();
    EXPECT_EQ(answeredID, id);
    EXPECT_EQ(status, 0);
    return block;
  }

  TempFolder folder;
  std::string path;
  OpenedSource opened;
};

struct FrameCase {
  const char* name;
  std::int32_t width, height;  // asked bounds; 0 means the source's
  PixelFormat format;
  std::int32_t expectedWidth, expectedHeight;
  std::uint32_t bytesPerPixel;
};

class FrameCodeTest : public VideoRenderTest, public ::testing::WithParamInterface<FrameCase> {};

// Reads pixel (0,0) of a block as the frame index it codes.
std::int64_t CodedIndex(const xlane::VideoBlockCheck& view) {
  const std::uint8_t* p = view.pixels;
  const std::uint32_t fourcc = view.header.pixelFourCC;
  if (fourcc == nuvmediatypes::kPixelFormat_ARGB_8u.fourcc) return framecode::DecodeFrameIndex(p[3], p[2], p[1]);
  if (fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc) {
    float bgra[4];
    std::memcpy(bgra, p, sizeof bgra);
    const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return framecode::DecodeFrameIndex(byte(bgra[0]), byte(bgra[1]), byte(bgra[2]));
  }
  return framecode::DecodeFrameIndex(p[0], p[1], p[2]);
}

TEST_P(FrameCodeTest, PixelZeroCodesTheFrameIndex) {
  const FrameCase& c = GetParam();
  veyra::VideoRenderOptions options;
  options.SetBounds(c.width, c.height);
  options.SetPixelFormats({c.format, nuvmediatypes::kPixelFormat_Any});
  const auto renderer = Renderer(options);
  ASSERT_TRUE(renderer);
  // Times inside frames 0, 1, 255, 256 and 70000; the last one sets all three bytes.
  for (const std::int64_t frame : {0, 1, 255, 256, 70000}) {
    SCOPED_TRACE(frame);
    const auto block = Render(*renderer, RatioTime(frame, 24) + RatioTime(1, 100));
    ASSERT_TRUE(block);
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    ASSERT_TRUE(view);
    EXPECT_EQ(view.header.width, std::uint32_t(c.expectedWidth));
    EXPECT_EQ(view.header.height, std::uint32_t(c.expectedHeight));
    EXPECT_EQ(view.header.rowBytes, std::uint32_t(c.expectedWidth) * c.bytesPerPixel);
    EXPECT_EQ(view.header.pixelFourCC, c.format.fourcc);
    EXPECT_EQ(view.header.aspectNumerator, 10);
    EXPECT_EQ(view.header.aspectDenominator, 11);
    EXPECT_EQ(view.header.fieldType, 0);
    EXPECT_EQ(CodedIndex(view), frame);
    block->ReleaseData(block->GetData());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrameCodeTest,
    ::testing::Values(FrameCase{"native", 0, 0, nuvmediatypes::kPixelFormat_BGRA_8u, 320, 180, 4},
                      FrameCase{"one_pixel", 1, 1, nuvmediatypes::kPixelFormat_BGRA_8u, 1, 1, 4},
                      FrameCase{"odd", 17, 9, nuvmediatypes::kPixelFormat_BGRA_8u, 17, 9, 4},
                      FrameCase{"hd", 1920, 1080, nuvmediatypes::kPixelFormat_BGRA_8u, 1920, 1080, 4},
                      FrameCase{"width_only", 640, 0, nuvmediatypes::kPixelFormat_BGRA_8u, 640, 180, 4},
                      FrameCase{"argb", 64, 48, nuvmediatypes::kPixelFormat_ARGB_8u, 64, 48, 4},
                      FrameCase{"float", 32, 16, nuvmediatypes::kPixelFormat_BGRA_32f, 32, 16, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoRenderTest, ThePictureHasBarsAndMoves) {
  const auto renderer = Renderer(veyra::VideoRenderOptions());
  ASSERT_TRUE(renderer);
  const auto first = Render(*renderer, RatioTime(0));
  const auto later = Render(*renderer, RatioTime(1));
  ASSERT_TRUE(first && later);
  const auto a = xlane::CheckVideoBlock(first->GetData(), first->GetSize());
  const auto b = xlane::CheckVideoBlock(later->GetData(), later->GetSize());
  ASSERT_TRUE(a && b);
  const auto pixel = [](const xlane::VideoBlockCheck& v, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = v.pixels + y * v.header.rowBytes + x * 4;
    return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
  };
  // The first bar (75% white) and the last (75% blue), halfway down the bars.
  EXPECT_EQ(pixel(a, 10, 100), (std::array<std::uint8_t, 4>{191, 191, 191, 255}));
  EXPECT_EQ(pixel(a, 310, 100), (std::array<std::uint8_t, 4>{191, 0, 0, 255}));
  // Apart from pixel (0,0), frames 0 and 24 differ (the square moved, the number changed).
  std::size_t differing = 0;
  const std::size_t bytes = std::size_t(a.header.rowBytes) * a.header.height;
  for (std::size_t i = 4; i < bytes; ++i) differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
  EXPECT_GT(differing, 100u);
}

TEST_F(VideoRenderTest, TimesPastTheEndGiveTheLastFrame) {
  const auto renderer = Renderer(veyra::VideoRenderOptions());
  ASSERT_TRUE(renderer);
  for (const auto& [time, expected] : std::vector<std::pair<RatioTime, std::int64_t>>{{RatioTime(3000), 71999}, {RatioTime(-1), 0}}) {
    const auto block = Render(*renderer, time);
    ASSERT_TRUE(block);
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    ASSERT_TRUE(view);
    EXPECT_EQ(CodedIndex(view), expected);
  }
}

TEST_F(VideoRenderTest, BlocksAreRecycledWhileMapped) {
  const auto renderer = Renderer(veyra::VideoRenderOptions());
  ASSERT_TRUE(renderer);
  const std::uint8_t* firstData = nullptr;
  {
    const auto block = Render(*renderer, RatioTime(0));
    ASSERT_TRUE(block);
    firstData = block->GetData();
  }
  // The released block goes back to the pool; once it is back, the next frame reuses
  // it through the same mapping. A held block is never handed out twice.
  veyra::LinkClient::WaitForIdle();
  bool reused = false;
  for (int i = 1; i < 20 && !reused; ++i) {
    const auto held = Render(*renderer, RatioTime(i));
    const auto next = Render(*renderer, RatioTime(i + 1));
    ASSERT_TRUE(held && next);
    EXPECT_NE(held->GetData(), next->GetData());
    reused = held->GetData() == firstData || next->GetData() == firstData;
  }
  EXPECT_TRUE(reused);
}

TEST_F(VideoRenderTest, UnrenderableOptionsFail) {
  veyra::VideoRenderOptions unknownFormat;
  unknownFormat.SetPixelFormats({{nuvmediatypes::MakeFourCC('Y', 'U', 'V', '2'), 0}});
  EXPECT_FALSE(Renderer(unknownFormat, veyra::kConnectionStatus_Unsupported));
  veyra::VideoRenderOptions tooLarge;
  tooLarge.SetBounds(16385, 16);
  EXPECT_FALSE(Renderer(tooLarge, veyra::kConnectionStatus_BadInput));
  veyra::VideoRenderOptions tooManyBytes;
  tooManyBytes.SetBounds(16384, 16384);
  tooManyBytes.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_32f});
  EXPECT_FALSE(Renderer(tooManyBytes, veyra::kConnectionStatus_BadInput));
  veyra::VideoRenderOptions negative;
  negative.SetBounds(-4, 16);
  EXPECT_FALSE(Renderer(negative, veyra::kConnectionStatus_BadInput));
}

TEST_F(VideoRenderTest, ConcurrentRendersEachGetTheirFrame) {
  const auto renderer = Renderer(veyra::VideoRenderOptions());
  ASSERT_TRUE(renderer);
  constexpr int kFrames = 32;
  std::vector<std::unique_ptr<RenderProbe>> probes;
  for (int i = 0; i < kFrames; ++i) {
    probes.push_back(std::make_unique<RenderProbe>());
    renderer->RenderVideo(probes.back()->Callback(), nuvcore::utility::Guid::CreateUnique(), RatioTime(i, 24));
  }
  for (int i = 0; i < kFrames; ++i) {
    auto [id, block, status] = probes[static_cast<std::size_t>(i)]->Wait();
    ASSERT_EQ(status, 0);
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    ASSERT_TRUE(view);
    EXPECT_EQ(CodedIndex(view), i);
  }
}

// Callbacks may wait for one another (a callback blocking on a gate that a later
// callback opens): every callback of a wave waits until all of them have started, so the
// wave completes only if each got a link-client thread of its own. The second wave runs
// on the threads the first one left idle.
TEST_F(VideoRenderTest, CallbacksThatWaitForLaterCallbacksAllComplete) {
  const auto renderer = Renderer(veyra::VideoRenderOptions());
  ASSERT_TRUE(renderer);
  constexpr int kCallbacks = 12;
  // Shared with the callbacks, which may outlive a wave that failed by its time limit.
  struct Wave {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0, finished = 0, ok = 0;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto wave = std::make_shared<Wave>();
    for (int i = 0; i < kCallbacks; ++i) {
      renderer->RenderVideo(
          [wave](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> block, std::int32_t status) {
            std::unique_lock lock(wave->mutex);
            ++wave->started;
            wave->changed.notify_all();
            const bool all = testwait::WaitFor(wave->changed, lock, [&] { return wave->started == kCallbacks; }, [&] {
              return std::to_string(wave->started) + " of " + std::to_string(kCallbacks) + " callbacks to start";
            });
            if (all && status == 0 && block) ++wave->ok;
            ++wave->finished;
            wave->changed.notify_all();
          },
          nuvcore::utility::Guid::CreateUnique(), RatioTime(i, 24));
    }
    std::unique_lock lock(wave->mutex);
    testwait::WaitFor(wave->changed, lock, [&] { return wave->finished == kCallbacks; },
                      [&] { return std::to_string(wave->finished) + " of " + std::to_string(kCallbacks) + " callbacks to finish"; });
    const int ok = wave->ok;
    EXPECT_EQ(ok, kCallbacks);
  }
}

// Every frame the host asks for, at its frame N x ticks per frame, is frame N at every
// allowed rate, from the first to the last frame of a 30-day clip; one tick earlier is
// frame N - 1, and the end of the clip (and past it) is its last frame.
class CarriedRateRenderTest : public LinkTest, public ::testing::WithParamInterface<carriedrates::RateCase> {
 protected:
  std::int64_t CodedAt(veyra::VideoRenderer& renderer, nuvmediatypes::TickTime time) {
    RenderProbe probe;
    renderer.RenderVideo(probe.Callback(), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::TimeToRatioTime(time));
    auto [id, block, status] = probe.Wait();
    if (status != 0 || !block) return -1;
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    const std::int64_t coded = view ? CodedIndex(view) : -1;
    block->ReleaseData(block->GetData());
    return coded;
  }
  TempFolder folder;
};

TEST_P(CarriedRateRenderTest, TheFrameAskedForAtItsTimeIsTheFrameRendered) {
  const carriedrates::RateCase& c = GetParam();
  const OpenedSource opened = OpenSequence(folder.Write("rate.splx", carriedrates::Project(c)));
  ASSERT_TRUE(opened.source);
  const nuvmediatypes::FrameRate rate = opened.source->GetFrameRate();
  ASSERT_EQ(rate.Get(), c.ticksPerFrame);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
  opened.source->GetVideoRenderer(probe.Callback(), veyra::VideoRenderOptions());
  auto [status, renderer] = probe.Wait();
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(renderer);
  for (const std::int64_t frame : carriedrates::FramesToCheck(c.frames)) {
    SCOPED_TRACE(frame);
    const nuvmediatypes::TickTime start = nuvmediatypes::FrameToTime(frame, rate);
    EXPECT_EQ(CodedAt(*renderer, start), carriedrates::Coded(frame));
    if (frame > 0) {
      EXPECT_EQ(CodedAt(*renderer, start - nuvmediatypes::kTime_OneTick), carriedrates::Coded(frame - 1));
    }
  }
  const nuvmediatypes::TickTime end = nuvmediatypes::RatioTimeToTime(opened.source->GetDuration());
  EXPECT_EQ(CodedAt(*renderer, end), carriedrates::Coded(c.frames - 1));
  EXPECT_EQ(CodedAt(*renderer, end + nuvmediatypes::FrameToTime(3, rate)), carriedrates::Coded(c.frames - 1));
}

INSTANTIATE_TEST_SUITE_P(AllowedRange, CarriedRateRenderTest, ::testing::ValuesIn(carriedrates::kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
