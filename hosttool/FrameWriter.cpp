#include "FrameWriter.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "ContactSheet.h"
#include "HostError.h"
#include "Interruption.h"
#include "ManifestWriter.h"
#include "OutputFile.h"
#include "PendingOutputs.h"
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

std::string Frames(std::int64_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

// What the workers write beside the frame files: the sheet, the manifest, the count.
class Outputs {
 public:
  Outputs(const LinkedClip& clip, const FrameJob& job) : mClip(clip), mJob(job), mSheet(std::int64_t(job.frames.size())) {
    if (job.manifest) mManifest.emplace(*job.manifest);
  }

  // A frame is complete, and counted, once its file has its name; its manifest line
  // follows at once, so that the manifest names exactly the files written (also when an
  // ending that cannot wait comes meanwhile: it waits for the two).
  void Deliver(std::size_t position, std::int64_t index, nuvmediatypes::TickTime time, Quor::IVideoFrame& frame) {
    const RgbaImage image = RgbaImage::FromFrame(frame);
    OutputFile file(mJob.outDir / FrameFileName(index));
    WritePng(file, image);
    {
      const auto ending = PendingOutputs::HoldEnding();
      file.Commit();
      Count(image);
      if (mManifest) mManifest->Add(position, LineOf(index, time, frame));
    }
    if (mJob.sheet) mSheet.Add(std::int64_t(position), image);
  }

  // After a complete run: the sheet and the manifest get their names.
  void Finish() {
    if (mJob.sheet) mSheet.Write(mJob.sheet->string());
    if (mManifest) mManifest->Finish();
  }

  // After a run that stopped early: the complete frames stay with the manifest of
  // exactly them; the sheet, which would miss frames, is not written. Answers what was kept.
  std::string KeepWhatIsComplete() {
    const std::int64_t done = Result().frames;
    std::string kept = done == 0 ? "no frame was complete, so none was kept"
                                 : "kept the " + Frames(done) + " that were complete (of " +
                                       std::to_string(mJob.frames.size()) + ") in " + mJob.outDir.string();
    if (mManifest && done > 0) {
      try {
        mManifest->Finish();
        kept += ", listed in the manifest " + mJob.manifest->string();
      } catch (const HostError& error) {
        std::string reason = error.what();
        if (reason.ends_with(".")) reason.pop_back();
        kept += "; the manifest was not written: " + reason;
      }
    } else if (mManifest) {
      kept += "; no manifest was written";
    }
    if (mJob.sheet) kept += "; no contact sheet was written";
    return kept;
  }

  FrameRunResult Result() const {
    std::lock_guard lock(mMutex);
    return mResult;
  }

 private:
  // A frame whose file has its name: counted, whether or not its manifest line can follow.
  void Count(const RgbaImage& image) {
    std::lock_guard lock(mMutex);
    ++mResult.frames;
    mResult.width = image.width;
    mResult.height = image.height;
  }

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

// The failure of a run that stopped early, saying what was kept: an interruption (also
// when the signal broke the link first and a frame failed for it), or the failure itself.
[[noreturn]] void StopWith(std::exception_ptr failure, const std::string& kept) {
  if (const int signal = Interruption::Signal(); signal != 0) throw Interrupted(signal, kept);
  try {
    std::rethrow_exception(failure);
  } catch (const HostError& error) {
    throw HostError(error.Code(), error.what(), "The run stopped: " + kept + ".");
  }
}

}  // namespace

FrameRunResult FrameWriter::Write(const LinkedClip& clip, const FrameJob& job) {
  if (job.frames.empty()) throw HostError(Zyl::kResult_Failure, "The run names no frames.");
  Interruption::Check();
  MakeFolder(job.outDir);
  if (job.sheet && job.sheet->has_parent_path()) MakeFolder(job.sheet->parent_path());
  if (job.manifest && job.manifest->has_parent_path()) MakeFolder(job.manifest->parent_path());
  Outputs outputs(clip, job);
  try {
    FrameRun::Render(clip, job.frames, job.request, "frames",
                     [&outputs](std::size_t position, std::int64_t index, nuvmediatypes::TickTime time,
                                Quor::IVideoFrame& frame) {
                       // A frame rendered after the signal is not written: the run stops here.
                       Interruption::Check();
                       outputs.Deliver(position, index, time, frame);
                     });
  } catch (...) {
    StopWith(std::current_exception(), outputs.KeepWhatIsComplete());
  }
  outputs.Finish();
  return outputs.Result();
}

}  // namespace veyrahost
