#include "RendererHandlers.h"

#include <algorithm>
#include <mutex>

#include "RequestValues.h"
#include "linkwire/ConnectionStatus.h"
#include "renderserver/FramePainter.h"
#include "renderserver/ToneGenerator.h"
#include "xlane/VideoBlockHeader.h"

namespace veyra::renderserver {

using nuvmediatypes::RatioTime;

namespace {

// The reply's reference to a lent block; the descriptor goes along with a first loan.
wire::BlockReference Lent(const xlane::BlockLoan& loan, std::size_t bytes, CallReply& reply) {
  if (loan.FirstLoan()) reply.descriptors.push_back(loan.Descriptor());
  return {loan.Id(), bytes, loan.FirstLoan() ? 0 : -1, loan.Capacity()};
}

// The frame a render time shows, as the host counts frames: on the grid of the rate as it
// is carried (a whole number of ticks per frame), kept between the first and last frame.
std::int64_t FrameIndexAt(const RatioTime& time, const SourceModel& model) {
  const nuvmediatypes::FrameRate rate = nuvmediatypes::FrameRate::FromRate(model.frameRate);
  const std::int64_t count = nuvmediatypes::FrameCount(nuvmediatypes::RatioTimeToTime(model.duration), rate);
  const std::int64_t index = nuvmediatypes::RatioTimeToTime(time).ToFrame64(rate);
  // With 100 frames, index 120 becomes 99 and index -3 becomes 0. The inner max keeps the upper
  // bound at 0 when the count is 0, since std::clamp needs bounds in order.
  return std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, count - 1));
}

// Renders frame `index`: the media the renderer's edit shows there, or else the painted
// picture; a clip whose media cannot be used shows the painted picture of that clip with
// the offline mark.
bool RenderFrame(const VideoRendererObject& renderer, const SourceModel& model, std::int64_t index, std::uint8_t* pixels,
                 std::uint32_t rowBytes) {
  if (!renderer.edit)
    return PaintFrame(index, renderer.width, renderer.height, renderer.format, pixels, rowBytes, renderer.clipID, renderer.guideLayers);
  mediareader::PictureTarget target;
  target.pixels = pixels;
  target.rowBytes = rowBytes;
  target.width = renderer.width;
  target.height = renderer.height;
  target.format = renderer.format;
  target.pixelAspect = model.pixelAspectRatio;
  target.fieldType = renderer.fieldType;
  const mediareader::PictureOutcome outcome = renderer.reader->RenderPicture(*renderer.edit, index, target);
  if (outcome.shown != mediareader::PictureOutcome::Shown::Offline) return true;
  return PaintFrame(index, renderer.width, renderer.height, renderer.format, pixels, rowBytes, outcome.clipID, false, true);
}

// A render in flight: noted with the renderer's cancels from its arrival until it ends.
class VideoRenderCall final : public AcceptedCall {
 public:
  explicit VideoRenderCall(const Arrival& arrival) : mCallID(arrival.callID) {
    std::tie(mRenderer, mRequest) = Decoded<wire::RenderVideo>(arrival);
    mRenderer->cancels.Begin(mCallID, mRequest.requestID);
  }
  ~VideoRenderCall() override { End(false); }

  bool RunsWhereReceived() const override {
    const std::uint64_t pixelBytes = std::uint64_t(std::max(0, mRenderer->width)) * std::uint64_t(std::max(0, mRenderer->height)) *
                                     nuvmediatypes::BytesPerPixel(mRenderer->format);
    return pixelBytes <= kFrameBytesPaintedWhereReceived;
  }
  bool RunsWhereReceivedAlone() const override { return true; }
  CallReply Run(CallContext& context) override;
  void End(bool) override {
    if (std::exchange(mEnded, true)) return;
    mRenderer->cancels.End(mCallID);
  }

 private:
  CallReply Cancelled() const {
    CallReply reply = CallReply::Failure(kConnectionStatus_Cancelled, "render cancelled");
    reply.faultPath = mRenderer->source->project->path;
    return reply;
  }

  const std::uint64_t mCallID;
  std::shared_ptr<VideoRendererObject> mRenderer;
  wire::RenderVideoRequest mRequest;
  bool mEnded = false;
};

