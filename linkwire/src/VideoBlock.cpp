/*
 * Lays out a video frame in a memory block as a header followed by rows of pixels. The writer
 * checks the room and returns where pixels go; the reader checks the header against the block
 * before giving out a view, which points into the block and does not own it.
 */
#include "linkwire/VideoBlock.h"

#include <cstring>
#include <limits>

#include "nuvmediatypes/VideoTypes.h"

namespace xlane {

std::size_t VideoBlockBytes(std::uint32_t rowBytes, std::uint32_t height) {
  // For 7680 row bytes and 1080 rows this is 8294400 plus the header. The wide type keeps the sum
  // exact, and 0 reports a size that size_t cannot hold.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(rowBytes) * height + sizeof(VideoBlockHeader);
  if (bytes > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(bytes);
}

std::uint8_t* WriteVideoBlockHeader(std::uint8_t* block, std::size_t blockSize, VideoBlockHeader header) {
  const std::size_t needed = VideoBlockBytes(header.rowBytes, header.height);
  if (!block || needed == 0 || blockSize < needed) return nullptr;
  // The header is a by-value copy, so filling in the fixed fields leaves the caller's header
  // unchanged.
  header.magic = kVideoBlockMagic;
  header.version = kVideoBlockVersion;
  header.headerBytes = sizeof(VideoBlockHeader);
  std::memset(header.reserved, 0, sizeof header.reserved);
  std::memcpy(block, &header, sizeof header);
  return block + sizeof(VideoBlockHeader);
}

std::optional<VideoBlockView> ReadVideoBlock(const std::uint8_t* block, std::size_t blockSize) {
  if (!block || blockSize < sizeof(VideoBlockHeader)) return std::nullopt;
  VideoBlockView view;
  // The checks below use this copy, so later writes to the block cannot alter the values they
  // passed.
  std::memcpy(&view.header, block, sizeof view.header);
  const VideoBlockHeader& h = view.header;
  if (h.magic != kVideoBlockMagic || h.version != kVideoBlockVersion) return std::nullopt;
  // A longer header is accepted, and pixels then start after its stated length.
  if (h.headerBytes < sizeof(VideoBlockHeader) || h.headerBytes > blockSize) return std::nullopt;
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel({h.pixelFourCC, h.pixelProperties});
  // With 4 bytes per pixel, a width of 1920 needs at least 7680 row bytes; a result of 0 skips
  // this check.
  if (bytesPerPixel != 0 && static_cast<std::uint64_t>(h.width) * bytesPerPixel > h.rowBytes) return std::nullopt;
  const unsigned __int128 pixelBytes = static_cast<unsigned __int128>(h.rowBytes) * h.height;
  // The subtraction cannot wrap, because headerBytes was checked against blockSize above.
  if (pixelBytes > blockSize - h.headerBytes) return std::nullopt;
  view.pixels = block + h.headerBytes;
  return view;
}

}  // namespace xlane
