// The two per-call named requests of a media info against the in-process render server:
// the maximum render quality (asked at every call, only of editor sequences) and the
// captions (asked once per media info, turned into a captioning source when WebVTT).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "TraceCapture.h"
#include "Hulm/ICaptioningSource.h"
#include "MediaInfoLinkFixture.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/debug/Trace.h"

namespace {

using InfoTest::kFirstID;
using nuvcore::utility::UTF16String;
using VeyraMedia::VeyraMediaInfo;

// These names serve twice: to count the requests that reached the server and to limit an injected
// fault to one kind of request.
constexpr const char* kQuality = "com.orvane.veyra.Splica.GetMaximumRenderQuality";
constexpr const char* kCaptions = "com.orvane.veyra.Splica.GetCaptioningDataFromSource";
constexpr const char* kWebVTT = "WEBVTT\\n\\n00:00.500 --> 00:02.000\\nHello\\n\\n00:03.000 --> 00:04.250\\nSecond\\nline\\n";

class QualityAndCaptions : public InfoTest::LinkTest {
 protected:
  // Writes a project with a single item and opens it. The extra text goes after the members of the
  // item, so it is either empty or starts with a comma.
  Zyl::InterfaceRef<VeyraMediaInfo> OpenWith(const std::string& name, const std::string& application,
                                             const std::string& extra) {
    const auto path = Write(name, InfoTest::ProjectJSON(application, {InfoTest::SourceJSON(kFirstID, "Sequence 01", extra)}));
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Success);
    return info;
  }
  static std::uint64_t Requests(const char* name) { return veyra::CallCounters::GetRequest(name); }
};

// ---- maximum render quality ----

TEST_F(QualityAndCaptions, AnEditorSequenceAnswersItsFlagAtEveryCall) {
  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted);
    // Resets the count for each round, so that two calls must give exactly two requests. An answer
    // kept from the first call would leave the count at one.
    veyra::CallCounters::Reset();
    const auto info = OpenWith(wanted ? "max.splx" : "draft.splx", "Splica",
                               std::string(", \"maximumRenderQuality\": ") + (wanted ? "true" : "false"));
    EXPECT_EQ(info->GetMaximumRenderQuality(), wanted);
    EXPECT_EQ(info->GetMaximumRenderQuality(), wanted);
    EXPECT_EQ(Requests(kQuality), 2u);
  }
}

TEST_F(QualityAndCaptions, OtherApplicationsAnswerTrueWithoutARequest) {
  const struct {
    const char* name;
    const char* application;
  } cases[] = {{"comp.vtp", "Vitrel"}, {"doc.rzd", "Rastel"}, {"cat.qmcat", "Glimra"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application);
    // The project says false on purpose: the expected true can then only come from the media info
    // itself, not from the file.
    const auto info = OpenWith(c.name, c.application, ", \"maximumRenderQuality\": false");
    EXPECT_TRUE(info->GetMaximumRenderQuality());
    EXPECT_FALSE(info->GetCaptioningSource());
  }
  EXPECT_EQ(Requests(kQuality), 0u);
  EXPECT_EQ(Requests(kCaptions), 0u);
}

TEST_F(QualityAndCaptions, AReplyWithoutValueIsFalseButAnErrorIsTrue) {
  const auto info = OpenWith("max.splx", "Splica", ", \"maximumRenderQuality\": true");
  // Each expectation is the opposite of the flag in its project. Here the file says true and the
  // reply without a value gives false; below the file says false and the error gives true. A real
  // answer would fail both.
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Empty().ForRequest(kQuality));
  EXPECT_FALSE(info->GetMaximumRenderQuality());
  veyra::FaultInjection::Set(veyra::Operation::SendRequest,
                             veyra::Fault::Status(veyra::kConnectionStatus_Failed).ForRequest(kQuality));
  // This opens a second project while the fault is set. The fault is limited to the quality
  // request, so the opening itself is not disturbed.
  EXPECT_TRUE(OpenWith("draft.splx", "Splica", ", \"maximumRenderQuality\": false")->GetMaximumRenderQuality());
}

TEST_F(QualityAndCaptions, ServerFaultsOfTheProjectFileAnswerTheSame) {
  // Each fault applies once and they are used up in order: the first call gets a reply without a
  // value, the second the status -3, and the third reaches the flag in the project.
  const std::string faults =
      std::string("{\"SendRequest\": [{\"empty\": true, \"request\": \"") + kQuality + "\", \"times\": 1}, {\"status\": -3, "
      "\"request\": \"" + kQuality + "\", \"times\": 1}]}";
  const auto path = Write("faults.splx", InfoTest::ProjectJSON("Splica",
                                                               {InfoTest::SourceJSON(kFirstID, "S", ", \"maximumRenderQuality\": true")},
                                                               faults));
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Success);
  EXPECT_FALSE(info->GetMaximumRenderQuality()) << "no value";
  EXPECT_TRUE(info->GetMaximumRenderQuality()) << "an error";
  EXPECT_TRUE(info->GetMaximumRenderQuality()) << "the real answer";
}

// ---- captions ----

