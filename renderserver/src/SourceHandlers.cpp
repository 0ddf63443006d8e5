#include "SourceHandlers.h"

#include "ClipRenderOptions.h"
#include "GuideLayerOptions.h"
#include "NamedRequests.h"
#include "RequestValues.h"
#include "XmpWriter.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Values.h"
#include "renderserver/FramePainter.h"
#include "renderserver/Limits.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;
using nuvmediatypes::RatioTime;

namespace {

const std::shared_ptr<const SourceObject>& SourceOf(const Call& call) {
  return std::get<std::shared_ptr<const SourceObject>>(call.target);
}

CallReply ForSource(CallReply reply, const SourceObject& source) {
  reply.faultPath = source.project->path;
  return reply;
}

CallReply VideoRenderer(CallContext& context, const std::shared_ptr<const SourceObject>& source, const ns::Variant& body) {
  const SourceModel& model = *source->source;
  const VideoRenderOptions options = wire::VideoOptionsFromVariant(ns::GetObject(body).at(u8"options"));
  auto renderer = std::make_shared<VideoRendererObject>();
  renderer->source = source;
  bool found = false;
  for (const auto& format : options.GetPixelFormats()) {
    if (format == nuvmediatypes::kPixelFormat_Any) {
      renderer->format = nuvmediatypes::kPixelFormat_BGRA_8u;
    } else if (IsPaintableFormat(format)) {
      renderer->format = format;
    } else {
      continue;
    }
    found = true;
    break;
  }
  if (!found && options.GetPixelFormats().empty()) {
    renderer->format = nuvmediatypes::kPixelFormat_BGRA_8u;
    for (const auto& native : model.pixelFormats)
      if (IsPaintableFormat(native)) {
        renderer->format = native;
        break;
      }
    found = true;
  }
  if (!found) return CallReply::Failure(kConnectionStatus_Unsupported, model.name + ": none of the asked pixel formats can be rendered");
  auto [width, height] = options.GetBounds();
  if (width < 0 || height < 0) return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": negative render bounds");
  renderer->width = width == 0 ? model.width : width;
  renderer->height = height == 0 ? model.height : height;
  if (renderer->width > kMaxFrameDimension || renderer->height > kMaxFrameDimension)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": render bounds " + std::to_string(renderer->width) + " x " +
                                                              std::to_string(renderer->height) + " exceed " + std::to_string(kMaxFrameDimension));
  const std::uint64_t bytes = std::uint64_t(renderer->width) * std::uint64_t(renderer->height) * nuvmediatypes::BytesPerPixel(renderer->format);
  if (bytes > kMaxFrameBytes)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": a frame of " + std::to_string(bytes) + " bytes exceeds the limit");
  renderer->fieldType = options.GetFieldType() == nuvmediatypes::kFieldType_Any ? model.fieldType : options.GetFieldType();
  const std::string optionsText = nuvcore::utility::ToStdString(nuvcore::utility::View(options.GetAppSpecificRenderOptionsJSONString()));
  const ClipChoice clip = ClipOfRenderOptions(model, optionsText);
  if (!clip.error.empty()) return CallReply::Failure(kConnectionStatus_NotFound, model.name + ": " + clip.error);
  renderer->clipID = clip.clipID;
  renderer->guideLayers = source->project->application == "Vitrel" && RendersGuideLayers(optionsText);
  if (source->media && !source->media->edit->video.empty()) {
    renderer->edit = clip.clipID ? ClipEdit(*source->media->edit, *clip.clipID) : source->media->edit;
    renderer->reader = source->media->reader;
  }
  return CallReply::Created(context.AddObject(renderer));
}

CallReply AudioRenderer(CallContext& context, const std::shared_ptr<const SourceObject>& source, const ns::Variant& body) {
  const SourceModel& model = *source->source;
  if (!model.hasAudio) return CallReply::Failure(kConnectionStatus_Unsupported, model.name + ": has no audio");
  const AudioRenderOptions options = wire::AudioOptionsFromVariant(ns::GetObject(body).at(u8"options"));
  const RatioTime start = wire::RationalFromVariant(ns::GetObject(body).at(u8"start"));
  const auto count = ns::GetIntegerInObject<std::uint64_t>(body, u8"count");
  auto renderer = std::make_shared<AudioRendererObject>();
  renderer->source = source;
  renderer->channels = options.GetAudioChannelLayout().empty() ? model.audio.channels.size() : options.GetAudioChannelLayout().size();
  if (renderer->channels > kMaxAudioChannels) return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": too many audio channels");
  RatioTime rate(model.audio.sampleRate);
  if (options.GetSampleRate().IsValid()) rate = options.GetSampleRate().PerSecond();
  if (rate <= RatioTime(0) || rate > RatioTime(kMaxSampleRate))
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": sample rate out of range");
  renderer->samplesPerSecond = boost::rational_cast<double>(rate);
  renderer->sampleRate = rate;
  if (source->media && !source->media->edit->audio.empty()) {
    renderer->edit = source->media->edit;
    renderer->reader = source->media->reader;
  }
  if (count < renderer->channels || count > kMaxAudioBlockSamples)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": a block of " + std::to_string(count) + " samples for " +
                                                              std::to_string(renderer->channels) + " channels is outside the limits");
  if (start < RatioTime(0)) return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": audio cannot start before 0");
  renderer->framesPerBlock = static_cast<std::uint32_t>(count / renderer->channels);
  renderer->totalFrames = FloorProduct(model.duration, rate);
  // The sample the start falls in, as the host counts it: the start as a TickTime (to
  // the nearest tick), floored to a sample index like TickTime::ToFrame64, so that a
  // stream begun after a jump neither skips nor repeats a sample.
  renderer->nextFrame = FloorProduct(nuvmediatypes::TimeToRatioTime(nuvmediatypes::RatioTimeToTime(start)), rate);
  return CallReply::Created(context.AddObject(renderer));
}

}  // namespace

CallReply HandleGetVideoRenderer(CallContext& context, const Call& call) {
  return ForSource(VideoRenderer(context, SourceOf(call), call.body), *SourceOf(call));
}

CallReply HandleGetAudioRenderer(CallContext& context, const Call& call) {
  return ForSource(AudioRenderer(context, SourceOf(call), call.body), *SourceOf(call));
}

CallReply HandleRenderXMP(CallContext&, const Call& call) {
  const SourceObject& source = *SourceOf(call);
  const std::string xmp = RenderXmpPacket(*source.project, *source.source, wire::RationalFromVariant(ns::GetObject(call.body).at(u8"start")),
                                          wire::RationalFromVariant(ns::GetObject(call.body).at(u8"length")));
  CallReply reply;
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, u8"value", ns::MakeText(std::string_view(xmp)));
  return ForSource(std::move(reply), source);
}

CallReply HandleDoesSourceContainLink(CallContext&, const Call& call) {
  const SourceObject& source = *SourceOf(call);
  CallReply reply;
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, u8"value", ns::MakeBool(!source.source->links.empty()));
  return ForSource(std::move(reply), source);
}

CallReply HandleSendRequest(CallContext&, const Call& call) {
  const SourceObject& source = *SourceOf(call);
  const ns::Variant* request = ns::FindInObject(call.body, u8"request");
  const NamedRequestResult result = AnswerNamedRequest(*source.project, *source.source, request ? *request : ns::Variant());
  CallReply reply;
  reply.status = result.status;
  reply.error = result.error;
  reply.body = ns::MakeObject();
  if (result.reply) ns::AddToObject(reply.body, u8"reply", result.reply);
  return ForSource(std::move(reply), source);
}

}  // namespace veyra::renderserver
