// Conformed audio: the clip's own rate passes through bit for bit; another rate is
// resampled keeping frequency and phase; restarts give the samples a continued read gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "FakeClipAudio.h"
#include "Ketl/ConformedAudioSourceFile.h"
#include "Ketl/ImportedAudioSource.h"
#include "Quor/ISource.h"

namespace nmt = nuvmediatypes;
using mediatest::FakeClipAudio;

namespace {

// Gives an empty reference when the clip cannot be conformed; the tests of refusals rely on that.
Zyl::InterfaceRef<Velm::IAudioSourceFile> Conform(const Zyl::InterfaceRef<FakeClipAudio>& clip, std::int64_t rate) {
  return Ketl::ConformedAudioSourceFile::Create(clip->AsAudio(), Quor::BinaryData(), nmt::FrameRate::FromRate(rate),
                                                u"Clip", nuvcore::utility::Guid::CreateUnique(),
                                                nuvcore::utility::Guid::CreateUnique(), u"/media/clip.splx", 0,
                                                nuvcore::utility::ImmutableString("station"));
}

// Reads `frames` frames from `start` in pieces of `piece` frames.
Velm::AudioBuffer ReadAll(Velm::IAudioSourceFile& file, std::int64_t start, std::uint32_t frames, std::uint32_t piece) {
  Velm::AudioBuffer all(file.GetNumChannels(), frames);
  for (std::uint32_t done = 0; done < frames; done += piece) {
    // The last piece is cut to what is left: 44100 frames in pieces of 1024 are 43 full pieces and
    // one of 68.
    Velm::AudioBuffer part(file.GetNumChannels(), std::min(piece, frames - done));
    EXPECT_EQ(file.ReadSamples(start + done, part), Zyl::kResult_Success);
    for (std::uint32_t c = 0; c < file.GetNumChannels(); ++c) {
      // Copied channel by channel because the buffers are planar; a piece's samples are contiguous
      // only within one channel.
      std::memcpy(all[c] + done, part[c], part.GetBufferSize() * sizeof(float));
    }
  }
  return all;
}

TEST(ConformedAudioSourceFile, AtTheClipsRateHandsSamplesThroughUnchanged) {
  auto clip = FakeClipAudio::Create(48000, {440.0, 660.0}, 1.0);
  auto file = Conform(clip, 48000);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSampleCount(), 48000);
  EXPECT_EQ(file->GetNumChannels(), 2u);

  // Odd pieces cross the clip's block boundaries.
  const Velm::AudioBuffer all = ReadAll(*file, 0, 48000, 1000);
  for (std::uint32_t c = 0; c < 2; ++c) {
    for (std::int64_t i = 0; i < 48000; ++i) {
      // Compares the bits and not the values, since == would let 0.0 pass for -0.0.
      const float expected = clip->At(c, i);
      ASSERT_EQ(std::memcmp(&all[c][i], &expected, sizeof(float)), 0) << "channel " << c << " sample " << i;
    }
  }
}

TEST(ConformedAudioSourceFile, GivesSilenceOutsideTheClip) {
  auto clip = FakeClipAudio::Create(48000, {440.0}, 0.1);
  auto file = Conform(clip, 48000);
  Velm::AudioBuffer buffer(1, 200);
  // A value other than zero where silence is due, so the test fails if the read merely skips the
  // frames outside the clip.
  buffer[0][0] = 9.0f;
  // A negative start is allowed: 100 frames lie before the clip, and its sample 0 lands at index
  // 100.
  ASSERT_EQ(file->ReadSamples(-100, buffer), Zyl::kResult_Success);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer[0][i], 0.0f);
  for (int i = 100; i < 200; ++i) EXPECT_EQ(buffer[0][i], clip->At(0, i - 100));

  buffer[0][199] = 9.0f;
  // The clip has 0.1 s x 48000 = 4800 samples, so this read gets the last 50 and then 150 frames
  // of silence, and still succeeds.
  ASSERT_EQ(file->ReadSamples(4800 - 50, buffer), Zyl::kResult_Success);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(buffer[0][i], clip->At(0, 4750 + i));
  for (int i = 50; i < 200; ++i) EXPECT_EQ(buffer[0][i], 0.0f);
}

