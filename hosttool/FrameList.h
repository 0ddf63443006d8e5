#pragma once
// The frames a run asks for, as the user wrote them with --frames: entries joined by
// commas (or spaces and line breaks), each a frame "N", a range "A:B" (frames A to B-1; "A:end" or "A:" to the
// clip's end) or "random:N[:SEED]" (N distinct frames of the whole clip in a random
// order, the same order for the same seed). Parsing checks the text alone; Resolve
// checks the entries against the clip and gives the frames in the order asked, each
// frame once. Value type; single-threaded.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veyrahost {

class FrameList {
 public:
  // Frames one run may ask for: far beyond any run a user waits for, small enough
  // that the list of indices is a few tens of megabytes.
  static constexpr std::int64_t kMaxFrames = std::int64_t(1) << 22;

  struct Resolved {
    std::vector<std::int64_t> frames;  // in the order asked, each frame once
    // Frames asked more than once, in the order first asked, with how often.
    std::vector<std::pair<std::int64_t, std::int64_t>> repeated;
    // The seed drawn for the random entries that name none (one for all of them).
    std::optional<std::uint64_t> seed;
  };

  // Throws UsageError naming the entry that cannot be read.
  static FrameList Parse(const std::string& text);

  // The frames of a clip of `frameCount` frames. Throws HostError naming the entry
  // that lies past the clip's end, or the list when it asks for more than kMaxFrames.
  Resolved Resolve(std::int64_t frameCount, const std::string& clipName) const;

  // `count` distinct frames of 0 to frameCount-1 in a uniformly random order, the same
  // on every platform for the same seed (count <= frameCount).
  static std::vector<std::int64_t> RandomFrames(std::int64_t count, std::int64_t frameCount, std::uint64_t seed);

 private:
  struct Entry {
    std::string text;  // how messages name it
    enum class Kind { kRange, kRandom } kind = Kind::kRange;
    std::int64_t first = 0;
    std::optional<std::int64_t> end;  // none: the clip's end
    std::int64_t count = 0;           // random: how many frames
    std::optional<std::uint64_t> seed;
  };

  static Entry ParseEntry(const std::string& text, std::size_t place);

  std::vector<Entry> mEntries;
};

}  // namespace veyrahost
