#pragma once
// A source over a scripted fake server, with the trace lines of the plug-in captured,
// for the frame tests. TearDown lets the source go and answers whatever the server
// still holds, so that no render outlives the test.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "FakeFrameServer.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraMedia/PreferencesExports.h"
#include "nuvcore/debug/Trace.h"
#include "source/VeyraSource.h"

namespace framestest {

// Collects the lines written in category "VeyraMedia" up to level 10 while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    nuvcore::debug::SetTraceToStandardError(false);
    nuvcore::debug::SetTraceLevel("VeyraMedia", 10);
    mHandle = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  ~TraceCapture() {
    nuvcore::debug::RemoveTraceSink(mHandle);
    nuvcore::debug::SetTraceLevel("VeyraMedia", -1);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Lines whose message (after the three bracketed fields) starts with `message`.
  int Count(std::string_view message) const {
    std::lock_guard lock(mMutex);
    int count = 0;
    for (const auto& line : mLines)
      if (line.find("> " + std::string(message)) != std::string::npos) ++count;
    return count;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mHandle = 0;
};

inline constexpr std::string_view kRenderingLine = "Rendering frame at time ";
inline constexpr std::string_view kReceivedLine = "Frame received at time ";
inline constexpr std::string_view kFailedLine = "RenderVideo failed for time ";

inline Zyl::InterfaceRef<VeyraMedia::VeyraSource> MakeSource(const boost::shared_ptr<veyra::Source>& link,
                                                             std::uint32_t clipID = 0) {
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
  EXPECT_EQ(VeyraMedia::VeyraSource::CreateSource(source, link, clipID), Zyl::kResult_Success);
  return source;
}

// A record of the given size at the origin, 8-bit BGRA, progressive, high quality.
inline Hulm::RenderParameters Record(std::int32_t width, std::int32_t height) {
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = width;
  record.bottom = height;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Square;
  return record;
}

class FramesFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    mSource.Reset();
    mServer->Quiesce();
  }

  Hulm::IVideoSource* Video() const { return mSource.Get(); }
  Hulm::IAsyncVideoSource* Async() const { return mSource.Get(); }

  nuvmediatypes::TickTime FrameTime(std::int64_t index) const {
    return nuvmediatypes::FrameToTime(index, mServer->GetDescription().frameRate);
  }
  nuvcore::utility::Guid FrameID(std::int64_t index, const Hulm::RenderParameters& record) const {
    return Video()->GetIdentifierForSourceVideo(FrameTime(index), &record, mPrefs);
  }
  // GetFrame of a frame index with the test's record and preferences.
  Zyl::ResultCode Get(std::int64_t index, Zyl::InterfaceRef<Quor::IVideoFrame>& frame, bool cacheOnly = false) {
    return Video()->GetFrame(FrameTime(index), &mRecord, mPrefs, cacheOnly, frame);
  }
  Zyl::ResultCode Start(std::int64_t index) { return Async()->StartFrameRender(FrameTime(index), &mRecord, mPrefs); }
  void Cancel(std::int64_t index) { Async()->CancelFrameRender(FrameTime(index), &mRecord, mPrefs); }
  bool IsPending(std::int64_t index) { return Async()->IsFrameRenderPending(FrameTime(index), &mRecord, 0, mPrefs); }

  static std::int64_t IndexOf(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame) {
    return FakeFrameServer::DecodeIndex(frame->GetPixels());
  }

  TraceCapture mTrace;
  std::shared_ptr<FakeFrameServer> mServer = FakeFrameServer::Make();
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> mSource = MakeSource(mServer->MakeLinkSource());
  Quor::BinaryData mPrefs = VeyraMedia::SourceIDToPrefs(nuvcore::utility::Guid::CreateUnique());
  Hulm::RenderParameters mRecord = Record(64, 36);
};

}  // namespace framestest
