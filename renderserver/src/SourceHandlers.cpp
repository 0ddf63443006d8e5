/*
 * Answers the operations a client makes on a source it already holds. The two renderer operations
 * check the request against the source model and fixed limits, fill a renderer object with the
 * resolved settings, and register it with the call context as their last step, so a refused
 * request leaves no object behind. The other operations answer with a value at once and register
 * nothing. Each reply, failed ones included, passes through ForSource on its way out.
 */
#include "SourceHandlers.h"

#include "ClipRenderOptions.h"
#include "NamedRequests.h"
#include "RequestValues.h"
#include "XmpWriter.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/VitrelRenderOptions.h"
#include "renderserver/FramePainter.h"
#include "renderserver/Limits.h"

namespace veyra::renderserver {

using nuvmediatypes::RatioTime;

namespace {

// Puts the project's path on the reply, so that the project's faults apply whether the operation
// succeeded or failed.
CallReply ForSource(CallReply reply, const SourceObject& source) {
  reply.faultPath = source.project->path;
  return reply;
}

// Settles pixel format, size, field type, clip and edit in that order; the first that cannot be
// met decides the error the client sees.
CallReply VideoRenderer(CallContext& context, const SourceRef& source, const wire::GetVideoRendererRequest& request) {
  const SourceModel& model = *source->source;
  const VideoRenderOptions& options = request.options;
  auto renderer = std::make_shared<VideoRendererObject>();
  renderer->source = source;
  bool found = false;
  // The client's order is its preference: the first usable entry wins and unpaintable ones are
  // skipped. An Any entry counts as usable and settles on BGRA_8u at once, even when a paintable
  // format follows it.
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
  // Only an empty list leaves the choice to the source: its first paintable native format, or
  // BGRA_8u when it has none. A list that names only unpaintable formats stays unfound and is
  // refused below.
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
  // Zero means the source's own size, for each dimension separately: bounds of 0 x 540 on a 1920 x
  // 1080 source give 1920 x 540, with no scaling to keep the aspect ratio.
  renderer->width = width == 0 ? model.width : width;
  renderer->height = height == 0 ? model.height : height;
  // Checked after the defaults are filled in, so a source whose own size is too large is refused
  // as well.
  if (renderer->width > kMaxFrameDimension || renderer->height > kMaxFrameDimension)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": render bounds " + std::to_string(renderer->width) + " x " +
                                                              std::to_string(renderer->height) + " exceed " + std::to_string(kMaxFrameDimension));
  // Both factors are widened before multiplying, so the product is formed in 64 bits rather than
  // in int. At 4 bytes per pixel, 1920 x 1080 comes to 8294400 bytes. This limit applies on top of
  // the one for each dimension, since two allowed dimensions can still make too large a frame.
  const std::uint64_t bytes = std::uint64_t(renderer->width) * std::uint64_t(renderer->height) * nuvmediatypes::BytesPerPixel(renderer->format);
  if (bytes > kMaxFrameBytes)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": a frame of " + std::to_string(bytes) + " bytes exceeds the limit");
  renderer->fieldType = options.GetFieldType() == nuvmediatypes::kFieldType_Any ? model.fieldType : options.GetFieldType();
  const std::string optionsText = nuvcore::utility::ToStdString(nuvcore::utility::View(options.GetAppSpecificRenderOptionsJSONString()));
  const ClipChoice clip = ClipOfRenderOptions(model, optionsText);
  if (!clip.error.empty()) return CallReply::Failure(kConnectionStatus_NotFound, model.name + ": " + clip.error);
  renderer->clipID = clip.clipID;
  // A Vitrel composition shows its guide layers when the options text is render options
  // that ask for them; any other text (a clip identifier, another application's) shows none.
  const auto vitrel = VitrelRenderOptions::FromString(optionsText);
  renderer->guideLayers = source->project->application == "Vitrel" && vitrel && vitrel->renderGuideLayers;
  // Edit and reader are set only for a source with video in its sequence media; otherwise both
  // stay unset. A chosen clip gets an edit made for that clip, while without one the renderer
  // shares the source's whole edit.
  if (source->media && !source->media->edit->video.empty()) {
    renderer->edit = clip.clipID ? ClipEdit(*source->media->edit, *clip.clipID) : source->media->edit;
    renderer->reader = source->media->reader;
  }
  return CallReply::Created(context.AddObject(renderer));
}

