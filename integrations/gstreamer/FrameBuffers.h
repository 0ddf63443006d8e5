#pragma once
// GstBuffers of a clip's frames for one negotiated video stream. A frame whose bytes
// are the negotiated format's is wrapped, not copied: the buffer's memory is the frame's
// shared-memory block (read-only; GStreamer copies it for a writer), with the frame's
// strides in a GstVideoMeta when downstream reads them, and dropping the buffer's last
// reference lets the frame go, which gives the block back. Wrapped buffers keep their
// blocks lent while downstream holds them, so their number and bytes are bounded: per
// process 8,192 frames (as the frame cache bounds its entries, for the mappings) and a
// quarter of the memory the process may use (the frame cache's default share), and per
// stream `maxLent` when set. Past a bound, and for strides downstream cannot read, the
// frame is copied into a buffer of a GStreamer pool instead, which the debug log says;
// a float frame is converted into one. Made, used and destroyed on the streaming thread;
// the buffers may go on any thread, also after this object and its element.
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"

namespace veyragst {

class FrameBuffers {
 public:
  using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

  // The count of a stream's frames lent now; it outlives the FrameBuffers of each
  // negotiation and the buffers still out.
  using LentCount = std::shared_ptr<std::atomic<unsigned>>;

  // Buffers in `info`'s format and layout for `owner` (whose debug log names copies).
  // `videoMeta`: downstream reads a GstVideoMeta (the allocation query said so).
  // `maxLent`: frames of this stream (counted in `lent`) lent at most; 0 sets no bound
  // of its own.
  FrameBuffers(GstElement* owner, const GstVideoInfo& info, bool videoMeta, unsigned maxLent, LentCount lent);
  ~FrameBuffers();
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  // The buffer of frame `index` (for messages) of `clipName`. Throws HostError for a
  // frame in a format that cannot be played (its code named) or a pool that fails.
  GstBuffer* BufferFor(Frame frame, std::int64_t index, const std::string& clipName);

 private:
  // Why a frame that could be wrapped is copied; null when it may be wrapped (and the
  // loan is then counted).
  const char* CopyReasonOrLend(const Frame& frame);
  GstBuffer* Wrap(Frame frame) const;
  GstBuffer* Copy(const Frame& frame, std::int64_t index, const std::string& clipName);
  GstBuffer* Convert(const Frame& frame, std::int64_t index, const std::string& clipName);
  GstBuffer* PoolBuffer(std::int64_t index, const std::string& clipName);

  GstElement* mOwner;
  GstVideoInfo mInfo;
  bool mVideoMeta;
  unsigned mMaxLent;
  LentCount mLent;
  GstBufferPool* mPool = nullptr;                // made at the first copy
  const char* mLastCopyReason = nullptr;         // said once per change in the log
};

}  // namespace veyragst
