// veyra-host frames PROJECT [--source ID|NAME] [--host-kind N] --frames A:B [--size WxH]
//                   [--quality Q] [--threads N] [--async] [--sheet FILE.png] --out DIR
#include "FramesCommand.h"

#include <iostream>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"

namespace veyrahost {
namespace {

constexpr std::int32_t kMaxThreads = 64;

// "A:B": frames A to B - 1.
void ParseRange(const std::string& text, FrameJob& job) {
  const auto colon = text.find(':');
  const auto first = colon == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int64_t>(text.substr(0, colon));
  const auto end = colon == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int64_t>(text.substr(colon + 1));
  if (!first || !end || *first < 0 || *end <= *first)
    throw UsageError("--frames needs A:B with 0 <= A < B (frames A to B-1), not \"" + text + "\"");
  job.first = *first;
  job.end = *end;
}

// "WxH", each from 1 to the largest frame a block can carry.
void ParseSize(const std::string& text, FrameJob& job) {
  const auto x = text.find_first_of("xX");
  const auto width = x == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int32_t>(text.substr(0, x));
  const auto height = x == std::string::npos ? std::nullopt : Arguments::ParseNumber<std::int32_t>(text.substr(x + 1));
  const auto fits = [](std::optional<std::int32_t> v) {
    return v && *v >= 1 && static_cast<std::uint32_t>(*v) <= Pixa::kMaxVideoFrameDimension;
  };
  if (!fits(width) || !fits(height))
    throw UsageError("--size needs WxH with sides from 1 to " + std::to_string(Pixa::kMaxVideoFrameDimension) +
                     ", not \"" + text + "\"");
  job.width = *width;
  job.height = *height;
}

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

FrameJob ParseJob(const Arguments& arguments) {
  FrameJob job;
  ParseRange(arguments.Required("frames", "--frames A:B is required"), job);
  if (const auto size = arguments.Value("size")) ParseSize(*size, job);
  if (const auto quality = arguments.Value("quality")) job.quality = ParseQuality(*quality);
  job.threads = arguments.Integer("threads").value_or(1);
  if (job.threads < 1 || job.threads > kMaxThreads)
    throw UsageError("--threads needs a number from 1 to " + std::to_string(kMaxThreads));
  job.async = arguments.Flag("async");
  job.outDir = arguments.Required("out", "--out DIR is required");
  if (const auto sheet = arguments.Value("sheet")) job.sheet = std::filesystem::path(*sheet);
  return job;
}

}  // namespace

void WriteClipFrames(const LinkedClip& clip, const FrameJob& job, std::ostream& report) {
  const FrameRunResult result = FrameWriter::Write(clip, job);
  report << "wrote " << result.frames << (result.frames == 1 ? " frame" : " frames") << " of \"" << clip.Name()
         << "\" (" << result.width << "x" << result.height << ") to " << job.outDir.string() << "\n";
  if (job.sheet) report << "wrote the contact sheet " << job.sheet->string() << "\n";
}

int RunFrames(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "frames", "size", "quality", "threads", "out", "sheet"},
                            {"async"});
  const std::string& project = arguments.Project("frames");
  const FrameJob job = ParseJob(arguments);
  HostSession session(arguments.Integer("host-kind"));
  WriteClipFrames(LinkedClip::Open(session, project, arguments.Value("source")), job, std::cout);
  return 0;
}

}  // namespace veyrahost