TEST(ConformedAudioSourceFile, ResamplingKeepsFrequencyAndPhase) {
  const double kTone = 1000.0;
  // Two different tones, one per channel, so swapped or mixed channels would show as errors.
  auto clip = FakeClipAudio::Create(48000, {kTone, 3000.0}, 1.0);
  auto file = Conform(clip, 44100);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSampleCount(), 44100);
  EXPECT_EQ(file->GetSampleRate(), nmt::FrameRate::FromRate(44100));

  const Velm::AudioBuffer all = ReadAll(*file, 0, 44100, 1024);
  double worst[2] = {0.0, 0.0};
  // Away from the clip's two ends, where the filter sees the silence around it.
  for (std::int64_t i = 200; i < 44100 - 200; ++i) {
    // The expected tone is computed directly at 44100, at the same index. A delay left in by the
    // resampler would therefore show up just as a wrong amplitude or frequency would.
    worst[0] = std::max(worst[0], std::abs(all[0][i] - FakeClipAudio::Sample(kTone, 44100, i)));
    worst[1] = std::max(worst[1], std::abs(all[1][i] - FakeClipAudio::Sample(3000.0, 44100, i)));
  }
  // libsoxr's error here is about 2e-7, the precision of floats near 1; a drop in the
  // resampler's quality goes well past this bound.
  EXPECT_LT(worst[0], 1e-6);
  EXPECT_LT(worst[1], 1e-6);
}

TEST(ConformedAudioSourceFile, ARestartGivesTheSamplesOfAContinuedRead) {
  auto clip = FakeClipAudio::Create(48000, {1000.0}, 2.0);
  auto continuous = Conform(clip, 44100);
  // Two seconds at 44100 are 88200 samples, read front to back without a gap to serve as the
  // reference.
  const Velm::AudioBuffer all = ReadAll(*continuous, 0, 88200, 4096);

  auto jumping = Conform(clip, 44100);
  // Jumps in both directions, near and far. From 70000 the read ends at 70300, so 70500 skips only
  // 200 frames, and 88100 runs 200 frames past the end.
  const std::int64_t starts[] = {50000, 123, 70000, 70500, 10, 88100};
  for (std::int64_t start : starts) {
    SCOPED_TRACE(start);
    Velm::AudioBuffer part(1, 300);
    ASSERT_EQ(jumping->ReadSamples(start, part), Zyl::kResult_Success);
    for (std::int64_t i = 0; i < 300; ++i) {
      // Beyond the last sample the reference has nothing to index, and silence is expected.
      const float expected = start + i < 88200 ? all[0][start + i] : 0.0f;
      ASSERT_NEAR(part[0][i], expected, 1e-5) << "sample " << start + i;
    }
  }
}

