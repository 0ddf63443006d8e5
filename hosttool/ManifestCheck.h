#pragma once
// `frames --check`: renders again the frames a manifest names, in the order asked for,
// and compares each with its line (size, pixel format, pixel hash), and checks frame
// identity among the frames rendered again (one identifier per index, none shared).
// The manifest is checked against the clip before anything is rendered: its source,
// every index within the clip, every time the one the clip gives that index, one request
// (size and quality) for all lines. Call from one thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FrameManifest.h"
#include "FrameRun.h"
#include "LinkedClip.h"

namespace veyrahost {

struct CheckJob {
  std::filesystem::path manifest;
  enum class Order { kAsked, kReverse, kRandom } order = Order::kAsked;
  std::optional<std::uint64_t> seed;  // of the random order; drawn when absent
  std::int32_t threads = 1;
  bool async = false;
};

class ManifestCheck {
 public:
  // Checks every line; prints a line per frame that differs on `problems` and throws
  // HostError naming those frames, or answers the frames checked. Throws HostError for
  // a manifest that cannot be read or is not one of this clip.
  static std::size_t Run(const LinkedClip& clip, const CheckJob& job, std::ostream& problems);
};

}  // namespace veyrahost
