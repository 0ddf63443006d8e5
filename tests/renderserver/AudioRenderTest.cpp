// Audio blocks: the size asked, phase-continuous tones that join without a gap across
// blocks and streams, and an end at the clip's length.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "LinkTestSupport.h"
#include "renderserver/ToneGenerator.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"
#include "xlane/IdleBlockRelease.h"

namespace {

using namespace linktest;
using nuvmediatypes::RatioTime;
using veyra::ConnectionStatus;

class AudioRenderTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    path = folder.Write("edit.splx", SplicaProject());
    opened = OpenSequence(path);
    ASSERT_TRUE(opened.source);
  }

  boost::shared_ptr<veyra::AudioRenderer> Stream(RatioTime start, std::uint32_t count, nuvmediatypes::AudioChannelLayout layout,
                                                  ConnectionStatus expected = 0) {
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout(std::move(layout));
    options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(48000));
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
    opened.source->GetAudioRenderer(probe.Callback(), options, start, count);
    auto [status, renderer] = probe.Wait();
    EXPECT_EQ(status, expected);
    return renderer;
  }

  // The next block as floats (empty when the block is empty).
  static std::vector<float> Next(veyra::AudioRenderer& renderer) {
    Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
    renderer.RenderAudio(probe.Callback(), nuvcore::utility::Guid::CreateUnique());
    auto [id, block, status] = probe.Wait();
    EXPECT_EQ(status, 0);
    if (!block) return {};
    EXPECT_NE(block->GetData(), nullptr);
    EXPECT_EQ(block->GetSize() % sizeof(float), 0u);
    std::vector<float> samples(block->GetSize() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), block->GetData(), block->GetSize());
    block->ReleaseData(block->GetData());
    return samples;
  }

  static void ExpectTones(const std::vector<float>& interleaved, std::size_t channels, std::int64_t firstIndex,
                          const std::vector<double>& tones) {
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
      const std::int64_t index = firstIndex + static_cast<std::int64_t>(i / channels);
      const double expected = veyra::renderserver::ToneSample(tones[(i % channels) % tones.size()], 0.25, index, 48000.0);
      ASSERT_NEAR(interleaved[i], expected, 1e-6) << "sample " << index << " channel " << i % channels;
    }
  }

  TempFolder folder;
  std::string path;
  OpenedSource opened;
};

TEST_F(AudioRenderTest, BlocksJoinWithoutAGap) {
  const auto stream = Stream(RatioTime(0), 2 * 1000, {{100}, {101}});
  ASSERT_TRUE(stream);
  std::vector<float> joined;
  for (int block = 0; block < 5; ++block) {
    const auto samples = Next(*stream);
    ASSERT_EQ(samples.size(), 2000u) << "block " << block;
    joined.insert(joined.end(), samples.begin(), samples.end());
  }
  ExpectTones(joined, 2, 0, {440, 660});
}

TEST_F(AudioRenderTest, AStreamFromAnyTimeContinuesThePhase) {
  // 1.5 s is sample 72000; a restarted stream lines up with one that ran through.
  const auto stream = Stream(RatioTime(3, 2), 2 * 480, {{100}, {101}});
  ASSERT_TRUE(stream);
  ExpectTones(Next(*stream), 2, 72000, {440, 660});
  ExpectTones(Next(*stream), 2, 72480, {440, 660});
}

