// The audio side of the source object, against a fake link source that renders the
// server's tones: format queries, usable audio per host kind, reads at a position with
// continuation, restart and the last-block cache, sequential reads, end of clip, the
// trace lines, failures of the server and blocks that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeAudioLink.h"
#include "Tov/ApplicationType.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Velm/ISequentialAudioSource.h"
#include "nuvcore/debug/Trace.h"
#include "source/VeyraSource.h"

namespace {

using audiotest::AudioDescription;
using audiotest::CallFault;
using audiotest::FakeAudioSource;
using nuvmediatypes::MakeChannelLayout;
using nuvmediatypes::TickTime;
using VeyraMedia::VeyraSource;

// The block length nearly every test reads, in frames per channel. It is even, so kFrames / 2 and
// 5 * kFrames / 2 (512 and 2560) are whole sample counts; changing it must keep that.
constexpr std::uint32_t kFrames = 1024;
// Differs from silence (0.0) and from the values of Left and Right, so a check can tell a buffer
// left alone from one that was silenced or filled.
constexpr float kSentinel = 7.0f;

// A buffer whose every sample is the sentinel, so that tests see what was written.
Velm::AudioBuffer Filled(std::uint32_t channels, std::uint32_t frames, float value = kSentinel) {
  Velm::AudioBuffer buffer(channels, frames);
  for (std::uint32_t c = 0; c < channels; ++c) std::fill_n(buffer[c], frames, value);
  return buffer;
}

// Compares exactly, without tolerance. A buffer with no channels or no frames passes, since there
// is no sample to differ.
bool AllEqual(const Velm::AudioBuffer& buffer, float value) {
  for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
    for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i)
      if (buffer[c][i] != value) return false;
  return true;
}

