// The source object's sound as the in-process render server renders it, checked sample
// for sample against the tones the server promises: continuity across blocks and after
// a jump, mono, stereo, 5.1 and 32 channels per host kind, the end of the clip, and
// failures of the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioLinkFixture.h"
#include "Quor/MediaTypes.h"
#include "Velm/IAudioSource.h"
#include "Velm/IAudioSourceFile.h"
#include "Velm/ISequentialAudioSource.h"
#include "WaitLimit.h"

namespace {

using audiotest::AudioLinkTest;
using audiotest::ToneAudio;
using nuvmediatypes::TickTime;

constexpr std::uint32_t kFrames = 1000;

class RenderedAudioTest : public AudioLinkTest {
 protected:
  void TearDown() override {
    Close();
    AudioLinkTest::TearDown();
  }

  void Close() {
    clip.Reset();
    sequential.Reset();
    info.Reset();
  }

  // Opens the tone source of a project with this audio.
  void OpenTones(const ToneAudio& audio, const std::string& duration = "4") {
    tones = audio;
    info = Open(Write("Tones.splx", audiotest::ToneProject(audio, duration)));
    ASSERT_TRUE(info);
    const auto source = info->GetSource(Quor::kMediaType_Audio);
    ASSERT_TRUE(source);
    clip = source.Query<Velm::IAudioSource>();
    sequential = source.Query<Velm::ISequentialAudioSource>();
    ASSERT_TRUE(clip && sequential);
  }

  TickTime At(std::int64_t sample) const {
    return nuvmediatypes::FrameToTime(sample, nuvmediatypes::FrameRate::FromRate(tones.sampleRate));
  }

  // Reads the block at `first` and checks every frame in [0, valid) against the tones.
  void ExpectBlockAt(std::int64_t first, std::uint32_t valid = kFrames) {
    Velm::AudioBuffer buffer(static_cast<std::uint32_t>(tones.channels.size()), kFrames);
    ASSERT_EQ(clip->ReadAtPosition(nullptr, buffer, At(first)), 0);
    ExpectTones(buffer, first, valid);
  }

  void ExpectTones(const Velm::AudioBuffer& buffer, std::int64_t first, std::uint32_t valid = kFrames) const {
    for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
      for (std::uint32_t i = 0; i < valid; ++i)
        ASSERT_EQ(buffer[c][i], tones.At(c, first + i)) << "channel " << c << " sample " << first + i;
  }

  ToneAudio tones;
  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> info;
  Zyl::InterfaceRef<Velm::IAudioSource> clip;
  Zyl::InterfaceRef<Velm::ISequentialAudioSource> sequential;
};

std::vector<std::uint32_t> Labels(std::uint32_t count, std::uint32_t first) {
  std::vector<std::uint32_t> labels;
  for (std::uint32_t c = 0; c < count; ++c) labels.push_back(first + c);
  return labels;
}

std::vector<double> Tones(std::size_t count) {
  std::vector<double> tones;
  for (std::size_t c = 0; c < count; ++c) tones.push_back(110.0 + 55.0 * double(c));
  return tones;
}

struct LayoutCase {
  const char* name;
  std::int32_t hostKind;
  std::vector<std::uint32_t> labels;
  std::int32_t channelType;
  bool heard;
};

TEST_F(RenderedAudioTest, EveryLayoutComesThroughSampleExactBlockAfterBlock) {
  const LayoutCase cases[] = {
      {"mono", 5, {0}, 0, true},
      {"stereo", 5, {100, 101}, 1, true},
      {"5.1", 5, {100, 101, 102, 103, 104, 105}, 2, true},
      {"5.1 in another order", 1, {102, 100, 101, 104, 105, 103}, 2, true},
      {"32 channels in host kind 8", 8, Labels(32, 200), 3, true},
      {"32 channels in host kind 11", 11, Labels(32, 200), 3, true},
      {"32 channels in host kind 5", 5, Labels(32, 200), 3, false},
      {"32 channels in host kind 1", 1, Labels(32, 200), 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tov::SetApplicationType(c.hostKind);
    veyra::CallCounters::Reset();
    ToneAudio audio;
    audio.channels = c.labels;
    audio.tones = Tones(c.labels.size());
    OpenTones(audio);
    EXPECT_EQ(clip->GetChannelType(), c.channelType);
    EXPECT_EQ(clip->GetNumChannels(), c.labels.size());
    for (std::int64_t block = 0; block < 4; ++block) {
      Velm::AudioBuffer buffer(static_cast<std::uint32_t>(c.labels.size()), kFrames);
      for (std::uint32_t ch = 0; ch < buffer.GetNumChannels(); ++ch) std::fill_n(buffer[ch], kFrames, 9.0f);
      ASSERT_EQ(clip->ReadAtPosition(nullptr, buffer, At(block * kFrames)), 0);
      if (c.heard) {
        ExpectTones(buffer, block * kFrames);
      } else {
        for (std::uint32_t ch = 0; ch < buffer.GetNumChannels(); ++ch)
          ASSERT_EQ(buffer[ch][kFrames - 1], 0.0f) << "silence, channel " << ch;
      }
    }
    EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), c.heard ? 1u : 0u);
    EXPECT_EQ(Calls(veyra::Operation::RenderAudio), c.heard ? 4u : 0u);
    Close();
  }
}

