// A source over a real link source: a Splica project file opened on the in-process
// render server. Its properties come through the link client as the server describes
// them, and a replaced link source (the project edited on disk) is followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

#include "WaitLimit.h"
#include "Zyl/Allocator.h"
#include "link/BlockingCall.h"
#include "renderserver/RenderServer.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"
#include "veyra/SplicaServer.h"

namespace {

using VeyraMedia::VeyraSource;
using Zyl::InterfaceRef;

// Drives a VeyraSource over a link source that the render server builds from a project file on
// disk. ProjectText writes the values, OpenLinkSource walks from server to session to project to
// source, and the tests compare what VeyraSource reports with the values put into the text. The
// identifier ties both ends together: it is written into the project and then used to ask for the
// source. Changing the text therefore means changing the expected numbers as well.
const nuvcore::utility::Guid kSourceID{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};

// Only the frame size varies; origin, rates, formats and audio are fixed, and the tests rely on
// them. The frame is given as origin and size, while the source reports edges.
std::string ProjectText(int width, int height) {
  return R"({"application": "Splica", "sources": [{
    "id": ")" + kSourceID.AsStdString() + R"(", "name": "Sequence 01",
    "duration": 10, "frameRate": "30000/1001",
    "frame": {"x": 8, "y": 4, "width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) + R"(},
    "pixelAspectRatio": [10, 11], "fieldType": 1, "nativeFieldType": 4,
    "pixelFormats": [{"fourcc": "BGRA"}, {"fourcc": "BGRF"}],
    "alphaMatte": [1.0, 0.5, 0.0],
    "audio": {"sampleRate": 44100, "channels": [100, 101, 102, 103, 104, 105]}
  }]})";
}

class SourceLinkedClipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { veyra::renderserver::RegisterInProcessRenderServer(); }

  void SetUp() override {
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folders.
    mFolder = std::filesystem::path(testing::TempDir()) / ("veyra-source-linked-clip-" + std::to_string(::getpid()));
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    mPath = mFolder / "edit.splx";
    WriteProject(1280, 720);
    // Taken before a test opens anything, so TearDown can wait for the count to return to this
    // value.
    mBlocksBefore = Zyl::Allocator::LiveBlockCount();
  }

  void TearDown() override {
    // The client goes idle first, since work still in flight may hold objects. Then the block
    // count is awaited, and the folder is removed last.
    veyra::LinkClient::WaitForIdle();
    testwait::BlocksBackTo(mBlocksBefore, "foundation objects of the test");
    std::filesystem::remove_all(mFolder);
  }

  // Written beside and renamed into place: a new file that the server sees as changed.
  void WriteProject(int width, int height) {
    const std::filesystem::path temporary = mFolder / "edit.splx.new";
    // The stream is a temporary, closed at the end of this statement, so the text is fully written
    // before the rename.
    std::ofstream(temporary, std::ios::binary) << ProjectText(width, height);
    std::filesystem::rename(temporary, mPath);
  }

  // Each step needs the pointer from the one before. A failed step records its error and returns
  // an empty pointer, so callers have to assert the result before using it.
  boost::shared_ptr<veyra::Source> OpenLinkSource() {
    boost::shared_ptr<veyra::SplicaServer> server;
    EXPECT_EQ(VeyraMedia::CallForPointer([](auto holder) { veyra::SplicaServer::CreateVeyraServer(holder, 0); }, server),
              Zyl::kResult_Success);
    if (!server) return {};
    boost::shared_ptr<veyra::Server> session;
    EXPECT_EQ(VeyraMedia::CallForPointer([&](auto holder) { server->Connect(holder, -1); }, session),
              Zyl::kResult_Success);
    if (!session) return {};
    const nuvcore::filesupport::File file(nuvcore::utility::ToUTF16(mPath.string()));
    boost::shared_ptr<veyra::Project> project;
    EXPECT_EQ(VeyraMedia::CallForPointer([&](auto holder) { session->OpenProject(holder, file); }, project),
              Zyl::kResult_Success);
    if (!project) return {};
    boost::shared_ptr<veyra::Source> source;
    EXPECT_EQ(VeyraMedia::CallForPointer([&](auto holder) { project->GetSource(holder, kSourceID); }, source),
              Zyl::kResult_Success);
    return source;
  }

  std::filesystem::path mFolder;
  std::filesystem::path mPath;
  std::int64_t mBlocksBefore = 0;
};

