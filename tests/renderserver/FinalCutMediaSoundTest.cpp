// The sound of a Final Cut Pro XML export whose media lies beside it, through the link:
// a 44.1 kHz mono clip item in the 48 kHz stereo sequence sounds its tone on both
// channels at its time, a stereo file split into two clip items (one channel each) keeps
// its channels apart, and silence is everywhere else.
#include <cmath>
#include <cstring>
#include <numbers>

#include "FinalCutMediaFixture.h"

namespace {

using namespace linktest;
using namespace fcpmedia;
using veyra::samplemedia::SampleSound;

class FinalCutMediaSoundTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    SampleSound mono;
    mono.rate = 44100;
    mono.frequencies = {1000.0};
    mono.seconds = RatioTime(2);
    veyra::samplemedia::WriteSampleMedia(folder.PathOf("voice.wav"), std::nullopt, mono);
    SampleSound stereo;
    stereo.rate = 48000;
    stereo.frequencies = {300.0, 500.0};
    stereo.seconds = RatioTime(2);
    veyra::samplemedia::WriteSampleMedia(folder.PathOf("music.mov"), std::nullopt, stereo);
    // A1: the voice from sequence frame 30 (1.001 s) for 30 frames, from clip frame 0.
    // A2 and A3: the music's channels 1 and 2 from frame 0 to 15, from clip frame 0.
    // The voice's pathurl names a Windows disk: its file is found beside the export.
    const std::vector<Item> a1{{"Voice", 30, 60, 0, 30, Rate(30, true), FileElement("file-1", "file://localhost/C:/Users/Editor/Media/voice.wav")}};
    const std::vector<Item> a2{{"Music L", 0, 15, 0, 15, Rate(30, true), FileElement("file-2", FileUrl(folder.PathOf("music.mov"))), true,
                                "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>"}};
    const std::vector<Item> a3{{"Music R", 0, 15, 0, 15, Rate(30, true), "<file id=\"file-2\"/>", true,
                                "<sourcetrack><mediatype>audio</mediatype><trackindex>2</trackindex></sourcetrack>"}};
    const std::string path = folder.Write("export.xml", SequenceXml(90, {}, {a1, a2, a3}));
    opened = OpenExport(path);
    ASSERT_TRUE(opened.source);
  }

  // The sequence's first `seconds` of sound, 48 kHz stereo, in blocks of 4800.
  std::vector<float> Sound(double seconds) {
    veyra::AudioRenderOptions options;
    options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(48000));
    Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> opening;
    opened.source->GetAudioRenderer(opening.Callback(), options, RatioTime(0), 2 * 4800);
    auto [status, renderer] = opening.Wait();
    EXPECT_EQ(status, 0);
    std::vector<float> sound;
    while (renderer && sound.size() < std::size_t(seconds * 48000) * 2) {
      Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
      renderer->RenderAudio(probe.Callback(), nuvcore::utility::Guid::CreateUnique());
      auto [id, block, rendered] = probe.Wait();
      EXPECT_EQ(rendered, 0);
      if (!block || block->GetSize() == 0) break;
      const std::size_t at = sound.size();
      sound.resize(at + block->GetSize() / sizeof(float));
      std::memcpy(sound.data() + at, block->GetData(), block->GetSize());
      block->ReleaseData(block->GetData());
    }
    return sound;
  }

  TempFolder folder;
  OpenedExport opened;
};

TEST_F(FinalCutMediaSoundTest, ClipItemsSoundAtTheirTimesOnTheirChannels) {
  const std::vector<float> sound = Sound(2.1);
  ASSERT_GE(sound.size(), std::size_t(2.1 * 48000) * 2);
  // The voice covers sequence samples [48048, 96096): frames 30 to 60 of 30000/1001.
  const std::int64_t voiceFirst = 48048, voiceEnd = 96096;
  // The music covers [0, 24024): 15 frames.
  const std::int64_t musicEnd = 24024;
  auto pcm = [](double frequency, std::int64_t sample) {
    return float(std::lround(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(sample) / 48000.0) * 32767.0)) / 32768.0f;
  };
  double worstVoice = 0;
  for (std::int64_t s = 0; s < std::int64_t(2.1 * 48000); ++s) {
    const float left = sound[std::size_t(s) * 2], right = sound[std::size_t(s) * 2 + 1];
    if (s < musicEnd) {
      ASSERT_EQ(left, pcm(300.0, s)) << "sample " << s << ": the music's first channel on the left only";
      ASSERT_EQ(right, pcm(500.0, s)) << "sample " << s << ": the music's second channel on the right only";
    } else if (s >= voiceFirst && s < voiceEnd) {
      ASSERT_EQ(left, right) << "sample " << s << ": the mono voice on both channels";
      const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(s - voiceFirst) / 48000.0);
      // The tone starts with its file: over the first millisecond the resampler's
      // filter rounds that edge by a few thousandths.
      if (s - voiceFirst < 48) {
        ASSERT_NEAR(left, tone, 0.01) << "sample " << s;
      } else {
        worstVoice = std::max(worstVoice, std::abs(double(left) - tone));
      }
    } else {
      ASSERT_TRUE(left == 0.0f && right == 0.0f) << "sample " << s << " is not silent";
    }
  }
  EXPECT_LT(worstVoice, 1e-3) << "the 44.1 kHz voice against its tone";
}

}  // namespace
