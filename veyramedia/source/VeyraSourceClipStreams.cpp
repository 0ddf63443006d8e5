// Clip streams: for every clip identifier a segment reply names, a sub-clip source that
// renders only that clip, wrapped in a generated video stream of the host and a holder
// registered with the host's callback instance map. The segment then carries the
// host's instance identifier instead of the editor's clip identifier.
#include "Hulm/MediaFactory.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

// The clip streams lock is held throughout, so that two segment queries at once never
// give one clip identifier two streams. Nothing here calls the link client or takes
// another lock of this source.
void VeyraSource::MakeClipStreams(const boost::shared_ptr<veyra::Source>& linkSource,
                                  Quor::SmartRenderSegmentMap& ioSegments) {
  std::lock_guard lock(mClipStreamsLock);
  for (auto& [key, segment] : ioSegments) {
    const std::uint32_t clipID = segment.ClipID;
    auto found = mClipStreams.find(clipID);
    if (found == mClipStreams.end()) {
      std::optional<ClipStream> made = MakeClipStream(linkSource, clipID);
      if (!made) continue;
      found = mClipStreams.emplace(clipID, std::move(*made)).first;
    }
    segment.ClipID = static_cast<std::uint32_t>(found->second.instanceID);
  }
}

// Empty when the sub-clip source or its stream cannot be made; the next occurrence of
// the clip identifier tries again.
std::optional<VeyraSource::ClipStream> VeyraSource::MakeClipStream(const boost::shared_ptr<veyra::Source>& linkSource,
                                                                   std::uint32_t clipID) {
  Zyl::InterfaceRef<VeyraSource> subClip;
  if (!linkSource || Zyl::Failed(CreateSource(subClip, linkSource, clipID)) || !subClip) return std::nullopt;
  Zyl::InterfaceRef<Hulm::IVideoStream> stream;
  if (Hulm::MediaFactory::CreateGeneratedVideoStream(subClip.Query<Hulm::IVideoSource>(), stream) < 0) return std::nullopt;
  Zyl::InterfaceRef<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject> holder = Ketl::VideoStreamWithSequenceFieldTypeSuiteObject::Create();
  (*holder).SetVideoStream(stream);
  const std::int32_t instanceID = Ketl::CreateUniqueCallbackInstanceID(holder->NewReference());
  return ClipStream{instanceID, std::move(holder)};
}

// Each instance identifier is removed while its holder is still held; the holders, and
// with them the streams and sub-clip sources, go when the map does.
void VeyraSource::RemoveClipStreamIDs() {
  for (const auto& [clipID, stream] : mClipStreams) Ketl::RemoveIDFromInstanceIDMap(stream.instanceID);
}

}  // namespace VeyraMedia