// Collects the plug-in's trace lines while it lives.
class TraceCapture {
 public:
  // The default level 10 is the lowest at which the tests expect the audio lines;
  // TraceLinesAreNotWrittenBelowLevelTen passes 9 to see them vanish. Level and output to standard
  // error are settings of the trace library, not of this object.
  explicit TraceCapture(int level = 10) {
    nuvcore::debug::SetTraceToStandardError(false);
    nuvcore::debug::SetTraceLevel("VeyraMedia", level);
    // The sink holds a bare `this`, so the object must stay where it is until the destructor has
    // removed the sink.
    mHandle = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      // Lines may come from whichever thread is tracing, so the list is guarded here and in With.
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  ~TraceCapture() {
    // Removed first, while mLines and mMutex still exist. The two settings after it go to fixed
    // values rather than to those found at construction, so two captures must not overlap.
    nuvcore::debug::RemoveTraceSink(mHandle);
    nuvcore::debug::SetTraceLevel("VeyraMedia", -1);
    nuvcore::debug::SetTraceToStandardError(true);
  }
  // The lines that contain `text`.
  std::vector<std::string> With(const std::string& text) const {
    std::lock_guard lock(mMutex);
    // Returns copies, so the result stays valid after the lock is released and more lines arrive.
    // The search is case-sensitive.
    std::vector<std::string> found;
    for (const auto& line : mLines)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mHandle = 0;
};

class SourceAudioTest : public ::testing::Test {
 protected:
  // The host kind is global state that the source consults when it decides whether audio is
  // usable. Tests may set another kind inside a loop; TearDown undoes whichever was set last.
  void SetUp() override { Tov::SetApplicationType(Tov::kApplicationTypeSplica); }
  void TearDown() override { Tov::ResetApplicationType(); }

  // Builds a fresh link source and a fresh source over it, and may be called again within one
  // test: the table-driven tests do so per case, which also resets counters such as RenderCalls
  // and Acquisitions. A failed ASSERT in here leaves only this helper, not the calling test.
  void Open(AudioDescription description = {}) {
    link = FakeAudioSource::Make(std::move(description));
    ASSERT_EQ(VeyraSource::CreateSource(source, link, 0), 0);
    // The three interfaces are views of one object, so a read through one moves the stream that
    // the others see. Several tests mix them for that reason.
    audio = source.Query<Velm::IAudioSource>();
    sequential = source.Query<Velm::ISequentialAudioSource>();
    checked = source.Query<Velm::ICheckedAudioSource>();
    ASSERT_TRUE(audio && sequential && checked);
  }

  // Converts with the rate the link source has at the moment of the call. After ReplaceLinkSource
  // `link` is still the old source, so samples keep counting in the old content's rate.
  TickTime At(std::int64_t sample) const { return nuvmediatypes::FrameToTime(sample, link->Description().Rate()); }

  // Positions are given in samples so that tests can speak of blocks; the source itself is given a
  // time. The code returned is 0 even for failed reads, so tests must look at the buffer or use
  // CheckedReadAt.
  Zyl::ResultCode ReadAt(Velm::AudioBuffer& buffer, std::int64_t sample) {
    return audio->ReadAtPosition(nullptr, buffer, At(sample));
  }
  Zyl::ResultCode CheckedReadAt(Velm::AudioBuffer& buffer, std::int64_t sample) {
    return checked->ReadAtPositionChecked(nullptr, buffer, At(sample));
  }

  // Frames [from, to) of every channel hold the source's tones from sample `first` on.
  void ExpectTones(const Velm::AudioBuffer& buffer, std::int64_t first, std::uint32_t from = 0,
                   std::uint32_t to = std::numeric_limits<std::uint32_t>::max()) const {
    // One copy of the description is taken up front, so the whole buffer is judged against the
    // same content.
    const AudioDescription d = link->Description();
    // The default upper limit is the largest integer, which this cuts to the buffer's size;
    // callers that pass no range check the whole buffer.
    to = std::min(to, buffer.GetBufferSize());
    for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c) {
      for (std::uint32_t i = from; i < to; ++i) {
        // Exact comparison is intended: the samples must arrive unchanged, and a shift by a single
        // sample must show.
        if (buffer[c][i] != d.Tone(c, first + i)) {
          ADD_FAILURE() << "channel " << c << " frame " << i << " (sample " << first + i << "): " << buffer[c][i]
                        << " instead of " << d.Tone(c, first + i);
          // Stops at the first wrong sample, so a shifted block gives one message instead of
          // thousands.
          return;
        }
      }
    }
  }

  // Shared with the source under test, which lets a test change the content, inject faults and
  // count calls while the source is open.
  boost::shared_ptr<FakeAudioSource> link;
  Zyl::InterfaceRef<VeyraSource> source;
  Zyl::InterfaceRef<Velm::IAudioSource> audio;
  Zyl::InterfaceRef<Velm::ISequentialAudioSource> sequential;
  Zyl::InterfaceRef<Velm::ICheckedAudioSource> checked;
};

// ---- Format queries ----

struct LayoutCase {
  // One layout and the type code expected for it; -1 stands for a layout that has no code.
  const char* name;
  nuvmediatypes::AudioChannelLayout layout;
  std::int32_t code;
};

// Labels run from 1000 up, so Discrete(32) has 1000 to 1031. They are distinct and clear of the
// labels 0 and 100 to 105 used by the mono, stereo and 5.1 cases, so only the channel count can
// earn a code.
nuvmediatypes::AudioChannelLayout Discrete(std::size_t count) {
  nuvmediatypes::AudioChannelLayout layout(count);
  for (std::size_t c = 0; c < count; ++c) layout[c].label = static_cast<std::uint32_t>(1000 + c);
  return layout;
}

TEST_F(SourceAudioTest, ChannelTypeCodesFollowTheLayout) {
  // The rules differ by size. One channel needs label 0, two need 100 and 101 in that order, six
  // need the right set in whatever order, and 32 need nothing but their number. The "six lacking
  // LFE" case has 102 twice and no 103, so counting six channels or checking that each label is a
  // known one would not be enough.
  const LayoutCase cases[] = {
      {"empty", {}, -1},
      {"mono, label 0", MakeChannelLayout({0}), 0},
      {"mono, label 100", MakeChannelLayout({100}), -1},
      {"stereo", MakeChannelLayout({100, 101}), 1},
      {"stereo, swapped", MakeChannelLayout({101, 100}), -1},
      {"two other labels", MakeChannelLayout({100, 102}), -1},
      {"three channels", MakeChannelLayout({100, 101, 102}), -1},
      {"legacy 5.1", nuvmediatypes::CreateLegacy51ChannelLayout(), 2},
      {"5.1 in another order", MakeChannelLayout({105, 103, 100, 104, 102, 101}), 2},
      {"six lacking LFE", MakeChannelLayout({100, 101, 102, 102, 104, 105}), -1},
      {"eight channels", Discrete(8), -1},
      {"32 channels, any labels", Discrete(32), 3},
      {"33 channels", Discrete(33), -1},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout changes beneath a source that is already open, so a type code or channel count
    // remembered from creation would fail from the second case on.
    link->Update([&](AudioDescription& d) { d.layout = c.layout; });
    EXPECT_EQ(audio->GetChannelType(), c.code);
    EXPECT_EQ(audio->GetNumChannels(), c.layout.size());
    EXPECT_EQ(audio->GetChannelLayout(), c.layout);
  }
}

TEST_F(SourceAudioTest, FormatQueriesAskTheLinkSourceEveryTimeAndFixedSlotsAnswerAsDocumented) {
  Open();
  EXPECT_EQ(audio->GetSampleRate(), nuvmediatypes::FrameRate::FromRate(48000));
  // The rate is changed after it was queried once; a cached 48000 would be caught by the next
  // query.
  link->Update([](AudioDescription& d) { d.samplesPerSecond = 44100; });
  EXPECT_EQ(audio->GetSampleRate(), nuvmediatypes::FrameRate::FromRate(44100));
  EXPECT_EQ(audio->GetFixedTypeCode(), 6);
  EXPECT_EQ(audio->GetOptionalInterface(), nullptr);
  EXPECT_FALSE(sequential->GetSequentialFlagA());
  EXPECT_FALSE(sequential->GetSequentialFlagB());
}

// ---- Usable audio ----

struct UsableCase {
  // One combination of host kind and content, with `heard` telling whether tones or silence must
  // come out.
  std::int32_t hostKind;
  bool hasAudio;
  std::size_t channels;
  bool heard;
};

TEST_F(SourceAudioTest, ThirtyTwoChannelsAreHeardOnlyInHostKindsEightAndEleven) {
  // The table crosses three conditions: stereo is heard in each host kind listed, 32 channels only
  // in 8 and 11, and content without audio in none, not even 32 channels in kind 8.
  const UsableCase cases[] = {
      {1, true, 2, true},    {5, true, 2, true},    {8, true, 2, true},    {11, true, 2, true},
      {1, true, 32, false},  {5, true, 32, false},  {7, true, 32, false},  {8, true, 32, true},
      {11, true, 32, true},  {5, false, 2, false},  {8, false, 32, false}, {11, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("host kind " + std::to_string(c.hostKind) + ", " + std::to_string(c.channels) + " channels" +
                 (c.hasAudio ? "" : ", no audio"));
    // Set before Open, so that creation and reads see the same host kind.
    Tov::SetApplicationType(c.hostKind);
    AudioDescription description;
    description.hasAudio = c.hasAudio;
    description.layout = c.channels == 32 ? Discrete(32) : MakeChannelLayout({100, 101});
    Open(description);
    // The buffers start out full of the sentinel, so the silent cases prove that zeros were really
    // written and not merely that nothing happened.
    auto atPosition = Filled(static_cast<std::uint32_t>(c.channels), kFrames);
    auto next = Filled(static_cast<std::uint32_t>(c.channels), kFrames);
    auto viaChecked = Filled(static_cast<std::uint32_t>(c.channels), kFrames);
    EXPECT_EQ(checked->IsAudioUsable(), c.heard);
    EXPECT_EQ(ReadAt(atPosition, 0), 0);
    // The restart opens a second stream at zero, and the checked read at kFrames then continues
    // that one. Three reads therefore make two acquisitions, which the count below relies on;
    // another order of these reads would change it.
    EXPECT_EQ(sequential->ReadNext(nullptr, next, true), 0);
    EXPECT_EQ(CheckedReadAt(viaChecked, kFrames), 0) << "silence by the host kind's rule is no failure";
    if (c.heard) {
      ExpectTones(atPosition, 0);
      ExpectTones(next, 0);
      ExpectTones(viaChecked, kFrames);
      EXPECT_EQ(link->Acquisitions().size(), 2u);
    } else {
      EXPECT_TRUE(AllEqual(atPosition, 0.0f));
      EXPECT_TRUE(AllEqual(next, 0.0f));
      EXPECT_TRUE(AllEqual(viaChecked, 0.0f));
      // Silence is made without the server: no stream is acquired and no block rendered, although
      // three reads were asked for.
      EXPECT_TRUE(link->Acquisitions().empty());
      EXPECT_EQ(link->RenderCalls(), 0);
    }
  }
}

TEST_F(SourceAudioTest, UsableAudioIsTestedAfreshByEveryRead) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  ExpectTones(buffer, 0);
  // The audio vanishes while a stream is open and the next read would continue it. That read must
  // still test for usable audio first: it yields zeros, and the render count stays at 1.
  link->Update([](AudioDescription& d) { d.hasAudio = false; });
  buffer = Filled(2, kFrames);
  EXPECT_EQ(ReadAt(buffer, kFrames), 0);
  EXPECT_TRUE(AllEqual(buffer, 0.0f));
  EXPECT_EQ(link->RenderCalls(), 1);
}

// ---- Reads at a position ----

TEST_F(SourceAudioTest, TheFirstReadAtZeroOpensAStreamAtZeroForBlocksOfTheBuffersSize) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  const auto acquisitions = link->Acquisitions();
  ASSERT_EQ(acquisitions.size(), 1u);
  // The start is compared as an exact ratio, not as ticks.
  EXPECT_EQ(acquisitions[0].start, nuvmediatypes::RatioTime(0));
  // The count is in samples over all channels, not frames: 1024 frames of stereo ask for 2048.
  EXPECT_EQ(acquisitions[0].count, kFrames * 2);
  EXPECT_EQ(acquisitions[0].options.GetAudioChannelLayout(), MakeChannelLayout({100, 101}));
  EXPECT_EQ(acquisitions[0].options.GetSampleRate(), nuvmediatypes::FrameRate::FromRate(48000));
  ExpectTones(buffer, 0);
  // The buffer is told once that it was written, not once per channel.
  EXPECT_EQ(buffer.GetWrittenCount(), 1u);
}

