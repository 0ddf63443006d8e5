// The sound of an edit: each clip's media at the sequence's rate, cut to its span
// sample-exactly, resampled where its rate differs, mono on both channels of a stereo
// sequence, clips summed, silence elsewhere; the same samples in order and at random.
#include <cmath>
#include <numbers>

#include "MediaFixture.h"
#include "TraceCapture.h"

namespace mediatest {
namespace {

using veyra::mediareader::SoundOutcome;
using veyra::mediareader::SoundTarget;

const RatioTime kNtsc(30000, 1001);

std::vector<float> Mix(MediaReader& reader, const MediaEdit& edit, std::int64_t first, std::uint32_t frames, std::uint32_t channels = 2,
                       std::int64_t rate = 48000, SoundOutcome* outcome = nullptr) {
  std::vector<float> samples(std::size_t(frames) * channels, 99.0f);
  SoundTarget target;
  target.samples = samples.data();
  target.channels = channels;
  target.firstSample = first;
  target.frames = frames;
  target.sampleRate = RatioTime(rate);
  const SoundOutcome result = reader.MixSound(edit, target);
  if (outcome) *outcome = result;
  return samples;
}

MediaEdit SoundEdit(RatioTime frameRate, std::vector<std::vector<EditClip>> tracks) {
  MediaEdit edit;
  edit.frameRate = frameRate;
  for (auto& clips : tracks) edit.audio.push_back({std::move(clips)});
  return edit;
}

std::string Tone(const std::string& name, std::int32_t rate, std::vector<double> frequencies, RatioTime seconds = RatioTime(2)) {
  SampleSound sound;
  sound.rate = rate;
  sound.frequencies = std::move(frequencies);
  sound.amplitude = 0.5;
  sound.seconds = seconds;
  return SoundFile(name, sound);
}

// The clip: from sequence frame 10 (of 30000/1001) for 45 frames, from media frame 6 of
// 25 (0.24 s into the media).
EditClip ToneClip(const std::string& file) {
  EditClip clip = Clip(file, 10, 55, RatioTime(6), RatioTime(25));
  clip.out = RatioTime(6 + 37);
  return clip;
}

// Sequence sample s of the clip plays the tone at media time 0.24 + s / 48000 - 10 x
// 1001 / 30000 s; the first sample is the one at or after the clip's start time.
constexpr std::int64_t kFirstSample = 16016;  // 10 x 1001 / 30000 x 48000 = 16016 exactly
double ToneAt(std::int64_t s, double frequency) {
  const double mediaTime = 0.24 + double(s) / 48000.0 - 10.0 * 1001.0 / 30000.0;
  return 0.5 * std::sin(2.0 * std::numbers::pi * frequency * mediaTime);
}

// A 44.1 kHz tone in a 48 kHz sequence: each sample is the tone at its time, within the
// resampler's and 16-bit error (the clip's start falls on whole samples of both rates:
// 16016 of 48 kHz, media sample 10584 of 44.1 kHz); silence outside.
TEST(EditSoundTest, A441kHzToneIsResampledToItsTimeInA48kHzSequence) {
  const double frequency = 1000.0;
  const MediaEdit edit = SoundEdit(kNtsc, {{ToneClip(Tone("tone-44100.wav", 44100, {frequency}))}});
  // The clip ends at its out point: 37 clip frames of 25 after its start.
  const std::int64_t end = kFirstSample + 37 * 48000 / 25;
  MediaReader reader;
  const std::vector<float> samples = Mix(reader, edit, 0, std::uint32_t(end + 2000));
  const double tolerance = 1e-3;
  double worst = 0;
  for (std::int64_t s = 0; s < end + 2000; ++s) {
    const float left = samples[std::size_t(s) * 2], right = samples[std::size_t(s) * 2 + 1];
    ASSERT_EQ(left, right) << "sample " << s << ": a mono clip sounds the same on both channels";
    if (s < kFirstSample || s >= end) {
      ASSERT_EQ(left, 0.0f) << "sample " << s << " is outside the clip";
      continue;
    }
    worst = std::max(worst, std::abs(double(left) - ToneAt(s, frequency)));
  }
  EXPECT_LT(worst, tolerance);
  EXPECT_NE(samples[std::size_t(kFirstSample) * 2], 0.0f) << "the clip's first sample sounds";
}

// Blocks of any size, in order or jumped to, give the same samples.
TEST(EditSoundTest, BlocksInOrderAndAtRandomAgree) {
  const MediaEdit edit = SoundEdit(kNtsc, {{ToneClip(Tone("tone-44100.wav", 44100, {1000.0}))}});
  MediaReader whole, blocks;
  const std::vector<float> reference = Mix(whole, edit, 0, 100000);
  for (const auto& [first, frames] : std::vector<std::pair<std::int64_t, std::uint32_t>>{
           {50000, 4096}, {16000, 100}, {16100, 1601}, {17701, 1602}, {90000, 10000}, {20000, 1}, {20001, 3000}, {0, 16020}}) {
    SCOPED_TRACE("block at " + std::to_string(first));
    const std::vector<float> block = Mix(blocks, edit, first, frames);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
      ASSERT_NEAR(block[i], reference[std::size_t(first) * 2 + i], 1e-4) << "value " << i;
  }
}

// At the media's own rate the samples are the media's, from the whole sample at the clip's
// time on; the clip's span is cut sample-exactly at both ends.
TEST(EditSoundTest, AtTheMediaRateSamplesAreTheMediasAndCutExactly) {
  const MediaEdit edit = SoundEdit(kNtsc, {{ToneClip(Tone("tone-48000-stereo.wav", 48000, {500.0, 750.0}))}});
  const std::int64_t end = kFirstSample + 37 * 48000 / 25;
  MediaReader reader;
  const std::vector<float> samples = Mix(reader, edit, kFirstSample - 10, std::uint32_t(end - kFirstSample + 20));
  for (std::int64_t s = kFirstSample - 10; s < end + 10; ++s) {
    const float* at = samples.data() + std::size_t(s - (kFirstSample - 10)) * 2;
    if (s < kFirstSample || s >= end) {
      ASSERT_TRUE(at[0] == 0.0f && at[1] == 0.0f) << "sample " << s << " is outside the clip";
      continue;
    }
    // Media sample 0.24 x 48000 + (s - 16016) = 11520 + s - 16016, as 16-bit PCM.
    const std::int64_t media = 11520 + s - kFirstSample;
    for (int c = 0; c < 2; ++c) {
      const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * (c == 0 ? 500.0 : 750.0) * double(media) / 48000.0);
      ASSERT_EQ(at[c], float(std::lround(tone * 32767.0)) / 32768.0f) << "sample " << s << " channel " << c;
    }
  }
}

// Two tracks sum; where neither has a clip there is silence; a mono sequence hears the
// mean of a stereo clip's two channels.
TEST(EditSoundTest, TracksSumAndAMonoSequenceHearsTheMeanOfStereo) {
  const std::string low = Tone("low-48000.wav", 48000, {200.0}), high = Tone("high-48000-stereo.wav", 48000, {300.0, 400.0});
  const MediaEdit edit = SoundEdit(RatioTime(25), {{Clip(low, 0, 10, RatioTime(0), RatioTime(25))},
                                                   {Clip(high, 5, 15, RatioTime(0), RatioTime(25))}});
  MediaReader reader;
  const std::vector<float> stereo = Mix(reader, edit, 0, 48000 * 16 / 25);
  const std::vector<float> mono = Mix(reader, edit, 0, 48000 * 16 / 25, 1);
  auto pcm = [](double frequency, std::int64_t sample) {
    return float(std::lround(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(sample) / 48000.0) * 32767.0)) / 32768.0f;
  };
  for (std::int64_t s = 0; s < 48000 * 16 / 25; s += 7) {
    SCOPED_TRACE("sample " + std::to_string(s));
    const bool first = s < 48000 * 10 / 25, second = s >= 48000 * 5 / 25 && s < 48000 * 15 / 25;
    const std::int64_t intoSecond = s - 48000 * 5 / 25;
    const float left = (first ? pcm(200, s) : 0.0f) + (second ? pcm(300, intoSecond) : 0.0f);
    const float right = (first ? pcm(200, s) : 0.0f) + (second ? pcm(400, intoSecond) : 0.0f);
    EXPECT_FLOAT_EQ(stereo[std::size_t(s) * 2], left);
    EXPECT_FLOAT_EQ(stereo[std::size_t(s) * 2 + 1], right);
    const float meanOfHigh = second ? 0.5f * (pcm(300, intoSecond) + pcm(400, intoSecond)) : 0.0f;
    EXPECT_FLOAT_EQ(mono[std::size_t(s)], (first ? pcm(200, s) : 0.0f) + meanOfHigh);
  }
}

