#pragma once
// The hash of a frame's pixels that manifests record: XXH3 (64 bits, seed 0) of each
// row's pixel bytes in turn, from row 0, without the padding at a row's end, so that
// two frames with the same picture hash alike whatever their row stride. Pure
// functions; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "Quor/IVideoFrame.h"

namespace veyrahost {

class PixelHash {
 public:
  // Throws HostError for a frame whose pixel format has no known depth.
  static std::uint64_t Of(Quor::IVideoFrame& frame);
  // "xxh3-64:" and 16 lowercase hexadecimal digits.
  static std::string Text(std::uint64_t hash);
  // The hash a Text() names; nothing for any other text.
  static std::optional<std::uint64_t> FromText(const std::string& text);
};

}  // namespace veyrahost
