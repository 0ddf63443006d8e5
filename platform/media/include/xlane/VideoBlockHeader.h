#pragma once
// Layout of a rendered video frame in a shared-memory block: this header, then
// rowBytes * height bytes of pixels.
//
// Changing the layout: never reorder or resize existing fields. New fields take
// reserved bytes; a change that old readers cannot ignore bumps kVideoBlockVersion.
// Blocks are written with WriteVideoBlockHeader and read only through
// CheckVideoBlock, which checks the header against the block before a pixel is read.
#include <cstddef>
#include <cstdint>

namespace xlane {

inline constexpr std::uint32_t kVideoBlockMagic = 0x56594246;  // "VYBF"
inline constexpr std::uint16_t kVideoBlockVersion = 1;

struct VideoBlockHeader {
  std::uint32_t magic;          // kVideoBlockMagic
  std::uint16_t version;        // kVideoBlockVersion
  std::uint16_t headerBytes;    // sizeof(VideoBlockHeader); pixels start here
  std::uint32_t width;          // pixels
  std::uint32_t height;         // rows
  std::uint32_t rowBytes;       // bytes per row, >= width * bytes per pixel
  std::uint32_t pixelFourCC;    // nuvmediatypes::PixelFormat code
  std::uint32_t pixelProperties;
  std::int32_t aspectNumerator; // pixel aspect ratio
  std::int32_t aspectDenominator;
  std::int32_t fieldType;       // nuvmediatypes::FieldType
  std::uint8_t reserved[24];    // zero
};
static_assert(sizeof(VideoBlockHeader) == 64);

// A frame's width and height are at most this many pixels.
inline constexpr std::uint32_t kMaxVideoBlockDimension = 32768;

// Bytes of a block holding a header and `height` rows of `rowBytes`; 0 when the size
// does not fit in std::size_t. Pure.
std::size_t VideoBlockBytes(std::uint32_t rowBytes, std::uint32_t height);

// Writes the header (magic, version, headerBytes and zero reserved bytes filled in) at
// the block's start. Answers the first pixel byte, or null when the block is too small
// for the header and the pixels. Pure on the block.
std::uint8_t* WriteVideoBlockHeader(std::uint8_t* block, std::size_t blockSize, VideoBlockHeader header);

// What is wrong with a block, if anything.
enum class VideoBlockProblem {
  kNone,
  // Not a video block of this version: no block, shorter than its header, wrong magic
  // or version, a header size out of range, a pixel aspect ratio that is not a positive
  // fraction, or pixels that do not fit in the block.
  kMalformed,
  // A pixel format of unknown depth, or a field type outside the known ones.
  kUnsupportedFormat,
  // Width or height 0 or beyond kMaxVideoBlockDimension, or rows shorter than width
  // times bytes per pixel or longer than INT32_MAX bytes.
  kBadSize,
};

struct VideoBlockCheck {
  VideoBlockProblem problem = VideoBlockProblem::kMalformed;
  VideoBlockHeader header{};             // as read, when the block holds one
  const std::uint8_t* pixels = nullptr;  // header.rowBytes * header.height bytes, when kNone
  explicit operator bool() const { return problem == VideoBlockProblem::kNone; }
};

// Reads a block's header (copied out: the block may be unaligned for it) and checks it
// against the block's real size. Reads no pixel. Pure; any thread.
VideoBlockCheck CheckVideoBlock(const std::uint8_t* block, std::size_t blockSize);

}  // namespace xlane
