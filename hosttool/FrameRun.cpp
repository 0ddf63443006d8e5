#include "FrameRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "HostError.h"
#include "ProgressBar.h"

namespace veyrahost {
namespace {

// The record for the asked box. An interlaced clip's frames have an even height, which
// the source reaches by adding a row; so while the answer is taller than the box, ask
// for one row less (a box one row high still gets two).
Hulm::RenderParameters Adjusted(const LinkedClip& clip, const FrameRequest& request, nuvmediatypes::TickTime time,
                                std::int32_t height) {
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = request.width;
  record.bottom = height;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  record.fieldType = nuvmediatypes::kFieldType_Any;
  record.renderQuality = request.quality;
  clip.Video().AdjustRenderParameters(time, &record);
  return record;
}

Hulm::RenderParameters RecordFor(const LinkedClip& clip, const FrameRequest& request, nuvmediatypes::TickTime time) {
  Hulm::RenderParameters record = Adjusted(clip, request, time, request.height);
  for (std::int32_t height = request.height - 1; height >= 1 && record.bottom > request.height; --height)
    record = Adjusted(clip, request, time, height);
  return record;
}

// Shared state of one run: the next list place to take, the first failure, progress.
class Run {
 public:
  Run(const LinkedClip& clip, const std::vector<std::int64_t>& frames, const FrameRequest& request,
      const FrameRun::Delivery& deliver)
      : mClip(clip), mFrames(frames), mRequest(request), mDeliver(deliver) {}

  void Work() {
    try {
      for (std::size_t position = Take(); position < mFrames.size(); position = Take()) RenderFrame(position);
    } catch (...) {
      Fail(std::current_exception());
    }
    Finished();
  }

  // Waits for every worker, drawing the progress bar; rethrows the first failure.
  void WaitAndReport(const std::string& label, std::int32_t workers) {
    ProgressBar bar(label, static_cast<std::uint64_t>(mFrames.size()));
    std::uint64_t shown = 0;
    bool first = true;
    std::unique_lock lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [&] { return first || mDone != shown || mFinishedWorkers == workers; });
      first = false;
      shown = mDone;
      const bool over = mFinishedWorkers == workers;
      lock.unlock();  // drawing is slow; the workers go on counting meanwhile
      bar.Update(shown);
      lock.lock();
      if (over) break;
    }
    if (mFailure) std::rethrow_exception(mFailure);
  }

 private:
  // The next list place; the list's size when the run is over or has failed.
  std::size_t Take() {
    if (mStop.load()) return mFrames.size();
    return std::min(mNext.fetch_add(1), mFrames.size());
  }

  void StartAhead(std::size_t position) const {
    const std::size_t last = std::min(mFrames.size(), position + FrameRun::kLookahead);
    for (std::size_t ahead = position; ahead < last; ++ahead) {
      const nuvmediatypes::TickTime time = FrameRun::TimeOf(mClip, mFrames[ahead]);
      const Hulm::RenderParameters record = RecordFor(mClip, mRequest, time);
      mClip.Async().StartFrameRender(time, &record, mClip.Prefs());
    }
  }

  void RenderFrame(std::size_t position) {
    if (mRequest.async) StartAhead(position);
    const std::int64_t index = mFrames[position];
    const nuvmediatypes::TickTime time = FrameRun::TimeOf(mClip, index);
    const Hulm::RenderParameters record = RecordFor(mClip, mRequest, time);
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    const Zyl::ResultCode code = mClip.Video().GetFrame(time, &record, mClip.Prefs(), false, frame);
    if (Zyl::Failed(code) || !frame)
      throw HostError(Zyl::Failed(code) ? code : Zyl::kResult_Failure,
                      "Frame " + std::to_string(index) + " of \"" + mClip.Name() + "\" could not be rendered.");
    mDeliver(position, index, time, *frame);
    Count();
  }

  void Count() {
    {
      std::lock_guard lock(mMutex);
      ++mDone;
    }
    mChanged.notify_all();
  }
  void Fail(std::exception_ptr failure) {
    mStop.store(true);
    std::lock_guard lock(mMutex);
    if (!mFailure) mFailure = failure;
  }
  void Finished() {
    {
      std::lock_guard lock(mMutex);
      ++mFinishedWorkers;
    }
    mChanged.notify_all();
  }

  const LinkedClip& mClip;
  const std::vector<std::int64_t>& mFrames;
  const FrameRequest& mRequest;
  const FrameRun::Delivery& mDeliver;
  std::atomic<std::size_t> mNext{0};
  std::atomic<bool> mStop{false};
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::uint64_t mDone = 0;
  std::int32_t mFinishedWorkers = 0;
  std::exception_ptr mFailure;
};

}  // namespace

nuvmediatypes::TickTime FrameRun::TimeOf(const LinkedClip& clip, std::int64_t index) {
  return nuvmediatypes::FrameToTime(index, clip.Video().GetFrameRate());
}

std::size_t FrameRun::FramesInFlight(const FrameRequest& request) {
  return static_cast<std::size_t>(std::max(request.threads, 1)) * (request.async ? kLookahead + 1 : 1);
}

std::size_t FrameRun::BytesInFlight(const LinkedClip& clip, const std::vector<std::int64_t>& frames,
                                    const FrameRequest& request) {
  if (frames.empty()) return 0;
  const Hulm::RenderParameters record = RecordFor(clip, request, TimeOf(clip, frames.front()));
  const auto width = static_cast<std::size_t>(std::max(record.Width(), 0));
  const auto height = static_cast<std::size_t>(std::max(record.Height(), 0));
  return FramesInFlight(request) * (width * height * kBytesPerPixel + kBlockMargin);
}

void FrameRun::Render(const LinkedClip& clip, const std::vector<std::int64_t>& frames, const FrameRequest& request,
                      const std::string& progressLabel, const Delivery& deliver) {
  Run run(clip, frames, request, deliver);
  {
    // As many threads as can be had, up to those asked for: a system short of threads
    // (or of memory for their stacks) renders on fewer, or says why it renders none.
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(request.threads));
    try {
      for (std::int32_t i = 0; i < request.threads; ++i) workers.emplace_back([&run] { run.Work(); });
    } catch (const std::system_error& error) {
      if (workers.empty()) throw std::runtime_error(std::string("no thread to render the frames can be started: ") + error.what());
    }
    run.WaitAndReport(progressLabel, static_cast<std::int32_t>(workers.size()));
  }
}

}  // namespace veyrahost