// A stream that starts between two samples starts at the earlier one, the sample the
// host's TickTime::ToFrame64 gives for the same start, so a jump leaves no gap or repeat.
TEST_F(AudioRenderTest, AStreamFromBetweenSamplesStartsAtTheFlooredSample) {
  using nuvmediatypes::FrameRate;
  const auto odd = folder.Write("odd.splx", SplicaProject().replace(SplicaProject().find("48000"), 5, "12345"));
  const auto oddSource = OpenSequence(odd);
  ASSERT_TRUE(oddSource.source);
  const FrameRate rate48k = FrameRate::FromRate(48000);
  const FrameRate rate12345 = FrameRate::FromRate(12345);  // 57157 ticks, not quite 12345 Hz
  const struct {
    const char* name;
    boost::shared_ptr<veyra::Source> source;
    std::optional<FrameRate> optionsRate;  // none: the source's own rate
    RatioTime start;
    RatioTime samplesPerSecond;
  } cases[] = {
      {"48 kHz, half a sample in", opened.source, rate48k, RatioTime(1000 * rate48k.Get() + rate48k.Get() / 2, nuvmediatypes::kTicksPerSecond),
       RatioTime(48000)},
      {"48 kHz, one tick before a sample", opened.source, rate48k, RatioTime(2000 * rate48k.Get() - 1, nuvmediatypes::kTicksPerSecond),
       RatioTime(48000)},
      {"48 kHz, 0.4 ticks before a sample (rounds onto it)", opened.source, rate48k,
       RatioTime(5 * 3000 * rate48k.Get() - 2, 5 * nuvmediatypes::kTicksPerSecond), RatioTime(48000)},
      {"12345 Hz by the host's rate, between samples", oddSource.source, rate12345,
       RatioTime(777 * rate12345.Get() + 100, nuvmediatypes::kTicksPerSecond), rate12345.PerSecond()},
      {"12345 Hz by the host's rate, late in the clip", oddSource.source, rate12345,
       RatioTime(98765 * rate12345.Get() + rate12345.Get() - 1, nuvmediatypes::kTicksPerSecond), rate12345.PerSecond()},
      {"12345 Hz by the file's rate, between samples", oddSource.source, std::nullopt, RatioTime(1, 7), RatioTime(12345)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout({{100}, {101}});
    if (c.optionsRate) options.SetSampleRate(*c.optionsRate);
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
    c.source->GetAudioRenderer(probe.Callback(), options, c.start, 2 * 64);
    auto [status, stream] = probe.Wait();
    ASSERT_EQ(status, 0);
    const nuvmediatypes::TickTime startTime = nuvmediatypes::RatioTimeToTime(c.start);
    const RatioTime exact = nuvmediatypes::TimeToRatioTime(startTime) * c.samplesPerSecond;
    const std::int64_t floored = exact.numerator() / exact.denominator();
    if (c.optionsRate) {
      EXPECT_EQ(floored, startTime.ToFrame64(*c.optionsRate)) << "the host's sample index";
    }
    const auto samples = Next(*stream);
    ASSERT_EQ(samples.size(), 128u);
    const double rate = boost::rational_cast<double>(c.samplesPerSecond);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int64_t index = floored + static_cast<std::int64_t>(i / 2);
      EXPECT_NEAR(samples[i], veyra::renderserver::ToneSample(i % 2 ? 660 : 440, 0.25, index, rate), 1e-6) << "sample " << index;
    }
  }
}

// A sample rate that does not divide the tick rate reaches the host as the nearest tick
// count, as FrameRate::FromRate rounds it, and a stream at that rate plays its tones at
// the rate the ticks give, not at the file's.
TEST_F(AudioRenderTest, AnOddSampleRateIsCarriedAsTheNearestTickCount) {
  using nuvmediatypes::FrameRate;
  const struct {
    const char* rate;
    std::int64_t ticks;  // 705,600,000 / rate to the nearest tick
  } cases[] = {{"12345", 57157}, {"22051", 31999}, {"96001", 7350}, {"44100", 16000}, {"8000", 88200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " Hz");
    const std::string file = std::string("rate") + c.rate + ".splx";
    const auto odd = OpenSequence(folder.Write(file, SplicaProject().replace(SplicaProject().find("48000"), 5, c.rate)));
    ASSERT_TRUE(odd.source);
    const FrameRate rate = odd.source->GetAudioSampleRate();
    EXPECT_EQ(rate.Get(), c.ticks);
    EXPECT_EQ(rate.Get(), FrameRate::FromRate(std::stoll(c.rate)).Get()) << "the host's own rounding";
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout({{100}, {101}});
    options.SetSampleRate(rate);
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
    odd.source->GetAudioRenderer(probe.Callback(), options, RatioTime(1), 2 * 64);
    auto [status, stream] = probe.Wait();
    ASSERT_EQ(status, 0);
    const auto samples = Next(*stream);
    ASSERT_EQ(samples.size(), 128u);
    const double samplesPerSecond = double(nuvmediatypes::kTicksPerSecond) / double(c.ticks);
    const std::int64_t first = nuvmediatypes::kTicksPerSecond / c.ticks;  // the sample 1 s falls in
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::int64_t index = first + static_cast<std::int64_t>(i / 2);
      ASSERT_NEAR(samples[i], veyra::renderserver::ToneSample(i % 2 ? 660 : 440, 0.25, index, samplesPerSecond), 1e-6) << "sample " << index;
    }
  }
}