// A clip whose sound cannot be read is silent, said once, and the other clips sound.
TEST(EditSoundTest, AnOfflineClipIsSilentAndTheOthersSound) {
  const std::string good = Tone("low-48000.wav", 48000, {200.0});
  const std::string missing = MediaFolder::Get().PathOf("no-such-sound.wav");
  const MediaEdit edit = SoundEdit(RatioTime(25), {{Clip(good, 0, 10, RatioTime(0), RatioTime(25))},
                                                   {Clip(missing, 0, 10, RatioTime(0), RatioTime(25))}});
  testtrace::TraceCapture trace({{"VeyraRenderServer", 0}}, testtrace::TraceCapture::StandardError::Silence);
  MediaReader reader;
  MediaReader alone;
  for (std::int64_t first = 0; first < 19200; first += 4800) {
    SoundOutcome outcome;
    const std::vector<float> mixed = Mix(reader, edit, first, 4800, 2, 48000, &outcome);
    ASSERT_EQ(outcome.offline.size(), 1u);
    EXPECT_EQ(outcome.offline[0].file, missing);
    const std::vector<float> only = Mix(alone, SoundEdit(RatioTime(25), {{Clip(good, 0, 10, RatioTime(0), RatioTime(25))}}), first, 4800);
    EXPECT_EQ(mixed, only);
  }
  std::size_t lines = 0;
  for (const std::string& line : trace.Lines()) lines += line.find(missing) != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1u);
}

