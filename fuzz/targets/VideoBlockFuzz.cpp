// The video block header check on any block (linkwire/VideoBlock.h): a block it takes has
// its header and every pixel byte inside the block, rows at least as long as the width
// needs, and every pixel byte is read here (the sanitizer sees a read past the block);
// the header written again into a block of its own size reads back the same (its
// reserved bytes zero).
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "linkwire/VideoBlock.h"
#include "nuvmediatypes/VideoTypes.h"

VEYRA_FUZZ_TARGET(VideoBlock) {
  using veyra::fuzz::Expect;
  // A heap copy of exactly the input's size, so that a read past it is caught.
  const std::vector<std::uint8_t> block(input.begin(), input.end());
  const auto view = xlane::ReadVideoBlock(block.data(), block.size());
  if (!view) return;
  const xlane::VideoBlockHeader& header = view->header;
  Expect(header.magic == xlane::kVideoBlockMagic && header.version == xlane::kVideoBlockVersion, "a block of another magic or version");
  Expect(header.headerBytes >= sizeof(xlane::VideoBlockHeader), "a header shorter than the header");
  Expect(view->pixels == block.data() + header.headerBytes, "pixels that do not start after the header");
  const unsigned __int128 end = header.headerBytes + static_cast<unsigned __int128>(header.rowBytes) * header.height;
  Expect(end <= block.size(), "pixels that end past the block");
  const std::uint32_t depth = nuvmediatypes::BytesPerPixel({header.pixelFourCC, header.pixelProperties});
  Expect(static_cast<std::uint64_t>(header.rowBytes) >= static_cast<std::uint64_t>(header.width) * depth, "rows shorter than the width");

  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(header.rowBytes) * header.height; ++i) sum ^= view->pixels[i];
  volatile std::uint8_t kept = sum;
  (void)kept;

  const std::size_t bytes = xlane::VideoBlockBytes(header.rowBytes, header.height);
  Expect(bytes != 0 && bytes <= block.size(), "a block size that does not fit what was read");
  std::vector<std::uint8_t> copy(bytes);
  Expect(xlane::WriteVideoBlockHeader(copy.data(), copy.size(), header) != nullptr, "a header that does not fit a block of its size");
  xlane::VideoBlockHeader expected = header;
  expected.headerBytes = sizeof(xlane::VideoBlockHeader);
  std::memset(expected.reserved, 0, sizeof expected.reserved);  // written as zero, ignored when read
  const auto again = xlane::ReadVideoBlock(copy.data(), copy.size());
  Expect(again && std::memcmp(&again->header, &expected, sizeof expected) == 0, "a written header reads back different");
}