TEST_F(AudioRenderTest, TheLastBlockEndsAtTheClipsLength) {
  // 10 s at 48 kHz is 480000 samples; from sample 479520 blocks of 300 give 300, 180, then nothing.
  const auto stream = Stream(RatioTime(479520, 48000), 2 * 300, {{100}, {101}});
  ASSERT_TRUE(stream);
  EXPECT_EQ(Next(*stream).size(), 600u);
  const auto last = Next(*stream);
  EXPECT_EQ(last.size(), 360u);
  ExpectTones(last, 2, 479820, {440, 660});
  EXPECT_TRUE(Next(*stream).empty());
  EXPECT_TRUE(Next(*stream).empty());
}

TEST_F(AudioRenderTest, TheOptionsLayoutDecidesTheChannels) {
  const auto mono = Stream(RatioTime(0), 256, {{0}});
  ASSERT_TRUE(mono);
  const auto samples = Next(*mono);
  ASSERT_EQ(samples.size(), 256u);
  ExpectTones(samples, 1, 0, {440});
}

// A block the server answered with a failure, or rendered without the client taking
// it (its mapping failed), is the next call's block: the stream does not move past a
// block nobody received.
TEST_F(AudioRenderTest, AFailedBlockIsTheNextCallsBlock) {
  const struct {
    const char* name;
    const char* serverFault;  // "faults" member of the project, or null
    bool mappingFails;        // the client's mapping of the first block fails
  } cases[] = {
      {"the server answers a failure", R"("RenderAudio": {"status": -1, "skip": 1, "times": 1})", false},
      {"the server answers an empty result", R"("RenderAudio": {"empty": true, "skip": 1, "times": 1})", false},
      {"the client cannot map the block", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No idle block is left from the case before (over a socket its clips share them):
    // the case's first block is a new one, whose descriptor comes along to be mapped.
    // The callbacks that ran let go of their blocks first.
    veyra::LinkClient::WaitForIdle();
    xlane::IdleBlockRelease::Announce();
    const std::string faulty = folder.Write("faulty-" + std::to_string(&c - cases) + ".splx",
                                            SplicaProject({}, c.serverFault ? std::string(R"("faults": {)") + c.serverFault + "}" : ""));
    const OpenedSource source = OpenSequence(faulty);
    ASSERT_TRUE(source.source);
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout({{100}, {101}});
    options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(48000));
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> opening;
    source.source->GetAudioRenderer(opening.Callback(), options, RatioTime(1, 3), 2 * 1000);
    const auto [opened, stream] = opening.Wait();
    ASSERT_EQ(opened, 0);
    ASSERT_TRUE(stream);
    std::int64_t expected = 16000;  // 1/3 s
    if (!c.mappingFails) {
      const auto first = Next(*stream);
      ASSERT_EQ(first.size(), 2000u);
      ExpectTones(first, 2, expected, {440, 660});
      expected += 1000;
    }
    veyra::FaultInjection::FailBlockMappings(c.mappingFails ? 1 : 0, ENOMEM);
    Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> failed;
    stream->RenderAudio(failed.Callback(), nuvcore::utility::Guid::CreateUnique());
    const auto [id, lost, status] = failed.Wait();
    EXPECT_FALSE(lost && status == 0) << "the failing block was delivered";
    for (int block = 0; block < 2; ++block, expected += 1000) {
      const auto samples = Next(*stream);
      ASSERT_EQ(samples.size(), 2000u);
      ExpectTones(samples, 2, expected, {440, 660});
    }
  }
}

