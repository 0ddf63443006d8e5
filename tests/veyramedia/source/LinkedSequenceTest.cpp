// The sequence requests and clip streams of a source over the real link client and the
// in-process render server: the server's answers from the project's data, a sub-clip's
// frames showing its clip, clips of other applications and Final Cut Pro projects
// sending only what they may (counted on the link client).
#include <gtest/gtest.h>

#include "FrameCode.h"
#include "LinkTestSupport.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "Quor/IVideoFrame.h"
#include "source/VeyraSource.h"

namespace {

using namespace VeyraMedia;
using nuvmediatypes::TickTime;

constexpr std::int64_t kTicksPerSecond = 705600000;

const char* const kSequenceData = R"(
  "stillRanges": [[{"ticks": 200}, {"ticks": 300}], [{"ticks": 0}, {"ticks": 100}]],
  "timeline": [{"start": 0, "end": 5, "pixelFormats": ["ARGB"], "previewPixelFormats": ["BGRF"]}],
  "segments": [
    {"clipID": 7, "start": 0, "end": 2, "clipPath": "/media/a.mov"},
    {"clipID": 9, "start": 2, "end": 4},
    {"clipID": 7, "start": 4, "end": 6}])";

std::uint64_t Sent(const char* name) { return veyra::CallCounters::GetRequest(name); }

constexpr const char* kStillsName = "com.orvane.veyra.Splica.GetStillRanges";
constexpr const char* kTimelineName = "com.orvane.veyra.Splica.GetAcceleratedRendererTimelineData";
constexpr const char* kSegmentsName = "com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange";

struct FrameCodes {
  std::int64_t index = -1;
  std::uint32_t clipID = 0;
  bool bars = false;  // pixels (1,0) and (2,0) are the first colour bar: no clip mark
};

// Renders the frame at t from a video source at 64 x 36 in 8-bit BGRA.
std::optional<FrameCodes> RenderCodes(Hulm::IVideoSource& video, TickTime t) {
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = 64;
  record.bottom = 36;
  video.AdjustRenderParameters(t, &record);
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  if (Zyl::Failed(video.GetFrame(t, &record, Quor::BinaryData(), false, frame)) || !frame) return std::nullopt;
  const std::uint8_t* p = frame->GetPixels();
  FrameCodes codes;
  codes.index = framecode::DecodeFrameIndex(p[0], p[1], p[2]);
  codes.clipID = framecode::DecodeClipID(p[4], p[5], p[6], p[8]);
  codes.bars = p[4] == 191 && p[5] == 191 && p[6] == 191 && p[8] == 191;
  return codes;
}

class LinkedSequence : public linktest::LinkTest {
 protected:
  Zyl::InterfaceRef<VeyraSource> Open(const std::string& name, const std::string& text) {
    opened = linktest::OpenSequence(folder.Write(name, text));
    if (!opened.source) return {};
    Zyl::InterfaceRef<VeyraSource> source;
    VeyraSource::CreateSource(source, opened.source, 0);
    return source;
  }

  linktest::TempFolder folder;
  linktest::OpenedSource opened;
};

