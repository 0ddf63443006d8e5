/*
 * Hashes a frame's visible pixels and converts the hash to and from the text form that carries the
 * algorithm's name. Text and FromText share one prefix, so the two stay each other's inverse.
 */
#include "PixelHash.h"

#include <xxhash.h>

#include <charconv>
#include <cstdio>
#include <memory>

#include "HostError.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {
namespace {

constexpr std::string_view kPrefix = "xxh3-64:";

// The state comes from xxHash's own aligned allocation, so it must be released by the matching
// library call and not by delete.
struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

std::uint64_t PixelHash::Of(Quor::IVideoFrame& frame) {
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel(frame.GetPixelFormat());
  if (bytesPerPixel == 0) throw HostError(Zyl::kResult_Failure, "The frame's pixel format has no known depth.");
  const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR)
    throw HostError(Zyl::kResult_Failure, "No memory for a pixel hash.");
  // Only the picture's bytes count: a row 1920 pixels wide at 4 bytes each feeds 7680 bytes,
  // though the step to the next row is GetRowBytes. The rows are hashed as one stream, so width
  // and height leave no trace in the hash and have to be compared separately.
  const std::size_t rowBytes = std::size_t(frame.GetWidth()) * bytesPerPixel;
  const std::uint8_t* row = frame.GetPixels();
  for (std::int32_t y = 0; y < frame.GetHeight(); ++y, row += frame.GetRowBytes())
    XXH3_64bits_update(state.get(), row, rowBytes);
  return XXH3_64bits_digest(state.get());
}

std::string PixelHash::Text(std::uint64_t hash) {
  // Sixteen digits and the terminating zero. The padding with zeros keeps the length fixed, which
  // FromText relies on.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kPrefix) + digits;
}

std::optional<std::uint64_t> PixelHash::FromText(const std::string& text) {
  // The text must be exactly 8 + 16 = 24 characters long. Sixteen hexadecimal digits fill 64 bits,
  // so the parsed value cannot overflow.
  if (text.size() != kPrefix.size() + 16 || text.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::uint64_t hash = 0;
  const char* begin = text.data() + kPrefix.size();
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, hash, 16);
  // from_chars stops without an error at a bad character that follows good digits, so the end has
  // to be checked too.
  if (error != std::errc() || stop != end) return std::nullopt;
  return hash;
}

}  // namespace veyrahost
