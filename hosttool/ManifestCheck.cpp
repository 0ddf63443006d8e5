/*
 * Renders the frames of a manifest again and reports each line whose picture or frame identity no
 * longer agrees. Run reads the lines, refuses a manifest that does not fit the clip, and turns the
 * requested order into a list of frame indices. The render callback maps each position back to its
 * manifest line and stores the findings by line. Identity is compared after rendering, over all
 * identifiers together, and then the differences are printed in manifest order, whatever order was
 * rendered.
 */
#include "ManifestCheck.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

#include "FrameList.h"
#include "HostError.h"
#include "Interruption.h"
#include "PixelHash.h"

namespace veyrahost {
namespace {

// Frames a failure names before it says how many more there are.
constexpr std::size_t kNamedFrames = 20;

std::string LineName(std::size_t line) { return "line " + std::to_string(line + 1); }

// Refuses a manifest that is not of this clip, before anything is rendered.
void CheckAgainstClip(const LinkedClip& clip, const std::vector<ManifestLine>& lines, const std::string& file) {
  // Valid indices end at count - 1. With 100 frames, index 99 passes and 100 is refused, and the
  // message gives the range as 0:100 with its end excluded.
  const std::int64_t count = clip.FrameCount();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ManifestLine& line = lines[i];
    const std::string where = "The manifest " + file + " (" + LineName(i) + ")";
    if (line.source != clip.SourceID())
      throw HostError(Zyl::kResult_Failure, where + " is of the source " + line.source + ", not of \"" + clip.Name() +
                                                "\" (" + clip.SourceID() + ").");
    if (line.index >= count)
      throw HostError(Zyl::kResult_Failure, where + " names frame " + std::to_string(line.index) +
                                                ", past the end of \"" + clip.Name() + "\", whose frames are 0:" +
                                                std::to_string(count) + ".");
    // The time is worked out anew from the clip and must match to the tick, which catches a
    // manifest whose source and indices fit but whose times do not.
    const std::int64_t ticks = FrameRun::TimeOf(clip, line.index).Get();
    if (line.ticks != ticks)
      throw HostError(Zyl::kResult_Failure, where + " puts frame " + std::to_string(line.index) + " at " +
                                                std::to_string(line.ticks) + " ticks, where \"" + clip.Name() +
                                                "\" has it at " + std::to_string(ticks) +
                                                " (another clip's or an edited manifest?).");
    // Run builds a single request from the first line and renders every frame with it, so a line
    // asking for something else would be compared with the wrong picture.
    if (line.askedWidth != lines[0].askedWidth || line.askedHeight != lines[0].askedHeight ||
        line.quality != lines[0].quality)
      throw HostError(Zyl::kResult_Failure, where + " asks for another size or quality than line 1; check the "
                                                "manifest of each run on its own.");
  }
}

// The list places of the lines in the order the frames are asked for.
std::vector<std::size_t> CheckOrder(std::size_t count, const CheckJob& job) {
  // Starts as the manifest's own order, which is what kAsked keeps. For three lines, kReverse
  // turns 0, 1, 2 into 2, 1, 0.
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  if (job.order == CheckJob::Order::kReverse) std::reverse(order.begin(), order.end());
  if (job.order == CheckJob::Order::kRandom) {
    const std::uint64_t seed = job.seed ? *job.seed : std::random_device()();
    // The numbers drawn are list places here, not frame indices of the clip. The check relies on
    // getting each place from 0 to count - 1 once: a missing place would leave its line
    // unrendered.
    const auto shuffled = FrameList::RandomFrames(std::int64_t(count), std::int64_t(count), seed);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::size_t>(shuffled[i]);
  }
  return order;
}

// What differs between a line and the frame rendered again; empty when nothing does.
// Identifiers are not compared: a frame identifier holds the host's preferences handle,
// so it is the same only within one process (FrameIdentityDifferences checks them).
std::string Difference(const ManifestLine& line, Quor::IVideoFrame& frame) {
  // Collects every difference rather than stopping at the first, joined with "; ", so one report
  // can name size, format and hash together.
  std::string what;
  const auto add = [&what](const std::string& part) { what += (what.empty() ? "" : "; ") + part; };
  if (frame.GetWidth() != line.width || frame.GetHeight() != line.height)
    add("size " + std::to_string(line.width) + "x" + std::to_string(line.height) + " in the manifest, " +
        std::to_string(frame.GetWidth()) + "x" + std::to_string(frame.GetHeight()) + " now");
  const std::string format = FrameManifest::PixelFormatName(frame.GetPixelFormat());
  if (format != line.pixelFormat) add("pixel format " + line.pixelFormat + " in the manifest, " + format + " now");
  const std::uint64_t hash = PixelHash::Of(frame);
  if (hash != line.hash)
    add("pixel hash " + PixelHash::Text(line.hash) + " in the manifest, " + PixelHash::Text(hash) + " now");
  return what;
}

// Within the check, frame identity: one identifier per frame index, and none shared by
// two indices.
void AddIdentityDifferences(const std::vector<ManifestLine>& lines, const std::vector<std::string>& identifiers,
                            std::map<std::size_t, std::string>& differing) {
  // Both maps keep the first pairing seen, since emplace leaves an existing entry alone; later
  // lines are judged against it. If frames 5 and 6 both came with identifier A, the line of frame
  // 6 is reported. If frame 5 is listed twice and came with A, then B, its second line is
  // reported.
  std::map<std::string, std::int64_t> indexOf;
  std::map<std::int64_t, std::string> identifierOf;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::int64_t index = lines[line].index;
    const auto [named, fresh] = indexOf.emplace(identifiers[line], index);
    const auto [known, first] = identifierOf.emplace(index, identifiers[line]);
    std::string what;
    if (!fresh && named->second != index)
      what = "its frame identifier " + identifiers[line] + " is also that of frame " + std::to_string(named->second);
    else if (!first && known->second != identifiers[line])
      what = "it came with the identifier " + identifiers[line] + " and also with " + known->second;
    // A manifest may list a frame twice; the same index with the same identifier again is no
    // difference.
    if (what.empty()) continue;
    // Creates the entry for a line whose picture agreed, or extends the one that the render
    // callback left.
    std::string& entry = differing[line];
    entry += (entry.empty() ? "" : "; ") + what;
  }
}

}  // namespace