TEST_F(LinkedSequence, StillRangesTimelineAndSegmentsComeFromTheProject) {
  const auto source = Open("edit.splx", linktest::SplicaProject(kSequenceData));
  ASSERT_TRUE(source);
  Quor::StillRange range;
  source->GetExtendedStillRange(TickTime(250), range);
  EXPECT_EQ(range, Quor::StillRange(TickTime(200), TickTime(300)));
  Quor::StillRangeVector ranges;
  source->GetExtendedStillRanges(TickTime(50), TickTime(250), ranges);
  EXPECT_EQ(ranges, (Quor::StillRangeVector{{TickTime(50), TickTime(100)}, {TickTime(200), TickTime(250)}}));

  Hulm::RenderParameters record;
  record.right = 320;
  record.bottom = 180;
  source->AdjustRenderParameters(TickTime(kTicksPerSecond), &record);
  EXPECT_EQ(record.pixelFormat, nuvmediatypes::kPixelFormat_ARGB_8u);
  source->SetUsePreviewFiles(true);
  source->AdjustRenderParameters(TickTime(kTicksPerSecond), &record);
  EXPECT_EQ(record.pixelFormat.fourcc, nuvmediatypes::MakeFourCC('B', 'G', 'R', 'F'));

  Quor::SmartRenderSegmentMap segments;
  source->DetermineSmartRenderSegmentsInRange(TickTime(kTicksPerSecond), TickTime(5 * kTicksPerSecond),
                                              nuvmediatypes::kPixelFormat_BGRA_8u, false, segments);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments.at(TickTime(0)).ClipID, segments.at(TickTime(4 * kTicksPerSecond)).ClipID);
  EXPECT_NE(segments.at(TickTime(0)).ClipID, segments.at(TickTime(2 * kTicksPerSecond)).ClipID);
  EXPECT_EQ(segments.at(TickTime(0)).ClipPath, nuvcore::utility::UTF16String(u"/media/a.mov"));
  EXPECT_EQ(segments.at(TickTime(0)).EndTime, TickTime(2 * kTicksPerSecond));
  EXPECT_EQ(Sent(kStillsName), 1u);
  EXPECT_EQ(Sent(kTimelineName), 2u);
  EXPECT_EQ(Sent(kSegmentsName), 1u);
}

TEST_F(LinkedSequence, AClipStreamRendersItsClipAndTheClipItselfRendersTheSequence) {
  const auto source = Open("edit.splx", linktest::SplicaProject(kSequenceData));
  ASSERT_TRUE(source);
  Quor::SmartRenderSegmentMap segments;
  source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(6 * kTicksPerSecond),
                                              nuvmediatypes::kPixelFormat_BGRA_8u, false, segments);
  ASSERT_EQ(segments.size(), 3u);
  for (const auto& [key, segment] : segments) {
    SCOPED_TRACE(key.Get());
    const auto holder = Ketl::FindCallbackInstance(static_cast<std::int32_t>(segment.ClipID))
                            .Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->GetVideoStream());
    const auto video = holder->GetVideoStream()->GetVideoSource();
    ASSERT_TRUE(video);
    const auto codes = RenderCodes(*video, key + TickTime(kTicksPerSecond / 2));
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->clipID, key.Get() == 2 * kTicksPerSecond ? 9u : 7u);
    EXPECT_EQ(codes->index, (key.Get() + kTicksPerSecond / 2) * 24 / kTicksPerSecond);
  }
  const auto whole = RenderCodes(*source, TickTime(kTicksPerSecond));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->bars);
  EXPECT_EQ(whole->index, 24);
}

TEST_F(LinkedSequence, ASubClipOfAClipNoSegmentNamesFailsInsteadOfShowingTheSequence) {
  const auto source = Open("edit.splx", linktest::SplicaProject(kSequenceData));
  ASSERT_TRUE(source);
  Zyl::InterfaceRef<VeyraSource> stray;
  VeyraSource::CreateSource(stray, opened.source, 99);
  EXPECT_FALSE(RenderCodes(*stray, TickTime(0)));
  Zyl::InterfaceRef<VeyraSource> nine;
  VeyraSource::CreateSource(nine, opened.source, 9);
  const auto codes = RenderCodes(*nine, TickTime(0));
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->clipID, 9u);
  EXPECT_FALSE(codes->bars);
}

TEST_F(LinkedSequence, AServerErrorLeavesTheDefaultsAndALateAnswerIsWaitedFor) {
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Status(-77).ForRequest(kStillsName));
  const auto source = Open("edit.splx", linktest::SplicaProject(kSequenceData));
  ASSERT_TRUE(source);
  Quor::StillRange range;
  source->GetExtendedStillRange(TickTime(250), range);
  EXPECT_EQ(range, Quor::StillRange(TickTime(250), TickTime(250)));
  source->GetExtendedStillRange(TickTime(250), range);
  EXPECT_EQ(Sent(kStillsName), 1u);
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Late(300).ForRequest(kSegmentsName));
  Quor::SmartRenderSegmentMap segments;
  source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(kTicksPerSecond), nuvmediatypes::kPixelFormat_BGRA_8u,
                                              false, segments);
  EXPECT_EQ(segments.size(), 1u);
}