TEST_F(SourceAudioTest, ReadsWhereTheLastBlockEndedContinueOneStreamSampleExactly) {
  Open();
  const TraceCapture trace;
  // Block 0 opens the stream and blocks 1 to 5 each start where the one before ended. Hence one
  // acquisition and six renders, and in the trace one reset line and five continuation lines.
  for (std::int64_t block = 0; block < 6; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    auto buffer = Filled(2, kFrames);
    ASSERT_EQ(ReadAt(buffer, block * kFrames), 0);
    ExpectTones(buffer, block * kFrames);
  }
  EXPECT_EQ(link->Acquisitions().size(), 1u);
  EXPECT_EQ(link->RenderCalls(), 6);
  const auto resets = trace.With("Audio reset to position: ");
  ASSERT_EQ(resets.size(), 1u);
  // The check covers the end of the line's prefix, the position in ticks with its "t", and the
  // line break, so the layout of the trace line is pinned too.
  EXPECT_NE(resets[0].find("> <VeyraMedia> <10> Audio reset to position: 0t\r\n"), std::string::npos) << resets[0];
  EXPECT_EQ(resets[0].front(), '<');
  const auto continued = trace.With("Reading audio for position: ");
  ASSERT_EQ(continued.size(), 5u);
  // The first continuation is the read at sample 1024, traced as a tick count and not as a sample
  // number.
  const std::string secondBlock = "Reading audio for position: " + std::to_string(At(kFrames).Get()) + "t\r\n";
  EXPECT_NE(continued[0].find(secondBlock), std::string::npos) << continued[0];
}

TEST_F(SourceAudioTest, TraceLinesAreNotWrittenBelowLevelTen) {
  Open();
  const TraceCapture trace(9);
  auto buffer = Filled(2, kFrames);
  // These two reads would write one reset line and one continuation line at level 10. They differ
  // in the case of "audio", so both spellings are looked for below.
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  ASSERT_EQ(ReadAt(buffer, kFrames), 0);
  EXPECT_TRUE(trace.With("audio").empty());
  EXPECT_TRUE(trace.With("Audio").empty());
}

TEST_F(SourceAudioTest, TheSamePositionAgainIsServedFromTheLastBlockWithoutTheServer) {
  Open();
  auto first = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(first, 0), 0);
  auto again = Filled(2, kFrames);
  // After the first read the stream's index stands at 1024, so this read at 0 does not continue
  // it. Only the kept block can answer it without a second render.
  ASSERT_EQ(ReadAt(again, 0), 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(link->RenderCalls(), 1);
  // The stream did not move: the next block still continues it.
  auto next = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(next, kFrames), 0);
  ExpectTones(next, kFrames);
  EXPECT_EQ(link->Acquisitions().size(), 1u);
}

TEST_F(SourceAudioTest, TheLastBlockServesOnlyABufferOfItsShape) {
  Open();
  auto small = Filled(2, kFrames / 2);
  ASSERT_EQ(ReadAt(small, 0), 0);
  auto large = Filled(2, kFrames);
  // The kept block has 512 frames and cannot fill 1024, and the index stands at 512, not 0.
  // Neither the kept block nor the stream fits the read, so a second stream is opened.
  ASSERT_EQ(ReadAt(large, 0), 0);
  EXPECT_EQ(large.GetBufferSize(), kFrames);
  ExpectTones(large, 0);
  EXPECT_EQ(link->Acquisitions().size(), 2u);
}

TEST_F(SourceAudioTest, AnUncachedReadAtZeroRestartsTheStreamAtZero) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  // This second block replaces the one kept for position 0; without it the read at 0 below would
  // be served from the kept block and nothing would restart.
  ASSERT_EQ(ReadAt(buffer, kFrames), 0);
  buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  ExpectTones(buffer, 0);
  const auto acquisitions = link->Acquisitions();
  ASSERT_EQ(acquisitions.size(), 2u);
  EXPECT_EQ(acquisitions[1].start, nuvmediatypes::RatioTime(0));
}

TEST_F(SourceAudioTest, AJumpRestartsTheStreamThereAndContinuesSampleExactlyFromIt) {
  Open();
  const TraceCapture trace;
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  // Not a multiple of the block length (29 * 1024 is 29696), so a stream that starts on block
  // borders instead of at the sample asked for would fail.
  constexpr std::int64_t kJump = 30011;
  buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, kJump), 0);
  ExpectTones(buffer, kJump);
  const auto acquisitions = link->Acquisitions();
  ASSERT_EQ(acquisitions.size(), 2u);
  // The start must be exactly 30011/48000 of a second; a time rounded to something coarser would
  // shift the tones.
  EXPECT_EQ(acquisitions[1].start, nuvmediatypes::RatioTime(kJump, 48000));
  const std::string reset = "Audio reset to position: " + std::to_string(At(kJump).Get()) + "t";
  EXPECT_EQ(trace.With(reset).size(), 1u);
  // Reads at 31035, 32059 and 33083 continue the stream opened by the jump, so the count of
  // acquisitions stays at 2.
  for (std::int64_t block = 1; block <= 3; ++block) {
    buffer = Filled(2, kFrames);
    ASSERT_EQ(ReadAt(buffer, kJump + block * kFrames), 0);
    ExpectTones(buffer, kJump + block * kFrames);
  }
  EXPECT_EQ(link->Acquisitions().size(), 2u);
  // The block at zero was dropped by the jump: reading there again asks the server.
  buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  EXPECT_EQ(link->Acquisitions().size(), 3u);
  ExpectTones(buffer, 0);
}

TEST_F(SourceAudioTest, TheBlockThatReachesTheEndClosesTheStream) {
  AudioDescription description;
  // The clip has 2560 samples. The third block starts at 2048 and finds only 512 of its 1024
  // frames.
  description.duration = nuvmediatypes::RatioTime(5 * kFrames / 2, 48000);  // two and a half blocks
  Open(description);
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  ASSERT_EQ(ReadAt(buffer, kFrames), 0);
  buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 2 * kFrames), 0);
  ExpectTones(buffer, 2 * kFrames, 0, kFrames / 2);
  for (std::uint32_t c = 0; c < 2; ++c) EXPECT_EQ(buffer[c][kFrames / 2], kSentinel) << "frames past the end";
  // The stream is let go by the read that reaches the end, not by a later one that finds nothing.
  EXPECT_EQ(link->LiveRenderers(), 0);

  // The index stands at the clip's length: a read there continues a stream that is gone.
  auto past = Filled(2, kFrames);
  // The two interfaces report the end differently: ReadAtPosition answers 0 and ReadNext answers a
  // failure. Neither writes anything, nor asks the server, so the render count stays at 3.
  EXPECT_EQ(ReadAt(past, 5 * kFrames / 2), 0);
  EXPECT_TRUE(AllEqual(past, kSentinel));
  EXPECT_EQ(sequential->ReadNext(nullptr, past, false), Zyl::kResult_Failure);
  EXPECT_TRUE(AllEqual(past, kSentinel));
  EXPECT_EQ(link->RenderCalls(), 3);
}