TEST(ConformedAudioSourceFile, ReadsFromSeveralThreadsAreSerialised) {
  auto clip = FakeClipAudio::Create(48000, {1000.0}, 1.0);
  auto reference = Conform(clip, 44100);
  // Read by one thread from a separate source, before the others start, so it is free of any
  // interference.
  const Velm::AudioBuffer expected = ReadAll(*reference, 0, 44100, 4096);

  auto shared = Conform(clip, 44100);
  constexpr int kThreads = 4;
  std::latch start(kThreads);
  // One counter per thread, so the threads can count without a lock; they are checked after the
  // joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread reads its own interleaved pieces, so the stream restarts often.
      for (std::int64_t at = t * 441; at + 441 <= 44100; at += kThreads * 441) {
        // The 44100 frames make 100 pieces of 441, 25 for each thread. A thread's next piece
        // starts 1764 frames after its last, so even a thread running alone does not read on
        // continuously.
        Velm::AudioBuffer part(1, 441);
        shared->ReadSamples(at, part);
        for (std::int64_t i = 0; i < 441; ++i) {
          if (std::abs(part[0][i] - expected[0][at + i]) > 1e-5) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(ConformedAudioSourceFile, ReadsTheClipInContinuingBlocks) {
  auto clip = FakeClipAudio::Create(48000, {440.0}, 1.0);
  auto file = Conform(clip, 48000);
  // The samples are ignored, as only the number of clip reads matters. Eight pieces of 512 fit in
  // one block of 4096; a clip read for each piece would give 94.
  ReadAll(*file, 0, 48000, 512);
  // 48000 samples in blocks of 4096: 12 reads, each block read once.
  EXPECT_EQ(clip->Reads(), 12);
}

TEST(ConformedAudioSourceFile, ReportsAFailingClip) {
  auto clip = FakeClipAudio::Create(48000, {440.0}, 1.0);
  auto file = Conform(clip, 44100);
  // Switched on after the source is made, so it is the read that fails and not the creation.
  clip->FailReads(true);
  Velm::AudioBuffer buffer(1, 256);
  // A leftover value in the buffer, to show that a failed read clears it and does not leave old
  // samples to be played.
  buffer[0][10] = 5.0f;
  EXPECT_LT(file->ReadSamples(1000, buffer), 0);
  EXPECT_EQ(buffer[0][10], 0.0f) << "what could not be read is silence";
}

// The plug-in's ReadAtPosition answers 0 even for a block it could not render; only its
// checked read tells. At the clip's rate and resampled, the failure reaches ReadSamples,
// and once the clip reads again the same span gives what an undisturbed source gives.
TEST(ConformedAudioSourceFile, AFailureOnlyTheCheckedReadTellsFailsTheReadAndIsReadAgainAfterwards) {
  for (const std::int64_t rate : {48000, 44100}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    auto clip = FakeClipAudio::Create(48000, {440.0, 660.0}, 1.0);
    // Makes the clip offer its checked read, the only way this failure can be noticed.
    clip->OfferChecked(true);
    auto file = Conform(clip, rate);
    // Has a clip of its own, so neither the failures nor the read count of the clip under test are
    // touched by it.
    auto reference = Conform(FakeClipAudio::Create(48000, {440.0, 660.0}, 1.0), rate);
    Velm::AudioBuffer buffer(2, 2000);
    // Starts the stream with a good read up to frame 2000, so the failure comes in the middle of a
    // continued read.
    ASSERT_EQ(file->ReadSamples(0, buffer), 0);

    clip->FailReads(true);
    // The span reaches frame 8000, beyond the clip's first block of 4096, so it cannot be served
    // from what the good read already fetched.
    Velm::AudioBuffer failed(2, 6000);
    EXPECT_EQ(file->ReadSamples(2000, failed), Zyl::kResult_Failure);
    const int readsWhileFailing = clip->Reads();

    clip->FailReads(false);
    Velm::AudioBuffer again(2, 6000);
    ASSERT_EQ(file->ReadSamples(2000, again), 0);
    // A rise in the count shows that the failed block was not kept as if it were valid silence.
    EXPECT_GT(clip->Reads(), readsWhileFailing) << "the failed block is read again";
    Velm::AudioBuffer expected(2, 6000);
    ASSERT_EQ(reference->ReadSamples(2000, expected), 0);
    for (std::uint32_t c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < 6000; ++i)
        ASSERT_NEAR(again[c][i], expected[c][i], 1e-6f) << "channel " << c << " frame " << i;
  }
}

TEST(ConformedAudioSourceFile, IsASourceThatKnowsWhatItWasMadeFrom) {
  auto clip = FakeClipAudio::Create(48000, {440.0, 550.0}, 1.5);
  auto file = Ketl::ConformedAudioSourceFile::Create(u"conform text", clip->AsAudio(), Quor::BinaryData("ab", 2),
                                                     nmt::FrameRate::FromRate(32000), u"Clip 01",
                                                     nuvcore::utility::Guid(), nuvcore::utility::Guid(),
                                                     u"/a/b.splx", 0, nuvcore::utility::ImmutableString("s"));
  ASSERT_TRUE(file);
  auto source = file.Query<Quor::ISource>();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->GetDuration(), clip->Duration());
  EXPECT_EQ(source->SourceSlot7().Get(), source.Get());
  EXPECT_EQ(source.Query<Velm::IAudioSourceFile>().Get(), file.Get());
  void* concrete = nullptr;
  // Takes no reference, so the pointer is borrowed and valid only while source or file holds the
  // object.
  ASSERT_EQ(source->QueryInterfaceNoAddRef(Ketl::ConformedAudioSourceFile::kClassID, &concrete), 0);
  // The void pointer has to go back to ISource first and only then down to the class. With several
  // bases, a direct cast from void could give a wrong address.
  const auto* object = static_cast<Ketl::ConformedAudioSourceFile*>(static_cast<Quor::ISource*>(concrete));
  const auto& description = object->GetDescription();
  EXPECT_EQ(object->GetClip().Get(), clip->AsAudio().Get()) << "the clip it reads";
  EXPECT_EQ(description.text, u"conform text");
  EXPECT_EQ(description.data.GetSize(), 2u);
  EXPECT_EQ(file->GetDisplayName(), u"Clip 01");
  EXPECT_EQ(file->GetMediaPath(), u"/a/b.splx");
  EXPECT_EQ(file->GetChannelLayout(), clip->GetChannelLayout());
  // 1.5 s at 32000 is 48000 samples; the clip itself has 72000 at its own rate.
  EXPECT_EQ(file->GetSampleCount(), 48000);
}

TEST(ConformedAudioSourceFile, RefusesWhatCannotBeConformed) {
  auto clip = FakeClipAudio::Create(48000, {440.0}, 1.0);
  EXPECT_FALSE(Conform(clip, 0)) << "invalid rate";
  EXPECT_FALSE(Ketl::ConformedAudioSourceFile::Create({}, {}));
  // Without its source the clip cannot tell its duration, so no sample count can be worked out and
  // the creation is refused.
  clip->SetAnswersSource(false);
  EXPECT_FALSE(Conform(clip, 48000)) << "no duration";
}

TEST(ImportedAudioSource, ReportsItsCreation) {
  auto clip = FakeClipAudio::Create(48000, {440.0}, 1.0);
  Zyl::InterfaceRef<Velm::IAudioSourceFile> out;
  // Reports through a result code and hands the source out by reference, where the conformed
  // file's Create returns it.
  ASSERT_EQ(Ketl::ImportedAudioSource::Create(clip->AsAudio(), {}, nmt::FrameRate::FromRate(48000), out, u"Clip",
                                              {}, {}, u"/a.rzd", 0, {}, false),
            Zyl::kResult_Success);
  ASSERT_TRUE(out);
  Velm::AudioBuffer buffer(1, 10);
  ASSERT_EQ(out->ReadSamples(5, buffer), 0);
  EXPECT_EQ(buffer[0][0], clip->At(0, 5));

  // With no tones the clip has no channels, and such a clip is refused.
  auto silent = FakeClipAudio::Create(48000, {}, 1.0);
  // Starts out holding a valid source, so the last check shows that a failed creation leaves the
  // caller's reference alone.
  Zyl::InterfaceRef<Velm::IAudioSourceFile> untouched = out;
  EXPECT_EQ(Ketl::ImportedAudioSource::Create(silent->AsAudio(), {}, nmt::FrameRate::FromRate(48000), untouched,
                                              u"Clip", {}, {}, u"/a.rzd", 0, {}, false),
            Zyl::kResult_Failure);
  EXPECT_EQ(untouched.Get(), out.Get());
}

}  // namespace
