#pragma once
// A clip's frames rendered ahead of the one a player takes, for hosts that play a clip
// in order (the GStreamer element). Threads of its own ask for the frames
// synchronously (ClipReader::Frame), each holding the frame it got until the player
// takes it. An asynchronous render (StartFrameRender) delivers only into the shared
// frame cache, so with the cache off (VEYRA_FRAME_CACHE_MB=0) a frame started ahead
// would be rendered again when asked for; a frame held here is rendered once.
// At most `depth` frames are held or being rendered at once, counting the one the
// player waits for. Take from one thread at a time; Restart, Interrupt from any thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ClipReader.h"
#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

class FramesAhead {
 public:
  using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

  // Starts `depth` threads (1 or more) that render frames of `clip`; none is rendered
  // before Restart. The clip must outlive this object.
  FramesAhead(const ClipReader& clip, std::size_t depth);
  // Cancels the renders under way, lets the held frames go and joins the threads.
  ~FramesAhead();
  FramesAhead(const FramesAhead&) = delete;
  FramesAhead& operator=(const FramesAhead&) = delete;

  // Plays [first, end) in `format` from now on: frames held or being rendered outside
  // the first `depth` of it, or in another format, are let go (their renders
  // cancelled); the others are kept. Ends an Interrupt.
  void Restart(std::int64_t first, std::int64_t end, nuvmediatypes::PixelFormat format);
  // Waits for frame `index`, the next of the run not yet taken, and hands it over.
  // Throws the HostError its render threw; answers an empty frame when interrupted (or
  // when `index` is not the next of the run).
  Frame Take(std::int64_t index);
  // Makes a waiting Take, and every Take until the next Restart, answer at once.
  void Interrupt();

 private:
  // One frame of the run: being rendered, or rendered (a frame or a failure).
  struct Slot {
    std::uint64_t ticket = 0;  // tells a render of this slot from one of a slot let go
    bool done = false;
    Frame frame;
    std::exception_ptr failure;
  };
  // A frame claimed by a thread: which slot, its ticket and its format.
  struct Claim {
    std::int64_t index = 0;
    std::uint64_t ticket = 0;
    nuvmediatypes::PixelFormat format;
  };

  void Work(std::stop_token stop);
  // The next frame to render, when one may be started now (under mMutex).
  bool ClaimLocked(Claim& claim);
  // Stores what a render brought, when its slot is still wanted; what is not wanted
  // goes into `dropped`, released after the lock.
  void FinishLocked(const Claim& claim, Frame frame, std::exception_ptr failure, Frame& dropped);

  const ClipReader& mClip;
  const std::size_t mDepth;

  mutable std::mutex mMutex;
  std::condition_variable_any mClaimable;  // the threads wait here for a frame to render
  std::condition_variable mDone;           // Take and the destructor wait here for renders
  // The run: frames [mNext, mEnd) are still to be claimed, mTaken is the next to hand
  // over. Slots live from their claim until taken or let go by a Restart.
  std::int64_t mTaken = 0;
  std::int64_t mNext = 0;
  std::int64_t mEnd = 0;
  nuvmediatypes::PixelFormat mFormat = nuvmediatypes::kPixelFormat_Invalid;
  std::map<std::int64_t, Slot> mSlots;
  std::uint64_t mTickets = 0;
  bool mInterrupted = false;
  // The frames being rendered now (index and format), each as often as a thread
  // renders it.
  std::multiset<std::pair<std::int64_t, std::uint64_t>> mRendering;

  std::vector<std::jthread> mThreads;  // last: joined before the members above go
};

}  // namespace veyrahost
