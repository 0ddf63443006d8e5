#pragma once
// A frame manifest: one JSON object per line for each frame a run delivered, which
// `frames --check` renders again and compares. Each line says which clip (source
// identifier), what was asked (index, size, quality, and the time as ticks and as
// rational seconds) and what came (frame identifier, size, pixel format, pixel hash).
// Reading checks every line for every member and names the line and member that is
// wrong; a last line without its newline is a truncated manifest. Value types and pure
// functions; any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

struct ManifestLine {
  std::string source;  // the clip's source identifier
  std::int64_t index = 0;
  std::int64_t ticks = 0;  // the time asked
  std::int32_t askedWidth = 0;  // 0 x 0: the clip's own size
  std::int32_t askedHeight = 0;
  nuvmediatypes::RenderQuality quality = nuvmediatypes::kRenderQuality_High;
  std::string identifier;  // the frame identifier
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string pixelFormat;  // e.g. "BGRA_8u"
  std::uint64_t hash = 0;   // PixelHash
};

class FrameManifest {
 public:
  // The line as JSON text, without its newline.
  static std::string Write(const ManifestLine& line);
  // Every line of the file. Throws HostError naming the file, the line and the member
  // for a file that cannot be read, holds no lines, is cut off or has a line that is not
  // a manifest line.
  static std::vector<ManifestLine> Read(const std::filesystem::path& path);
  // The name a manifest gives a pixel format: "BGRA_8u", "BGRA_32f", "ARGB_8u", else its
  // four-character code.
  static std::string PixelFormatName(nuvmediatypes::PixelFormat format);
  static std::string QualityName(nuvmediatypes::RenderQuality quality);
};

}  // namespace veyrahost
