// The media info's sources at a rate of the host's choosing, against the in-process
// render server: the pool key, the display name and identifiers handed to the host's
// objects, imported audio in host kinds 8 and 11, the text form, video, other media
// types, and the sound that comes out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "AudioLinkFixture.h"
#include "Ketl/ConformedAudioSourceFile.h"
#include "Quor/MediaTypes.h"
#include "Velm/IAudioSourceFile.h"
#include "Zyl/Exceptions.h"
#include "veyra/LinkClient.h"

namespace {

using audiotest::AudioLinkTest;
using audiotest::ToneAudio;
using Ketl::ConformedAudioSourceFile;
using nuvcore::utility::UTF16String;
using nuvmediatypes::FrameRate;

const FrameRate k48k = FrameRate::FromRate(48000);
const FrameRate k44k = FrameRate::FromRate(44100);

// The host object behind a source handed out for audio; null when it is none of ours.
const ConformedAudioSourceFile* HostObject(const Zyl::InterfaceRef<Quor::ISource>& source) {
  if (!source) return nullptr;
  void* object = nullptr;
  if (Zyl::Failed(source->QueryInterfaceNoAddRef(ConformedAudioSourceFile::kClassID, &object))) return nullptr;
  return static_cast<const ConformedAudioSourceFile*>(static_cast<Quor::ISource*>(object));
}

Quor::BinaryData Data(const char* text) { return Quor::BinaryData(text, std::strlen(text)); }

class ConformedSourceTest : public AudioLinkTest {
 protected:
  void SetUp() override {
    AudioLinkTest::SetUp();
    path = Write("Edit.splx", audiotest::ToneProject(ToneAudio{}));
  }

  Zyl::ResultCode Conform(VeyraMedia::VeyraMediaInfo& info, Zyl::InterfaceRef<Quor::ISource>& out,
                          FrameRate rate = k48k, std::uint64_t keyValue = 1, const Quor::BinaryData& data = {},
                          const UTF16String& text = {}) {
    return info.GetConformedSource(Quor::kMediaType_Audio, keyValue, data, rate, text, out);
  }

  static std::size_t Pooled() { return Ketl::AudioSourcePool::Create()->GetCount(); }

  UTF16String path;
};

TEST_F(ConformedSourceTest, AudioIsAConformedFileMadeWithTheClipsNameAndIdentifiers) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  const Quor::BinaryData data = Data("host data");
  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(Conform(*info, out, k44k, 7, data), 0);
  const auto* file = HostObject(out);
  ASSERT_NE(file, nullptr);
  const auto& d = file->GetDescription();
  EXPECT_EQ(d.displayName, u"Edit Sequence 01.splx");
  EXPECT_EQ(d.mediaPath, path);
  EXPECT_EQ(d.documentID, info->GetDocumentID());
  EXPECT_EQ(d.contentID, info->GetContentIdentifier());
  EXPECT_EQ(d.stationID, info->GetStationID());
  EXPECT_EQ(d.sampleRate, k44k);
  EXPECT_EQ(d.data.GetData(), data.GetData()) << "the host's data block is passed on unchanged";
  EXPECT_EQ(d.reserved, 0);
  EXPECT_TRUE(d.text.empty());
  EXPECT_FALSE(d.imported);
  EXPECT_EQ(file->GetClipSampleRate(), k48k);
  EXPECT_EQ(Pooled(), 1u);
}

TEST_F(ConformedSourceTest, TheSameKeyAgainGetsThePooledSourceAndCreatesNothing) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> first;
  ASSERT_EQ(Conform(*info, first, k44k, 3, Data("block")), 0);
  const std::uint64_t readsBefore = Calls(veyra::Operation::GetAudioRenderer);
  Zyl::InterfaceRef<Quor::ISource> second;
  // An equal data block in another handle is the same key: the pool compares bytes.
  ASSERT_EQ(Conform(*info, second, k44k, 3, Data("block")), 0);
  EXPECT_TRUE(second == first);
  EXPECT_EQ(Pooled(), 1u);
  EXPECT_EQ(Calls(veyra::Operation::GetAudioRenderer), readsBefore);
  // A second media info on the same clip has the same identifiers, so the same key.
  auto again = Open(path);
  ASSERT_TRUE(again);
  Zyl::InterfaceRef<Quor::ISource> third;
  ASSERT_EQ(Conform(*again, third, k44k, 3, Data("block")), 0);
  EXPECT_TRUE(third == first);
}

