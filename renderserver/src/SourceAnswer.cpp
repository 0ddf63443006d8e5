/*
 * Turns one source of a loaded project into an object the client can hold and a description of its
 * properties. AddSource copies the model into the description, registers the object with the call
 * context and returns handle and description together. SourceAnswer wraps that pair as a reply
 * that also carries the project's path for faults.
 */
#include "SourceAnswer.h"

#include <cstring>

#include "RequestValues.h"
#include "linkwire/SourceDescription.h"

namespace veyra::renderserver {

using nuvcore::utility::UTF8to16;

// The object stores a plain pointer to source beside the shared project, so source must live
// inside that project, whose shared ownership then keeps the pointer valid.
wire::SourceReply AddSource(CallContext& context, std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                            const UbiqaAssetRequestInfo* asset) {
  wire::SourceDescription d;
  d.id = source.id;
  d.name = UTF8to16(std::string_view(source.name));
  d.duration = source.duration;
  d.start = source.start;
  d.workIn = source.workIn;
  d.workOut = source.workOut;
  d.tickCount = source.tickCount;
  d.frameRate = nuvmediatypes::FrameRate::FromRate(source.frameRate);
  d.frame = {source.x, source.y, source.width, source.height};
  d.pixelAspectRatio = source.pixelAspectRatio;
  d.fieldType = static_cast<nuvmediatypes::FieldType>(source.fieldType);
  d.nativeFieldType = static_cast<nuvmediatypes::FieldType>(source.nativeFieldType);
  d.nativePixelFormats = source.pixelFormats;
  d.dropFrame = source.dropFrame;
  d.hasAudio = source.hasAudio;
  // Without audio, the channel layout and sample rate keep their defaults.
  if (source.hasAudio) {
    for (const std::uint32_t label : source.audio.channels) d.channelLayout.push_back({label});
    d.sampleRate = nuvmediatypes::FrameRate::FromRate(source.audio.sampleRate);
  }
  std::memcpy(d.alphaMatte, source.alphaMatte, sizeof d.alphaMatte);
  d.parentProjectPath = UTF8to16(std::string_view(project->path));
  d.info.projectFile = nuvcore::filesupport::File(d.parentProjectPath);
  if (asset) d.info.assetRequest = *asset;
  d.info.application = UTF8to16(std::string_view(project->application));
  d.info.description = UTF8to16(std::string_view(project->application + " " + source.kind + " " + source.name + " in " + FileName(project->path)));
  d.info.sourceID = source.id;
  d.info.sourceName = d.name;
  d.info.kind = UTF8to16(std::string_view(source.kind));
  d.contentState = source.contentState;
  // Looked up while project is still held here; the next statement moves project into the object.
  std::shared_ptr<const SequenceMedia> media = SequenceMediaOf(*project, source);
  return {context.AddObject(std::make_shared<const SourceObject>(SourceObject{std::move(project), &source, std::move(media)})), std::move(d)};
}

CallReply SourceAnswer(CallContext& context, std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                       const UbiqaAssetRequestInfo* asset) {
  // Copied first, because project is moved away by the call below and could not be read
  // afterwards.
  const std::string path = project->path;
  const wire::SourceReply reply = AddSource(context, std::move(project), source, asset);
  CallReply answer = CallReply::Created(reply.handle, reply);
  answer.faultPath = path;
  return answer;
}

}  // namespace veyra::renderserver
