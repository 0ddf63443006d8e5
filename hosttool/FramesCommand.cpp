// veyra-host frames PROJECT [--source ID|NAME] [--host-kind N] --frames LIST [--size WxH]
//                   [--quality Q] [--threads N] [--async] [--sheet FILE.png] [--manifest FILE] --out DIR
// veyra-host frames PROJECT [--source ID|NAME] [--host-kind N] --check FILE [--order ORDER]
//                   [--threads N] [--async]
#include "FramesCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "Arguments.h"
#include "Command.h"
#include "FrameList.h"
#include "FrameManifest.h"
#include "FrameRun.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "ManifestCheck.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"
#include "nuvcore/threads/UsableProcessors.h"

namespace veyrahost {
namespace {

constexpr std::int32_t kMaxThreads = 64;

// "WxH", each from 1 to the largest frame a block can carry.
void ParseSize(const std::string& text, FrameRequest& request) {
  // "1920x1080" splits into 1920 and 1080. Without an x both sides stay empty and fail the same
  // test as a side out of range.
  const auto x = text.find_first_of("xX");
  const auto width = x == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int32_t>(text.substr(0, x));
  const auto height = x == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int32_t>(text.substr(x + 1));
  // Zero is refused, so the clip's own size, 0 x 0 in the request, is reached only by leaving
  // --size out.
  const auto fits = [](std::optional<std::int32_t> v) {
    return v && *v >= 1 && static_cast<std::uint32_t>(*v) <= Pixa::kMaxVideoFrameDimension;
  };
  if (!fits(width) || !fits(height))
    throw UsageError("--size needs WxH with sides from 1 to " + std::to_string(Pixa::kMaxVideoFrameDimension) +
                     ", not \"" + text + "\"");
  request.width = *width;
  request.height = *height;
}

// Accepts the name or the enum value's decimal text, matched whole and case-sensitively, so "High"
// is refused.
nuvmediatypes::RenderQuality ParseQuality(const std::string& text) {
  static constexpr std::pair<std::string_view, nuvmediatypes::RenderQuality> kNames[] = {
      {"draft", nuvmediatypes::kRenderQuality_Draft},
      {"low", nuvmediatypes::kRenderQuality_Low},
      {"medium", nuvmediatypes::kRenderQuality_Medium},
      {"high", nuvmediatypes::kRenderQuality_High},
      {"max", nuvmediatypes::kRenderQuality_Max}};
  for (const auto& [name, quality] : kNames)
    if (text == name || text == std::to_string(static_cast<int>(quality))) return quality;
  throw UsageError("--quality needs draft, low, medium, high or max (or 0 to 4), not \"" + text + "\"");
}

// One per processor the process may use (its affinity and cgroup quota) by default, so a
// run takes what it is given; --threads says otherwise.
std::int32_t DefaultThreads() {
  const std::size_t processors = nuvcore::threads::UsableProcessors();
  return static_cast<std::int32_t>(std::min<std::size_t>(processors, kMaxThreads));
}

std::int32_t ParseThreads(const Arguments& arguments) {
  return arguments.Integer("threads", 1, kMaxThreads).value_or(DefaultThreads());
}

// The --frames text, or the text of the file an "@FILE" value names: UTF-8 or ASCII, with
// or without the byte order mark some editors begin a UTF-8 file with.
std::string FrameListText(const std::string& value) {
  if (value.empty() || value[0] != '@') return value;
  const std::string path = value.substr(1);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw UsageError("--frames @FILE: there is no readable list at " + path);
  std::string text(std::istreambuf_iterator<char>(file), {});
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
    throw UsageError("--frames @FILE: the list " + path + " is UTF-16 (starting with " +
                     (text[0] == '\xFF' ? "FF FE" : "FE FF") + "); write it as UTF-8 or ASCII");
  return text;
}

// The list stays unresolved here because its frames depend on the clip's length, known only after
// the import. Until RunFrames resolves it, job.frames is empty.
struct FramesOptions {
  FrameList list;
  FrameJob job;
};

// Needs no plug-in or clip, so wrong options fail before the costly start-up. Options left out
// keep the defaults of FrameRequest, and an absent sheet or manifest stays unset, which later code
// reads as not wanted.
FramesOptions ParseJob(const Arguments& arguments) {
  FramesOptions options{FrameList::Parse(FrameListText(arguments.Required("frames", "--frames A:B is required"))), {}};
  FrameJob& job = options.job;
  if (const auto size = arguments.Value("size")) ParseSize(*size, job.request);
  if (const auto quality = arguments.Value("quality")) job.request.quality = ParseQuality(*quality);
  job.request.threads = ParseThreads(arguments);
  job.request.async = arguments.Flag("async");
  job.outDir = arguments.Required("out", "--out DIR is required");
  if (const auto sheet = arguments.Value("sheet")) job.sheet = std::filesystem::path(*sheet);
  if (const auto manifest = arguments.Value("manifest")) job.manifest = std::filesystem::path(*manifest);
  return options;
}

// Why the folder cannot be written or made (an existing file in its place, a parent that
// is no folder, a folder without write permission); empty when it can.
std::string FolderProblem(const std::filesystem::path& folder) {
  std::error_code error;
  // Made absolute first, because the parent of a bare relative name such as "out" is an empty path
  // and the walk upwards would find nothing to test. For /data/a/b with only /data present, the
  // loop stops at /data, the folder in which the missing ones would be made.
  std::filesystem::path existing = std::filesystem::absolute(folder, error);
  if (error) return error.message();
  while (!std::filesystem::exists(existing, error) && existing.has_relative_path()) existing = existing.parent_path();
  // The nearest existing path can be a plain file, either the target itself or one of its parents;
  // no folder can be made there.
  if (!std::filesystem::is_directory(existing, error)) return existing.string() + " is not a folder";
  // Adding an entry to a folder takes both write and search permission. errno is read at once,
  // before another call can change it.
  if (::access(existing.c_str(), W_OK | X_OK) != 0) return existing.string() + ": " + std::strerror(errno);
  return {};
}

// "asked", "reverse", "random" or "random:SEED".
void ParseOrder(const std::string& text, CheckJob& job) {
  // Leaves the job's order and seed as CheckJob sets them.
  if (text == "asked") return;
  if (text == "reverse") {
    job.order = CheckJob::Order::kReverse;
    return;
  }
  // A prefix test, so "randomly" also enters here but falls through to the error below. Plain
  // "random" returns with no seed set.
  if (text.rfind("random", 0) == 0) {
    job.order = CheckJob::Order::kRandom;
    if (text == "random") return;
    // Position 6 is the character after "random". "random:7" has eight characters and yields seed
    // 7, while "random:" has seven and yields none. The minus sign is refused before parsing
    // because the seed is unsigned.
    job.seed = text[6] == ':' && text.size() > 7 && text[7] != '-'
                   ? Arguments::ParseNumber<std::uint64_t>(text.substr(7))
                   : std::nullopt;
    if (job.seed) return;
  }
  throw UsageError("--order needs asked, reverse, random or random:SEED, not \"" + text + "\"");
}

CheckJob ParseCheck(const Arguments& arguments) {
  // The manifest already fixes these, so giving one is an error rather than being silently
  // ignored. The source, host kind, threads, async and order remain open to the user.
  for (const char* option : {"frames", "size", "quality", "out", "sheet", "manifest"})
    if (arguments.Value(option))
      throw UsageError(std::string("--check takes what to render from the manifest; --") + option +
                       " cannot go with it");
  CheckJob job;
  job.manifest = arguments.Required("check", "--check FILE needs the manifest");
  if (const auto order = arguments.Value("order")) ParseOrder(*order, job);
  job.threads = ParseThreads(arguments);
  job.async = arguments.Flag("async");
  return job;
}

// Notes on what the list asked for beyond its frames: repeats and the seed drawn.
void NoteList(const FrameList::Resolved& resolved) {
  // At most 20 repeated frames are named, to keep the note short: 23 repeats list 20 and end with
  // "and 3 more". Notes go to stderr, apart from the report on stdout.
  if (!resolved.repeated.empty()) {
    std::string named;
    std::size_t shown = 0;
    for (const auto& [index, times] : resolved.repeated) {
      if (shown++ == 20) break;
      named += (named.empty() ? "" : ", ") + std::to_string(index) + " (" + std::to_string(times) + " times)";
    }
    if (resolved.repeated.size() > 20) named += " and " + std::to_string(resolved.repeated.size() - 20) + " more";
    std::cerr << "veyra-host: note: frames asked for more than once are written once: " << named << "\n";
  }
  if (resolved.seed)
    std::cerr << "veyra-host: note: the random frames were drawn with the seed " << *resolved.seed
              << " (random:N:" << *resolved.seed << " draws them again)\n";
}


// A run of frames asks for each frame once and reads none back (a check may ask again),
// so unless the user set a budget the frame cache keeps the frames in flight only, not a
// quarter of memory filled with frames nobody asks for again.
void KeepOnlyTheFramesInFlight(const LinkedClip& clip, const FrameJob& job) {
  const Pixa::FrameCacheBudget& budget = Pixa::SharedVideoFrameCache::ProcessBudget();
  if (budget.fromEnvironment || !budget.note.empty()) return;
  Pixa::SharedVideoFrameCache::Instance().SetBudget(FrameRun::BytesInFlight(clip, job.frames, job.request));
}

int RunCheck(const Arguments& arguments) {
  const std::string& project = arguments.Project("frames");
  const CheckJob job = ParseCheck(arguments);
  NoteCacheBudget();
  // The manifest names its source: without --source, that item is the one to check.
  const std::optional<std::string> source =
      arguments.Value("source") ? arguments.Value("source") : FrameManifest::Read(job.manifest).front().source;
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, source);
  const std::size_t checked = ManifestCheck::Run(clip, job, std::cerr);
  std::cout << "checked " << checked << (checked == 1 ? " frame" : " frames") << " of \"" << clip.Name()
            << "\" against " << job.manifest.string() << ": every frame matches\n";
  return 0;
}

}  // namespace

