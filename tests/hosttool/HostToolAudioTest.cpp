// veyra-host audio, run as a user runs it on a link project written from the format
// description: the WAV file it writes (32-bit float, the clip's channels and rate, or
// the asked rate), checked against the server's tones, and the failures it reports.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "HostRun.h"
#include "OutputFiles.h"
#include "renderserver/ToneGenerator.h"

namespace {

using hostrun::RunHost;
using hostrun::RunResult;

using outputfiles::ReadWav;

constexpr const char* kToneID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
constexpr const char* kMonoID = "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";

class HostToolAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the format description has it: times in seconds, channel labels, tones in Hz.
    std::ofstream(folder / "Mix.splx")
        << "{\"application\": \"Splica\", \"sources\": [\n"
           "  {\"id\": \""
        << kToneID
        << "\", \"name\": \"Surround\", \"duration\": \"3/2\", \"frameRate\": 25,\n"
           "   \"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101, 102, 103, 104, 105],\n"
           "             \"tones\": [220, 330, 440, 55, 550, 660], \"amplitude\": 0.5}},\n"
           "  {\"id\": \""
        << kMonoID
        << "\", \"name\": \"Voice\", \"duration\": 1, \"frameRate\": 25,\n"
           "   \"audio\": {\"sampleRate\": 32000, \"channels\": [0], \"tones\": [1000]}},\n"
           "  {\"id\": \"2b7e1516-28ae-4d2a-a6f7-158809cf4f3c\", \"name\": \"Titles\", \"duration\": 2}\n"
           "]}\n";
  }
  std::string Project() const { return "'" + (folder / "Mix.splx").string() + "'"; }
  std::string Out(const std::string& name) const { return (folder / name).string(); }

  hostrun::TestFolder folder;
};

const double kSurroundTones[] = {220, 330, 440, 55, 550, 660};

