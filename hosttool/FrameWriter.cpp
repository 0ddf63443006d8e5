#include "FrameWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContactSheet.h"
#include "HostError.h"
#include "PngFile.h"
#include "ProgressBar.h"

namespace veyrahost {
namespace {

void MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder))
    throw HostError(Zyl::kResult_Failure, "Cannot make the folder " + folder.string() + ": " + error.message() + ".");
}

std::string FrameFileName(std::int64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

// Shared state of one run: the next frame to take, the first failure, progress.
class Run {
 public:
  Run(const LinkedClip& clip, const FrameJob& job)
      : mClip(clip), mJob(job), mSheet(job.end - job.first), mNext(job.first) {}

  void Work() {
    try {
      for (std::int64_t index = Take(); index >= 0; index = Take()) WriteFrame(index);
    } catch (...) {
      Fail(std::current_exception());
    }
    Finished();
  }

  // Waits for every worker, drawing the progress bar; rethrows the first failure.
  void WaitAndReport(std::int32_t workers) {
    ProgressBar bar("frames", static_cast<std::uint64_t>(mJob.end - mJob.first));
    std::int64_t shown = -1;
    std::unique_lock lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [&] { return mDone != shown || mFinishedWorkers == workers; });
      shown = mDone;
      const bool over = mFinishedWorkers == workers;
      lock.unlock();  // drawing is slow; the workers go on counting meanwhile
      bar.Update(static_cast<std::uint64_t>(shown));
      lock.lock();
      if (over) break;
    }
    if (mFailure) std::rethrow_exception(mFailure);
  }

  FrameRunResult Result() const {
    std::lock_guard lock(mMutex);
    return {mDone, mWidth, mHeight};
  }
  const ContactSheet& Sheet() const { return mSheet; }

 private:
  // The next frame index, or -1 when the run is over or has failed.
  std::int64_t Take() {
    if (mStop.load()) return -1;
    const std::int64_t index = mNext.fetch_add(1);
    return index < mJob.end ? index : -1;
  }

  nuvmediatypes::TickTime TimeOf(std::int64_t index) const {
    return nuvmediatypes::FrameToTime(index, mClip.Video().GetFrameRate());
  }

  Hulm::RenderParameters RecordFor(nuvmediatypes::TickTime time) const {
    Hulm::RenderParameters record;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = mJob.width;
    record.bottom = mJob.height;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    record.fieldType = nuvmediatypes::kFieldType_Any;
    record.renderQuality = mJob.quality;
    mClip.Video().AdjustRenderParameters(time, &record);
    return record;
  }

  void StartAhead(std::int64_t index) const {
    const std::int64_t last = std::min(mJob.end, index + FrameWriter::kLookahead);
    for (std::int64_t ahead = index; ahead < last; ++ahead) {
      const nuvmediatypes::TickTime time = TimeOf(ahead);
      const Hulm::RenderParameters record = RecordFor(time);
      mClip.Async().StartFrameRender(time, &record, mClip.Prefs());
    }
  }

  void WriteFrame(std::int64_t index) {
    if (mJob.async) StartAhead(index);
    const nuvmediatypes::TickTime time = TimeOf(index);
    const Hulm::RenderParameters record = RecordFor(time);
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    const Zyl::ResultCode code = mClip.Video().GetFrame(time, &record, mClip.Prefs(), false, frame);
    if (Zyl::Failed(code) || !frame)
      throw HostError(Zyl::Failed(code) ? code : Zyl::kResult_Failure,
                      "Frame " + std::to_string(index) + " of \"" + mClip.Name() + "\" could not be rendered.");
    const RgbaImage image = RgbaImage::FromFrame(*frame);
    frame.Reset();  // the shared frame cache keeps it; the file needs only the copy
    WritePngFile((mJob.outDir / FrameFileName(index)).string(), image);
    if (mJob.sheet) mSheet.Add(index - mJob.first, image);
    Count(image);
  }

  void Count(const RgbaImage& image) {
    {
      std::lock_guard lock(mMutex);
      ++mDone;
      mWidth = image.width;
      mHeight = image.height;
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
  const FrameJob& mJob;
  ContactSheet mSheet;
  std::atomic<std::int64_t> mNext;
  std::atomic<bool> mStop{false};
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::int64_t mDone = 0;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mFinishedWorkers = 0;
  std::exception_ptr mFailure;
};

}  // namespace

FrameRunResult FrameWriter::Write(const LinkedClip& clip, const FrameJob& job) {
  const std::int64_t count = clip.FrameCount();
  if (job.first < 0 || job.end <= job.first || job.end > count)
    throw HostError(Zyl::kResult_Failure, "Frames " + std::to_string(job.first) + ":" + std::to_string(job.end) +
                                              " lie outside \"" + clip.Name() +
                                              "\", whose frames are 0:" + std::to_string(count) + ".");
  MakeFolder(job.outDir);
  if (job.sheet && job.sheet->has_parent_path()) MakeFolder(job.sheet->parent_path());
  Run run(clip, job);
  std::vector<std::jthread> workers;
  for (std::int32_t i = 0; i < job.threads; ++i) workers.emplace_back([&run] { run.Work(); });
  run.WaitAndReport(job.threads);
  workers.clear();
  if (job.sheet) run.Sheet().Write(job.sheet->string());
  return run.Result();
}

}  // namespace veyrahost