TEST_F(RenderedAudioTest, AJumpOpensAStreamThereThatContinuesSampleExactly) {
  OpenTones(ToneAudio{});
  ExpectBlockAt(0);
  ExpectBlockAt(kFrames);
  constexpr std::int64_t kJump = 123457;
  for (std::int64_t block = 0; block < 3; ++block) ExpectBlockAt(kJump + block * kFrames);
  // Back to a block read before the jump: the stream restarts there too.
  ExpectBlockAt(kFrames);
  ExpectBlockAt(2 * kFrames);
  EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), 3u);
  EXPECT_EQ(Calls(veyra::Operation::RenderAudio), 7u);
}

TEST_F(RenderedAudioTest, OtherSampleRatesKeepTheirSamples) {
  for (const std::int64_t rate : {8000, 44100, 96000, 192000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    ToneAudio audio;
    audio.sampleRate = rate;
    OpenTones(audio);
    EXPECT_EQ(clip->GetSampleRate(), nuvmediatypes::FrameRate::FromRate(rate));
    for (std::int64_t block = 0; block < 3; ++block) ExpectBlockAt(block * kFrames);
    ExpectBlockAt(rate);  // a jump to one second
    Close();
  }
}

TEST_F(RenderedAudioTest, TheClipEndsWithAShortBlockAndThenNothing) {
  ToneAudio audio;
  OpenTones(audio, "\"1/20\"");  // 2400 samples: two blocks and 400 frames
  ExpectBlockAt(0);
  ExpectBlockAt(kFrames);
  Velm::AudioBuffer last(2, kFrames);
  for (std::uint32_t c = 0; c < 2; ++c) std::fill_n(last[c], kFrames, 9.0f);
  ASSERT_EQ(clip->ReadAtPosition(nullptr, last, At(2 * kFrames)), 0);
  ExpectTones(last, 2 * kFrames, 400);
  EXPECT_EQ(last[0][400], 9.0f) << "frames past the end are not written";
  const std::uint64_t renders = Calls(veyra::Operation::RenderAudio);
  Velm::AudioBuffer after(2, kFrames);
  EXPECT_EQ(sequential->ReadNext(nullptr, after, false), Zyl::kResult_Failure);
  EXPECT_EQ(clip->ReadAtPosition(nullptr, after, At(2400)), 0);
  EXPECT_EQ(Calls(veyra::Operation::RenderAudio), renders);
}

TEST_F(RenderedAudioTest, ReadNextReadsTheWholeClipFromTheStart) {
  ToneAudio audio;
  audio.channels = {100, 101, 102, 103, 104, 105};
  audio.tones = Tones(6);
  OpenTones(audio, "\"1/4\"");  // 12000 samples
  Velm::AudioBuffer buffer(6, kFrames);
  ASSERT_EQ(clip->ReadAtPosition(nullptr, buffer, At(5000)), 0);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  ExpectTones(buffer, 0);
  for (std::int64_t block = 1; block < 12; ++block) {
    ASSERT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
    ExpectTones(buffer, block * kFrames);
  }
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);
}

struct RefreshedSoundCase {
  const char* name;
  ToneAudio after;
  std::int64_t start;     // where the stream opens, in samples of 48 kHz
  std::int64_t expected;  // the sample of the new sound that the next block begins with
};