TEST_F(HostToolAudioTest, WritesTheWholeClipAsAFloatWavWithItsChannelsSampleForSample) {
  const RunResult run = RunHost("audio " + Project() + " --out '" + Out("all.wav") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("6 channels, 48000 Hz, 1.5 s of \"Surround\""), std::string::npos) << run.out;
  const outputfiles::Sound wav = ReadWav(Out("all.wav"));
  ASSERT_TRUE(wav.ok);
  // A 5.1 layout has speaker positions, which only the extensible form records.
  EXPECT_EQ(wav.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
  EXPECT_EQ(wav.channels, 6);
  EXPECT_EQ(wav.rate, 48000);
  ASSERT_EQ(wav.frames, 72000);
  for (std::int64_t i = 0; i < wav.frames; ++i)
    for (int c = 0; c < 6; ++c)
      ASSERT_EQ(wav.samples[i * 6 + c], veyra::renderserver::ToneSample(kSurroundTones[c], 0.5, i, 48000.0))
          << "channel " << c << " sample " << i;
}

// The same run gives the same bytes, so that an output can be compared with an earlier
// one (libsndfile's PEAK chunk, with the time it was written, is left out).
TEST_F(HostToolAudioTest, TheSameRunWritesTheSameBytes) {
  std::string bytes[2];
  for (int run = 0; run < 2; ++run) {
    const std::string out = Out("run" + std::to_string(run) + ".wav");
    const RunResult result = RunHost("audio " + Project() + " --out '" + out + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream file(out, std::ios::binary);
    bytes[run].assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_GT(bytes[0].size(), 100000u);
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the two files differ";
}

// Times as project files write them: a fraction is the same time as its decimal.
TEST_F(HostToolAudioTest, TakesTimesAsFractionsAsProjectFilesDo) {
  std::string bytes[2];
  const char* spans[] = {"--from 3/4 --seconds 1/4", "--from 0.75 --seconds 0.25"};
  for (int run = 0; run < 2; ++run) {
    const std::string out = Out("span" + std::to_string(run) + ".wav");
    const RunResult result = RunHost("audio " + Project() + " " + spans[run] + " --out '" + out + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream file(out, std::ios::binary);
    bytes[run].assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_GT(bytes[0].size(), 40000u);
  EXPECT_TRUE(bytes[0] == bytes[1]);
  const RunResult ntsc = RunHost("audio " + Project() + " --from 1001/24000 --seconds 1001/2400 --out '" + Out("n.wav") + "'");
  ASSERT_EQ(ntsc.status, 0) << ntsc.err;
  EXPECT_EQ(ReadWav(Out("n.wav")).frames, 20020) << "1001/2400 s at 48 kHz";
}

TEST_F(HostToolAudioTest, WritesTheSpanAskedForFromTheSourceAskedFor) {
  const RunResult run = RunHost("audio " + Project() + " --source Voice --from 0.25 --seconds 0.5 --out '" +
                                Out("voice.wav") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const outputfiles::Sound wav = ReadWav(Out("voice.wav"));
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, 32000);
  ASSERT_EQ(wav.frames, 16000);
  for (std::int64_t i = 0; i < wav.frames; ++i)
    ASSERT_EQ(wav.samples[i], veyra::renderserver::ToneSample(1000, 0.25, 8000 + i, 32000.0)) << "sample " << i;
  // By identifier the same source; a span past the end is cut at the end.
  const RunResult byID = RunHost("audio " + Project() + " --source " + kMonoID + " --from 0.75 --seconds 9 --out '" +
                                 Out("tail.wav") + "'");
  ASSERT_EQ(byID.status, 0) << byID.err;
  EXPECT_EQ(ReadWav(Out("tail.wav")).frames, 8000);
  EXPECT_NE(byID.err.find("note: --seconds reaches past the end of the sound at 1.000 s; writing 0.250 s"),
            std::string::npos)
      << byID.err;
}

TEST_F(HostToolAudioTest, ConformsToTheAskedRateKeepingTheTones) {
  const RunResult run = RunHost("audio " + Project() + " --rate 44100 --seconds 1 --out '" + Out("44k.wav") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const outputfiles::Sound wav = ReadWav(Out("44k.wav"));
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.channels, 6);
  ASSERT_EQ(wav.frames, 44100);
  double worst = 0;
  // Away from the clip's start, where the resampler has no history.
  for (std::int64_t i = 4410; i < wav.frames; ++i)
    for (int c = 0; c < 6; ++c) {
      const double expected = 0.5 * std::sin(2 * std::numbers::pi * kSurroundTones[c] * double(i) / 44100.0);
      worst = std::max(worst, std::fabs(wav.samples[i * 6 + c] - expected));
    }
  EXPECT_LT(worst, 2e-3);
}

struct FailureCase {
  const char* name;
  std::string arguments;  // after the project
  int status;
  const char* message;
};

TEST_F(HostToolAudioTest, ReportsWhatItCannotDoAndLeavesNoFile) {
  const FailureCase cases[] = {
      {"a source without sound", "--source Titles", 1, "error 0xa00f0001: \"Titles\" has no sound."},
      {"an unknown source", "--source Nobody", 1, "\"Surround\""},
      {"a start after the end", "--from 2", 1, "ends at 1.500 s"},
      {"a rate the host clock cannot give", "--rate 384000", 2,
       "384000 Hz does not divide the host's 705,600,000 ticks per second, so a sample would not be a whole number of "
       "ticks; the nearest rates that do are 376320 or 392000 Hz"},
      {"a rate out of range", "--rate 0", 2, "from 1 to 735000 that divides"},
      {"a rate above the most that divides the ticks", "--rate 768000", 2, "from 1 to 735000 that divides"},
      {"a negative start", "--from -1", 2, "option --from cannot be negative (a time from the clip's start), not \"-1\""},
      {"a start as a fraction gone wrong", "--from 1/0", 2, "option --from needs a number of seconds such as 1.5 or 1001/24"},
      {"no length", "--seconds 0", 2, "above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Out("failed.wav");
    const RunResult run = RunHost("audio " + Project() + " " + c.arguments + " --out '" + out + "'");
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const RunResult noOut = RunHost("audio " + Project());
  EXPECT_EQ(noOut.status, 2);
  EXPECT_NE(noOut.err.find("needs --out"), std::string::npos) << noOut.err;
  const RunResult missing = RunHost("audio '" + Out("none.splx") + "' --out '" + Out("x.wav") + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("0xa00f0003"), std::string::npos) << missing.err;
  const RunResult unwritable = RunHost("audio " + Project() + " --out '" + Out("no/such/folder.wav") + "'");
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("Cannot write"), std::string::npos) << unwritable.err;
}

}  // namespace

namespace {

// A sound the server could not render is never written as silence: whichever operation
// fails, at the first block or in the middle, the run fails with the code and the time,
// and the file is gone.
TEST_F(HostToolAudioTest, SoundTheServerCannotRenderFailsTheRunAndLeavesNoFile) {
  const struct {
    const char* name;
    const char* faults;
    const char* arguments;
  } cases[] = {
      {"no renderer: failed status", R"("GetAudioRenderer": {"status": -1})", ""},
      {"no renderer: empty answer", R"("GetAudioRenderer": {"empty": true})", ""},
      {"the first block fails", R"("RenderAudio": {"status": -1})", ""},
      {"the first block is empty", R"("RenderAudio": {"empty": true})", ""},
      {"a block in the middle fails", R"("RenderAudio": {"status": -1, "skip": 5})", ""},
      {"a block fails while resampling", R"("RenderAudio": {"status": -1, "skip": 3})", "--rate 44100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "Failing.splx")
        << "{\"application\": \"Splica\", \"sources\": [{\"id\": \"" << kToneID
        << "\", \"name\": \"Tones\", \"duration\": 2, \"frameRate\": 25,\n"
           " \"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101], \"tones\": [440, 660]}}],\n"
           " \"faults\": {"
        << c.faults << "}}\n";
    const std::string out = Out("failing.wav");
    const RunResult run = RunHost("audio '" + (folder / "Failing.splx").string() + "' " + c.arguments + " --out '" +
                                  out + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("error 0xa00f0001: Reading the clip's sound failed at "), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << "an incomplete file is removed";
  }
}

}  // namespace

namespace {

// A 32-channel clip is heard only in host kinds 8 and 11: info says so for the host kind
// it runs in, and audio refuses (0xa00f000c, no file) where the sound would be silence.
TEST_F(HostToolAudioTest, ThirtyTwoChannelSoundIsReportedAndWrittenOnlyWhereTheHostKindHearsIt) {
  std::string labels;
  for (int c = 0; c < 32; ++c) labels += (c ? ", " : "") + std::to_string(200 + c);
  std::ofstream(folder / "Layers.splx")
      << "{\"application\": \"Splica\", \"sources\": [{\"id\": \"" << kToneID
      << "\", \"name\": \"Layers\", \"duration\": \"1/4\", \"frameRate\": 25,\n"
         " \"audio\": {\"sampleRate\": 48000, \"channels\": ["
      << labels << "], \"tones\": [100, 200, 300]}}]}\n";
  const std::string project = "'" + (folder / "Layers.splx").string() + "'";
  for (const int kind : {1, 5, 8, 11}) {
    SCOPED_TRACE("host kind " + std::to_string(kind));
    const bool heard = kind == 8 || kind == 11;
    const std::string hostKind = " --host-kind " + std::to_string(kind);
    const RunResult info = RunHost("info " + project + hostKind);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(heard ? "yes, in host kind " + std::to_string(kind)
                                  : "no: host kind " + std::to_string(kind) + " takes no 32-channel sound"),
              std::string::npos)
        << info.out;
    const RunResult json = RunHost("info " + project + hostKind + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string("\"audioUsable\":") + (heard ? "true" : "false")), std::string::npos)
        << json.out;

    const std::string out = Out("layers.wav");
    const RunResult audio = RunHost("audio " + project + hostKind + " --out '" + out + "'");
    if (heard) {
      ASSERT_EQ(audio.status, 0) << audio.err;
      const outputfiles::Sound wav = ReadWav(out);
      ASSERT_TRUE(wav.ok);
      EXPECT_EQ(wav.channels, 32);
      ASSERT_EQ(wav.frames, 12000);
      EXPECT_EQ(wav.samples[100 * 32 + 4], veyra::renderserver::ToneSample(200, 0.25, 100, 48000.0));
      std::filesystem::remove(out);
    } else {
      EXPECT_EQ(audio.status, 1);
      EXPECT_NE(audio.err.find("error 0xa00f000c: The sound of \"Layers\" is not written"), std::string::npos)
          << audio.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace

namespace {

// Output of a gibibyte or more is announced before it is written, RF64 named past 4 GiB:
// here the file cannot even be created, so the announcement is all that happens.
TEST_F(HostToolAudioTest, AVeryLargeOutputIsAnnouncedBeforeItIsWritten) {
  std::ofstream(folder / "Long.splx")
      << "{\"application\": \"Splica\", \"sources\": [{\"id\": \"" << kToneID
      << "\", \"name\": \"Long\", \"duration\": 100000, \"frameRate\": 25,\n"
         " \"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101], \"tones\": [440, 660]}}]}\n";
  const std::string out = Out("no/such/folder/long.wav");
  const RunResult run = RunHost("audio '" + (folder / "Long.splx").string() + "' --out '" + out + "'");
  EXPECT_EQ(run.status, 1);
  const std::size_t announced =
      run.err.find("writing 35.76 GiB of sound to " + out + " as RF64 (a WAV file holds at most 4 GiB)");
  const std::size_t failed = run.err.find("Cannot write");
  ASSERT_NE(announced, std::string::npos) << run.err;
  EXPECT_LT(announced, failed) << run.err;
}

}  // namespace