TEST_F(ConformedSourceTest, AnotherRateKeyValueOrDataBlockMakesAnotherSource) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> base;
  ASSERT_EQ(Conform(*info, base, k48k, 1, Data("a")), 0);
  const struct {
    const char* name;
    FrameRate rate;
    std::uint64_t keyValue;
    const char* data;
  } cases[] = {
      {"another rate", k44k, 1, "a"},
      {"another key value", k48k, 2, "a"},
      {"another data block", k48k, 1, "b"},
  };
  std::size_t expected = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Zyl::InterfaceRef<Quor::ISource> other;
    ASSERT_EQ(Conform(*info, other, c.rate, c.keyValue, Data(c.data)), 0);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other == base);
    EXPECT_EQ(HostObject(other)->GetDescription().sampleRate, c.rate);
    EXPECT_EQ(Pooled(), ++expected);
  }
}

struct KindCase {
  std::int32_t hostKind;
  bool conformAudio;
  const char16_t* text;
  bool imported;
};

TEST_F(ConformedSourceTest, HostKindsEightAndElevenImportUnlessTheFlagOrATextAsksForConforming) {
  const KindCase cases[] = {
      {8, false, u"", true},     {11, false, u"", true},  {8, true, u"", false},  {11, true, u"", false},
      {8, false, u"conform", false}, {11, false, u"conform", false}, {1, false, u"", false},
      {5, false, u"", false},    {5, false, u"conform", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("host kind " + std::to_string(c.hostKind) + (c.conformAudio ? ", conform flag" : "") +
                 (c.text[0] ? ", with text" : ""));
    Ketl::AudioSourcePool::Create()->Clear();
    Tov::SetApplicationType(c.hostKind);
    auto info = Open(path);
    ASSERT_TRUE(info);
    info->SetConformAudio(c.conformAudio);
    Zyl::InterfaceRef<Quor::ISource> out;
    ASSERT_EQ(Conform(*info, out, k48k, 1, {}, c.text), 0);
    const auto* file = HostObject(out);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetDescription().imported, c.imported);
    EXPECT_FALSE(file->GetDescription().useConformFiles);
    EXPECT_EQ(file->GetDescription().text, UTF16String(c.text));
    EXPECT_EQ(file->GetDescription().displayName, u"Edit Sequence 01.splx");
    EXPECT_EQ(Pooled(), 1u);
  }
}

TEST_F(ConformedSourceTest, AFailedImportAnswersItsCodeLeavesTheOutputAndRegistersNothing) {
  Tov::SetApplicationType(8);
  auto info = Open(path, audiotest::kSilentSourceID);
  auto other = Open(path);
  ASSERT_TRUE(info && other);
  Zyl::InterfaceRef<Quor::ISource> out = other->GetSource(Quor::kMediaType_Video);
  const Zyl::InterfaceRef<Quor::ISource> before = out;
  EXPECT_EQ(Conform(*info, out), Zyl::kResult_Failure);
  EXPECT_TRUE(out == before);
  EXPECT_EQ(Pooled(), 0u);
}

TEST_F(ConformedSourceTest, VideoIsTheClipsOwnSourceAndLeavesThePoolAlone) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(info->GetConformedSource(Quor::kMediaType_Video, 1, {}, k44k, u"text", out), 0);
  EXPECT_TRUE(out == info->GetSource(Quor::kMediaType_Video));
  EXPECT_TRUE(out);
  EXPECT_EQ(Pooled(), 0u);
}

