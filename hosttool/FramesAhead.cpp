#include "FramesAhead.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace veyrahost {
namespace {

constexpr auto kCancelAgain = std::chrono::milliseconds(50);

std::uint64_t KeyOf(nuvmediatypes::PixelFormat format) { return std::uint64_t(format.fourcc) << 32 | format.properties; }
nuvmediatypes::PixelFormat FormatOf(std::uint64_t key) {
  return {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
}

}  // namespace

FramesAhead::FramesAhead(const ClipReader& clip, std::size_t depth)
    : mClip(clip), mDepth(std::max<std::size_t>(depth, 1)) {
  for (std::size_t i = 0; i < mDepth; ++i) mThreads.emplace_back([this](std::stop_token stop) { Work(stop); });
}

FramesAhead::~FramesAhead() {
  for (auto& thread : mThreads) thread.request_stop();
  Restart(0, 0, mFormat);  // lets every slot go and cancels the renders under way
  // A thread that claimed a frame just before may ask for it only after the cancel,
  // and would wait for the whole render: cancel again until every thread is back.
  std::unique_lock lock(mMutex);
  while (!mDone.wait_for(lock, kCancelAgain, [&] { return mRendering.empty(); })) {
    const std::set<std::pair<std::int64_t, std::uint64_t>> rendering(mRendering.begin(), mRendering.end());
    lock.unlock();
    for (const auto& [index, format] : rendering) mClip.CancelFrame(index, FormatOf(format));
    lock.lock();
  }
  lock.unlock();
  mThreads.clear();
}

bool FramesAhead::ClaimLocked(Claim& claim) {
  while (mNext < mEnd && mSlots.contains(mNext)) ++mNext;
  if (mInterrupted || mNext >= mEnd || mNext >= mTaken + std::int64_t(mDepth)) return false;
  claim.index = mNext++;
  claim.ticket = ++mTickets;
  claim.format = mFormat;
  mSlots[claim.index].ticket = claim.ticket;
  mRendering.emplace(claim.index, KeyOf(claim.format));
  return true;
}

void FramesAhead::FinishLocked(const Claim& claim, Frame frame, std::exception_ptr failure, Frame& dropped) {
  mRendering.erase(mRendering.find({claim.index, KeyOf(claim.format)}));
  const auto slot = mSlots.find(claim.index);
  if (slot == mSlots.end() || slot->second.ticket != claim.ticket) {
    dropped = std::move(frame);
    return;
  }
  slot->second.done = true;
  slot->second.frame = std::move(frame);
  slot->second.failure = std::move(failure);
}

void FramesAhead::Work(std::stop_token stop) {
  std::unique_lock lock(mMutex);
  for (;;) {
    Claim claim;
    if (!mClaimable.wait(lock, stop, [&] { return ClaimLocked(claim); })) return;
    lock.unlock();
    Frame frame;
    std::exception_ptr failure;
    try {
      frame = mClip.Frame(claim.index, claim.format);
    } catch (...) {
      failure = std::current_exception();
    }
    Frame dropped;
    lock.lock();
    FinishLocked(claim, std::move(frame), std::move(failure), dropped);
    // A frame nobody wants any more goes outside the lock: letting it go returns its
    // shared-memory block.
    lock.unlock();
    mDone.notify_all();
    dropped = Frame();
    lock.lock();
  }
}

void FramesAhead::Restart(std::int64_t first, std::int64_t end, nuvmediatypes::PixelFormat format) {
  std::vector<std::int64_t> cancelled;
  nuvmediatypes::PixelFormat cancelledFormat = format;
  std::map<std::int64_t, Slot> dropped;
  {
    const std::lock_guard lock(mMutex);
    const bool sameFormat = format == mFormat;
    const std::int64_t keepEnd = std::min(end, first + std::int64_t(mDepth));
    for (auto slot = mSlots.begin(); slot != mSlots.end();) {
      if (sameFormat && slot->first >= first && slot->first < keepEnd) {
        ++slot;
        continue;
      }
      if (!slot->second.done) cancelled.push_back(slot->first);
      dropped.insert(mSlots.extract(slot++));
    }
    cancelledFormat = mFormat;
    mFormat = format;
    mTaken = first;
    mNext = first;
    mEnd = end;
    mInterrupted = false;
  }
  mClaimable.notify_all();
  mDone.notify_all();
  // Outside the lock: a cancel makes the thread waiting for that render come back, and
  // the held frames give back their blocks.
  for (const std::int64_t index : cancelled) mClip.CancelFrame(index, cancelledFormat);
}

FramesAhead::Frame FramesAhead::Take(std::int64_t index) {
  Slot taken;
  {
    std::unique_lock lock(mMutex);
    mDone.wait(lock, [&] {
      if (mInterrupted || index != mTaken) return true;
      const auto slot = mSlots.find(index);
      return slot != mSlots.end() && slot->second.done;
    });
    if (mInterrupted || index != mTaken) return {};
    taken = std::move(mSlots.extract(index).mapped());
    ++mTaken;
  }
  mClaimable.notify_one();  // one slot more may be rendered
  if (taken.failure) std::rethrow_exception(taken.failure);
  return std::move(taken.frame);
}

void FramesAhead::Interrupt() {
  {
    const std::lock_guard lock(mMutex);
    mInterrupted = true;
  }
  mDone.notify_all();
}

}  // namespace veyrahost
