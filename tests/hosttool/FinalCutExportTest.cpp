// veyra-host on a Final Cut Pro XML export with its media beside it, as an editor hands
// one over: the frames it writes are the edit's (each frame the media frame its clip
// item shows, the upper track over the lower), a clip whose file is missing is marked
// offline, and the sound it writes is the clip items' sound.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "OutputFiles.h"
#include "samplemedia/SampleMedia.h"

namespace {

using hostrun::RunHost;
using nuvmediatypes::RatioTime;
using veyra::samplemedia::SampleSound;
using veyra::samplemedia::SampleVideo;

// A 25 fps sequence of 40 frames, 64 x 36: V1 shows "clip a.mkv" (FFV1, 25 fps) from
// media frame 5 over frames 0-30, V2 "b.avi" (MPEG-4, 30 fps) from media frame 2 over
// 10-20, and "gone.mov", which is nowhere, over 30-40; A1 sounds "voice.wav" (44.1 kHz)
// from frame 0. The pathurls name the editor's disk; the files lie beside the XML.
std::string ExportXml() {
  auto item = [](const std::string& id, int start, int end, int in, int out, int timebase, const std::string& file) {
    return "<clipitem id=\"" + id + "\"><name>" + id + "</name><rate><timebase>" + std::to_string(timebase) +
           "</timebase></rate><start>" + std::to_string(start) + "</start><end>" + std::to_string(end) + "</end><in>" +
           std::to_string(in) + "</in><out>" + std::to_string(out) + "</out><file id=\"" + id +
           "-file\"><pathurl>file://localhost/Volumes/Editing/Media/" + file + "</pathurl></file></clipitem>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n<sequence id=\"s1\">\n"
         "  <uuid>3c2b1a09-8f7e-4d6c-9b5a-493827161504</uuid>\n  <name>Handover</name>\n  <duration>40</duration>\n"
         "  <rate><timebase>25</timebase></rate>\n  <media>\n    <video>\n"
         "      <format><samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></format>\n"
         "      <track>" + item("a", 0, 30, 5, 35, 25, "clip%20a.mkv") + item("gone", 30, 40, 0, 10, 25, "gone.mov") + "</track>\n"
         "      <track>" + item("b", 10, 20, 2, 14, 30, "b.avi") + "</track>\n    </video>\n    <audio>\n"
         "      <numOutputChannels>2</numOutputChannels>\n"
         "      <format><samplecharacteristics><samplerate>48000</samplerate></samplecharacteristics></format>\n"
         "      <track>" + item("voice", 0, 40, 0, 40, 25, "voice.wav") + "</track>\n    </audio>\n  </media>\n</sequence>\n</xmeml>\n";
}

class FinalCutExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleVideo a;
    a.frames = 40;
    veyra::samplemedia::WriteSampleMedia((folder / "clip a.mkv").string(), a, std::nullopt);
    SampleVideo b;
    b.codec = SampleVideo::Codec::Mpeg4;
    b.rate = RatioTime(30);
    b.frames = 30;
    veyra::samplemedia::WriteSampleMedia((folder / "b.avi").string(), b, std::nullopt);
    SampleSound voice;
    voice.rate = 44100;
    voice.frequencies = {1000.0};
    voice.seconds = RatioTime(2);
    veyra::samplemedia::WriteSampleMedia((folder / "voice.wav").string(), std::nullopt, voice);
    project = folder.Write("handover.xml", ExportXml());
  }

  hostrun::TestFolder folder;
  std::string project;
};

std::int64_t SampleIndex(const outputfiles::Picture& picture) {
  const std::uint8_t* left = picture.Pixel(16, 18);
  const std::uint8_t* right = picture.Pixel(48, 18);
  return veyra::samplemedia::IndexOfDigits(veyra::samplemedia::DigitOf(left[2], left[1], left[0]),
                                           veyra::samplemedia::DigitOf(right[2], right[1], right[0]));
}

TEST_F(FinalCutExportTest, FramesAreTheEdit) {
  const auto run = RunHost("frames " + project + " --frames 0:40 --out " + folder.Quoted("frames"));
  ASSERT_EQ(run.status, 0) << run.err;
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const outputfiles::Picture picture = outputfiles::ReadPng(folder / "frames" / ("frame-" + std::string(6 - std::to_string(n).size(), '0') + std::to_string(n) + ".png"));
    ASSERT_EQ(picture.width, 64u);
    if (n >= 10 && n < 20) {
      EXPECT_EQ(SampleIndex(picture), 2 + (n - 10) * 30 / 25) << "b over a";
    } else if (n < 30) {
      EXPECT_EQ(SampleIndex(picture), 5 + n);
    } else {
      EXPECT_EQ(picture.CodedIndex(), n) << "the painted picture of the frame";
      const std::uint8_t* mark = picture.Pixel(3, 0);
      EXPECT_TRUE(mark[0] == 255 && mark[1] == 0 && mark[2] == 0 && mark[3] == 255) << "no offline mark";
    }
  }
}

TEST_F(FinalCutExportTest, SoundIsTheEdit) {
  const auto run = RunHost("audio " + project + " --seconds 1 --out " + folder.Quoted("handover.wav"));
  ASSERT_EQ(run.status, 0) << run.err;
  const outputfiles::Sound sound = outputfiles::ReadWav(folder / "handover.wav");
  ASSERT_TRUE(sound.ok);
  ASSERT_EQ(sound.rate, 48000);
  ASSERT_EQ(sound.channels, 2);
  ASSERT_EQ(sound.frames, 48000);
  double worst = 0;
  for (std::int64_t s = 48; s < sound.frames; ++s) {
    const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(s) / 48000.0);
    worst = std::max({worst, std::abs(sound.At(s, 0) - tone), std::abs(sound.At(s, 1) - tone)});
  }
  EXPECT_LT(worst, 2e-3) << "the 44.1 kHz voice at 48 kHz on both channels";
}

// A smart-render segment's clip stream shows real media, which carries no clip mark: its
// editor's clip identifier is unknown (null), not read from whatever its first pixels hold;
// the offline clip's painted picture still carries its mark.
TEST_F(FinalCutExportTest, SegmentsOfRealMediaHaveNoClipMarkAndTheOfflineClipsHasIts) {
  const auto run = RunHost("segments " + project + " --from 0 --to 1.6 --json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  ASSERT_FALSE(json["segments"].empty()) << run.out;
  bool offline = false;
  for (const auto& segment : json["segments"]) {
    SCOPED_TRACE(segment.dump());
    if (segment["clipPath"].get<std::string>().ends_with("gone.mov")) {
      offline = true;
      EXPECT_TRUE(segment["clipID"].is_number()) << "the painted picture is marked";
    } else {
      EXPECT_TRUE(segment["clipID"].is_null());
    }
  }
  EXPECT_TRUE(offline) << run.out;
  const auto text = RunHost("segments " + project + " --from 0 --to 1.6");
  EXPECT_NE(text.out.find("clip ? (its picture shows no clip mark)"), std::string::npos) << text.out;
}

}  // namespace
