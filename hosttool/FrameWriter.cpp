/*
 * Turns a job into numbered PNG files, plus a contact sheet and a manifest when the job names
 * them. Write makes the folders first, then FrameRun::Render calls Outputs::Deliver from its
 * worker threads, several at a time, so frames can arrive out of list order. The sheet is written
 * and the result read only after Render has returned, when its workers have been joined.
 */
#include "FrameWriter.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "ContactSheet.h"
#include "HostError.h"
#include "ManifestWriter.h"
#include "PixelHash.h"
#include "PngFile.h"
#include "RgbaImage.h"

namespace veyrahost {
namespace {

void MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder))
    throw HostError(Zyl::kResult_Failure, "Cannot make the folder " + folder.string() + ": " + error.message() + ".");
}

// Index 42 gives frame-000042.png and 1234567 gives frame-1234567.png, since the width pads but
// does not cut. The longest 64-bit index still fits the 40 characters.
std::string FrameFileName(std::int64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

// What the workers write beside the frame files: the sheet, the manifest, the count.
class Outputs {
 public:
  Outputs(const LinkedClip& clip, const FrameJob& job) : mClip(clip), mJob(job), mSheet(std::int64_t(job.frames.size())) {
    if (job.manifest) mManifest.emplace(*job.manifest);
  }

  // Runs on several threads at once. The index names the file, while the position places the frame
  // in the manifest and the sheet, so that neither depends on which worker ends first.
  void Deliver(std::size_t position, std::int64_t index, nuvmediatypes::TickTime time, Quor::IVideoFrame& frame) {
    const RgbaImage image = RgbaImage::FromFrame(frame);
    WritePngFile((mJob.outDir / FrameFileName(index)).string(), image);
    if (mManifest) mManifest->Add(position, LineOf(index, time, frame));
    if (mJob.sheet) mSheet.Add(std::int64_t(position), image);
    // The lock covers the totals alone, so the PNG files are written in parallel. A frame counts
    // once its outputs have gone through without an exception, and the size kept is that of the
    // last one counted.
    std::lock_guard lock(mMutex);
    ++mResult.frames;
    mResult.width = image.width;
    mResult.height = image.height;
  }

  const ContactSheet& Sheet() const { return mSheet; }
  FrameRunResult Result() const {
    std::lock_guard lock(mMutex);
    return mResult;
  }

 private:
  ManifestLine LineOf(std::int64_t index, nuvmediatypes::TickTime time, Quor::IVideoFrame& frame) const {
    ManifestLine line;
    line.source = mClip.SourceID();
    line.index = index;
    line.ticks = time.Get();
    line.askedWidth = mJob.request.width;
    line.askedHeight = mJob.request.height;
    line.quality = mJob.request.quality;
    line.identifier = frame.GetIdentifier().AsStdString();
    line.width = frame.GetWidth();
    line.height = frame.GetHeight();
    line.pixelFormat = FrameManifest::PixelFormatName(frame.GetPixelFormat());
    line.hash = PixelHash::Of(frame);
    return line;
  }

  const LinkedClip& mClip;
  const FrameJob& mJob;
  ContactSheet mSheet;
  std::optional<ManifestWriter> mManifest;
  mutable std::mutex mMutex;
  FrameRunResult mResult;
};

}  // namespace

FrameRunResult FrameWriter::Write(const LinkedClip& clip, const FrameJob& job) {
  if (job.frames.empty()) throw HostError(Zyl::kResult_Failure, "The run names no frames.");
  MakeFolder(job.outDir);
  if (job.sheet && job.sheet->has_parent_path()) MakeFolder(job.sheet->parent_path());
  if (job.manifest && job.manifest->has_parent_path()) MakeFolder(job.manifest->parent_path());
  Outputs outputs(clip, job);
  FrameRun::Render(clip, job.frames, job.request, "frames",
                   [&outputs](std::size_t position, std::int64_t index, nuvmediatypes::TickTime time,
                              Quor::IVideoFrame& frame) { outputs.Deliver(position, index, time, frame); });
  if (job.sheet) outputs.Sheet().Write(job.sheet->string());
  return outputs.Result();
}

}  // namespace veyrahost
