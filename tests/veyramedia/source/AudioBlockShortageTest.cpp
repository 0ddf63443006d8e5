// Sound over the real link (either transport) when a block cannot be delivered for
// want of a descriptor or a mapping: the read fails with a reason naming the limit and
// leaves the host's buffer as it was, and once there is room the same position and the
// blocks after it come sample for sample: the failed block is neither lost from the
// stream nor lent again without what the client needs to map it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "AudioLinkFixture.h"
#include "BlockShortage.h"
#include "DescriptorLimit.h"
#include "ProcessResources.h"
#include "Quor/MediaTypes.h"
#include "TraceCapture.h"
#include "WaitLimit.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Velm/ISequentialAudioSource.h"

namespace {

using audiotest::AudioLinkTest;
using audiotest::ToneAudio;
using processresources::BlockShortage;
using processresources::DescriptorLimit;
using testtrace::TraceCapture;

constexpr std::uint32_t kSmall = 1000;
// Blocks of a size no block of the small stream fits, so the read needs a new block.
constexpr std::uint32_t kLarge = 100000;
constexpr float kSentinel = 9.0f;

struct Shortage {
  const char* name;
  bool descriptors;    // else mappings fail (as at vm.max_map_count)
  const char* reason;  // what the trace says
};

// A tone clip over the link, with its buffers filled with a sentinel before a read.
class AudioShortageFixture : public AudioLinkTest {
 protected:
  void TearDown() override {
    clip.Reset();
    checked.Reset();
    sequential.Reset();
    info.Reset();
    AudioLinkTest::TearDown();
  }

  void OpenTones() {
    info = Open(Write("Tones.splx", audiotest::ToneProject(tones, "60")));
    ASSERT_TRUE(info);
    const auto source = info->GetSource(Quor::kMediaType_Audio);
    ASSERT_TRUE(source);
    clip = source.Query<Velm::IAudioSource>();
    checked = source.Query<Velm::ICheckedAudioSource>();
    sequential = source.Query<Velm::ISequentialAudioSource>();
    ASSERT_TRUE(clip && checked && sequential);
  }

  nuvmediatypes::TickTime At(std::int64_t sample) const {
    return nuvmediatypes::FrameToTime(sample, nuvmediatypes::FrameRate::FromRate(tones.sampleRate));
  }
  static Velm::AudioBuffer Filled(std::uint32_t frames) {
    Velm::AudioBuffer buffer(2, frames);
    for (std::uint32_t c = 0; c < 2; ++c) std::fill_n(buffer[c], frames, kSentinel);
    return buffer;
  }
  void ExpectTones(const Velm::AudioBuffer& buffer, std::int64_t first) const {
    for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
      for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i)
        ASSERT_EQ(buffer[c][i], tones.At(c, first + i)) << "channel " << c << " sample " << first + i;
  }
  static void ExpectUntouched(const Velm::AudioBuffer& buffer) {
    for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
      for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i) ASSERT_EQ(buffer[c][i], kSentinel) << "channel " << c << " frame " << i;
  }

  ToneAudio tones;
  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> info;
  Zyl::InterfaceRef<Velm::IAudioSource> clip;
  Zyl::InterfaceRef<Velm::ICheckedAudioSource> checked;
  Zyl::InterfaceRef<Velm::ISequentialAudioSource> sequential;
};

class AudioBlockShortageTest : public AudioShortageFixture, public ::testing::WithParamInterface<Shortage> {};