// ---- Sequential reads ----

TEST_F(SourceAudioTest, ReadNextWithRestartStartsAtZeroWhereverTheStreamStood) {
  Open();
  auto buffer = Filled(2, kFrames);
  // Leaves the stream at 9000 + 1024, so a restart flag that was ignored would go on from 10024
  // instead of 0.
  ASSERT_EQ(ReadAt(buffer, 9000), 0);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  ExpectTones(buffer, 0);
  ASSERT_EQ(link->Acquisitions().size(), 2u);
  EXPECT_EQ(link->Acquisitions()[1].start, nuvmediatypes::RatioTime(0));
  for (std::int64_t block = 1; block < 4; ++block) {
    ASSERT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
    ExpectTones(buffer, block * kFrames);
  }
  // The stream's position is the one ReadAtPosition continues.
  ASSERT_EQ(ReadAt(buffer, 4 * kFrames), 0);
  ExpectTones(buffer, 4 * kFrames);
  EXPECT_EQ(link->Acquisitions().size(), 2u);
}

TEST_F(SourceAudioTest, AReadAtTheSmallestTickCountIsNoContinuationOfAnIndexWhoseTimeDoesNotFit) {
  Open();
  const TraceCapture trace;
  // The stream opens at the sample the smallest tick count falls in, whose time lies
  // below that tick count; its block fails, so the index stays there.
  link->FailRenders({});
  // The injected fault is used up by one render; the acquisition before it still succeeds, so a
  // stream exists whose index has not moved.
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(audio->ReadAtPosition(nullptr, buffer, nuvmediatypes::kTime_Invalid), 0);
  EXPECT_TRUE(AllEqual(buffer, kSentinel));

  // The same position again, with a buffer of another shape so that the last block does
  // not serve it: the stream's index has no time, so the read opens a new stream.
  auto other = Filled(2, kFrames / 2);
  // The shape differs from the first read's, 512 frames instead of 1024, which also shows in the
  // count asked for: 512 * 2 is 1024.
  ASSERT_EQ(audio->ReadAtPosition(nullptr, other, nuvmediatypes::kTime_Invalid), 0);
  const auto acquisitions = link->Acquisitions();
  ASSERT_EQ(acquisitions.size(), 2u);
  EXPECT_EQ(acquisitions[1].start, nuvmediatypes::TimeToRatioTime(nuvmediatypes::kTime_Invalid));
  EXPECT_EQ(acquisitions[1].count, kFrames);
  EXPECT_EQ(trace.With("Audio reset to position: ").size(), 2u);
  // No continuation line may appear. If the index's time, which does not fit, were taken for the
  // same smallest tick count, the second read would look like a continuation.
  EXPECT_TRUE(trace.With("Reading audio for position: ").empty());
}

TEST_F(SourceAudioTest, ABlockOfAReplacedStreamDoesNotMoveTheNewStreamsIndex) {
  Open();
  auto first = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(first, 0), 0);
  // The gate starts closed; blocks asked for from here on wait at the fake server until Open is
  // called.
  auto hold = std::make_shared<nuvcore::threads::Gate>(false);
  link->HoldRendersOn(hold);

  // A continuation block of the first stream is held at the server ...
  auto late = Filled(2, kFrames);
  // Starts as a failure, so the success checked later must come from the read itself.
  Zyl::ResultCode lateCode = Zyl::kResult_Failure;
  std::jthread continuation([&] { lateCode = sequential->ReadNext(nullptr, late, false); });
  // Waiting for the held render makes the order certain: the old stream's block has been asked for
  // before the restart begins.
  link->WaitForHeldRenders(1);
  // ... while a restart replaces the stream; its first block is held too. Both blocks
  // then arrive, in either order.
  auto restarted = Filled(2, kFrames);
  Zyl::ResultCode restartCode = Zyl::kResult_Failure;
  std::jthread restart([&] { restartCode = sequential->ReadNext(nullptr, restarted, true); });
  link->WaitForHeldRenders(2);
  hold->Open();
  // Both threads are joined before their codes and buffers are looked at, since they write these
  // without a lock.
  continuation.join();
  restart.join();
  link->JoinAnswers();
  EXPECT_EQ(lateCode, 0);
  // The late block still belongs to its own read and holds samples 1024 to 2047 of the old stream,
  // though that stream has been replaced.
  ExpectTones(late, kFrames);
  ASSERT_EQ(restartCode, 0);
  ExpectTones(restarted, 0);
  ASSERT_EQ(link->Acquisitions().size(), 2u);

  // The new stream stands after its own first block: a read there continues it.
  auto next = Filled(2, kFrames);
  // The new stream's index must be 1024. Had the late block advanced it as well, it would stand at
  // 2048, and this read would open a third stream.
  ASSERT_EQ(ReadAt(next, kFrames), 0);
  ExpectTones(next, kFrames);
  EXPECT_EQ(link->Acquisitions().size(), 2u) << "the read continued the new stream";
  // ReadNext takes its position from the index alone, so the tones from 2048 show that the index
  // moved on by exactly one block.
  ASSERT_EQ(sequential->ReadNext(nullptr, next, false), 0);
  ExpectTones(next, 2 * kFrames);
}

// ---- A refresh that replaces the content ----

// Every channel of the buffer holds the tones of `d` from sample `first` on.
::testing::AssertionResult HoldsTones(const Velm::AudioBuffer& buffer, const AudioDescription& d, std::int64_t first) {
  for (std::uint32_t c = 0; c < buffer.GetNumChannels(); ++c)
    for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i)
      if (buffer[c][i] != d.Tone(c, first + i))
        return ::testing::AssertionFailure() << "channel " << c << " sample " << first + i << ": " << buffer[c][i]
                                             << " instead of " << d.Tone(c, first + i);
  return ::testing::AssertionSuccess();
}

// The default duration of 2 seconds is 96000 samples at 48 kHz, well beyond the furthest sample
// the refresh tests read, so the end of the clip matters only where a case sets it.
AudioDescription Refreshed(nuvmediatypes::AudioChannelLayout layout, std::int64_t rate, std::vector<double> tones,
                           nuvmediatypes::RatioTime duration = 2) {
  AudioDescription d;
  d.layout = std::move(layout);
  d.samplesPerSecond = rate;
  d.tones = std::move(tones);
  d.duration = duration;
  return d;
}

// The position is kept as a time, so `expected` is the old sample converted to the new rate, while
// `start` counts in the old one.
struct RefreshCase {
  const char* name;
  AudioDescription after;
  std::int64_t start;     // where the stream was opened, in samples of the first content
  bool sequential;        // read on by ReadNext, else by a read at the continuation time
  std::int64_t expected;  // the new content's sample the next block begins with; -1: the stream has ended
};

