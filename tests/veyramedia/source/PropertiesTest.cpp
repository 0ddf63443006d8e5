// The properties a source forwards from its link source (asked afresh on every call),
// the alpha matte colour packing, the channel type codes, the slots with fixed answers
// and the operations the media info calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nuvcore/config/Error.h"
#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using VeyraMedia::VeyraSource;
using VeyraMediaTest::FakeLinkDescription;
using VeyraMediaTest::FakeLinkSource;
using Zyl::InterfaceRef;

InterfaceRef<VeyraSource> MakeSource(const boost::shared_ptr<veyra::Source>& link, std::uint32_t clipID = 0) {
  InterfaceRef<VeyraSource> source;
  EXPECT_EQ(VeyraSource::CreateSource(source, link, clipID), Zyl::kResult_Success);
  return source;
}

class SourcePropertiesTest : public ::testing::Test {
 protected:
  boost::shared_ptr<FakeLinkSource> mLink = FakeLinkSource::Make();
  InterfaceRef<VeyraSource> mSource = MakeSource(mLink);
};

TEST_F(SourcePropertiesTest, VideoPropertiesAreTheLinkSourcesConvertedToHostTypes) {
  mLink->Update([](FakeLinkDescription& d) {
    d.duration = nuvmediatypes::RatioTime(1001, 24000);
    d.frameRate = nuvmediatypes::FrameRate(29'400'000);
    d.frameSize = {10, 20, 1280, 720};
    d.pixelAspectRatio = {10, 11};
    d.fieldType = nuvmediatypes::kFieldType_UpperFirst;
    d.nativeFieldType = nuvmediatypes::kFieldType_LowerFirst;
  });
  Quor::ISource* source = mSource.Get();
  Hulm::IVideoSource* video = mSource.Get();
  EXPECT_EQ(source->GetDuration(), nuvmediatypes::TickTime(29'429'400));
  EXPECT_EQ(video->GetFrameRate(), nuvmediatypes::FrameRate(29'400'000));
  EXPECT_EQ(video->GetFrameRect(), (nuvmediatypes::FrameRect{10, 20, 1290, 740}));
  EXPECT_EQ(video->GetPixelAspectRatio(), (nuvmediatypes::PixelAspectRatio{10, 11}));
  EXPECT_EQ(video->GetFieldType(), nuvmediatypes::kFieldType_UpperFirst);
  EXPECT_EQ(video->GetNativeFieldType(), nuvmediatypes::kFieldType_LowerFirst);
}

TEST_F(SourcePropertiesTest, NativePixelFormatsReplaceWhatTheCallersVectorHeld) {
  mLink->Update([](FakeLinkDescription& d) {
    d.nativePixelFormats = {nuvmediatypes::kPixelFormat_BGRA_32f, nuvmediatypes::kPixelFormat_BGRA_8u};
  });
  nuvmediatypes::PixelFormatVector formats{nuvmediatypes::kPixelFormat_ARGB_8u, nuvmediatypes::kPixelFormat_Any,
                                           nuvmediatypes::kPixelFormat_Invalid};
  static_cast<Hulm::IVideoSource*>(mSource.Get())->GetNativePixelFormats(formats);
  EXPECT_EQ(formats, (nuvmediatypes::PixelFormatVector{nuvmediatypes::kPixelFormat_BGRA_32f,
                                                       nuvmediatypes::kPixelFormat_BGRA_8u}));
}