TEST_F(LinkedSequence, AVitrelCompositionSendsNoRequest) {
  const std::string text = std::string(R"({"application": "Vitrel", "sources": [{"id": ")") + linktest::kSequenceID +
                           R"(", "name": "Comp", "duration": 10, "frameRate": 24, "frame": {"x": 0, "y": 0, "width": 320, "height": 180}, )" +
                           kSequenceData + "}]}";
  opened.server = linktest::ConnectServer<veyra::VitrelServer>();
  ASSERT_TRUE(opened.server);
  auto [status, project] = linktest::OpenProject(*opened.server, folder.Write("comp.vtp", text));
  ASSERT_EQ(status, 0);
  const auto link = linktest::FindSource(*project, linktest::kSequenceID);
  ASSERT_TRUE(link);
  Zyl::InterfaceRef<VeyraSource> source;
  VeyraSource::CreateSource(source, link, 0);
  Quor::StillRange range;
  source->GetExtendedStillRange(TickTime(50), range);
  EXPECT_EQ(range, Quor::StillRange(TickTime(50), TickTime(50)));
  Hulm::RenderParameters record;
  record.right = 320;
  record.bottom = 180;
  source->AdjustRenderParameters(TickTime(0), &record);
  EXPECT_EQ(record.pixelFormat, nuvmediatypes::kPixelFormat_BGRA_8u);
  Quor::SmartRenderSegmentMap segments;
  segments[TickTime(1)].ClipID = 3;
  source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(kTicksPerSecond), nuvmediatypes::kPixelFormat_BGRA_8u,
                                              false, segments);
  EXPECT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments.at(TickTime(1)).ClipID, 3u);
  EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::SendRequest), 0u);
}

TEST_F(LinkedSequence, AFinalCutProProjectSendsOnlyTheSegmentRequest) {
  const std::string path = folder.Write("cut.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<xmeml version="5"><sequence id="s1"><uuid>6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10</uuid><name>Cut</name>
<duration>96</duration><rate><timebase>24</timebase></rate>
<media><video><format><samplecharacteristics><width>320</width><height>180</height></samplecharacteristics></format>
<track><clipitem id="c1"><start>0</start><end>48</end><in>0</in><out>48</out><file id="f1"><pathurl>file:///media/a.mov</pathurl></file></clipitem></track>
</video></media></sequence></xmeml>)");
  linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::FileServer>> linked;
  veyra::SplicaServer::CreateFileServerLink(linktest::CreateServer<veyra::SplicaServer>(), linked.Callback());
  const auto fileServer = std::get<1>(linked.Wait());
  ASSERT_TRUE(fileServer);
  linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t,
                  nuvcore::utility::UTF16String>
      fileOpened;
  fileServer->OpenFile(fileOpened.Callback(), linktest::FileOf(path));
  const auto link = std::get<1>(fileOpened.Wait());
  ASSERT_TRUE(link);
  Zyl::InterfaceRef<VeyraSource> source;
  VeyraSource::CreateSource(source, link, 0);
  ASSERT_TRUE(source);
  Quor::StillRange range;
  source->GetExtendedStillRange(TickTime(50), range);
  Hulm::RenderParameters record;
  record.right = 320;
  record.bottom = 180;
  source->AdjustRenderParameters(TickTime(0), &record);
  Quor::SmartRenderSegmentMap segments;
  source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(4 * kTicksPerSecond), nuvmediatypes::kPixelFormat_BGRA_8u,
                                              false, segments);
  EXPECT_EQ(segments.size(), 1u);
  EXPECT_EQ(Sent(kSegmentsName), 1u);
  EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::SendRequest), 1u);
}

}  // namespace
