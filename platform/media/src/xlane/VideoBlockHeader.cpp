/*
 * Lays out and checks video blocks, which are a header followed by rows of pixels. A writer sizes
 * the block with VideoBlockBytes and lets WriteVideoBlockHeader fill in the header and say where
 * the pixels go; a reader passes the block to CheckVideoBlock before using any of it.
 */
#include "xlane/VideoBlockHeader.h"

#include <climits>
#include <cstring>
#include <limits>

#include "nuvmediatypes/VideoTypes.h"

namespace xlane {

std::size_t VideoBlockBytes(std::uint32_t rowBytes, std::uint32_t height) {
  const unsigned __int128 bytes = static_cast<unsigned __int128>(rowBytes) * height + sizeof(VideoBlockHeader);
  // Zero can only mean that the size does not fit, since even an empty picture needs the header's
  // bytes.
  if (bytes > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(bytes);
}

std::uint8_t* WriteVideoBlockHeader(std::uint8_t* block, std::size_t blockSize, VideoBlockHeader header) {
  const std::size_t needed = VideoBlockBytes(header.rowBytes, header.height);
  // The block must have room for the pixels too, not just the header. Format, dimensions and
  // aspect ratio are not judged here but in CheckVideoBlock.
  if (!block || needed == 0 || blockSize < needed) return nullptr;
  header.magic = kVideoBlockMagic;
  header.version = kVideoBlockVersion;
  header.headerBytes = sizeof(VideoBlockHeader);
  std::memset(header.reserved, 0, sizeof header.reserved);
  std::memcpy(block, &header, sizeof header);
  return block + sizeof(VideoBlockHeader);
}

namespace {

VideoBlockProblem ProblemOf(const VideoBlockHeader& header, std::size_t blockSize) {
  if (header.magic != kVideoBlockMagic || header.version != kVideoBlockVersion) return VideoBlockProblem::kMalformed;
  // A header longer than this struct is accepted, and its extra bytes are skipped. The upper bound
  // keeps the subtraction from blockSize below from wrapping.
  if (header.headerBytes < sizeof(VideoBlockHeader) || header.headerBytes > blockSize) return VideoBlockProblem::kMalformed;
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel({header.pixelFourCC, header.pixelProperties});
  if (bytesPerPixel == 0) return VideoBlockProblem::kUnsupportedFormat;
  if (header.fieldType < nuvmediatypes::kFieldType_Progressive || header.fieldType > nuvmediatypes::kFieldType_Any)
    return VideoBlockProblem::kUnsupportedFormat;
  // A pixel aspect ratio is a positive fraction: 1/0 or 0/1 would reach every reader
  // of the frame's properties as a division by zero or a zero width.
  if (header.aspectNumerator <= 0 || header.aspectDenominator <= 0) return VideoBlockProblem::kMalformed;
  if (header.width == 0 || header.height == 0 || header.width > kMaxVideoBlockDimension || header.height > kMaxVideoBlockDimension)
    return VideoBlockProblem::kBadSize;
  // 64-bit arithmetic: each factor is below 2^32, so no product below overflows.
  const std::uint64_t minRowBytes = std::uint64_t(header.width) * bytesPerPixel;
  // Rows may be padded: 1920 pixels of 4 bytes need at least 7680, and 8192 passes as well.
  if (header.rowBytes < minRowBytes || header.rowBytes > std::uint64_t(INT32_MAX)) return VideoBlockProblem::kBadSize;
  const std::uint64_t pixelBytes = std::uint64_t(header.rowBytes) * header.height;
  if (pixelBytes > blockSize - header.headerBytes) return VideoBlockProblem::kMalformed;
  return VideoBlockProblem::kNone;
}

}  // namespace

VideoBlockCheck CheckVideoBlock(const std::uint8_t* block, std::size_t blockSize) {
  VideoBlockCheck check;
  if (!block || blockSize < sizeof(VideoBlockHeader)) return check;
  // Copied out because the block may not be aligned for the struct. Checks and caller both use
  // this copy, so a later write to the block cannot change values already checked.
  std::memcpy(&check.header, block, sizeof check.header);
  check.problem = ProblemOf(check.header, blockSize);
  if (check) check.pixels = block + check.header.headerBytes;
  return check;
}

}  // namespace xlane