TEST_F(SourcePropertiesTest, AudioFormatQueriesForwardTheLinkSourcesFormat) {
  mLink->Update([](FakeLinkDescription& d) {
    d.channelLayout = nuvmediatypes::CreateLegacy51ChannelLayout();
    d.sampleRate = nuvmediatypes::FrameRate::FromRate(44100);
  });
  Velm::IAudioSource* audio = mSource.Get();
  EXPECT_EQ(audio->GetSampleRate(), nuvmediatypes::FrameRate(16'000));
  EXPECT_EQ(audio->GetNumChannels(), 6u);
  EXPECT_EQ(audio->GetChannelLayout(), nuvmediatypes::CreateLegacy51ChannelLayout());
  EXPECT_EQ(audio->GetChannelType(), 2);
  EXPECT_EQ(audio->GetFixedTypeCode(), 6);
}

TEST_F(SourcePropertiesTest, NothingIsCachedEveryQueryAsksTheLinkSourceAgain) {
  Hulm::IVideoSource* video = mSource.Get();
  EXPECT_EQ(video->GetFrameRect().Width(), 1920);
  EXPECT_EQ(video->GetContentState(), FakeLinkDescription{}.contentState);
  const nuvcore::utility::Guid changed{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  mLink->Update([&](FakeLinkDescription& d) {
    d.frameSize = {0, 0, 640, 360};
    d.contentState = changed;
    d.channelLayout = nuvmediatypes::MakeChannelLayout({0});
  });
  const int callsBefore = mLink->GetterCalls();
  EXPECT_EQ(video->GetFrameRect().Width(), 640);
  EXPECT_EQ(video->GetContentState(), changed);
  EXPECT_EQ(static_cast<Velm::IAudioSource*>(mSource.Get())->GetNumChannels(), 1u);
  EXPECT_EQ(mLink->GetterCalls(), callsBefore + 3);
}

struct AlphaCase {
  float red, green, blue;
  std::uint32_t packed;
};

TEST_F(SourcePropertiesTest, AlphaMatteColourPacksRoundedComponentsAs00BBGGRR) {
  const AlphaCase kCases[] = {
      {1.0f, 0.5f, 0.0f, 0x000080FF},
      {0.0f, 0.0f, 1.0f, 0x00FF0000},
      {0.0f, 1.0f, 0.0f, 0x0000FF00},
      {0.0f, 0.0f, 0.0f, 0x00000000},
      // floor(c x 255 + 0.5): 64.25, 191.75 and 32.375 round to 64, 191 and 32.
      {0.25f, 0.75f, 0.125f, 0x0020BF40},
      // Only the low 8 bits of the integer count: 2 x 255 = 510 = 0x1FE, -255 = ...FF01.
      {2.0f, -1.0f, 0.0f, 0x000001FE},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f, 0x00000000},
  };
  for (const AlphaCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.red << " " << c.green << " " << c.blue);
    mLink->Update([&](FakeLinkDescription& d) {
      d.alphaR = c.red;
      d.alphaG = c.green;
      d.alphaB = c.blue;
    });
    EXPECT_EQ(static_cast<Hulm::IVideoSource*>(mSource.Get())->GetAlphaMatteColor(), c.packed);
  }
}

struct LayoutCase {
  const char* name;
  nuvmediatypes::AudioChannelLayout layout;
  std::int32_t code;
};

std::vector<LayoutCase> LayoutCases() {
  using nuvmediatypes::MakeChannelLayout;
  nuvmediatypes::AudioChannelLayout many(32, nuvmediatypes::AudioChannelDescription{7});
  return {
      {"empty", {}, -1},
      {"mono discrete", MakeChannelLayout({0}), 0},
      {"mono labelled", MakeChannelLayout({102}), -1},
      {"stereo", MakeChannelLayout({100, 101}), 1},
      {"stereo swapped", MakeChannelLayout({101, 100}), -1},
      {"two discrete", MakeChannelLayout({0, 0}), -1},
      {"three", MakeChannelLayout({100, 101, 102}), -1},
      {"5.1 in order", nuvmediatypes::CreateLegacy51ChannelLayout(), 2},
      {"5.1 shuffled", MakeChannelLayout({105, 103, 100, 104, 102, 101}), 2},
      {"six lacking a 5.1 label", MakeChannelLayout({100, 101, 102, 103, 104, 104}), -1},
      {"32 of any label", many, 3},
      {"31", nuvmediatypes::AudioChannelLayout(31, nuvmediatypes::AudioChannelDescription{100}), -1},
  };
}

TEST_F(SourcePropertiesTest, ChannelTypeCodeOfEveryKindOfLayout) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    mLink->Update([&](FakeLinkDescription& d) { d.channelLayout = c.layout; });
    EXPECT_EQ(static_cast<Velm::IAudioSource*>(mSource.Get())->GetChannelType(), c.code);
    EXPECT_EQ(static_cast<Velm::IAudioSource*>(mSource.Get())->GetNumChannels(), c.layout.size());
  }
}

TEST_F(SourcePropertiesTest, SlotsWithFixedAnswers) {
  Quor::ISource* source = mSource.Get();
  Hulm::IVideoSource* video = mSource.Get();
  Hulm::IAsyncVideoSource* async = mSource.Get();
  Velm::IAudioSource* audio = mSource.Get();
  Velm::ISequentialAudioSource* sequential = mSource.Get();

  EXPECT_EQ(source->SourceSlot6(), Quor::OpaqueValue4{});
  EXPECT_EQ(video->VideoSlot7(), 1);
  EXPECT_TRUE(video->VideoSlot8().IsZero());
  for (bool answer : {video->VideoSlot10(), video->VideoSlot13(), video->VideoSlot15(), video->VideoSlot18(),
                      video->VideoSlot21(), video->VideoSlot24(), video->VideoSlot26(), video->VideoSlot30(),
                      video->VideoSlot31(), video->VideoSlot40(), video->VideoSlot42()})
    EXPECT_FALSE(answer);
  EXPECT_EQ(video->VideoSlot14(), 1);
  EXPECT_FALSE(video->VideoSlot16()) << "true only when slot 14 answers 3";
  video->VideoSlot20();
  video->VideoSlot41();
  EXPECT_EQ(video->VideoSlot22(), 0x5659524Du);
  EXPECT_TRUE(video->VideoSlot23().empty());
  EXPECT_EQ(video->VideoSlot32(), 0);
  EXPECT_EQ(video->VideoSlot33(), nuvmediatypes::kTime_Zero);
  EXPECT_TRUE(video->VideoSlot34());
  EXPECT_TRUE(video->VideoSlot38().IsZero());
  bool flag = true;
  EXPECT_TRUE(video->VideoSlot43(flag).IsZero());
  EXPECT_FALSE(flag);
  EXPECT_TRUE(async->AsyncSlot5());
  EXPECT_EQ(audio->GetOptionalInterface(), nullptr);
  EXPECT_FALSE(sequential->GetSequentialFlagA());
  EXPECT_FALSE(sequential->GetSequentialFlagB());
}