// The project's sound changes on disk while a host reads the clip in sequence; the
// refresh that takes the new content makes the very next block the new sound's, at the
// same position, sample for sample, however the rate and channels changed.
TEST_F(RenderedAudioTest, ARefreshThatChangesTheSoundIsHeardFromTheNextBlockOnSampleExactly) {
  const std::int64_t kPastTwoToThe31 = (std::int64_t(1) << 31) + 300;
  const RefreshedSoundCase cases[] = {
      {"new tones", ToneAudio{48000, {100, 101}, {880.0, 990.0}, 0.25}, 0, 3 * kFrames},
      {"new tones after a jump", ToneAudio{48000, {100, 101}, {880.0, 990.0}, 0.25}, 50000, 50000 + 3 * kFrames},
      {"new tones past 2^31 samples", ToneAudio{48000, {100, 101}, {880.0, 990.0}, 0.25}, kPastTwoToThe31,
       kPastTwoToThe31 + 3 * kFrames},
      // 53000 samples of 48 kHz are 48693.75 of 44.1 kHz: the sample that time falls in.
      {"mono at 44.1 kHz after a jump", ToneAudio{44100, {0}, {1000.0}, 0.5}, 50000, 48693},
      {"5.1 at 96 kHz", ToneAudio{96000, {100, 101, 102, 103, 104, 105}, Tones(6), 0.25}, 0, 6 * kFrames},
  };
  for (const RefreshedSoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    veyra::CallCounters::Reset();
    OpenTones(ToneAudio{}, "100000");
    for (std::int64_t block = 0; block < 3; ++block) ExpectBlockAt(c.start + block * kFrames);
    const auto before = info->CopyLinkSource();
    const auto path = Write("Tones.splx", audiotest::ToneProject(c.after, "100000"));
    ASSERT_EQ(info->RefreshFile(path), 0);
    ASSERT_TRUE(testwait::Until([&] { return info->CopyLinkSource() != before; }, "the refresh to take the new content"));

    // The host reads on where it stood: at the continuation time, then in sequence.
    const TickTime position = At(c.start + 3 * kFrames);
    tones = c.after;
    Velm::AudioBuffer buffer(static_cast<std::uint32_t>(c.after.channels.size()), kFrames);
    ASSERT_EQ(clip->ReadAtPosition(nullptr, buffer, position), 0);
    ExpectTones(buffer, c.expected);
    ASSERT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
    ExpectTones(buffer, c.expected + kFrames);
    EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), 2u) << "one stream of each content";
    Close();
  }
}

TEST_F(RenderedAudioTest, AFailedBlockLeavesTheStreamWhereItWas) {
  OpenTones(ToneAudio{});
  ExpectBlockAt(0);
  veyra::FaultInjection::Set(veyra::Operation::RenderAudio, veyra::Fault::Status(veyra::kConnectionStatus_Failed).Times(1));
  Velm::AudioBuffer buffer(2, kFrames);
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
  ExpectTones(buffer, kFrames);
  EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), 1u);
}

TEST_F(RenderedAudioTest, AFailedAcquisitionIsTriedAgainByTheNextRestart) {
  OpenTones(ToneAudio{});
  veyra::FaultInjection::Set(veyra::Operation::GetAudioRenderer, veyra::Fault::Empty().Times(1));
  Velm::AudioBuffer buffer(2, kFrames);
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, true), Zyl::kResult_Failure);
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  ExpectTones(buffer, 0);
}

// Clips longer than 2^31 and 2^32 samples (12.4 h and 24.9 h at 48 kHz) read to their
// end: one stream carries across each boundary, block after block by position and by
// ReadNext, and the host's conformed source reads across it by sample index.
TEST_F(RenderedAudioTest, LongClipsReadAcrossTwoToThe31And32SamplesInOneStream) {
  OpenTones(ToneAudio{}, "100000");  // 4.8e9 samples
  const std::int64_t total = std::int64_t(100000) * 48000;
  for (const std::int64_t boundary : {std::int64_t(1) << 31, std::int64_t(1) << 32}) {
    SCOPED_TRACE("boundary " + std::to_string(boundary));
    const std::uint64_t acquisitions = Calls(veyra::Operation::GetAudioRenderer);
    // By position: a jump before the boundary, then reads that continue it across.
    for (std::int64_t first = boundary - 2 * kFrames + 300; first < boundary + 2 * kFrames; first += kFrames)
      ExpectBlockAt(first);
    // In sequence: the same stream goes on.
    const std::int64_t next = boundary - 2 * kFrames + 300 + 4 * std::int64_t(kFrames);
    Velm::AudioBuffer buffer(2, kFrames);
    for (std::int64_t block = 0; block < 3; ++block) {
      ASSERT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
      ExpectTones(buffer, next + block * kFrames);
    }
    EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), acquisitions + 1) << "one stream across the boundary";
  }
  // The last block ends the stream at the clip's length.
  ExpectBlockAt(total - kFrames / 2, kFrames / 2);
  Velm::AudioBuffer buffer(2, kFrames);
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);

  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(info->GetConformedSource(Quor::kMediaType_Audio, 0, Quor::BinaryData(),
                                     nuvmediatypes::FrameRate::FromRate(48000), {}, out),
            0);
  const auto file = out.Query<Velm::IAudioSourceFile>();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSampleCount(), total);
  for (const std::int64_t boundary : {std::int64_t(1) << 31, std::int64_t(1) << 32}) {
    SCOPED_TRACE("conformed, boundary " + std::to_string(boundary));
    Velm::AudioBuffer samples(2, 3 * kFrames);
    ASSERT_EQ(file->ReadSamples(boundary - kFrames, samples), 0);
    ExpectTones(samples, boundary - kFrames, 3 * kFrames);
  }
}

}  // namespace
