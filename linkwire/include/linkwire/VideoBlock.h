#pragma once
// Writing and checked reading of video blocks (xlane::VideoBlockHeader, then pixels).
// Pure functions; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "xlane/VideoBlockHeader.h"

namespace xlane {

// A checked view of a video block: header fields and the pixel bytes that follow.
struct VideoBlockView {
  VideoBlockHeader header;
  const std::uint8_t* pixels = nullptr;  // header.rowBytes * header.height bytes
};

// Bytes of a block holding a header and `height` rows of `rowBytes`; 0 when the size
// does not fit in std::size_t.
std::size_t VideoBlockBytes(std::uint32_t rowBytes, std::uint32_t height);

// Writes the header (magic, version, headerBytes filled in) at the block's start.
// Answers the first pixel byte, or null when the block is too small for the header
// and the pixels.
std::uint8_t* WriteVideoBlockHeader(std::uint8_t* block, std::size_t blockSize, VideoBlockHeader header);

// Reads and checks a block: magic, version, headerBytes, rowBytes against width, and
// that every pixel byte lies inside the block. Nothing when any check fails.
std::optional<VideoBlockView> ReadVideoBlock(const std::uint8_t* block, std::size_t blockSize);

}  // namespace xlane
