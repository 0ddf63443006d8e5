#include "RendererHandlers.h"

#include <algorithm>

#include "RequestValues.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Protocol.h"
#include "linkwire/Values.h"
#include "linkwire/VideoBlock.h"
#include "renderserver/FramePainter.h"
#include "renderserver/ToneGenerator.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;
using nuvmediatypes::RatioTime;

namespace {

// The reply member that names a lent block; the descriptor goes along with a first loan.
ns::Variant BlockMember(const xlane::BlockLoan& loan, std::size_t bytes, CallReply& reply) {
  const ns::Variant block = ns::MakeObject();
  ns::AddToObject(block, u8"id", ns::MakeUInt(loan.Id()));
  ns::AddToObject(block, u8"size", ns::MakeUInt(bytes));
  ns::AddToObject(block, u8"fd", ns::MakeInt(loan.FirstLoan() ? 0 : -1));
  ns::AddToObject(block, u8"capacity", ns::MakeUInt(loan.Capacity()));
  if (loan.FirstLoan()) reply.descriptors.push_back(loan.Descriptor());
  return block;
}

CallReply Cancelled(const VideoRendererObject& renderer) {
  CallReply reply = CallReply::Failure(kConnectionStatus_Cancelled, "render cancelled");
  reply.faultPath = renderer.source->project->path;
  return reply;
}

// The frame a render time shows, as the host counts frames: on the grid of the rate as it
// is carried (a whole number of ticks per frame), kept between the first and last frame.
std::int64_t FrameIndexAt(const RatioTime& time, const SourceModel& model) {
  const nuvmediatypes::FrameRate rate = nuvmediatypes::FrameRate::FromRate(model.frameRate);
  const std::int64_t count = nuvmediatypes::FrameCount(nuvmediatypes::RatioTimeToTime(model.duration), rate);
  const std::int64_t index = nuvmediatypes::RatioTimeToTime(time).ToFrame64(rate);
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

}  // namespace

CallReply HandleRenderVideo(CallContext& context, const Call& call) {
  VideoRendererObject& renderer = *std::get<std::shared_ptr<VideoRendererObject>>(call.target);
  const RatioTime time = wire::RationalFromVariant(ns::GetObject(call.body).at(u8"time"));
  if (renderer.cancels.IsCancelled(call.callID)) return Cancelled(renderer);
  const SourceModel& model = *renderer.source->source;
  const std::int64_t index = FrameIndexAt(time, model);
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel(renderer.format);
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(renderer.width) * bytesPerPixel;
  const std::size_t bytes = xlane::VideoBlockBytes(rowBytes, static_cast<std::uint32_t>(renderer.height));
  CallReply reply;
  reply.faultPath = renderer.source->project->path;
  reply.loan = context.Pool().Lend(bytes);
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
  if (renderer.cancels.IsCancelled(call.callID)) return Cancelled(renderer);
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, wire::kMemberBlock, BlockMember(reply.loan, bytes, reply));
  ns::AddToObject(reply.body, u8"frame", ns::MakeInt(index));
  return reply;
}

CallReply HandleRenderAudio(CallContext& context, const Call& call) {
  const AudioRendererObject& renderer = *std::get<std::shared_ptr<AudioRendererObject>>(call.target);
  const SourceModel& model = *renderer.source->source;
  CallReply reply;
  reply.faultPath = renderer.source->project->path;
  ns::Variant block;
  if (call.audioFrames == 0) {
    block = ns::MakeObject();
    ns::AddToObject(block, u8"id", ns::MakeUInt(0));
    ns::AddToObject(block, u8"size", ns::MakeUInt(0));
  } else {
    const std::size_t bytes = std::size_t(call.audioFrames) * renderer.channels * sizeof(float);
    reply.loan = context.Pool().Lend(bytes);
    auto* samples = reinterpret_cast<float*>(reply.loan.Data());
    if (renderer.edit) {
      mediareader::SoundTarget target;
      target.samples = samples;
      target.channels = static_cast<std::uint32_t>(renderer.channels);
      target.firstSample = call.audioFirstFrame;
      target.frames = call.audioFrames;
      target.sampleRate = renderer.sampleRate;
      renderer.reader->MixSound(*renderer.edit, target);
    } else {
      RenderTones(samples, call.audioFrames, renderer.channels, call.audioFirstFrame, model.audio.tones, model.audio.amplitude,
                  renderer.samplesPerSecond);
    }
    block = BlockMember(reply.loan, bytes, reply);
  }
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, wire::kMemberBlock, block);
  ns::AddToObject(reply.body, u8"firstFrame", ns::MakeInt(call.audioFirstFrame));
  return reply;
}

}  // namespace veyra::renderserver