// The stream read three blocks from `start`; then a refresh replaces the content. The
// next read goes on at the same position in the new content, sample for sample, from a
// new stream of it (same start, blocks of as many frames, in the new layout), and the one
// after continues that stream.
TEST_F(SourceAudioTest, AfterARefreshTheStreamGoesOnAtTheSamePositionInTheNewContent) {
  const auto stereo = MakeChannelLayout({100, 101});
  const auto mono = MakeChannelLayout({0});
  const auto surround = MakeChannelLayout({100, 101, 102, 103, 104, 105});
  // Three blocks are read before the refresh, so the stream stands 3072 samples after its start.
  const std::int64_t kept = 3 * kFrames;
  // Some cases worked out: at twice the rate a stream opened at 1000 goes on at 2 * (1000 + 3072)
  // = 8144. The content that ends early lasts 1/20 second, which is 2400 samples at 48 kHz and so
  // ends before sample 3072.
  const RefreshCase cases[] = {
      {"new tones, read on by ReadNext", Refreshed(stereo, 48000, {880, 990}), 0, true, kept},
      {"new tones, read on at the position", Refreshed(stereo, 48000, {880, 990}), 0, false, kept},
      {"a stream opened after a jump", Refreshed(stereo, 48000, {880, 990}), 12345, false, 12345 + kept},
      {"a stream opened after a jump, by ReadNext", Refreshed(stereo, 48000, {880, 990}), 12345, true, 12345 + kept},
      {"mono", Refreshed(mono, 48000, {1000}), 0, false, kept},
      {"5.1", Refreshed(surround, 48000, {110, 220, 330, 440, 550, 660}), 777, true, 777 + kept},
      {"twice the rate", Refreshed(stereo, 96000, {880, 990}), 1000, false, 2 * (1000 + kept)},
      // 3072 samples of 48 kHz are 2822.4 of 44.1 kHz: the sample that time falls in.
      {"a rate that does not divide", Refreshed(stereo, 44100, {880, 990}), 0, true, 2822},
      {"content that ends before the position", Refreshed(stereo, 48000, {880, 990}, {1, 20}), 0, true, -1},
  };
  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    const TraceCapture trace;
    auto buffer = Filled(2, kFrames);
    // The first of these reads opens the stream at the case's start, the other two continue it.
    // This gives the one reset line counted further down.
    for (std::int64_t block = 0; block < 3; ++block) ASSERT_EQ(ReadAt(buffer, c.start + block * kFrames), 0);
    const auto old = link;
    const auto next = FakeAudioSource::Make(c.after);
    source->ReplaceLinkSource(next);
    // Checked before the next read: the replacement itself drops the old renderer.
    EXPECT_EQ(old->LiveRenderers(), 0) << "the old content's stream is let go";

    // The caller supplies a buffer shaped for the new layout, so a case with mono or 5.1 content
    // reads into one or six channels.
    const auto channels = static_cast<std::uint32_t>(c.after.layout.size());
    auto after = Filled(channels, kFrames);
    // The position for ReadAtPosition is computed with the old content's rate, because that is the
    // time at which the old stream stopped.
    const Zyl::ResultCode read =
        c.sequential ? sequential->ReadNext(nullptr, after, false)
                     : audio->ReadAtPosition(nullptr, after, nuvmediatypes::FrameToTime(c.start + kept, old->Description().Rate()));
    if (c.expected < 0) {
      EXPECT_EQ(read, c.sequential ? Zyl::kResult_Failure : Zyl::kResult_Success) << "the end of the sound";
      EXPECT_TRUE(AllEqual(after, kSentinel)) << "nothing is written past the end";
      // The end is noticed before the server is asked: no stream of the new content is acquired.
      EXPECT_TRUE(next->Acquisitions().empty());
      continue;
    }
    ASSERT_EQ(read, 0);
    EXPECT_TRUE(HoldsTones(after, c.after, c.expected));
    ASSERT_EQ(next->Acquisitions().size(), 1u);
    // The new stream opens at the old one's start and is then taken up at the expected sample,
    // which ContinuedFrom reports. In the 5.1 case it starts at 777 and continues from 3849. The
    // expected start goes through ticks, as the position of the first read did.
    EXPECT_EQ(next->Acquisitions()[0].start, nuvmediatypes::TimeToRatioTime(At(c.start))) << "the stream's own start";
    EXPECT_EQ(next->Acquisitions()[0].count, kFrames * channels);
    EXPECT_EQ(next->Acquisitions()[0].options.GetAudioChannelLayout(), c.after.layout);
    EXPECT_EQ(next->ContinuedFrom(), std::vector<std::int64_t>{c.expected});
    // Moving over to the new content is not traced as a reset; the one line stems from the first
    // read, before the refresh.
    EXPECT_EQ(trace.With("Audio reset to position: ").size(), 1u) << "only the first read reset the stream";

    // One more block shows that the new stream's index advanced by 1024 frames in the new
    // content's own samples, whatever its rate.
    ASSERT_EQ(sequential->ReadNext(nullptr, after, false), 0);
    EXPECT_TRUE(HoldsTones(after, c.after, c.expected + kFrames));
    EXPECT_EQ(next->Acquisitions().size(), 1u) << "the new stream is continued";
  }
}

// The block kept for its position was the old content's: the same position asked again
// after the refresh is rendered from the new content.
TEST_F(SourceAudioTest, AfterARefreshTheLastBlockKeptIsNotServedAgain) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 5000), 0);
  const AudioDescription after = Refreshed(MakeChannelLayout({100, 101}), 48000, {880, 990});
  const auto next = FakeAudioSource::Make(after);
  source->ReplaceLinkSource(next);
  // Same position and same buffer shape as before, which without the refresh would be answered
  // from the kept block.
  ASSERT_EQ(ReadAt(buffer, 5000), 0);
  EXPECT_TRUE(HoldsTones(buffer, after, 5000));
  EXPECT_EQ(next->Acquisitions().size(), 1u);
}

// A block of the old content in flight while the refresh replaces it is the read's (it
// was asked for before), and the new content's stream goes on after it: nothing is
// heard twice or skipped.
TEST_F(SourceAudioTest, ABlockInFlightDuringARefreshIsHeardAndTheNewContentGoesOnAfterIt) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(ReadAt(buffer, 0), 0);
  auto hold = std::make_shared<nuvcore::threads::Gate>(false);
  link->HoldRendersOn(hold);
  auto late = Filled(2, kFrames);
  Zyl::ResultCode lateCode = Zyl::kResult_Failure;
  std::jthread reader([&] { lateCode = sequential->ReadNext(nullptr, late, false); });
  ASSERT_TRUE(link->WaitForHeldRenders(1));
  const AudioDescription after = Refreshed(MakeChannelLayout({0}), 48000, {1000});
  const auto next = FakeAudioSource::Make(after);
  // The replacement happens while the old block is still held at the gate, so it must return
  // without waiting for that render; otherwise the gate would never be opened.
  source->ReplaceLinkSource(next);
  hold->Open();
  reader.join();
  ASSERT_EQ(lateCode, 0);
  // `link` is still the old source here, so this compares the late block with the old tones.
  ExpectTones(late, kFrames);

  auto mono = Filled(1, kFrames);
  // Samples 0 to 1023 and 1024 to 2047 came from the old content, so the new one must begin at
  // 2048. Starting at 1024 would repeat a block, although the refresh came before the late block
  // arrived.
  ASSERT_EQ(sequential->ReadNext(nullptr, mono, false), 0);
  EXPECT_TRUE(HoldsTones(mono, after, 2 * kFrames));
}