// What the run's frame cache budget means when the user set it.
void NoteCacheBudget() {
  // The two messages are independent and can both appear. A budget of 0 is noted only when it came
  // from the environment.
  const Pixa::FrameCacheBudget& budget = Pixa::SharedVideoFrameCache::ProcessBudget();
  if (!budget.note.empty()) std::cerr << "veyra-host: warning: " << budget.note << "\n";
  if (budget.fromEnvironment && budget.bytes == 0)
    std::cerr << "veyra-host: note: VEYRA_FRAME_CACHE_MB=0: the frame cache keeps no frames; each is rendered when "
                 "asked\n";
}

// Tests the same folders that FrameWriter::Write later makes, but creates none, so a failed import
// leaves no empty folders behind. A sheet or manifest given as a bare file name has no parent path
// and adds no folder to the test.
void CheckOutFolders(const FrameJob& job) {
  std::vector<std::filesystem::path> folders{job.outDir};
  if (job.sheet && job.sheet->has_parent_path()) folders.push_back(job.sheet->parent_path());
  if (job.manifest && job.manifest->has_parent_path()) folders.push_back(job.manifest->parent_path());
  for (const auto& folder : folders)
    if (const std::string problem = FolderProblem(folder); !problem.empty())
      throw HostError(Zyl::kResult_Failure, "Cannot make the folder " + folder.string() + ": " + problem + ".");
}

