// The renderer cache: the options built from a record, one renderer per distinct set
// of options, reuse across frames, renewal when the preview-file flag, the render
// options text or the record's quality change, and the render options text of sub-clips.
#include <limits>

#include "FramesFixture.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

// Each test changes mRecord, mPrefs or mSource and then compares two tallies of the server: the
// renderers asked for and the frames rendered. Equal options must leave the first unchanged while
// the second grows.
class RendererCacheTest : public FramesFixture {
 protected:
  // A fatal assertion here ends only this helper; the calling test goes on to its own checks.
  void Render(std::int64_t index) {
    Frame frame;
    ASSERT_EQ(Get(index, frame), Zyl::kResult_Success);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), index);
  }
};

TEST_F(RendererCacheTest, TheOptionsComeFromTheRecord) {
  mRecord = Record(32, 18);
  mRecord.renderQuality = nuvmediatypes::kRenderQuality_Draft;
  mRecord.fieldType = nuvmediatypes::kFieldType_UpperFirst;
  Render(0);
  const auto calls = mServer->RendererCalls();
  ASSERT_EQ(calls.size(), 1u);
  const veyra::VideoRenderOptions& options = calls[0];
  EXPECT_EQ(options.GetRenderQuality(), nuvmediatypes::kRenderQuality_Draft);
  EXPECT_EQ(options.GetFieldType(), nuvmediatypes::kFieldType_UpperFirst);
  // The comparison includes order: BGRA comes first, with Any as the fallback after it.
  EXPECT_EQ(options.GetPixelFormats(),
            (std::vector{nuvmediatypes::kPixelFormat_BGRA_8u, nuvmediatypes::kPixelFormat_Any}));
  EXPECT_EQ(options.GetBounds(), std::make_pair(32, 18));
  EXPECT_FALSE(options.GetUsePreviewFiles());
  EXPECT_TRUE(options.GetAppSpecificRenderOptionsJSONString().empty());
}

TEST_F(RendererCacheTest, AZeroSizeRendersAtTheSourcesSizeButKeepsItsOwnIdentifier) {
  const Hulm::RenderParameters zeroWidth = Record(0, 36);
  const Hulm::RenderParameters full = Record(64, 36);
  // The two identifiers must differ, or the explicit-size request further down could be answered
  // with the zero-width frame and would not exercise renderer reuse.
  EXPECT_NE(FrameID(3, zeroWidth), FrameID(3, full));

  mRecord = zeroWidth;
  Render(3);
  EXPECT_EQ(mServer->RendererCalls().at(0).GetBounds(), std::make_pair(64, 36));
  Frame frame;
  // This repeats the request just made, and the render count of 2 below shows that it costs no
  // further render.
  ASSERT_EQ(Get(3, frame), Zyl::kResult_Success);
  EXPECT_EQ(frame->GetIdentifier(), FrameID(3, zeroWidth));
  EXPECT_EQ(frame->GetWidth(), 64);

  // The same frame asked for with the explicit size is another frame for the cache, but
  // the options are equal: the renderer is reused.
  mRecord = full;
  Render(3);
  // Three requests give two renders, one for each identifier, yet one renderer, because the zero
  // width was resolved to 64 before the options were compared.
  EXPECT_EQ(mServer->RenderCount(), 2u);
  EXPECT_EQ(mServer->RendererCalls().size(), 1u);
}

TEST_F(RendererCacheTest, AZeroSizeRecordOfASourceOfImpossibleSizeGetsNoRenderer) {
  constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  const nuvcore::geom::RectT<std::int32_t> kSizes[] = {
      {0, 0, 64, 40000},          // taller than any frame
      {0, 0, -64, 36},            // negative width
      {kInt32Max - 5, 0, 64, 36}, // the far edge wraps around
  };
  // With both dimensions zero the size must come from the source, so each bad size below reaches
  // the check.
  mRecord = Record(0, 0);
  std::int64_t index = 0;
  for (const auto& size : kSizes) {
    SCOPED_TRACE(::testing::Message() << size.x << "," << size.y << " " << size.width << "x" << size.height);
    mServer->SetFrameSize(size);
    Frame frame;
    EXPECT_EQ(Get(index, frame), Zyl::kResult_Failure);
    EXPECT_FALSE(frame);
    // A refused request must not leave its frame marked as pending.
    EXPECT_FALSE(IsPending(index));
    ++index;
  }
  // No renderer call at all shows that the size is refused before the server is asked for one.
  EXPECT_TRUE(mServer->RendererCalls().empty());
  EXPECT_EQ(mServer->RenderCount(), 0u);
  EXPECT_EQ(mTrace.Count(kFailedLine), 3);
}

