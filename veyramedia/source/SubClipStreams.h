#pragma once
// SubClipStreams: for every clip identifier that a segment reply of an editor sequence
// names, a sub-clip source that renders only that clip, wrapped in a generated video
// stream of the host and a holder registered with the host's callback instance map.
// Segments then carry the host's instance identifier instead of the editor's clip
// identifier. One entry per clip identifier ever named; entries live until this object
// goes, which removes each instance identifier once.
//
// Lock: a lock of its own, held over a whole Assign, so that two segment queries at once
// never give one clip identifier two streams; the host's stream factory, the callback
// instance map and the sub-clip maker are called under it, nothing else. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "Hulm/IVideoSource.h"
#include "Ketl/VideoStreamWithSequenceFieldTypeSuiteObject.h"
#include "Quor/SmartRenderSegment.h"
#include "Zyl/InterfaceRef.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class SubClipStreams {
 public:
  // Makes the video source of one clip of the link source, or answers empty when it
  // cannot be made. Must not call the link client.
  using MakeSubClip =
      std::function<Zyl::InterfaceRef<Hulm::IVideoSource>(const boost::shared_ptr<veyra::Source>&, std::uint32_t)>;

  explicit SubClipStreams(MakeSubClip makeSubClip) : mMakeSubClip(std::move(makeSubClip)) {}
  ~SubClipStreams();
  SubClipStreams(const SubClipStreams&) = delete;
  SubClipStreams& operator=(const SubClipStreams&) = delete;

  // Rewrites the ClipID of every segment to the instance identifier of its clip's
  // stream, making the stream (over linkSource) the first time a clip identifier comes.
  // A stream that cannot be made leaves the segment's ClipID, and is tried again the
  // next time. Any thread.
  void Assign(const boost::shared_ptr<veyra::Source>& linkSource, Quor::SmartRenderSegmentMap& ioSegments);

 private:
  // The host's instance identifier of a clip's stream holder, and the holder (which
  // holds the stream, which holds the sub-clip source).
  struct ClipStream {
    std::int32_t instanceID = 0;
    Zyl::InterfaceRef<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject> holder;
  };

  std::optional<ClipStream> MakeClipStream(const boost::shared_ptr<veyra::Source>& linkSource, std::uint32_t clipID);

  const MakeSubClip mMakeSubClip;
  std::mutex mLock;
  std::map<std::uint32_t, ClipStream> mStreams;
};

}  // namespace VeyraMedia