TEST_F(ConformedSourceTest, AnotherMediaTypeAnswersZeroAndLeavesTheOutputAlone) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> out = info->GetSource(Quor::kMediaType_Video);
  const Zyl::InterfaceRef<Quor::ISource> before = out;
  const nuvcore::utility::Guid captions{0x12345678, 0x1234, 0x4234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(info->GetConformedSource(captions, 1, {}, k48k, {}, out), 0);
  EXPECT_TRUE(out == before);
  EXPECT_EQ(Pooled(), 0u);
}

TEST_F(ConformedSourceTest, AMediaInfoWithoutASourceRaisesForAudioAndAnswersEmptyForVideo) {
  auto info = VeyraMedia::VeyraMediaInfo::MakeNew();
  auto other = Open(path);
  ASSERT_TRUE(other);
  Zyl::InterfaceRef<Quor::ISource> out = other->GetSource(Quor::kMediaType_Video);
  const Zyl::InterfaceRef<Quor::ISource> before = out;
  EXPECT_THROW(Conform(*info, out), Zyl::NullInterfaceException);
  EXPECT_TRUE(out == before);
  EXPECT_EQ(info->GetConformedSource(Quor::kMediaType_Video, 1, {}, k48k, {}, out), 0);
  EXPECT_FALSE(out);
}

TEST_F(ConformedSourceTest, ThreadsAskingForOneKeyShareOneSource) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  constexpr int kThreads = 6;
  std::vector<Zyl::InterfaceRef<Quor::ISource>> outs(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { Conform(*info, outs[t], k44k, 9, Data("shared")); });
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_TRUE(outs[t] == outs[0]) << "thread " << t;
  EXPECT_TRUE(outs[0]);
  EXPECT_EQ(Pooled(), 1u);
}

// ---- The sound that comes out ----

TEST_F(ConformedSourceTest, AtTheClipsRateTheServersTonesComeThroughBitForBit) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(Conform(*info, out, k48k), 0);
  const auto file = out.Query<Velm::IAudioSourceFile>();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSampleCount(), 4 * 48000);
  EXPECT_EQ(file->GetNumChannels(), 2u);
  const ToneAudio tones;
  // Reads that continue each other, one that jumps back, one across the end.
  const std::int64_t starts[] = {0, 3000, 6000, 9000, 1234, 4 * 48000 - 1000};
  for (const std::int64_t start : starts) {
    SCOPED_TRACE("from sample " + std::to_string(start));
    Velm::AudioBuffer buffer(2, 3000);
    ASSERT_EQ(file->ReadSamples(start, buffer), 0);
    for (std::uint32_t c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < 3000; ++i) {
        const float expected = start + i < 4 * 48000 ? tones.At(c, start + i) : 0.0f;
        ASSERT_EQ(buffer[c][i], expected) << "channel " << c << " frame " << i;
      }
  }
}

TEST_F(ConformedSourceTest, AtAnotherRateTheTonesKeepTheirFrequencyAndPhase) {
  auto info = Open(path);
  ASSERT_TRUE(info);
  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(Conform(*info, out, k44k), 0);
  const auto file = out.Query<Velm::IAudioSourceFile>();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSampleCount(), 4 * 44100);
  Velm::AudioBuffer buffer(2, 8192);
  ASSERT_EQ(file->ReadSamples(44100, buffer), 0);
  const double tones[] = {440.0, 660.0};
  double worst = 0;
  for (std::uint32_t c = 0; c < 2; ++c)
    for (std::uint32_t i = 0; i < buffer.GetBufferSize(); ++i) {
      const double t = double(44100 + i) / 44100.0;
      const double expected = 0.25 * std::sin(2 * std::numbers::pi * tones[c] * t);
      worst = std::max(worst, std::fabs(buffer[c][i] - expected));
    }
  // The resampler's own error here is about 2e-7 (floats near 0.25); a cheaper filter
  // or a rate slightly off goes well past this bound.
  EXPECT_LT(worst, 1e-6);
}

// ---- A pooled source whose link is gone ----