// A jump lands on the media's own sample in every container, also where the container
// keeps its packets' times in milliseconds (Matroska: 48 samples a tick at 48 kHz, and 1
// tick is 44.1 samples at 44.1 kHz), not only where it counts them in samples (MOV, WAV).
TEST(EditSoundTest, AJumpLandsOnTheSampleInEveryContainer) {
  for (const char* container : {"wav", "mov", "mkv", "nut"}) {
    for (const std::int32_t rate : {48000, 44100}) {
      SCOPED_TRACE(std::string(container) + " at " + std::to_string(rate) + " Hz");
      const std::string file = Tone("jumps-" + std::to_string(rate) + "." + container, rate, {500.0, 750.0}, RatioTime(3));
      // Clip frame 0 of 25 is media sample 0: sequence sample s is media sample s.
      const MediaEdit edit = SoundEdit(RatioTime(25), {{Clip(file, 0, 75, RatioTime(0), RatioTime(25))}});
      MediaReader reader;
      // Forward and back, far and near, none on a block of the media.
      for (const std::int64_t first : {std::int64_t(70001), std::int64_t(1237), std::int64_t(130003), std::int64_t(64999),
                                       std::int64_t(30011), std::int64_t(100)}) {
        constexpr std::uint32_t kFrames = 700;
        const std::vector<float> samples = Mix(reader, edit, first, kFrames, 2, rate);
        for (std::uint32_t i = 0; i < kFrames; ++i)
          for (int c = 0; c < 2; ++c) {
            const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * (c == 0 ? 500.0 : 750.0) * double(first + i) / double(rate));
            ASSERT_EQ(samples[std::size_t(i) * 2 + std::size_t(c)], float(std::lround(tone * 32767.0)) / 32768.0f)
                << "a jump to sample " << first << ": sample " << first + i << " channel " << c;
          }
      }
    }
  }
}

// A clip's span of more than 2^31 samples: positions stay exact far into it.
TEST(EditSoundTest, PositionsStayExactPastTwoToThe31Samples) {
  const std::string file = Tone("tone-48000-long.wav", 48000, {250.0});
  // The clip starts 13 hours into the sequence (2^31 samples is 12.4 hours at 48 kHz).
  const std::int64_t start = 13 * 3600 * 25;
  const MediaEdit edit = SoundEdit(RatioTime(25), {{Clip(file, start, start + 25, RatioTime(0), RatioTime(25))}});
  MediaReader reader;
  const std::int64_t first = std::int64_t(13) * 3600 * 48000;
  ASSERT_GT(first, std::int64_t(1) << 31);
  const std::vector<float> samples = Mix(reader, edit, first - 100, 1000);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(samples[std::size_t(i) * 2], 0.0f) << "before the clip";
  for (int i = 100; i < 1000; ++i) {
    const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 250.0 * double(i - 100) / 48000.0);
    ASSERT_EQ(samples[std::size_t(i) * 2], float(std::lround(tone * 32767.0)) / 32768.0f) << "sample " << i;
  }
}

}  // namespace
}  // namespace mediatest