TEST_F(QualityAndCaptions, WebVTTCaptionsBecomeOneCaptioningSourceAskedForOnce) {
  const auto info = OpenWith("cc.splx", "Splica", std::string(", \"captions\": \"") + kWebVTT + "\"");
  const auto first = info->GetCaptioningSource();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->GetCueCount(), 2u);
  nuvmediatypes::TickTime start, end;
  UTF16String text;
  // Cues are counted from 0, so index 1 is the second one, starting at 3 seconds. Its line break
  // is kept in the text.
  ASSERT_EQ(first->GetCue(1, start, end, text), Zyl::kResult_Success);
  EXPECT_EQ(text, u"Second\nline");
  EXPECT_EQ(start, nuvmediatypes::RatioTimeToTime(nuvmediatypes::RatioTime(3)));
  const auto second = info->GetCaptioningSource();
  EXPECT_EQ(second.Get(), first.Get()) << "a new reference to the same source";
  EXPECT_EQ(Requests(kCaptions), 1u);
}

TEST_F(QualityAndCaptions, NoCaptionsAnErrorOrAReplyWithoutValueStayWithoutCaptions) {
  struct Case {
    const char* label;
    std::string extra;
    bool error, empty;
  };
  const Case cases[] = {
      {"empty text", ", \"captions\": \"\"", false, false},
      {"no captions member", "", false, false},
      {"error", std::string(", \"captions\": \"") + kWebVTT + "\"", true, false},
      {"no value", std::string(", \"captions\": \"") + kWebVTT + "\"", false, true},
  };
  int opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    veyra::FaultInjection::ClearAll();
    veyra::CallCounters::Reset();
    // Each case gets a file name of its own, cc1 to cc4. The faults are set after the opening
    // because they are not limited to the captions request and could hit others.
    const auto info = OpenWith("cc" + std::to_string(++opened) + ".splx", "Splica", c.extra);
    if (c.error) veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Status(veyra::kConnectionStatus_Failed));
    if (c.empty) veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Empty());
    EXPECT_FALSE(info->GetCaptioningSource());
    // With the faults gone, a second request would bring real captions in the last two cases. The
    // answer stays empty and the count stays at one, so a failed first attempt is final for this
    // media info.
    veyra::FaultInjection::ClearAll();
    EXPECT_FALSE(info->GetCaptioningSource()) << "never asked again";
    EXPECT_EQ(Requests(kCaptions), 1u);
  }
}

TEST_F(QualityAndCaptions, CaptionDataThatIsNotWebVTTGivesNoSourceAndATraceLine) {
  std::vector<std::string> lines;
  {
    const testtrace::TraceCapture trace({{"VeyraMedia", 0}}, testtrace::TraceCapture::StandardError::Silence);
    const auto info = OpenWith("srt.splx", "Splica", ", \"captions\": \"1\\n00:00:01,000 --> 00:00:02,000\\nHello\\n\"");
    EXPECT_FALSE(info->GetCaptioningSource());
    EXPECT_FALSE(info->GetCaptioningSource());
    // The lines are copied out while the capture still lives. Both calls lie inside it, so the
    // single line expected below also shows that the second call traces nothing.
    lines = trace.Lines();
  }
  EXPECT_EQ(Requests(kCaptions), 1u);
  ASSERT_EQ(lines.size(), 1u);
  // The 38 bytes are the caption text after the JSON escapes are resolved: 2 for the number line,
  // 30 for the time line and 6 for "Hello" with its line break.
  EXPECT_NE(lines[0].find("Caption data of the linked item is not WebVTT; bytes: 38\r\n"), std::string::npos) << lines[0];
}

TEST_F(QualityAndCaptions, OfTwoFirstCallsOneAsksAndTheOtherAnswersEmptyAtOnce) {
  const auto info = OpenWith("cc.splx", "Splica", std::string(", \"captions\": \"") + kWebVTT + "\"");
  // A late fault holds the captions request until ReleaseHeld, which keeps the first call in
  // progress for as long as the test needs.
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Late().ForRequest(kCaptions));
  std::promise<Zyl::InterfaceRef<Hulm::ICaptioningSource>> firstResult;
  auto firstFuture = firstResult.get_future();
  Zyl::InterfaceRef<Hulm::ICaptioningSource> second;
  // The outcome is only noted here and checked after the block. A fatal check inside would leave
  // the block with the request still held, and the jthread would then wait in its destructor for a
  // call that cannot end.
  bool held = false;
  {
    std::jthread first([&] { firstResult.set_value(info->GetCaptioningSource()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until the request is held, so the second call really falls into the time of the first.
    // The deadline keeps a request that never comes from hanging the test.
    while (veyra::FaultInjection::HeldCount() < 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held = veyra::FaultInjection::HeldCount() == 1;
    second = info->GetCaptioningSource();
    // Must come before the end of the block, where the jthread joins the first call.
    veyra::FaultInjection::ReleaseHeld();
  }
  EXPECT_TRUE(held) << "the first call's request was not held within 10 s";
  EXPECT_FALSE(second) << "the second call does not wait for the first";
  const auto first = firstFuture.get();
  ASSERT_TRUE(first);
  // The empty answer of the second call was not stored: once the first call is done, later calls
  // get its source without another request.
  EXPECT_EQ(info->GetCaptioningSource().Get(), first.Get());
  EXPECT_EQ(Requests(kCaptions), 1u);
}

}  // namespace
