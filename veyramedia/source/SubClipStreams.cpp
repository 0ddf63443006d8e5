/*
 * Replaces the clip identifiers in a segment map with instance identifiers registered with the
 * host. Assign looks each clip up in mStreams and, on a miss, has MakeClipStream build the
 * sub-clip source, the generated stream and the registered holder. The map keeps what was made, so
 * later segments of the same clip get the same identifier until the destructor unregisters it.
 */
#include "source/SubClipStreams.h"

#include <utility>

#include "Hulm/MediaFactory.h"
#include "Ketl/CallbackInstanceIDs.h"

namespace VeyraMedia {

// Each instance identifier is removed while its holder is still held; the holders, and
// with them the streams and sub-clip sources, go when the map does.
SubClipStreams::~SubClipStreams() {
  for (const auto& [clipID, stream] : mStreams) Ketl::RemoveIDFromInstanceIDMap(stream.instanceID);
}

void SubClipStreams::Assign(const boost::shared_ptr<veyra::Source>& linkSource,
                            Quor::SmartRenderSegmentMap& ioSegments) {
  std::lock_guard lock(mLock);
  for (auto& [key, segment] : ioSegments) {
    // Read before the field is overwritten below, since mStreams is keyed by the identifier as it
    // comes in. Two segments with ClipID 7 share one stream: the first makes it, the second finds
    // it.
    const std::uint32_t clipID = segment.ClipID;
    auto found = mStreams.find(clipID);
    if (found == mStreams.end()) {
      std::optional<ClipStream> made = MakeClipStream(linkSource, clipID);
      if (!made) continue;
      found = mStreams.emplace(clipID, std::move(*made)).first;
    }
    segment.ClipID = static_cast<std::uint32_t>(found->second.instanceID);
  }
}

std::optional<SubClipStreams::ClipStream> SubClipStreams::MakeClipStream(
    const boost::shared_ptr<veyra::Source>& linkSource, std::uint32_t clipID) {
  if (!linkSource) return std::nullopt;
  const Zyl::InterfaceRef<Hulm::IVideoSource> subClip = mMakeSubClip(linkSource, clipID);
  if (!subClip) return std::nullopt;
  Zyl::InterfaceRef<Hulm::IVideoStream> stream;
  if (Hulm::MediaFactory::CreateGeneratedVideoStream(subClip, stream) < 0) return std::nullopt;
  Zyl::InterfaceRef<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject> holder =
      Ketl::VideoStreamWithSequenceFieldTypeSuiteObject::Create();
  (*holder).SetVideoStream(stream);
  const std::int32_t instanceID = Ketl::CreateUniqueCallbackInstanceID(holder->NewReference());
  return ClipStream{instanceID, std::move(holder)};
}

}  // namespace VeyraMedia