TEST_F(SourceAudioTest, ReadNextWithoutAStreamFailsAndWritesNothing) {
  Open();
  auto buffer = Filled(2, kFrames);
  // Without the restart flag ReadNext does not open a stream by itself; the empty list of
  // acquisitions confirms it.
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);
  EXPECT_TRUE(AllEqual(buffer, kSentinel));
  EXPECT_TRUE(link->Acquisitions().empty());
  EXPECT_EQ(buffer.GetWrittenCount(), 0u);
}

// ---- Layouts ----

struct ChannelCase {
  // A layout with one tone per channel, and a host kind in which that layout is heard.
  const char* name;
  std::int32_t hostKind;
  nuvmediatypes::AudioChannelLayout layout;
  std::vector<double> tones;
};

TEST_F(SourceAudioTest, EveryLayoutIsDeinterleavedChannelByChannel) {
  std::vector<double> thirtyTwo;
  // The tones run from 100 to 1247 Hz in steps of 37, one for each channel, so that swapped or
  // repeated channels show up.
  for (int c = 0; c < 32; ++c) thirtyTwo.push_back(100.0 + 37.0 * c);
  const ChannelCase cases[] = {
      {"mono", 5, MakeChannelLayout({0}), {440}},
      {"stereo", 5, MakeChannelLayout({100, 101}), {440, 660}},
      {"5.1", 5, nuvmediatypes::CreateLegacy51ChannelLayout(), {220, 330, 440, 55, 550, 660}},
      {"32 channels in host kind 8", 8, Discrete(32), thirtyTwo},
      {"32 channels in host kind 11", 11, Discrete(32), thirtyTwo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tov::SetApplicationType(c.hostKind);
    AudioDescription description;
    description.layout = c.layout;
    description.tones = c.tones;
    Open(description);
    const auto channels = static_cast<std::uint32_t>(c.layout.size());
    // Three blocks per layout: a wrong frame size could leave the first block right and still
    // displace the ones after it.
    for (std::int64_t block = 0; block < 3; ++block) {
      auto buffer = Filled(channels, kFrames);
      ASSERT_EQ(ReadAt(buffer, block * kFrames), 0);
      ExpectTones(buffer, block * kFrames);
    }
    EXPECT_EQ(link->Acquisitions().size(), 1u);
    // The count grows with the layout: 1024 for mono, 6144 for 5.1 and 32768 for 32 channels.
    EXPECT_EQ(link->Acquisitions()[0].count, kFrames * channels);
  }
}

TEST_F(SourceAudioTest, AMonoBlockIsCopiedByteForByte) {
  AudioDescription description;
  description.layout = MakeChannelLayout({0});
  Open(description);
  // Values whose bits a float conversion would change (a signalling NaN, a denormal).
  const std::uint32_t patterns[] = {0x7fa00001u, 0x00000001u, 0x80000000u, 0x3f800000u};
  std::vector<std::uint8_t> bytes(sizeof patterns);
  std::memcpy(bytes.data(), patterns, sizeof patterns);
  link->DeliverNext(bytes);
  auto buffer = Filled(1, 4);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  // Bytes are compared because as floats a NaN is unequal even to itself, while negative and
  // positive zero are equal.
  EXPECT_EQ(std::memcmp(buffer[0], patterns, sizeof patterns), 0);
}

// ---- Failures of the server ----

TEST_F(SourceAudioTest, AFailedAcquisitionDropsTheStreamUntilAReadThatDoesNotContinueIt) {
  // Two ways to fail: a bad status, or a good status without a renderer. Both must end the same
  // way.
  const CallFault faults[] = {{veyra::kConnectionStatus_Failed, false, false}, {0, true, false}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.emptyResult ? "empty renderer" : "failed status");
    Open();
    auto buffer = Filled(2, kFrames);
    ASSERT_EQ(ReadAt(buffer, 0), 0);
    link->FailAcquisitions(fault);
    buffer = Filled(2, kFrames);
    // 20000 is not where the stream stands (1024), so the read must acquire, and that fails.
    // ReadAtPosition still answers 0.
    EXPECT_EQ(ReadAt(buffer, 20000), 0);
    EXPECT_TRUE(AllEqual(buffer, kSentinel));
    EXPECT_EQ(link->LiveRenderers(), 0) << "the previous stream is dropped all the same";
    // With the stream dropped there is nothing to go on with, and ReadNext without restart does
    // not acquire one.
    EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), Zyl::kResult_Failure);
    EXPECT_TRUE(AllEqual(buffer, kSentinel));
    // A read that does not continue tries again.
    ASSERT_EQ(ReadAt(buffer, 40000), 0);
    ExpectTones(buffer, 40000);
    // Position 0, the failed try at 20000 and the read at 40000. The fake counts the failed call
    // too, and ReadNext added none.
    EXPECT_EQ(link->Acquisitions().size(), 3u);
  }
}

TEST_F(SourceAudioTest, AFailedAcquisitionByReadNextYieldsAFailure) {
  Open();
  link->FailAcquisitions({});
  auto buffer = Filled(2, kFrames);
  // The same fault through ReadNext is reported to the caller, where ReadAtPosition would answer
  // 0. No block is asked for without a stream.
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, true), Zyl::kResult_Failure);
  EXPECT_TRUE(AllEqual(buffer, kSentinel));
  EXPECT_EQ(link->RenderCalls(), 0);
}

