/*
 * Turns each decoded frame into a GstBuffer along one of three paths: lending the frame's own
 * memory, copying it, or converting its pixels. BufferFor picks the path from the pixel format
 * and, for a frame that could be lent, from the loan counters. CopyReasonOrLend counts a loan
 * before Wrap attaches it to a buffer, and EndLoan takes the same amounts back when that buffer's
 * memory is freed. The counters are atomic because loans may end on other threads, while the pool
 * and the last logged reason belong to the calling thread. Copy and Convert both draw their target
 * from PoolBuffer.
 */
#include "FrameBuffers.h"

#include <cinttypes>
#include <cstddef>
#include <limits>
#include <utility>

#include "FramePixels.h"
#include "HostError.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraDebug.h"
#include "VideoFormats.h"

#define GST_CAT_DEFAULT veyra_src_debug

namespace veyragst {
namespace {

using veyrahost::FramePixels;
using veyrahost::HostError;

// Adds `amount` to `counter` unless that passes `limit`. The counters only bound how
// much is lent; nothing else is ordered by them, so relaxed order is enough.
bool Reserve(std::atomic<std::size_t>& counter, std::size_t amount, std::size_t limit) {
  std::size_t now = counter.load(std::memory_order_relaxed);
  do {
    // Testing the amount first keeps limit - amount from wrapping below zero, and subtracting
    // rather than adding avoids overflow. With limit 100 and amount 30, a counter at 70 is
    // accepted and becomes 100; at 71 it is refused. A failed exchange reloads `now`, so the bound
    // is tested again on the fresh value.
    if (amount > limit || now > limit - amount) return false;
  } while (!counter.compare_exchange_weak(now, now + amount, std::memory_order_relaxed));
  return true;
}

// What the wrapped buffers of every veyrasrc of the process keep lent, and its bounds.
struct ProcessLoans {
  static constexpr std::size_t kMaxFrames = Pixa::FrameCacheBudget::kMaxEntries;
  const std::size_t maxBytes =
      Pixa::SharedVideoFrameCache::ProcessBudget().memoryBytes / Pixa::FrameCacheBudget::kDefaultShare;
  std::atomic<std::size_t> frames{0};
  std::atomic<std::size_t> bytes{0};

  static ProcessLoans& Get() {
    static ProcessLoans loans;
    return loans;
  }
};

// A frame lent to GStreamer as the memory of a buffer: given back when the memory goes.
struct Loan {
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  std::size_t bytes = 0;
  // Shared ownership, so the stream's counter still exists when a buffer is freed after the
  // FrameBuffers that made it.
  std::shared_ptr<std::atomic<unsigned>> stream;
};

// Runs on whichever thread frees the buffer's memory. It undoes the three counts taken in
// CopyReasonOrLend; the frame reference itself goes last, as `loan` leaves scope.
void EndLoan(gpointer data) {
  const std::unique_ptr<Loan> loan(static_cast<Loan*>(data));
  ProcessLoans& loans = ProcessLoans::Get();
  loans.frames.fetch_sub(1, std::memory_order_relaxed);
  loans.bytes.fetch_sub(loan->bytes, std::memory_order_relaxed);
  loan->stream->fetch_sub(1, std::memory_order_relaxed);
}

// A read-only buffer over the frame's pixels, kept valid by the caller.
GstBuffer* ViewOf(Quor::IVideoFrame& frame, Loan* loan) {
  // GStreamer takes a non-const pointer; the read-only flag on the memory is what keeps writers
  // off the frame's pixels.
  auto* pixels = const_cast<std::uint8_t*>(frame.GetPixels());
  const std::size_t size = frame.GetDataSize();
  // Without a loan no notification is set, so the caller must hold the frame until the view is
  // gone.
  return gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, pixels, size, 0, size, loan, loan ? EndLoan : nullptr);
}

// A GstVideoFrame mapping that ends with its scope.
class MappedFrame {
 public:
  MappedFrame(const GstVideoInfo& info, GstBuffer* buffer, GstMapFlags flags)
      : mMapped(gst_video_frame_map(&mFrame, &info, buffer, flags)) {}
  ~MappedFrame() {
    if (mMapped) gst_video_frame_unmap(&mFrame);
  }
  MappedFrame(const MappedFrame&) = delete;
  MappedFrame& operator=(const MappedFrame&) = delete;
  bool Mapped() const { return mMapped; }
  GstVideoFrame* Get() { return &mFrame; }