TEST_P(AudioBlockShortageTest, TheReadFailsNamingTheLimitAndTheStreamGoesOnSampleExactly) {
  const Shortage& c = GetParam();
  if (const char* why = DescriptorLimit::Unavailable(); why && c.descriptors) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(OpenTones());
  auto first = Filled(kSmall);
  ASSERT_EQ(checked->ReadAtPositionChecked(nullptr, first, At(0)), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTones(first, 0));

  // A jump that opens a stream of large blocks, at a position that is not a whole
  // number of small blocks.
  constexpr std::int64_t kJump = 48000 * 7 + 13;
  // The first block's descriptor is closed just after its reply was handed over, on
  // the thread that sent it, which may come after the read: the limit is set once none
  // is left, so that no descriptor comes free under it.
  testwait::Until([] { return processresources::SharedMemoryDescriptors() == 0; }, "the delivered block's descriptor to be closed");
  const TraceCapture trace({{"VeyraLink", 0}, {"VeyraRenderServer", 0}}, TraceCapture::StandardError::Silence);
  auto failed = Filled(kLarge);
  auto unchecked = Filled(kLarge);
  {
    const BlockShortage shortage(c.descriptors);
    ASSERT_TRUE(shortage.Held());
    EXPECT_EQ(checked->ReadAtPositionChecked(nullptr, failed, At(kJump)), Zyl::kResult_Failure);
    EXPECT_EQ(clip->ReadAtPosition(nullptr, unchecked, At(kJump)), 0) << "the host's read answers 0 whatever happened";
  }
  ASSERT_NO_FATAL_FAILURE(ExpectUntouched(failed));
  ASSERT_NO_FATAL_FAILURE(ExpectUntouched(unchecked));
  bool named = false;
  std::string lines;
  for (const auto& line : trace.Lines()) {
    named = named || line.find(c.reason) != std::string::npos;
    lines += line;
  }
  EXPECT_TRUE(named) << lines;

  // With room again: the position that failed, the blocks that continue it, and the
  // sequential read after them.
  auto again = Filled(kLarge);
  ASSERT_EQ(checked->ReadAtPositionChecked(nullptr, again, At(kJump)), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTones(again, kJump));
  auto next = Filled(kLarge);
  ASSERT_EQ(checked->ReadAtPositionChecked(nullptr, next, At(kJump + kLarge)), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTones(next, kJump + kLarge));
  auto sequentialNext = Filled(kLarge);
  ASSERT_EQ(sequential->ReadNext(nullptr, sequentialNext, false), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTones(sequentialNext, kJump + 2 * kLarge));
}

INSTANTIATE_TEST_SUITE_P(Limits, AudioBlockShortageTest,
                         ::testing::Values(Shortage{"DescriptorLimit", true, "Too many open files (the process's open-file limit, ulimit -n"},
                                           Shortage{"MappingLimit", false, "Cannot allocate memory (the process is out of memory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shortage that giving back held blocks lifts (mappings fail while a block is mapped
// here: the stream's first block, idle in its pool and still mapped): the read asks for
// room (the frame cache's release, which closes idle blocks) and then comes sample for
// sample. A shortage that stays fails the read after its retries; a failure that is no
// shortage asks for no room.
struct HeldShortage {
  const char* name;
  std::size_t mappedLimit;  // mappings fail while this many blocks are mapped here
  int error;
  bool readComes;
  bool roomMade;
};

class AudioHeldShortageTest : public AudioShortageFixture, public ::testing::WithParamInterface<HeldShortage> {};

TEST_P(AudioHeldShortageTest, TheReadComesOnceRoomIsMadeAndFailsOnlyWhenNoneCanBe) {
  const HeldShortage& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenTones());
  auto first = Filled(kSmall);
  ASSERT_EQ(checked->ReadAtPositionChecked(nullptr, first, At(0)), 0);
  constexpr std::int64_t kJump = 48000 * 3 + 7;
  const TraceCapture trace({{"VeyraLink", 0}, {"VeyraMedia", 0}}, TraceCapture::StandardError::Silence);
  veyra::FaultInjection::LimitBlockMappings(c.mappedLimit, c.error);
  auto read = Filled(kLarge);
  const Zyl::ResultCode code = checked->ReadAtPositionChecked(nullptr, read, At(kJump));
  veyra::FaultInjection::LimitBlockMappings(0, 0);
  std::string lines;
  bool roomMade = false;
  for (const auto& line : trace.Lines()) {
    roomMade = roomMade || line.find("the frame cache gave back before the retry") != std::string::npos;
    lines += line;
  }
  EXPECT_EQ(roomMade, c.roomMade) << lines;
  if (c.readComes) {
    ASSERT_EQ(code, 0) << lines;
    ASSERT_NO_FATAL_FAILURE(ExpectTones(read, kJump));
  } else {
    EXPECT_EQ(code, Zyl::kResult_Failure);
    ASSERT_NO_FATAL_FAILURE(ExpectUntouched(read));
  }
  // Either way the stream goes on from there.
  auto next = Filled(kLarge);
  ASSERT_EQ(checked->ReadAtPositionChecked(nullptr, next, At(c.readComes ? kJump + kLarge : kJump)), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTones(next, c.readComes ? kJump + kLarge : kJump));
}

INSTANTIATE_TEST_SUITE_P(Limits, AudioHeldShortageTest,
                         ::testing::Values(HeldShortage{"PassingMappingLimit", 1, ENOMEM, true, true},
                                           HeldShortage{"MappingLimitThatStays", 0, ENOMEM, false, true},
                                           HeldShortage{"NotAShortage", 0, EACCES, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
