// A new user's sound: `veyra-host audio` on hand-written link project files writes a
// 32-bit float WAV whose channels carry the documented tones, sample for sample, from
// the asked start to the clip's end (floor(duration x rate) samples), at the clip's rate
// or resampled to an asked one, with the speaker positions of mono and 5.1 layouts; a
// silent clip, a clip shorter than a sample and a start past the end are refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HandWrittenProjects.h"
#include "NewUserSession.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::ProjectFolder;
using integrationtest::ReadWav;
using integrationtest::RunHost;
using integrationtest::Sound;
using integrationtest::ToneError;

// One source of `duration` with the sound `audio`.
std::string OneSound(const std::string& duration, const std::string& audio) {
  return R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
    "name": "S", "duration": )~" +
         duration + ", \"audio\": " + audio + "}]}";
}

const std::vector<double> kSplicaTones = {440, 660, 880, 110, 550, 770};
const std::vector<int> kFivePointOne = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                                        SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
const std::vector<int> kStereo = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};

struct SoundCase {
  const char* name;
  const char* file;
  std::string contents;
  const char* options;
  int channels;
  int rate;
  std::int64_t frames;
  std::int64_t firstSample;
  std::vector<double> tones;  // channel c plays tones[c % count]; empty: silence
  double amplitude;
  std::vector<int> speakers;  // the file's channel map; empty: a plain WAV file without one
};

void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }

const SoundCase kSoundCases[] = {
    {"SplicaFivePointOneOneSecond", "edit.splx", integrationtest::kSplicaProject, "--seconds 1", 6, 48000, 48000, 0,
     kSplicaTones, 0.5, kFivePointOne},
    {"SplicaFromNearTheEnd", "edit.splx", integrationtest::kSplicaProject, "--from 99", 6, 48000, 52800, 99 * 48000,
     kSplicaTones, 0.5, kFivePointOne},
    {"SplicaSecondsCutAtTheEnd", "edit.splx", integrationtest::kSplicaProject, "--from 99 --seconds 5", 6, 48000,
     52800, 99 * 48000, kSplicaTones, 0.5, kFivePointOne},
    {"SplicaShortPieceInside", "edit.splx", integrationtest::kSplicaProject, "--from 0.5 --seconds 0.01", 6, 48000,
     480, 24000, kSplicaTones, 0.5, kFivePointOne},
    // The start is floored to the sample that holds it (24000.9 gives 24000), as the
    // render server floors a stream's start.
    {"SplicaFromFlooredToItsSample", "edit.splx", integrationtest::kSplicaProject, "--from 0.500019 --seconds 0.01", 6,
     48000, 480, 24000, kSplicaTones, 0.5, kFivePointOne},
    {"SplicaByIdentifier", "edit.splx", integrationtest::kSplicaProject,
     "--source 11111111-2222-4333-8444-555555555555 --seconds 0.1", 6, 48000, 4800, 0, kSplicaTones, 0.5, kFivePointOne},
    {"VitrelMonoWhole", "comp.vtp", integrationtest::kVitrelProject, "", 1, 44100, 110250, 0, {1000}, 0.1, {SF_CHANNEL_MAP_CENTER}},
    {"FinalCutDefaultTones", "cut.xml", integrationtest::kFinalCutXml, "--host-kind 11 --seconds 0.5", 6, 48000,
     24000, 0, {440, 660}, 0.25, kFivePointOne},
    {"DefaultStereo", "s.splx", OneSound("1", "{}"), "", 2, 48000, 48000, 0, {440, 660}, 0.25, kStereo},
    {"EndNotOnASample", "s.splx", OneSound(R"~("1001/30000")~", R"~({"sampleRate": 44100, "channels": [100]})~"), "", 1,
     44100, 1471, 0, {440}, 0.25, {SF_CHANNEL_MAP_LEFT}},
    {"ThirdOfASecondAt22050", "s.splx", OneSound(R"~("1/3")~", R"~({"sampleRate": 22050, "channels": [0, 0, 0]})~"),
     "", 3, 22050, 7350, 0, {440, 660}, 0.25, {}},
    {"NoTonesIsSilence", "s.splx", OneSound("0.1", R"~({"tones": []})~"), "", 2, 48000, 4800, 0, {}, 0, kStereo},
};