 private:
  // Must stay declared before mMapped: members initialise in this order, and the map call in
  // mMapped's initialiser fills mFrame. Swapped, the empty initialiser would wipe the finished
  // mapping.
  GstVideoFrame mFrame{};
  bool mMapped;
};

}  // namespace

FrameBuffers::FrameBuffers(GstElement* owner, const GstVideoInfo& info, bool videoMeta, unsigned maxLent,
                           LentCount lent)
    : mOwner(owner), mInfo(info), mVideoMeta(videoMeta), mMaxLent(maxLent), mLent(std::move(lent)) {}

FrameBuffers::~FrameBuffers() {
  if (!mPool) return;
  // Buffers still downstream keep the pool; it frees them as they come back.
  gst_buffer_pool_set_active(mPool, FALSE);
  gst_object_unref(mPool);
}

// Null means that one stream slot, one process slot and the frame's bytes are now taken, so the
// caller must go on to Wrap. With a reason returned, nothing stays counted. The stride test comes
// first because it takes nothing that would need undoing.
const char* FrameBuffers::CopyReasonOrLend(const Frame& frame) {
  if (!mVideoMeta && frame->GetRowBytes() != GST_VIDEO_INFO_PLANE_STRIDE(&mInfo, 0))
    return "downstream cannot read the frame's row stride (it takes no GstVideoMeta)";
  const unsigned limit = mMaxLent == 0 ? std::numeric_limits<unsigned>::max() : mMaxLent;
  unsigned lent = mLent->load(std::memory_order_relaxed);
  do {
    if (lent >= limit) return "max-lent-frames frames of this stream are held downstream";
  } while (!mLent->compare_exchange_weak(lent, lent + 1, std::memory_order_relaxed));
  ProcessLoans& loans = ProcessLoans::Get();
  const std::size_t bytes = Pixa::SharedVideoFrameCache::FootprintOf(frame);
  const char* reason = nullptr;
  if (!Reserve(loans.frames, 1, ProcessLoans::kMaxFrames)) {
    reason = "the process lends 8192 frames to GStreamer, the most it lends";
  } else if (!Reserve(loans.bytes, bytes, loans.maxBytes)) {
    // The frame slot was already taken when the byte bound refused, so it goes back here; the
    // stream's slot goes back below for either refusal.
    loans.frames.fetch_sub(1, std::memory_order_relaxed);
    reason = "the frames the process lends to GStreamer hold a quarter of its memory, the most they may";
  }
  if (reason) mLent->fetch_sub(1, std::memory_order_relaxed);
  return reason;
}

GstBuffer* FrameBuffers::Wrap(Frame frame) const {
  auto loan = std::make_unique<Loan>();
  // Has to equal the amount reserved in CopyReasonOrLend, as EndLoan subtracts this figure. It is
  // read before the frame is moved away.
  loan->bytes = Pixa::SharedVideoFrameCache::FootprintOf(frame);
  loan->stream = mLent;
  loan->frame = std::move(frame);
  Quor::IVideoFrame& pixels = *loan->frame;
  // From here the buffer owns the loan, and through it the frame that `pixels` refers to.
  GstBuffer* buffer = ViewOf(pixels, loan.release());
  if (mVideoMeta) {
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint strides[GST_VIDEO_MAX_PLANES] = {pixels.GetRowBytes()};
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&mInfo),
                                   GST_VIDEO_INFO_WIDTH(&mInfo), GST_VIDEO_INFO_HEIGHT(&mInfo), 1, offsets, strides);
  }
  return buffer;
}