// How the link under a first import's sound goes away before the same clip is imported
// again: the client shut down (every transport), or the render server process killed
// (spawned servers only).
enum class LinkLoss { ClientShutDown, ServerKilled };

struct LossCase {
  const char* name;
  LinkLoss loss;
  std::int32_t hostKind;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class PooledSourceAfterLinkLossTest : public ConformedSourceTest, public ::testing::WithParamInterface<LossCase> {
 protected:
  // Ends the link the first import read through; false (with a failure) when it could not.
  static bool EndTheLink(LinkLoss loss) {
    if (loss == LinkLoss::ClientShutDown) {
      veyra::LinkClient::Shutdown();
      return true;
    }
    const int server = veyra::LinkClient::ServerProcessID();
    if (server <= 0) {
      ADD_FAILURE() << "no spawned render server to kill";
      return false;
    }
    EXPECT_EQ(::kill(server, SIGKILL), 0);
    // The next import starts a new server once the link has seen this one end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (veyra::LinkClient::ServerProcessID() == server && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (veyra::LinkClient::ServerProcessID() == server) {
      ADD_FAILURE() << "the link did not see the killed render server end within 10 s";
      return false;
    }
    return true;
  }

  // Reads `frames` samples from `start` and compares them with the server's tones.
  static void ExpectTones(const Zyl::InterfaceRef<Quor::ISource>& source, std::int64_t start, std::uint32_t frames) {
    const auto file = source ? source.Query<Velm::IAudioSourceFile>() : Zyl::InterfaceRef<Velm::IAudioSourceFile>();
    ASSERT_TRUE(file);
    Velm::AudioBuffer buffer(2, frames);
    ASSERT_EQ(file->ReadSamples(start, buffer), 0) << "reading " << frames << " samples from sample " << start;
    const ToneAudio tones;
    for (std::uint32_t c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < frames; ++i) ASSERT_EQ(buffer[c][i], tones.At(c, start + i)) << "channel " << c;
  }
};

// A host keeps its pool of audio sources while the link under them ends (the client
// shut down, the render server died); the clip imported again opens on a new link, and
// its sound must come through that link, not through the pooled source of the first
// import, whose every read would now fail.
TEST_P(PooledSourceAfterLinkLossTest, TheSameClipImportedAgainReadsThroughTheNewLink) {
  const LossCase& c = GetParam();
  if (c.loss == LinkLoss::ServerKilled && veyra::LinkClient::TransportName() != "spawn")
    GTEST_SKIP() << "only a spawned render server can be killed (link " << veyra::LinkClient::TransportName() << ")";
  Tov::SetApplicationType(c.hostKind);
  {
    auto first = Open(path);
    ASSERT_TRUE(first);
    Zyl::InterfaceRef<Quor::ISource> out;
    ASSERT_EQ(Conform(*first, out), 0);
    ExpectTones(out, 0, 4800);
  }
  ASSERT_EQ(Pooled(), 1u);
  ASSERT_TRUE(EndTheLink(c.loss));

  auto again = Open(path);
  ASSERT_TRUE(again);
  Zyl::InterfaceRef<Quor::ISource> out;
  ASSERT_EQ(Conform(*again, out), 0);
  ExpectTones(out, 96000, 4800);
  EXPECT_EQ(Pooled(), 1u) << "the stale source is replaced, not kept beside the new one";
  // The new source is the pooled one now: a third import finds it.
  Zyl::InterfaceRef<Quor::ISource> third;
  ASSERT_EQ(Conform(*again, third), 0);
  EXPECT_TRUE(third == out);
}

INSTANTIATE_TEST_SUITE_P(Losses, PooledSourceAfterLinkLossTest,
                         ::testing::Values(LossCase{"ClientShutDown", LinkLoss::ClientShutDown, 5},
                                           LossCase{"ServerKilled", LinkLoss::ServerKilled, 5},
                                           LossCase{"ClientShutDownImportedSound", LinkLoss::ClientShutDown, 8},
                                           LossCase{"ServerKilledImportedSound", LinkLoss::ServerKilled, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