// Channel count and rate are settled first, because the block size, the stream's length and its
// first sample are all worked out from them.
CallReply AudioRenderer(CallContext& context, const SourceRef& source, const wire::GetAudioRendererRequest& request) {
  const SourceModel& model = *source->source;
  if (!model.hasAudio) return CallReply::Failure(kConnectionStatus_Unsupported, model.name + ": has no audio");
  const AudioRenderOptions& options = request.options;
  const RatioTime start = request.start;
  const std::uint64_t count = request.count;
  auto renderer = std::make_shared<AudioRendererObject>();
  renderer->source = source;
  // A layout in the options replaces the source's; only its number of entries is used here.
  renderer->channels = options.GetAudioChannelLayout().empty() ? model.audio.channels.size() : options.GetAudioChannelLayout().size();
  if (renderer->channels > kMaxAudioChannels) return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": too many audio channels");
  // Kept as an exact fraction for the frame arithmetic below. A valid rate in the options replaces
  // the source's, and the range check covers whichever was taken.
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
  // The count covers all channels together, so a block smaller than the channel count could not
  // hold one whole frame.
  if (count < renderer->channels || count > kMaxAudioBlockSamples)
    return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": a block of " + std::to_string(count) + " samples for " +
                                                              std::to_string(renderer->channels) + " channels is outside the limits");
  if (start < RatioTime(0)) return CallReply::Failure(kConnectionStatus_BadInput, model.name + ": audio cannot start before 0");
  // Integer division drops a partial frame: 1024 samples for 2 channels make 512 frames, and so do
  // 1025.
  renderer->framesPerBlock = static_cast<std::uint32_t>(count / renderer->channels);
  // A partial last sample is not counted: 1001/30000 s at 48000 Hz is 1601.6 samples, so the total
  // is 1601.
  renderer->totalFrames = FloorProduct(model.duration, rate);
  // The sample the start falls in, as the host counts it: the start as a TickTime (to
  // the nearest tick), floored to a sample index like TickTime::ToFrame64, so that a
  // stream begun after a jump neither skips nor repeats a sample.
  renderer->nextFrame = FloorProduct(nuvmediatypes::TimeToRatioTime(nuvmediatypes::RatioTimeToTime(start)), rate);
  return CallReply::Created(context.AddObject(renderer));
}

}  // namespace

CallReply HandleGetVideoRenderer(CallContext& context, const SourceRef& source, const wire::GetVideoRendererRequest& request) {
  return ForSource(VideoRenderer(context, source, request), *source);
}

CallReply HandleGetAudioRenderer(CallContext& context, const SourceRef& source, const wire::GetAudioRendererRequest& request) {
  return ForSource(AudioRenderer(context, source, request), *source);
}

// The packet is built anew for each call from the requested start and length, and goes back as
// plain text.
CallReply HandleRenderXMP(CallContext&, const SourceRef& source, const wire::RenderXMPRequest& request) {
  const std::string xmp = RenderXmpPacket(*source->project, *source->source, request.start, request.length);
  return ForSource(CallReply::Answer(wire::TextValueReply{xmp}), *source);
}

// Answers from the model's list of links alone; the request's own fields are not read.
CallReply HandleDoesSourceContainLink(CallContext&, const SourceRef& source, const wire::HandleRequest&) {
  return ForSource(CallReply::Answer(wire::BoolValueReply{!source->source->links.empty()}), *source);
}

// The named request's own status and error replace those of the answer, so a request that fails
// still returns its reply body along with the error.
CallReply HandleSendRequest(CallContext&, const SourceRef& source, const wire::SendRequestRequest& request) {
  const NamedRequestResult result = AnswerNamedRequest(*source->project, *source->source, request.request);
  CallReply reply = CallReply::Answer(wire::SendRequestReply{result.reply});
  reply.status = result.status;
  reply.error = result.error;
  return ForSource(std::move(reply), *source);
}

}  // namespace veyra::renderserver