GstBuffer* FrameBuffers::PoolBuffer(std::int64_t index, const std::string& clipName) {
  if (!mPool) {
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    GstCaps* caps = gst_video_info_to_caps(&mInfo);
    // The two zeros preallocate no buffers and set no maximum, so acquiring does not wait for
    // downstream to return one.
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&mInfo)), 0, 0);
    gst_caps_unref(caps);
    if (mVideoMeta) gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    // mPool is set only once the pool is configured and active; after a failure it stays null and
    // the next call tries again.
    if (gst_buffer_pool_set_config(pool, config) && gst_buffer_pool_set_active(pool, TRUE))
      mPool = pool;
    else
      gst_object_unref(pool);
  }
  GstBuffer* buffer = nullptr;
  if (!mPool || gst_buffer_pool_acquire_buffer(mPool, &buffer, nullptr) != GST_FLOW_OK || !buffer)
    throw HostError(Zyl::kResult_Failure, "Frame " + std::to_string(index) + " of \"" + clipName +
                                              "\" could not be copied: GStreamer's buffer pool gave no buffer.");
  return buffer;
}

GstBuffer* FrameBuffers::Copy(const Frame& frame, std::int64_t index, const std::string& clipName) {
  GstBuffer* out = PoolBuffer(index, clipName);
  GstVideoInfo layout = mInfo;
  // Describes the source with the frame's own stride, so rows are copied one by one between
  // differing strides: with 7744 bytes per source row and 7680 per target row, the copy skips the
  // 64 extra bytes each time.
  GST_VIDEO_INFO_PLANE_STRIDE(&layout, 0) = frame->GetRowBytes();
  GST_VIDEO_INFO_SIZE(&layout) = frame->GetDataSize();
  GstBuffer* view = ViewOf(*frame, nullptr);
  bool copied = false;
  {
    MappedFrame from(layout, view, GST_MAP_READ);
    MappedFrame to(mInfo, out, GST_MAP_WRITE);
    // The inner scope ends both mappings before the view is released and the output is handed on.
    copied = from.Mapped() && to.Mapped() && gst_video_frame_copy(to.Get(), from.Get());
  }
  gst_buffer_unref(view);
  if (copied) return out;
  gst_buffer_unref(out);
  throw HostError(Zyl::kResult_Failure,
                  "Frame " + std::to_string(index) + " of \"" + clipName + "\" could not be copied into a buffer.");
}

GstBuffer* FrameBuffers::Convert(const Frame& frame, std::int64_t index, const std::string& clipName) {
  GstBuffer* out = PoolBuffer(index, clipName);
  try {
    MappedFrame to(mInfo, out, GST_MAP_WRITE);
    if (!to.Mapped()) throw HostError(Zyl::kResult_Failure, "no buffer to convert into");
    FramePixels::ToEightBit(*frame, OrderOf(GST_VIDEO_INFO_FORMAT(&mInfo)),
                            static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(to.Get(), 0)),
                            static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(to.Get(), 0)));
  } catch (...) {
    // The mapping has already ended with the try block, so the buffer can go back to its pool.
    gst_buffer_unref(out);
    throw;
  }
  return out;
}

GstBuffer* FrameBuffers::BufferFor(Frame frame, std::int64_t index, const std::string& clipName) {
  const nuvmediatypes::PixelFormat format = frame->GetPixelFormat();
  if (HoldsAsItIs(format, GST_VIDEO_INFO_FORMAT(&mInfo))) {
    const char* reason = CopyReasonOrLend(frame);
    if (!reason) {
      if (mLastCopyReason) GST_INFO_OBJECT(mOwner, "wrapping frames again from frame %" PRId64, index);
      mLastCopyReason = nullptr;
      return Wrap(std::move(frame));
    }
    // Comparing pointers suffices, since each reason is a literal returned from a single place.
    // The info line thus appears once per change, the debug line for every copied frame.
    if (reason != mLastCopyReason)
      GST_INFO_OBJECT(mOwner, "copying frames instead of wrapping them from frame %" PRId64 ": %s", index, reason);
    mLastCopyReason = reason;
    GST_DEBUG_OBJECT(mOwner, "copying frame %" PRId64 ": %s", index, reason);
    return Copy(frame, index, clipName);
  }
  if (FramePixels::Converts(format)) {
    GST_LOG_OBJECT(mOwner, "converting frame %" PRId64 " from %s to %s", index, FramePixels::CodeText(format).c_str(),
                   gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&mInfo)));
    return Convert(frame, index, clipName);
  }
  throw HostError(Zyl::kResult_NotSupported, "Frame " + std::to_string(index) + " of \"" + clipName +
                                                 "\" came in the pixel format " + FramePixels::CodeText(format) +
                                                 ", which has no GStreamer format.");
}

}  // namespace veyragst