TEST_F(SourceLinkedClipTest, PropertiesAreTheServersDescriptionInHostTypes) {
  const auto link = OpenLinkSource();
  ASSERT_TRUE(link);
  InterfaceRef<VeyraSource> source;
  ASSERT_EQ(VeyraSource::CreateSource(source, link, 0), Zyl::kResult_Success);
  Hulm::IVideoSource* video = source.Get();
  Velm::IAudioSource* audio = source.Get();

  EXPECT_EQ(static_cast<Quor::ISource*>(source.Get())->GetDuration(),
            nuvmediatypes::TickTime(10 * nuvmediatypes::kTicksPerSecond));
  // 705,600,000 ticks a second x 1001 / 30000 = 23,543,520 ticks per frame, a whole number.
  EXPECT_EQ(video->GetFrameRate(), nuvmediatypes::FrameRate(23'543'520)) << "1001/30000 s per frame";
  // Right and bottom are origin plus size: 8 + 1280 = 1288 and 4 + 720 = 724.
  EXPECT_EQ(video->GetFrameRect(), (nuvmediatypes::FrameRect{8, 4, 1288, 724}));
  EXPECT_EQ(video->GetPixelAspectRatio(), (nuvmediatypes::PixelAspectRatio{10, 11}));
  EXPECT_EQ(video->GetFieldType(), nuvmediatypes::kFieldType_UpperFirst);
  EXPECT_EQ(video->GetNativeFieldType(), nuvmediatypes::kFieldType_Any);
  nuvmediatypes::PixelFormatVector formats;
  video->GetNativePixelFormats(formats);
  EXPECT_EQ(formats, (nuvmediatypes::PixelFormatVector{nuvmediatypes::kPixelFormat_BGRA_8u,
                                                       nuvmediatypes::kPixelFormat_BGRA_32f}));
  // The first component is in the lowest byte: 1.0 gives FF, 0.5 gives 127.5 and rounds to 80
  // hexadecimal, 0.0 gives 00. The top byte is zero.
  EXPECT_EQ(video->GetAlphaMatteColor(), 0x000080FFu);
  EXPECT_EQ(video->GetContentState(), link->GetContentState());
  EXPECT_FALSE(video->GetContentState().IsNil());

  // The sample rate is held as ticks per sample: 705,600,000 / 44,100 = 16,000.
  EXPECT_EQ(audio->GetSampleRate(), nuvmediatypes::FrameRate(16'000));
  EXPECT_EQ(audio->GetNumChannels(), 6u);
  EXPECT_EQ(audio->GetChannelType(), 2);
  EXPECT_EQ(audio->GetChannelLayout(), nuvmediatypes::CreateLegacy51ChannelLayout());
}

TEST_F(SourceLinkedClipTest, AdjustRenderParametersScalesTheServersFrame) {
  const auto link = OpenLinkSource();
  ASSERT_TRUE(link);
  InterfaceRef<VeyraSource> source;
  ASSERT_EQ(VeyraSource::CreateSource(source, link, 0), Zyl::kResult_Success);
  Hulm::RenderParameters record;
  // The fields set to Any are left for the source to fill in; the size is a request that it may
  // alter.
  record.pixelFormat = nuvmediatypes::kPixelFormat_Any;
  record.right = 640;
  record.bottom = 359;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  record.fieldType = nuvmediatypes::kFieldType_Any;
  ASSERT_EQ(static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record),
            Zyl::kResult_Success);
  // The asked height is the tighter limit, as 640 wide would need 360 rows. The width follows from
  // 359 before it is rounded up to 360: 1280 x 359 / 720 = 638.2, cut to 638. Computed from 360 it
  // would be 640.
  EXPECT_EQ(record.Width(), 638) << "1280 x 359/720";
  EXPECT_EQ(record.Height(), 360) << "359 rows of an interlaced frame become 360";
  EXPECT_EQ(record.fieldType, nuvmediatypes::kFieldType_UpperFirst) << "the source's field type";
  EXPECT_EQ(record.pixelAspectRatio, (nuvmediatypes::PixelAspectRatio{10, 11}));
  EXPECT_EQ(record.pixelFormat, nuvmediatypes::kPixelFormat_BGRA_8u) << "the first format the server offers";
}

TEST_F(SourceLinkedClipTest, AReplacedLinkSourceIsFollowed) {
  const auto first = OpenLinkSource();
  ASSERT_TRUE(first);
  InterfaceRef<VeyraSource> source;
  ASSERT_EQ(VeyraSource::CreateSource(source, first, 0), Zyl::kResult_Success);
  // Read before the replacement; afterwards the same source answers with the new state.
  const nuvcore::utility::Guid stateBefore = static_cast<Hulm::IVideoSource*>(source.Get())->GetContentState();

  WriteProject(1920, 1080);
  // Same path and same identifier, so the new description comes from the changed file alone. The
  // source is not affected until ReplaceLinkSource is called.
  const auto second = OpenLinkSource();
  ASSERT_TRUE(second);
  source->ReplaceLinkSource(second);

  EXPECT_EQ(static_cast<Hulm::IVideoSource*>(source.Get())->GetFrameRect(), (nuvmediatypes::FrameRect{8, 4, 1928, 1084}));
  EXPECT_NE(static_cast<Hulm::IVideoSource*>(source.Get())->GetContentState(), stateBefore);
  EXPECT_EQ(static_cast<Hulm::IVideoSource*>(source.Get())->GetContentState(), second->GetContentState());
}

}  // namespace