std::size_t ManifestCheck::Run(const LinkedClip& clip, const CheckJob& job, std::ostream& problems) {
  const std::string file = job.manifest.string();
  const std::vector<ManifestLine> lines = FrameManifest::Read(job.manifest);
  CheckAgainstClip(clip, lines, file);
  const std::vector<std::size_t> order = CheckOrder(lines.size(), job);
  std::vector<std::int64_t> frames(order.size());
  // frames[i] is the clip index of line order[i]. In reverse order over three lines, position 0
  // renders the last line, and order[0] = 2 leads back to it.
  for (std::size_t i = 0; i < order.size(); ++i) frames[i] = lines[order[i]].index;

  FrameRequest request;
  request.width = lines[0].askedWidth;
  request.height = lines[0].askedHeight;
  request.quality = lines[0].quality;
  request.threads = job.threads;
  request.async = job.async;
  // Guards only the map of differences, whose insertions can come from several workers. The
  // identifiers need no lock because the vector is sized beforehand and each position writes its
  // own element.
  std::mutex mutex;
  std::map<std::size_t, std::string> differing;  // by line
  std::vector<std::string> identifiers(lines.size());  // by line; each written by one worker
  FrameRun::Render(clip, frames, request, "check",
                   [&](std::size_t position, std::int64_t, nuvmediatypes::TickTime, Quor::IVideoFrame& frame) {
                     Interruption::Check("the check was not finished; it writes nothing");
                     const std::size_t line = order[position];
                     identifiers[line] = frame.GetIdentifier().AsStdString();
                     // Compared before the lock is taken, so workers can hash pixels at the same
                     // time and wait only to store a difference.
                     std::string what = Difference(lines[line], frame);
                     if (what.empty()) return;
                     std::lock_guard lock(mutex);
                     differing.emplace(line, std::move(what));
                   });
  // Reads the identifiers and extends the map without the lock, so it has to stay after Render has
  // returned.
  AddIdentityDifferences(lines, identifiers, differing);
  if (differing.empty()) return lines.size();

  std::string named;
  std::size_t shown = 0;
  // Every differing line is printed in full; only the exception's list is cut short. With 25
  // differences it names 20 frames and ends in "and 5 more".
  for (const auto& [line, what] : differing) {
    const std::string frame = "frame " + std::to_string(lines[line].index);
    problems << "veyra-host frames: " << frame << " (" << LineName(line) << ") differs: " << what << "\n";
    if (shown++ < kNamedFrames) named += (named.empty() ? "" : ", ") + std::to_string(lines[line].index);
  }
  if (differing.size() > kNamedFrames) named += " and " + std::to_string(differing.size() - kNamedFrames) + " more";
  throw HostError(Zyl::kResult_Failure, std::to_string(differing.size()) + " of " + std::to_string(lines.size()) +
                                            " frames differ from the manifest " + file + ": frames " + named + ".");
}

}  // namespace veyrahost
