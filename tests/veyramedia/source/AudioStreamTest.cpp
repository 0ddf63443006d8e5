// The audio stream on its own, over a SourceLink and a fake link source that renders
// the server's tones: one stream read at a position and then on, the link source it
// reads after the SourceLink's was exchanged, and the source lock left free while a
// read waits for the server.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "FakeAudioLink.h"
#include "Tov/ApplicationType.h"
#include "source/AudioStream.h"
#include "source/SourceLink.h"

namespace {

using audiotest::AudioDescription;
using audiotest::FakeAudioSource;
using VeyraMedia::AudioStream;
using VeyraMedia::SourceLink;

constexpr std::uint32_t kFrames = 512;

class AudioStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { Tov::SetApplicationType(Tov::kApplicationTypeSplica); }
  void TearDown() override { Tov::ResetApplicationType(); }

  nuvmediatypes::TickTime At(const FakeAudioSource& source, std::int64_t sample) const {
    return nuvmediatypes::FrameToTime(sample, source.Description().Rate());
  }
  // Every channel of the buffer holds the source's tones from sample `first` on.
  static bool HoldsTones(const Velm::AudioBuffer& buffer, const FakeAudioSource& source, std::int64_t first) {
    const AudioDescription d = source.Description();
    for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
      for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i)
        if (buffer[c][i] != d.Tone(c, first + i)) return false;
    return true;
  }

  boost::shared_ptr<FakeAudioSource> first = FakeAudioSource::Make();
  SourceLink link{first};
  AudioStream stream{link};
};

TEST_F(AudioStreamTest, AReadAtAPositionOpensOneStreamThatLaterReadsContinue) {
  Velm::AudioBuffer buffer(2, kFrames);
  ASSERT_EQ(stream.ReadAt(buffer, At(*first, 0), true), 0);
  EXPECT_TRUE(HoldsTones(buffer, *first, 0));
  ASSERT_EQ(stream.ReadAt(buffer, At(*first, kFrames), true), 0);
  EXPECT_TRUE(HoldsTones(buffer, *first, kFrames));
  ASSERT_EQ(stream.ReadNext(buffer, false), 0);
  EXPECT_TRUE(HoldsTones(buffer, *first, 2 * kFrames));
  EXPECT_EQ(first->Acquisitions().size(), 1u);
  EXPECT_EQ(first->RenderCalls(), 3);
}

TEST_F(AudioStreamTest, AfterTheLinkSourceIsExchangedQueriesAndNewStreamsAskTheNewOne) {
  AudioDescription mono;
  mono.layout = nuvmediatypes::MakeChannelLayout({0});
  mono.tones = {1000.0};
  const auto second = FakeAudioSource::Make(mono);
  Velm::AudioBuffer stereo(2, kFrames);
  ASSERT_EQ(stream.ReadAt(stereo, At(*first, 0), true), 0);
  {
    const nuvcore::threads::ScopedLock lock(link.Mutex());
    link.ExchangeLocked(second);
  }
  EXPECT_EQ(stream.ChannelType(), 0);
  EXPECT_EQ(stream.ChannelCount(), 1u);
  Velm::AudioBuffer buffer(1, kFrames);
  ASSERT_EQ(stream.ReadAt(buffer, At(*second, 4 * kFrames), true), 0);
  EXPECT_TRUE(HoldsTones(buffer, *second, 4 * kFrames));
  EXPECT_EQ(first->Acquisitions().size(), 1u);
  ASSERT_EQ(second->Acquisitions().size(), 1u);
  EXPECT_EQ(second->Acquisitions()[0].options.GetAudioChannelLayout().size(), 1u);
}

TEST_F(AudioStreamTest, AReadWaitingForTheServerLeavesTheSourceLockFree) {
  auto hold = std::make_shared<nuvcore::threads::Gate>(false);
  first->HoldRendersOn(hold);
  Velm::AudioBuffer buffer(2, kFrames);
  std::jthread reader([&] { stream.ReadAt(buffer, At(*first, 0), true); });
  ASSERT_TRUE(first->WaitForHeldRenders(1));
  std::jthread other([&] {
    const bool taken = link.Mutex().TryLock();
    EXPECT_TRUE(taken) << "the source lock is held across the wait for the server";
    if (taken) link.Mutex().Unlock();
  });
  other.join();
  hold->Open();
  reader.join();
  EXPECT_TRUE(HoldsTones(buffer, *first, 0));
}

}  // namespace
