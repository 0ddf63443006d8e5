/*
 * Puts a link source and its video renderers in front of the scripted server, so that code under
 * test reaches it through the veyra interfaces. A test takes the source from MakeLinkSource; a
 * renderer request on it goes to the server, which picks the outcome and, unless it holds the
 * call, has AnswerRenderer post the answer. The renderer handed out sends its renders and cancels
 * back to the same server. Source and renderers share ownership of the server, so it lives at
 * least as long as they do.
 */
#include "FakeFrameServer.h"

namespace framestest {
namespace {

// RenderVideo brings only a request identifier and a time. The options given when the renderer was
// made are kept here and added to each call, because the server sizes its blocks by their bounds.
class FakeVideoRenderer : public veyra::VideoRenderer {
 public:
  FakeVideoRenderer(std::shared_ptr<FakeFrameServer> server, veyra::VideoRenderOptions options)
      : mServer(std::move(server)), mOptions(std::move(options)) {}

  void RenderVideo(RenderCallback callback, nuvcore::utility::Guid requestID, nuvmediatypes::RatioTime time) override {
    mServer->RenderVideo(mOptions, std::move(callback), requestID, time);
  }
  void CancelVideoRender(nuvcore::utility::Guid requestID) override { mServer->CancelVideoRender(requestID); }

 private:
  std::shared_ptr<FakeFrameServer> mServer;
  veyra::VideoRenderOptions mOptions;
};

// Most answers are constants. Frame rate, frame size and content state come from the server, so a
// test can choose them.
class FakeVideoLinkSource : public veyra::Source {
 public:
  explicit FakeVideoLinkSource(std::shared_ptr<FakeFrameServer> server) : mServer(std::move(server)) {}

  nuvcore::utility::Guid GetID() const override { return {}; }
  nuvcore::utility::UTF16String GetName() const override { return u"Frames"; }
  nuvmediatypes::RatioTime GetDuration() const override { return 100; }
  nuvmediatypes::RatioTime GetStartTime() const override { return 0; }
  nuvmediatypes::RatioTime GetWorkInPoint() const override { return 0; }
  nuvmediatypes::RatioTime GetWorkOutPoint() const override { return 100; }
  nuvmediatypes::RatioTime GetTickCount() const override { return 0; }
  nuvmediatypes::FrameRate GetFrameRate() const override { return mServer->GetDescription().frameRate; }
  // Asked of the server each time, so a SetFrameSize shows in the next call on a source that
  // already exists.
  nuvcore::geom::RectT<std::int32_t> GetFrameSize() const override { return mServer->FrameSize(); }
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() const override {
    return nuvmediatypes::kPixelAspectRatio_Square;
  }
  nuvmediatypes::FieldType GetFieldType() const override { return nuvmediatypes::kFieldType_Progressive; }
  nuvmediatypes::FieldType GetNativeFieldType() const override { return nuvmediatypes::kFieldType_Progressive; }
  // The format the server writes its blocks in, four bytes to a pixel.
  std::vector<nuvmediatypes::PixelFormat> GetNativePixelFormats() const override {
    return {nuvmediatypes::kPixelFormat_BGRA_8u};
  }
  bool IsDropFrame() const override { return false; }
  bool HasAudio() const override { return false; }
  nuvmediatypes::AudioChannelLayout GetAudioChannelLayout() const override { return {}; }
  nuvmediatypes::FrameRate GetAudioSampleRate() const override { return {}; }
  float GetAlphaMatteColorR() const override { return 0; }
  float GetAlphaMatteColorG() const override { return 0; }
  float GetAlphaMatteColorB() const override { return 0; }
  nuvcore::filesupport::File GetParentProjectFile() const override {
    return nuvcore::filesupport::File(u"/projects/frames.splx");
  }
  veyra::SourceInfo GetSourceInfo() const override { return {}; }
  // Sources made from the same server share this state.
  nuvcore::utility::Guid GetContentState() const override { return mServer->GetDescription().contentState; }

  void GetVideoRenderer(VideoRendererCallback callback, const veyra::VideoRenderOptions& options) override {
    mServer->GetVideoRenderer(std::move(callback), options);
  }
  void GetAudioRenderer(AudioRendererCallback callback, const veyra::AudioRenderOptions&, nuvmediatypes::RatioTime,
                        std::uint32_t) override {
    // Called before this method returns, on the caller's own thread, unlike the video answers,
    // which come from the callback thread.
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void RenderXMP(nuvmediatypes::RatioTime, nuvmediatypes::RatioTime, XMPCallback callback) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void SendRequest(const nuvcore::serialization::Variant&, ReplyCallback, ErrorCallback onError) override {
    // Only the error callback runs; the reply callback is dropped.
    onError(veyra::kConnectionStatus_Unsupported, u"unsupported", 0);
  }
  void DoesSourceContainLink(BoolCallback callback) override { callback(veyra::kConnectionStatus_Unsupported, false); }

 private:
  std::shared_ptr<FakeFrameServer> mServer;
};

}  // namespace

// shared_from_this needs a server already owned by a shared_ptr, which Make sees to.
boost::shared_ptr<veyra::Source> FakeFrameServer::MakeLinkSource() {
  return boost::make_shared<FakeVideoLinkSource>(shared_from_this());
}

// The server calls this after letting go of its mutex, both for calls answered at once and for
// held ones released later.
void FakeFrameServer::AnswerRenderer(veyra::Source::VideoRendererCallback callback,
                                     const veyra::VideoRenderOptions& options, RendererAnswer answer) {
  boost::shared_ptr<veyra::VideoRenderer> renderer;
  if (answer == RendererAnswer::kRenderer) renderer = boost::make_shared<FakeVideoRenderer>(shared_from_this(), options);
  // Taken from the pointer, so a success always comes with a renderer and a failure never does.
  const veyra::ConnectionStatus status =
      renderer ? veyra::kConnectionStatus_Success : veyra::kConnectionStatus_NotFound;
  // Posted rather than called, so the answer arrives on the callback thread, behind those posted
  // before it.
  mCallbacks->Post([callback = std::move(callback), renderer, status] { callback(status, renderer); });
}

}  // namespace framestest