CallReply VideoRenderCall::Run(CallContext& context) {
  VideoRendererObject& renderer = *mRenderer;
  if (renderer.cancels.IsCancelled(mCallID)) return Cancelled();
  const SourceModel& model = *renderer.source->source;
  const std::int64_t index = FrameIndexAt(mRequest.time, model);
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel(renderer.format);
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(renderer.width) * bytesPerPixel;
  const std::size_t bytes = xlane::VideoBlockBytes(rowBytes, static_cast<std::uint32_t>(renderer.height));
  CallReply reply;
  reply.faultPath = renderer.source->project->path;
  reply.loan = context.LendBlock(bytes);
  xlane::VideoBlockHeader header{};
  header.width = static_cast<std::uint32_t>(renderer.width);
  header.height = static_cast<std::uint32_t>(renderer.height);
  header.rowBytes = rowBytes;
  header.pixelFourCC = renderer.format.fourcc;
  header.pixelProperties = renderer.format.properties;
  header.aspectNumerator = model.pixelAspectRatio.numerator;
  header.aspectDenominator = model.pixelAspectRatio.denominator;
  header.fieldType = renderer.fieldType;
  std::uint8_t* pixels = xlane::WriteVideoBlockHeader(reply.loan.Data(), reply.loan.Capacity(), header);
  if (!pixels || !RenderFrame(renderer, model, index, pixels, rowBytes)) {
    CallReply failure = CallReply::Failure(kConnectionStatus_Failed, model.name + ": the frame could not be painted");
    failure.faultPath = reply.faultPath;
    return failure;
  }
  // A cancel that came while the frame was painted still answers the render.
  if (renderer.cancels.IsCancelled(mCallID)) return Cancelled();
  reply.body = wire::RenderVideoReply{Lent(reply.loan, bytes, reply), index}.ToVariant();
  return reply;
}

// A block of a sound stream: its frames reserved on arrival, given back when the call
// is answered with a failure (while no later block was reserved meanwhile), so that
// the next call renders the block that failed.
class AudioRenderCall final : public AcceptedCall {
 public:
  explicit AudioRenderCall(const Arrival& arrival) {
    wire::RenderAudioRequest request;
    std::tie(mRenderer, request) = Decoded<wire::RenderAudio>(arrival);
    AudioRendererObject& renderer = *mRenderer;
    std::lock_guard lock(renderer.mutex);
    // A client that lost a block asks for it again from where it stands.
    if (request.from) renderer.nextFrame = std::clamp<std::int64_t>(*request.from, 0, renderer.totalFrames);
    mFirstFrame = renderer.nextFrame;
    const std::int64_t left = std::max<std::int64_t>(0, renderer.totalFrames - renderer.nextFrame);
    mFrames = static_cast<std::uint32_t>(std::min<std::int64_t>(left, renderer.framesPerBlock));
    renderer.nextFrame += mFrames;
  }
  ~AudioRenderCall() override { End(false); }

  // A small block costs less to render than to hand over (a 1024-sample stereo block:
  // about 16 µs of synthesis), and blocks asked for together are then rendered in the
  // order they came.
  bool RunsWhereReceived() const override {
    return std::uint64_t(mFrames) * std::uint64_t(mRenderer->channels) * sizeof(float) <= kFrameBytesPaintedWhereReceived;
  }
  bool RunsWhereReceivedAlone() const override { return true; }
  CallReply Run(CallContext& context) override;
  void End(bool succeeded) override {
    if (std::exchange(mEnded, true) || succeeded || mFrames == 0) return;
    AudioRendererObject& renderer = *mRenderer;
    std::lock_guard lock(renderer.mutex);
    if (renderer.nextFrame == mFirstFrame + mFrames) renderer.nextFrame = mFirstFrame;
  }

 private:
  std::shared_ptr<AudioRendererObject> mRenderer;
  std::int64_t mFirstFrame = 0;
  std::uint32_t mFrames = 0;
  bool mEnded = false;
};

CallReply AudioRenderCall::Run(CallContext& context) {
  const AudioRendererObject& renderer = *mRenderer;
  const SourceModel& model = *renderer.source->source;
  CallReply reply;
  reply.faultPath = renderer.source->project->path;
  wire::RenderAudioReply answer{{}, mFirstFrame};
  if (mFrames > 0) {
    const std::size_t bytes = std::size_t(mFrames) * renderer.channels * sizeof(float);
    reply.loan = context.LendBlock(bytes);
    auto* samples = reinterpret_cast<float*>(reply.loan.Data());
    if (renderer.edit) {
      mediareader::SoundTarget target;
      target.samples = samples;
      target.channels = static_cast<std::uint32_t>(renderer.channels);
      target.firstSample = mFirstFrame;
      target.frames = mFrames;
      target.sampleRate = renderer.sampleRate;
      renderer.reader->MixSound(*renderer.edit, target);
    } else {
      RenderTones(samples, mFrames, renderer.channels, mFirstFrame, model.audio.tones, model.audio.amplitude, renderer.samplesPerSecond);
    }
    answer.block = Lent(reply.loan, bytes, reply);
  }
  reply.body = answer.ToVariant();
  return reply;
}

}  // namespace

std::shared_ptr<AcceptedCall> AcceptRenderVideo(const Arrival& arrival) { return std::make_shared<VideoRenderCall>(arrival); }

std::shared_ptr<AcceptedCall> AcceptRenderAudio(const Arrival& arrival) { return std::make_shared<AudioRenderCall>(arrival); }

}  // namespace veyra::renderserver