TEST_F(SourceAudioTest, AFailedBlockRenderWritesNothingAndKeepsStreamAndIndex) {
  // Three shapes of failure after a successful acquisition: a bad status, no block at all, and a
  // block whose data pointer is null.
  const struct {
    const char* name;
    CallFault fault;
  } cases[] = {
      {"failed status", {veyra::kConnectionStatus_Failed, false, false}},
      {"no block", {0, true, false}},
      {"null data", {0, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    auto buffer = Filled(2, kFrames);
    ASSERT_EQ(ReadAt(buffer, 0), 0);
    link->FailRenders(c.fault);
    auto failed = Filled(2, kFrames);
    EXPECT_EQ(sequential->ReadNext(nullptr, failed, false), Zyl::kResult_Failure);
    EXPECT_TRUE(AllEqual(failed, kSentinel));
    EXPECT_EQ(failed.GetWrittenCount(), 0u);
    // Through ReadAtPosition the failure answers 0 and the buffer keeps what it held.
    link->FailRenders(c.fault);
    EXPECT_EQ(ReadAt(failed, kFrames), 0);
    EXPECT_TRUE(AllEqual(failed, kSentinel));
    // Neither stream nor index moved.
    ASSERT_EQ(sequential->ReadNext(nullptr, failed, false), 0);
    ExpectTones(failed, kFrames);
    EXPECT_EQ(link->Acquisitions().size(), 1u);
  }
}

// ---- Blocks that do not fit ----

// ---- Checked reads ----

// ReadAtPosition answers 0 whatever happened; the checked read is the same read with its
// true result, and a failed read is kept for nothing: asked again, the block is rendered.
TEST_F(SourceAudioTest, TheCheckedReadTellsEveryFailureAndAFailedBlockIsRenderedWhenAskedAgain) {
  const struct {
    const char* name;
    bool acquisition;  // else the block render fails
    CallFault fault;
  } cases[] = {
      {"acquisition: failed status", true, {veyra::kConnectionStatus_Failed, false, false}},
      {"acquisition: no renderer", true, {0, true, false}},
      {"block: failed status", false, {veyra::kConnectionStatus_Failed, false, false}},
      {"block: none", false, {0, true, false}},
      {"block: null data", false, {0, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    auto buffer = Filled(2, kFrames);
    ASSERT_EQ(CheckedReadAt(buffer, 0), 0);
    ExpectTones(buffer, 0);
    // A jump for a failing acquisition, a continuation for a failing block.
    const std::int64_t position = c.acquisition ? 20000 : kFrames;
    // Both forms of the read meet the same fault at the same position. The second meets it only
    // because the first failed read left no kept block that could answer instead.
    for (const bool checkedRead : {false, true}) {
      SCOPED_TRACE(checkedRead ? "checked read" : "ReadAtPosition");
      if (c.acquisition) link->FailAcquisitions(c.fault); else link->FailRenders(c.fault);
      auto failed = Filled(2, kFrames);
      EXPECT_EQ(checkedRead ? CheckedReadAt(failed, position) : ReadAt(failed, position),
                checkedRead ? Zyl::kResult_Failure : Zyl::kResult_Success);
      EXPECT_TRUE(AllEqual(failed, kSentinel)) << "nothing written";
    }
    // Taken after the faults, because renders that fail may have been counted too; only the
    // difference of one matters.
    const int rendersBefore = link->RenderCalls();
    auto again = Filled(2, kFrames);
    ASSERT_EQ(CheckedReadAt(again, position), 0);
    EXPECT_EQ(link->RenderCalls(), rendersBefore + 1) << "the failed block is not served from the last block";
    ExpectTones(again, position);
  }
}

TEST_F(SourceAudioTest, AtAndPastTheClipsEndTheCheckedReadIsTheEndOfTheSoundNotAFailure) {
  AudioDescription description;
  description.duration = nuvmediatypes::RatioTime(5 * kFrames / 2, 48000);  // two and a half blocks
  Open(description);
  auto buffer = Filled(2, kFrames);
  for (std::int64_t block = 0; block < 3; ++block) ASSERT_EQ(CheckedReadAt(buffer, block * kFrames), 0);
  EXPECT_EQ(link->LiveRenderers(), 0) << "the stream ended at the clip's end";
  // Samples 2560, 3072 and 102400: the exact end, where the stream's index stands, a position just
  // past it and one far beyond. The last two do not continue the index, so the end must be
  // recognised for jumps as well.
  const std::int64_t ends[] = {5 * kFrames / 2, 3 * kFrames, 100 * kFrames};
  for (const std::int64_t sample : ends) {
    SCOPED_TRACE("sample " + std::to_string(sample));
    auto past = Filled(2, kFrames);
    EXPECT_EQ(CheckedReadAt(past, sample), 0);
    EXPECT_TRUE(AllEqual(past, kSentinel)) << "nothing written past the end";
  }
}

TEST_F(SourceAudioTest, EveryDeliveredBlockIsReleasedOnceAndNotifiedOnce) {
  Open();
  auto buffer = Filled(2, kFrames);
  for (std::int64_t block = 0; block < 3; ++block) ASSERT_EQ(ReadAt(buffer, block * kFrames), 0);
  // A fourth block, delivered with no bytes. It must be fetched and released like the others, but
  // it writes nothing, so the buffer's count stays at 3.
  link->DeliverNext({});
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, false), 0);
  for (const auto& block : link->Blocks()) {
    EXPECT_EQ(block->Gets(), 1);
    EXPECT_EQ(block->Releases(), 1);
  }
  EXPECT_EQ(link->Blocks().size(), 4u);
  EXPECT_EQ(buffer.GetWrittenCount(), 3u);
}

TEST_F(SourceAudioTest, ABlockOfSizeZeroWritesNothingAndLeavesTheIndex) {
  Open();
  auto buffer = Filled(2, kFrames);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  link->DeliverNext({});
  auto empty = Filled(2, kFrames);
  // An empty block is no failure: the code is 0, unlike the failed renders above.
  EXPECT_EQ(sequential->ReadNext(nullptr, empty, false), 0);
  EXPECT_TRUE(AllEqual(empty, kSentinel));
  EXPECT_EQ(empty.GetWrittenCount(), 0u);
  // The index still stands at 1024 after the empty block, so this read continues the same stream
  // and no second acquisition follows.
  ASSERT_EQ(ReadAt(empty, kFrames), 0);
  ExpectTones(empty, kFrames);
  EXPECT_EQ(link->Acquisitions().size(), 1u);
}

// L and R of frame i, recognisable wherever they land.
float Left(std::size_t i) { return 1000.0f + float(i); }
// Negative where Left is positive, so a swapped channel shows by its sign and a shifted frame by
// its amount.
float Right(std::size_t i) { return -1000.0f - float(i); }

// Interleaved 32-bit samples, so a stereo frame takes 8 bytes. Extra bytes below 8 make a partial
// frame: StereoBytes(3, 5) is 29 bytes and holds three whole frames.
std::vector<std::uint8_t> StereoBytes(std::size_t frames, std::size_t extraBytes = 0) {
  auto bytes = audiotest::InterleavedBytes(frames, 2, [](std::size_t i, std::size_t c) { return c == 0 ? Left(i) : Right(i); });
  bytes.resize(bytes.size() + extraBytes, 0xAB);
  return bytes;
}

// A raw block against a buffer of another shape. Frames written and frames advanced are kept apart
// because they differ once the buffer is the smaller one.
struct BlockCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint32_t bufferChannels;
  std::uint32_t bufferFrames;
  std::size_t framesWritten;   // into every channel the buffer and the layout share
  std::int64_t indexAdvance;  // the frames the block holds
};

TEST_F(SourceAudioTest, BlocksThatDoNotFitWriteOnlyWholeFramesInsideTheBuffer) {
  // With 40 frames for a buffer of 8, eight are written but the index moves by 40: the surplus is
  // skipped, not handed out later. A buffer without frames likewise still moves the index by 8.
  const BlockCase cases[] = {
      {"fits", StereoBytes(8), 2, 8, 8, 8},
      {"a partial frame at the end", StereoBytes(3, 5), 2, 8, 3, 3},
      {"less than one frame", StereoBytes(0, 7), 2, 8, 0, 0},
      {"more frames than the buffer", StereoBytes(40), 2, 8, 8, 40},
      {"more frames and a partial one", StereoBytes(40, 4), 2, 8, 8, 40},
      {"a buffer with one channel", StereoBytes(8), 1, 8, 8, 8},
      {"a buffer with more channels", StereoBytes(8), 3, 8, 8, 8},
      {"a buffer without frames", StereoBytes(8), 2, 0, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioDescription description;
    // A duration of 100 seconds keeps the end of the clip away from these reads.
    description.duration = 100;
    Open(description);
    link->DeliverNext(c.bytes);
    auto buffer = Filled(c.bufferChannels, c.bufferFrames);
    ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
    for (std::uint32_t ch = 0; ch < c.bufferChannels; ++ch) {
      for (std::uint32_t i = 0; i < c.bufferFrames; ++i) {
        // The content is stereo, so channels from the third on keep the sentinel, as do frames
        // beyond those written.
        const float expected = ch >= 2 || i >= c.framesWritten ? kSentinel : ch == 0 ? Left(i) : Right(i);
        ASSERT_EQ(buffer[ch][i], expected) << "channel " << ch << " frame " << i;
      }
    }
    // The stream moved by the block's frames: a read there continues it.
    const std::size_t rendersBefore = static_cast<std::size_t>(link->RenderCalls());
    auto next = Filled(2, kFrames);
    ASSERT_EQ(ReadAt(next, c.indexAdvance), 0);
    // A block of less than one frame leaves the index at 0, and a read at 0 opens a stream anew
    // even then, hence two acquisitions. In the other cases the read continues the first stream.
    EXPECT_EQ(link->Acquisitions().size(), c.indexAdvance == 0 ? 2u : 1u);
    // Exactly one more render: the read was answered by the server and not from the kept block,
    // whose shape differs.
    EXPECT_EQ(static_cast<std::size_t>(link->RenderCalls()), rendersBefore + 1);
  }
}

TEST_F(SourceAudioTest, AMonoBlockLargerThanTheBufferIsCutAtItsEnd) {
  AudioDescription description;
  description.layout = MakeChannelLayout({0});
  Open(description);
  // 64 frames for a buffer of 16. Mono data is copied as one run of bytes, so the copy's length
  // has to be limited by the buffer as well as by the block.
  link->DeliverNext(audiotest::InterleavedBytes(64, 1, [](std::size_t i, std::size_t) { return Left(i); }));
  auto buffer = Filled(1, 16);
  ASSERT_EQ(sequential->ReadNext(nullptr, buffer, true), 0);
  for (std::uint32_t i = 0; i < 16; ++i) ASSERT_EQ(buffer[0][i], Left(i));
}

TEST_F(SourceAudioTest, AnEmptyLayoutWithABlockWritesNothingAndFailsCleanly) {
  AudioDescription description;
  description.layout = {};
  Open(description);
  link->DeliverNext(StereoBytes(8));
  auto buffer = Filled(2, 8);
  // With no channels a frame has no size, so the number of frames cannot be worked out from the
  // bytes. The read must fail without dividing by it.
  EXPECT_EQ(sequential->ReadNext(nullptr, buffer, true), Zyl::kResult_Failure);
  EXPECT_TRUE(AllEqual(buffer, kSentinel));
  link->DeliverNext(StereoBytes(8));
  EXPECT_EQ(ReadAt(buffer, 100), 0);
  EXPECT_TRUE(AllEqual(buffer, kSentinel));
  // Blocks that could not be used are still given back to the server, once each.
  for (const auto& block : link->Blocks()) EXPECT_EQ(block->Releases(), 1);
}

TEST_F(SourceAudioTest, AbsurdSampleRatesNeitherDivideByZeroNorOverflow) {
  // The values are ticks per sample: zero, a negative one, the smallest positive one and the
  // largest that fits.
  const nuvmediatypes::FrameRate rates[] = {
      nuvmediatypes::FrameRate(0),
      nuvmediatypes::FrameRate(-14700),
      nuvmediatypes::FrameRate(1),
      nuvmediatypes::FrameRate(std::numeric_limits<std::int64_t>::max()),
  };
  for (const auto rate : rates) {
    SCOPED_TRACE("ticks per sample " + std::to_string(rate.Get()));
    AudioDescription description;
    description.rawRate = rate;
    Open(description);
    // Each rate meets position 0, a large tick count and the largest one, where a product or a sum
    // with the rate could leave 64 bits.
    for (const std::int64_t ticks : {std::int64_t(0), std::int64_t(1) << 40, std::numeric_limits<std::int64_t>::max()}) {
      link->DeliverNext(StereoBytes(8));
      auto buffer = Filled(2, 8);
      EXPECT_EQ(audio->ReadAtPosition(nullptr, buffer, TickTime(ticks)), 0);
      // The delivered block is written whatever the rate; the rate bears on positions, not on the
      // samples.
      EXPECT_EQ(buffer[0][0], Left(0));
      link->DeliverNext(StereoBytes(8));
      const Zyl::ResultCode next = sequential->ReadNext(nullptr, buffer, false);
      // Both codes are accepted, because with such rates the index may or may not count as past
      // the end. What matters is that the call returns one of them.
      EXPECT_TRUE(next == 0 || next == Zyl::kResult_Failure) << next;
    }
  }
}

// ---- Threads ----

TEST_F(SourceAudioTest, ReadsFromSeveralThreadsAreSerialisedAndEachGetsItsBlock) {
  Open();
  link->AnswerOnThreads();
  // Thread t reads 12 blocks from t * 20000 on. That is 12288 samples, so the ranges do not
  // overlap and a block given to the wrong thread cannot pass.
  constexpr int kThreads = 4;
  constexpr int kReads = 12;
  std::vector<std::jthread> threads;
  // One counter per thread, written by that thread alone and read after the joins, so it needs no
  // lock.
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const AudioDescription d = link->Description();
      for (int r = 0; r < kReads; ++r) {
        const std::int64_t first = std::int64_t(t) * 20000 + std::int64_t(r) * kFrames;
        Velm::AudioBuffer buffer(2, kFrames);
        // The threads keep moving the one stream away from each other, so a read may continue it
        // or restart it. The result code says nothing about failure here; the samples are what is
        // checked.
        audio->ReadAtPosition(nullptr, buffer, At(first));
        for (std::uint32_t i = 0; i < kFrames; ++i)
          if (buffer[0][i] != d.Tone(0, first + i) || buffer[1][i] != d.Tone(1, first + i)) {
            ++wrong[t];
            break;
          }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST_F(SourceAudioTest, AReadWaitingForTheServerHoldsNoSourceLock) {
  Open();
  auto hold = std::make_shared<nuvcore::threads::Gate>(false);
  link->HoldRendersOn(hold);
  Velm::AudioBuffer buffer(2, kFrames);
  std::jthread reader([&] { audio->ReadAtPosition(nullptr, buffer, At(0)); });
  // From here on the reader is known to be waiting at the server, so the calls below really run
  // during its wait.
  link->WaitForHeldRenders(1);
  // The source lock is free while the read waits.
  EXPECT_EQ(audio->GetChannelType(), 1);
  source->SetUsePreviewFiles(true);
  EXPECT_TRUE(source->GetUsePreviewFiles());
  hold->Open();
  reader.join();
  ExpectTones(buffer, 0);
}

}  // namespace
