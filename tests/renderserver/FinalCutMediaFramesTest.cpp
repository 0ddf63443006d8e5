// The frames of a Final Cut Pro XML export whose media lies beside it, through the
// link: each sequence frame shows its clip item's media frame, the upper track over the
// lower, a disabled item not at all, gaps black, a missing file as the painted picture
// with the offline mark and a trace line, a filter not applied and said so once.
#include <cstring>

#include "FinalCutMediaFixture.h"
#include "FrameCode.h"
#include "TraceCapture.h"
#include "xlane/VideoBlockHeader.h"

namespace {

using namespace linktest;
using namespace fcpmedia;
using veyra::samplemedia::SampleVideo;

class FinalCutMediaFramesTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    SampleVideo a;
    a.codec = SampleVideo::Codec::Ffv1Bgra;
    a.rate = RatioTime(25);
    a.frames = 60;
    veyra::samplemedia::WriteSampleMedia(folder.PathOf("a cam.mkv"), a, std::nullopt);
    SampleVideo b;
    b.codec = SampleVideo::Codec::Mpeg4;
    b.rate = RatioTime(24000, 1001);
    b.frames = 40;
    veyra::samplemedia::WriteSampleMedia(folder.PathOf("b.mov"), b, std::nullopt);
    const std::vector<Item> v1{
        {"A", 0, 60, 0, 50, Rate(25, false), FileElement("file-1", FileUrl(folder.PathOf("a cam.mkv")))},
        {"Gone", 60, 75, 0, 15, Rate(25, false), FileElement("file-3", FileUrl(folder.PathOf("gone.mov")))},
    };
    // B's pathurl is where it lay on the editing system; the file of that name lies beside the export.
    const std::vector<Item> v2{
        {"B", 20, 40, 10, 26, Rate(24, true), FileElement("file-2", "file:///Volumes/Media/b.mov"), true,
         "<filter><effect><name>Gaussian Blur</name><effectid>gaussianblur</effectid></effect></filter>"},
        {"Off", 45, 55, 0, 10, Rate(25, false), "<file id=\"file-1\"/>", false},
    };
    path = folder.Write("export.xml", SequenceXml(80, {v1, v2}, {}));
    opened = OpenExport(path);
    ASSERT_TRUE(opened.source);
  }

  boost::shared_ptr<veyra::VideoRenderer> Renderer(const std::string& renderOptions = "") {
    veyra::VideoRenderOptions options;
    options.SetBounds(64, 36);
    options.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_8u});
    if (!renderOptions.empty()) options.SetAppSpecificRenderOptionsJSONString(nuvcore::utility::ToUTF16(renderOptions));
    Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
    opened.source->GetVideoRenderer(probe.Callback(), options);
    auto [status, renderer] = probe.Wait();
    EXPECT_EQ(status, 0);
    return renderer;
  }

  // Sequence frame n as BGRA pixels.
  static std::vector<std::uint8_t> Render(veyra::VideoRenderer& renderer, std::int64_t n) {
    Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
    renderer.RenderVideo(probe.Callback(), nuvcore::utility::Guid::CreateUnique(), RatioTime(n) * RatioTime(1001, 30000));
    auto [id, block, status] = probe.Wait();
    EXPECT_EQ(status, 0);
    if (!block) return {};
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    EXPECT_TRUE(view) << "frame " << n;
    std::vector<std::uint8_t> pixels;
    if (view) pixels.assign(view.pixels, view.pixels + std::size_t(view.header.rowBytes) * view.header.height);
    block->ReleaseData(block->GetData());
    return pixels;
  }

  static std::int64_t SampleIndex(const std::vector<std::uint8_t>& pixels) {
    const std::uint8_t* left = pixels.data() + (18 * 64 + 16) * 4;
    const std::uint8_t* right = pixels.data() + (18 * 64 + 48) * 4;
    return veyra::samplemedia::IndexOfDigits(veyra::samplemedia::DigitOf(left[0], left[1], left[2]),
                                             veyra::samplemedia::DigitOf(right[0], right[1], right[2]));
  }

  TempFolder folder;
  std::string path;
  OpenedExport opened;
};