TEST_F(RendererCacheTest, OneRendererServesEveryFrameWithTheSameOptions) {
  for (int index = 0; index < 5; ++index) Render(index);
  EXPECT_EQ(mServer->RenderCount(), 5u);
  EXPECT_EQ(mServer->RendererCalls().size(), 1u);
}

// The renderer count goes 1, 2, 2, 3, 4: flag on adds one, flag off finds the first again, then
// new text and draft quality add one each. Every step asks for a new frame index, so a cached
// frame cannot hide a missing renderer.
TEST_F(RendererCacheTest, ChangedOptionsGetANewRendererAndEarlierOnesStayCached) {
  Render(0);
  mSource->SetUsePreviewFiles(true);
  Render(1);
  ASSERT_EQ(mServer->RendererCalls().size(), 2u);
  EXPECT_TRUE(mServer->RendererCalls()[1].GetUsePreviewFiles());
  EXPECT_TRUE(mServer->RenderCalls()[1].options.GetUsePreviewFiles());

  mSource->SetUsePreviewFiles(false);
  Render(2);
  EXPECT_EQ(mServer->RendererCalls().size(), 2u) << "the first renderer is still cached";
  EXPECT_FALSE(mServer->RenderCalls()[2].options.GetUsePreviewFiles());

  mPrefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
      nuvcore::utility::Guid::CreateUnique().AsString(), u"{\"application\":\"Vitrel\",\"version\":4}");
  Render(3);
  ASSERT_EQ(mServer->RendererCalls().size(), 3u);
  EXPECT_EQ(mServer->RendererCalls()[2].GetAppSpecificRenderOptionsJSONString(),
            u"{\"application\":\"Vitrel\",\"version\":4}");

  // The options text from the previous step stays set, so quality alone separates this renderer
  // from the third.
  mRecord.renderQuality = nuvmediatypes::kRenderQuality_Draft;
  Render(4);
  EXPECT_EQ(mServer->RendererCalls().size(), 4u);
}

TEST_F(RendererCacheTest, RenderersMadeAtTheSameTimeForEqualOptionsLeaveOneInTheCache) {
  // Two first requests for different frames race to make the renderer; the loser's
  // renderer is dropped and both frames come.
  mServer->ScriptRenderers({RendererAnswer::kHold, RendererAnswer::kHold});
  // Declared before the threads that write to them, so they outlive both even if the test leaves
  // early.
  Frame first, second;
  Zyl::ResultCode firstCode = Zyl::kResult_Failure, secondCode = Zyl::kResult_Failure;
  std::jthread a([&] { firstCode = Get(5, first); });
  std::jthread b([&] { secondCode = Get(6, second); });
  // Both requests must be held before either is answered; otherwise the second could find the
  // first's renderer in the cache and there would be no race.
  mServer->WaitForHeld(2);
  mServer->AnswerHeldRenderers(RendererAnswer::kRenderer);
  // The joins come before the results are read, since the threads write them without a lock.
  a.join();
  b.join();
  EXPECT_EQ(firstCode, Zyl::kResult_Success);
  EXPECT_EQ(secondCode, Zyl::kResult_Success);
  Render(7);
  EXPECT_EQ(mServer->RendererCalls().size(), 2u) << "the third frame uses the cached renderer";
}

struct SubClipCase {
  std::uint32_t clipID;
  nuvcore::utility::UTF16String expectedText;
};

class SubClipOptionsTest : public FramesFixture, public ::testing::WithParamInterface<SubClipCase> {};

TEST_P(SubClipOptionsTest, TheRenderOptionsTextIsTheClipIdentifierOrThePreferencesText) {
  // The new source uses the same server, so its renderer call is still recorded there.
  mSource = MakeSource(mServer->MakeLinkSource(), GetParam().clipID);
  // Every case sets this text, so a nonzero clip identifier is shown to win over it.
  mPrefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
      nuvcore::utility::Guid::CreateUnique().AsString(), u"{\"application\":\"Vitrel\"}");
  Frame frame;
  ASSERT_EQ(Get(2, frame), Zyl::kResult_Success);
  const auto calls = mServer->RendererCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].GetAppSpecificRenderOptionsJSONString(), GetParam().expectedText);
}

// Zero selects the preferences text. The largest 32-bit value must print unsigned; passing through
// a signed type would give -1.
INSTANTIATE_TEST_SUITE_P(Clips, SubClipOptionsTest,
                         ::testing::Values(SubClipCase{0, u"{\"application\":\"Vitrel\"}"}, SubClipCase{5, u"5"},
                                           SubClipCase{4294967295u, u"4294967295"}),
                         [](const auto& info) { return "Clip" + std::to_string(info.param.clipID); });

}  // namespace
}  // namespace framestest