// The report starts only after Write has returned, so a failed run prints none of these lines.
void WriteClipFrames(const LinkedClip& clip, const FrameJob& job, std::ostream& report) {
  const FrameRunResult result = FrameWriter::Write(clip, job);
  report << "wrote " << result.frames << (result.frames == 1 ? " frame" : " frames") << " of \"" << clip.Name()
         << "\" (" << result.width << "x" << result.height << ") to " << job.outDir.string() << "\n";
  if (job.sheet) report << "wrote the contact sheet " << job.sheet->string() << "\n";
  if (job.manifest) report << "wrote the manifest " << job.manifest->string() << "\n";
}

int RunFrames(const std::vector<std::string>& words) {
  const Arguments arguments(
      words, {"source", "host-kind", "frames", "size", "quality", "threads", "out", "sheet", "manifest", "check", "order"},
      {"async"});
  if (arguments.Value("check")) return RunCheck(arguments);
  if (arguments.Value("order")) throw UsageError("--order goes with --check; --frames gives the order of a run");
  const std::string& project = arguments.Project("frames");
  FramesOptions options = ParseJob(arguments);
  NoteCacheBudget();
  CheckOutFolders(options.job);
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  FrameList::Resolved resolved = options.list.Resolve(clip.FrameCount(), clip.Name());
  NoteList(resolved);
  options.job.frames = std::move(resolved.frames);
  KeepOnlyTheFramesInFlight(clip, options.job);
  WriteClipFrames(clip, options.job, std::cout);
  return 0;
}

}  // namespace veyrahost