TEST_F(FinalCutMediaFramesTest, EachFrameShowsTheEditsMedia) {
  const auto renderer = Renderer();
  ASSERT_TRUE(renderer);
  for (std::int64_t n = 0; n < 80; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::vector<std::uint8_t> pixels = Render(*renderer, n);
    ASSERT_EQ(pixels.size(), 64u * 36 * 4);
    if (n >= 20 && n < 40) {
      // B: media frame 10 + (n - 20) x (24000/1001) / (30000/1001), rounded down.
      EXPECT_EQ(SampleIndex(pixels), 10 + (n - 20) * 4 / 5);
    } else if (n < 60) {
      // A, also under the disabled item: media frame n x 25 / (30000/1001), rounded down.
      EXPECT_EQ(SampleIndex(pixels), n * 25 * 1001 / 30000);
    } else if (n < 75) {
      // The missing file: the painted picture of frame n with the offline mark.
      EXPECT_EQ(framecode::DecodeFrameIndex(pixels[0], pixels[1], pixels[2]), n);
      EXPECT_TRUE(pixels[12] == 0 && pixels[13] == 0 && pixels[14] == 255 && pixels[15] == 255) << "pixel (3,0) is not pure red";
      const std::uint8_t* band = pixels.data() + (18 * 64 + 1) * 4;
      EXPECT_TRUE(band[0] == 0 && band[1] == 0 && band[2] == 170) << "no red band across the middle";
    } else {
      for (std::size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_TRUE(pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0 && pixels[i + 3] == 255) << "the gap is not black";
    }
  }
}

// The server says once which file is offline and why, and once which item's filters it
// does not apply.
TEST_F(FinalCutMediaFramesTest, TheOfflineFileAndTheFilterLeftOutAreTraced) {
  if (std::getenv("VEYRA_LINK") && std::string(std::getenv("VEYRA_LINK")) != "inproc") GTEST_SKIP() << "the server's trace is its own process's";
  testtrace::TraceCapture trace({{"VeyraRenderServer", 0}}, testtrace::TraceCapture::StandardError::Silence);
  // A source found again, with tracing on, traces what its media leaves out.
  opened = OpenExport(path);
  const auto renderer = Renderer();
  ASSERT_TRUE(renderer);
  for (std::int64_t n = 60; n < 66; ++n) Render(*renderer, n);
  std::size_t offline = 0, filters = 0;
  for (const std::string& line : trace.Lines()) {
    if (line.find("media offline") != std::string::npos && line.find("gone.mov") != std::string::npos &&
        line.find("does not exist") != std::string::npos)
      ++offline;
    if (line.find("\"B\"") != std::string::npos && line.find("not applied: Gaussian Blur") != std::string::npos) ++filters;
  }
  EXPECT_EQ(offline, 1u);
  EXPECT_EQ(filters, 1u);
}

// The sub-clip of a segment (the render options name its clip identifier) renders that
// clip item's media, and nothing else.
TEST_F(FinalCutMediaFramesTest, ASubClipRendersItsClipItem) {
  // Clip identifiers count the video clip items in document order: A 1, Gone 2, B 3, Off 4.
  const auto renderer = Renderer("3");
  ASSERT_TRUE(renderer);
  EXPECT_EQ(SampleIndex(Render(*renderer, 25)), 10 + 5 * 4 / 5);
  const std::vector<std::uint8_t> outside = Render(*renderer, 5);
  ASSERT_FALSE(outside.empty());
  EXPECT_TRUE(outside[0] == 0 && outside[1] == 0 && outside[2] == 0 && outside[3] == 255) << "outside its clip item a sub-clip is black";
}

}  // namespace