TEST_F(SourcePropertiesTest, Slots25And27ReleaseTheReferenceTheyAreGiven) {
  auto context = MakeSource(FakeLinkSource::Make());
  Hulm::IVideoSource* video = mSource.Get();
  const Hulm::RenderParameters record;
  using Slot = Zyl::ResultCode (Hulm::IVideoSource::*)(nuvmediatypes::TickTime, const Hulm::RenderParameters*,
                                                       const Quor::BinaryData&, std::int32_t,
                                                       Zyl::InterfaceRef<ZylUnknown>);
  for (Slot slot : {&Hulm::IVideoSource::VideoSlot25, &Hulm::IVideoSource::VideoSlot27}) {
    Zyl::ResultCode result = 0;
    std::int32_t countAfterCall = 0;
    // The count is read within the same full expression, before the caller would destroy
    // the by-value argument itself: only the slot's own release brings it back to 1.
    (result = (video->*slot)(nuvmediatypes::kTime_Zero, &record, {}, 0,
                             InterfaceRef<ZylUnknown>(static_cast<Quor::ISource*>(context.Get()))),
     countAfterCall = context->StrongCount());
    EXPECT_EQ(result, Zyl::kResult_NotSupported);
    EXPECT_EQ(countAfterCall, 1);
    EXPECT_EQ(context->StrongCount(), 1);
  }
}

TEST_F(SourcePropertiesTest, ForwardingSlotsAnswerWhatTheirTargetsAnswer) {
  Hulm::IVideoSource* video = mSource.Get();
  Hulm::RenderParameters record;
  record.right = 640;
  record.bottom = 360;
  const Quor::BinaryData prefs("prefs", 5);
  EXPECT_EQ(video->VideoSlot36(nuvmediatypes::TickTime(42), &record, prefs),
            video->GetIdentifierForSourceVideo(nuvmediatypes::TickTime(42), &record, prefs));
  InterfaceRef<Quor::IVideoFrame> viaSlot28, viaGetFrame;
  EXPECT_EQ(video->VideoSlot28(nuvmediatypes::kTime_Zero, &record, prefs, viaSlot28),
            video->GetFrame(nuvmediatypes::kTime_Zero, &record, prefs, false, viaGetFrame));
  EXPECT_EQ(viaSlot28.Get(), viaGetFrame.Get());
}

TEST_F(SourcePropertiesTest, UsePreviewFilesFlagStartsFalseAndKeepsWhatIsSet) {
  EXPECT_FALSE(mSource->GetUsePreviewFiles());
  mSource->SetUsePreviewFiles(true);
  EXPECT_TRUE(mSource->GetUsePreviewFiles());
  mSource->SetUsePreviewFiles(true);
  EXPECT_TRUE(mSource->GetUsePreviewFiles());
  mSource->SetUsePreviewFiles(false);
  EXPECT_FALSE(mSource->GetUsePreviewFiles());
}

TEST_F(SourcePropertiesTest, ReplacedLinkSourceAnswersFromThenOnAndTheOldOneIsLetGo) {
  FakeLinkDescription other;
  other.frameSize = {0, 0, 720, 576};
  other.duration = 2;
  auto replacement = FakeLinkSource::Make(other);
  mSource->ReplaceLinkSource(replacement);
  EXPECT_EQ(mLink.use_count(), 1) << "the old link source is no longer held";
  EXPECT_EQ(replacement.use_count(), 2);
  EXPECT_EQ(static_cast<Hulm::IVideoSource*>(mSource.Get())->GetFrameRect(), (nuvmediatypes::FrameRect{0, 0, 720, 576}));
  EXPECT_EQ(static_cast<Quor::ISource*>(mSource.Get())->GetDuration(),
            nuvmediatypes::TickTime(2 * nuvmediatypes::kTicksPerSecond));
}

TEST_F(SourcePropertiesTest, ReplacingWithAnEmptyLinkSourceIsAContractViolationAndKeepsTheOld) {
  EXPECT_THROW(mSource->ReplaceLinkSource({}), nuvcore::config::Error);
  EXPECT_EQ(mLink.use_count(), 2);
  EXPECT_EQ(static_cast<Hulm::IVideoSource*>(mSource.Get())->GetFrameRect().Width(), 1920);
}

}  // namespace