class ClipSoundTest : public ::testing::TestWithParam<SoundCase> {
 protected:
  ProjectFolder folder;
};

TEST_P(ClipSoundTest, ChannelsCarryTheDocumentedTones) {
  const SoundCase& c = GetParam();
  const std::string project = folder.Write(c.file, c.contents);
  const fs::path wav = folder / "sound.wav";
  const auto run = RunHost("audio " + project + " " + c.options + " --out '" + wav.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(wav.string() + ": " + std::to_string(c.channels) + " channels, " + std::to_string(c.rate) +
                              " Hz, ",
                          0),
            0u)
      << run.out;
  const Sound sound = ReadWav(wav);
  // libsndfile keeps speaker positions only in the extensible form.
  EXPECT_EQ(sound.format, (c.speakers.empty() ? SF_FORMAT_WAV : SF_FORMAT_WAVEX) | SF_FORMAT_FLOAT);
  EXPECT_EQ(sound.speakers, c.speakers);
  ASSERT_EQ(sound.channels, c.channels);
  EXPECT_EQ(sound.rate, c.rate);
  ASSERT_EQ(sound.frames, c.frames);
  for (int channel = 0; channel < c.channels; ++channel) {
    SCOPED_TRACE(channel);
    const double tone = c.tones.empty() ? 0 : c.tones[std::size_t(channel) % c.tones.size()];
    EXPECT_LT(ToneError(sound, channel, tone, c.amplitude, c.rate, c.firstSample), 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(HandWritten, ClipSoundTest, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --rate resamples: the asked number of samples per second, the same tones within what a
// resampler keeps.
TEST(ClipSoundRate, ResampledToTheAskedRate) {
  ProjectFolder folder;
  const struct {
    const char* file;
    const char* contents;
    const char* options;
    int rate;
    std::int64_t frames;
    std::vector<double> tones;
    double amplitude;
  } cases[] = {
      {"edit.splx", integrationtest::kSplicaProject, "--seconds 1 --rate 44100", 44100, 44100, kSplicaTones, 0.5},
      {"comp.vtp", integrationtest::kVitrelProject, "--rate 48000", 48000, 120000, {1000}, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path wav = folder / "resampled.wav";
    const auto run = RunHost("audio " + folder.Write(c.file, c.contents) + " " + c.options + " --out '" +
                             wav.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound sound = ReadWav(wav);
    EXPECT_EQ(sound.rate, c.rate);
    ASSERT_EQ(sound.frames, c.frames);
    for (int channel = 0; channel < sound.channels; ++channel) {
      SCOPED_TRACE(channel);
      // Within 2% of the amplitude, edges included.
      EXPECT_LT(ToneError(sound, channel, c.tones[std::size_t(channel) % c.tones.size()], c.amplitude, c.rate),
                0.02 * c.amplitude);
    }
  }
}

// A rate that is no whole number of ticks per sample (12345 Hz) is kept as the plug-in
// reports it: the header states it to the nearest Hz and --seconds counts samples at it.
TEST(ClipSoundRate, ARateOffTheTickGridIsKeptAsThePluginReportsIt) {
  ProjectFolder folder;
  const std::string project =
      folder.Write("odd.splx", OneSound("12", R"~({"sampleRate": 12345, "channels": [100, 101]})~"));
  const auto info = integrationtest::InfoJson(project);
  ASSERT_TRUE(info.is_object());
  const double reported = info["sampleRate"].get<double>();
  ASSERT_NEAR(reported, 12345, 1);
  const auto ticksPerSample = std::llround(705600000.0 / reported);
  const double produced = 705600000.0 / double(ticksPerSample);
  for (const double seconds : {1.0, 2.5, 10.0}) {
    SCOPED_TRACE(seconds);
    const fs::path wav = folder / "odd.wav";
    const auto run = RunHost("audio " + project + " --seconds " + std::to_string(seconds) + " --out '" +
                             wav.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(wav.string() + ": 2 channels, 12345 Hz, ", 0), 0u) << run.out;
    const Sound sound = ReadWav(wav);
    EXPECT_EQ(sound.rate, std::lround(produced));
    EXPECT_EQ(sound.frames, std::llround(seconds * produced));
  }
}

// Answers that arrive late still give every sample.
TEST(ClipSoundLate, LateBlocksGiveTheWholeSound) {
  ProjectFolder folder;
  const std::string project = folder.Write(
      "late.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
        "name": "Late", "duration": 0.5, "audio": {}}], "faults": {"RenderAudio": {"delayMs": 20}}})~");
  const fs::path wav = folder / "late.wav";
  const auto run = RunHost("audio " + project + " --out '" + wav.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const Sound sound = ReadWav(wav);
  ASSERT_EQ(sound.frames, 24000);
  EXPECT_LT(ToneError(sound, 0, 440, 0.25, 48000), 1e-6);
  EXPECT_LT(ToneError(sound, 1, 660, 0.25, 48000), 1e-6);
}

// A clip without sound and a start at or past the end are refused before a file is made.
TEST(ClipSoundRefused, SilentClipAndStartPastTheEnd) {
  ProjectFolder folder;
  const struct {
    const char* file;
    const char* contents;
    const char* options;
    const char* message;
  } cases[] = {
      {"edit.splx", integrationtest::kSplicaProject, "--source 'Titles (silent)'",
       "veyra-host audio: error 0xa00f0001: \"Titles (silent)\" has no sound."},
      {"poster.rzd", integrationtest::kRastelDocument, "", "veyra-host audio: error 0xa00f0001: \"Poster\" has no sound."},
      {"comp.vtp", integrationtest::kVitrelProject, "--from 2.5",
       "veyra-host audio: error 0xa00f0001: --from 2.5 s is the end of the clip's sound, which ends at 2.500 s "
       "(110250 samples at 44100 Hz); --from must lie before it."},
      {"comp.vtp", integrationtest::kVitrelProject, "--from 2.5000001",
       "veyra-host audio: error 0xa00f0001: --from 2.5000001 s is past the end of the clip's sound, which ends at "
       "2.500 s (110250 samples at 44100 Hz)"},
      {"comp.vtp", integrationtest::kVitrelProject, "--from 200",
       "veyra-host audio: error 0xa00f0001: --from 200 s is past the end of the clip's sound, which ends at 2.500 s "
       "(110250 samples at 44100 Hz); --from must lie before it."},
      {"comp.vtp", integrationtest::kVitrelProject, "--from 2.5 --rate 48000",
       "--from 2.5 s is the end of the clip's sound, which ends at 2.500 s (120000 samples at 48000 Hz)"},
      {"comp.vtp", integrationtest::kVitrelProject, "--from 1e300", "--from 1e300 s is past the end"},
      {"long.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
         "name": "Long", "duration": 50000, "audio": {}}]})~",
       "--from 50000", "--from 50000 s is the end of the clip's sound, which ends at 50000.000 s (2400000000 samples"},
      {"long.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
         "name": "Long", "duration": 50000, "audio": {}}]})~",
       "--from 50000.00002", "--from 50000.00002 s is past the end of the clip's sound"},
      {"tiny.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
         "name": "Blip", "duration": 0.00001, "audio": {}}]})~",
       "", "veyra-host audio: error 0xa00f0001: \"Blip\" has no whole sample of sound at 48000 Hz."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.options);
    const auto run =
        RunHost("audio " + folder.Write(c.file, c.contents) + " " + c.options + " --out " + folder.Quoted("x.wav"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(fs::exists(folder / "x.wav"));
  }
}

}  // namespace