// A stream read block after block (over a socket the link asks for its next blocks
// ahead, so a block that fails may be one asked before its read): the read of the block
// that fails fails, every other read gets the next block, and the block that failed is
// the next read's, so that no sample is skipped or repeated.
TEST_F(AudioRenderTest, ABlockThatFailsInTheMiddleOfAStreamIsTheNextReadsBlock) {
  const struct {
    const char* name;
    const char* fault;
  } cases[] = {
      {"the sixth block the server renders fails", R"("RenderAudio": {"status": -1, "skip": 5, "times": 1})"},
      {"the ninth is empty", R"("RenderAudio": {"empty": true, "skip": 8, "times": 1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string faulty =
        folder.Write("middle-" + std::to_string(&c - cases) + ".splx", SplicaProject({}, std::string(R"("faults": {)") + c.fault + "}"));
    const OpenedSource source = OpenSequence(faulty);
    ASSERT_TRUE(source.source);
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout({{100}, {101}});
    options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(48000));
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> opening;
    source.source->GetAudioRenderer(opening.Callback(), options, RatioTime(0), 2 * 500);
    const auto [opened, stream] = opening.Wait();
    ASSERT_EQ(opened, 0);
    ASSERT_TRUE(stream);
    std::vector<float> joined;
    int failed = 0;
    const std::uint64_t callsBefore = veyra::CallCounters::Get(veyra::Operation::RenderAudio);
    for (int read = 0; read < 14; ++read) {
      Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
      stream->RenderAudio(probe.Callback(), nuvcore::utility::Guid::CreateUnique());
      const auto [id, block, status] = probe.Wait();
      if (status != 0 || !block) {
        ++failed;
        continue;
      }
      ASSERT_EQ(block->GetSize(), 2 * 500 * sizeof(float)) << "read " << read;
      const auto* floats = reinterpret_cast<const float*>(block->GetData());
      joined.insert(joined.end(), floats, floats + 2 * 500);
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::RenderAudio) - callsBefore, 14u) << "each read counts once";
    ASSERT_EQ(joined.size(), std::size_t(13) * 2 * 500);
    ExpectTones(joined, 2, 0, {440, 660});
  }
}

TEST_F(AudioRenderTest, BadStreamsFail) {
  EXPECT_FALSE(Stream(RatioTime(0), 0, {{100}, {101}}, veyra::kConnectionStatus_BadInput));
  EXPECT_FALSE(Stream(RatioTime(0), 1, {{100}, {101}}, veyra::kConnectionStatus_BadInput));
  EXPECT_FALSE(Stream(RatioTime(0), (1u << 24) + 2, {{100}, {101}}, veyra::kConnectionStatus_BadInput));
  EXPECT_FALSE(Stream(RatioTime(-1), 512, {{100}, {101}}, veyra::kConnectionStatus_BadInput));
}

TEST_F(AudioRenderTest, ASourceWithoutAudioHasNoStream) {
  const std::string silent = folder.Write("silent.splx", std::string(R"({"application": "Splica", "sources": [{"id": ")") + kSequenceID +
                                                              R"(", "duration": 5}]})");
  const auto quiet = OpenSequence(silent);
  ASSERT_TRUE(quiet.source);
  EXPECT_FALSE(quiet.source->HasAudio());
  Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
  quiet.source->GetAudioRenderer(probe.Callback(), veyra::AudioRenderOptions(), RatioTime(0), 1024);
  auto [status, renderer] = probe.Wait();
  EXPECT_EQ(status, veyra::kConnectionStatus_Unsupported);
  EXPECT_FALSE(renderer);
}

}  // namespace
