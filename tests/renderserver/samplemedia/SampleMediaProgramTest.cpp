// veyra-sample-media, the program the host tool's demo has its media written with: the
// files it writes read back through the media reader as the pictures and tone it was
// asked for, and a command it cannot carry out ends non-zero, says why and writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "HostRun.h"
#include "MediaEdits.h"

namespace {

using hostrun::RunShell;
using hostrun::TestFolder;
using mediatest::Clip;
using mediatest::Frame;
using mediatest::VideoEdit;
using nuvmediatypes::RatioTime;
using veyra::mediareader::MediaEdit;
using veyra::mediareader::MediaReader;
using veyra::mediareader::PictureOutcome;
using veyra::mediareader::SoundTarget;

// The binary's path is a string literal joined in by the preprocessor, and its single quotes keep
// it one shell word. The arguments reach the shell as they are, so a caller must quote paths
// itself, as the tests do with `folder.Quoted`.
hostrun::RunResult RunSampleMedia(const std::string& arguments) { return RunShell("'" VEYRA_SAMPLE_MEDIA_BINARY "' " + arguments); }

TEST(SampleMediaProgramTest, AVideoShowsEachFrameItsIndexAndEndsWithItsLastFrame) {
  const TestFolder folder;
  const auto written = RunSampleMedia("video " + folder.Quoted("clip.avi") + " --codec mpeg4 --size 96x54 --rate 24000/1001 --frames 14 --numbered");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out + written.err, "");
  const RatioTime rate(24000, 1001);
  // The clip is 15 frames long over a file of 14, so edit frame 14 lies inside the clip but past
  // the media's end. Edit and clip share one rate, which makes edit frame n media frame n.
  const MediaEdit edit = VideoEdit(rate, {{Clip((folder / "clip.avi").string(), 0, 15, RatioTime(0), rate)}});
  MediaReader reader;
  Frame frame(96, 54);
  // The order mixes a jump to the last frame, a jump back, a step to the next frame and another
  // jump back, so both seeking and reading on are covered.
  for (const std::int64_t n : {0, 13, 5, 6, 1}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << outcome.reason;
    EXPECT_EQ(frame.Index(), n);
  }
  EXPECT_EQ(reader.RenderPicture(edit, 14, frame.Target()).shown, PictureOutcome::Shown::Offline) << "a 15th frame";
}

TEST(SampleMediaProgramTest, ASoundIsItsToneOnEachChannelForItsSeconds) {
  const TestFolder folder;
  const auto written = RunSampleMedia("sound " + folder.Quoted("tone.wav") + " --rate 44100 --tones 440,1000 --amplitude 0.25 --seconds 1/2");
  ASSERT_EQ(written.status, 0) << written.err;
  MediaEdit edit;
  // 30 frames at 30 a second make a one-second clip over half a second of sound: the silence
  // checked below comes from the file's end, not the clip's.
  edit.audio.push_back({{Clip((folder / "tone.wav").string(), 0, 30, RatioTime(0), RatioTime(30))}});
  MediaReader reader;
  // The last 100 samples of the tone and 100 of silence after it.
  std::vector<float> samples(200 * 2, 1.0f);
  SoundTarget target;
  // The buffer is interleaved, two floats per sample frame, and prefilled with 1.0. A sample the
  // mix left unwritten would therefore fail, as no expected value exceeds 0.25.
  target.samples = samples.data();
  target.sampleRate = RatioTime(44100);
  // Half a second at 44100 is 22050 samples, so the window covers 21950 to 22149 and the tone
  // stops at i = 100.
  target.firstSample = 22050 - 100;
  target.frames = 200;
  // Running past the end of a sound is not reported as offline, unlike the 15th video frame above.
  ASSERT_TRUE(reader.MixSound(edit, target).offline.empty());
  for (std::size_t i = 0; i < 200; ++i)
    for (std::size_t c = 0; c < 2; ++c) {
      // Time counts from the start of the file, not of the window, so a tone with the wrong
      // starting phase fails too.
      const double t = double(target.firstSample + std::int64_t(i)) / 44100.0;
      const double expected = i < 100 ? 0.25 * std::sin(2 * std::numbers::pi * (c == 0 ? 440.0 : 1000.0) * t) : 0.0;
      ASSERT_NEAR(samples[i * 2 + c], expected, 1e-4) << "sample " << target.firstSample + std::int64_t(i) << " channel " << c;
    }
}

struct Refusal {
  const char* name;
  const char* arguments;  // FILE stands for the file it was told to write
  // 2 where the command line itself is refused, 1 where the file cannot be written.
  int status;
  // A part of the message expected on standard error.
  const char* said;
};

class SampleMediaRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(SampleMediaRefusalTest, EndsNonZeroSaysWhyAndWritesNothing) {
  const TestFolder folder;
  std::string arguments = GetParam().arguments;
  // Only the first FILE is replaced, and "NoFile" has none. Text right after it, as in
  // "NoSuchFolder", joins the quoted path into one shell word.
  if (const auto at = arguments.find("FILE"); at != std::string::npos) arguments.replace(at, 4, folder.Quoted("out.mkv"));
  const auto run = RunSampleMedia(arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  // `rfind` from position 0 can match only at the start, so this checks that the message begins
  // with the program's name.
  EXPECT_EQ(run.err.rfind("veyra-sample-media: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SampleMediaRefusalTest,
    ::testing::Values(Refusal{"NoFile", "video", 2, "which kind of file"},
                      Refusal{"UnknownKind", "picture FILE", 2, "the kind of file is video or sound, not 'picture'"},
                      Refusal{"UnknownCodec", "video FILE --codec h264", 2, "--codec is ffv1, ffv1-yuv420 or mpeg4, not 'h264'"},
                      Refusal{"SizeWithoutHeight", "video FILE --size 320", 2, "--size is WIDTHxHEIGHT"},
                      Refusal{"ZeroRate", "video FILE --rate 0/1", 2, "--rate takes a whole number from 1"},
                      Refusal{"RateTooHigh", "video FILE --rate 2000", 2, "--rate takes at most 1000"},
                      Refusal{"NoFrames", "video FILE --frames 0", 2, "--frames takes a whole number from 1"},
                      Refusal{"SoundOptionForVideo", "video FILE --tones 440", 2, "unknown option --tones"},
                      Refusal{"ValueMissing", "sound FILE --seconds", 2, "--seconds needs a value"},
                      Refusal{"LoudTone", "sound FILE --amplitude 1.5", 2, "--amplitude takes a number from 0"},
                      Refusal{"NoSuchFolder", "video FILE/../missing/out.mkv", 1, "missing/out.mkv: the file cannot be written"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
