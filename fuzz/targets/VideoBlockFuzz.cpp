// The video block check that guards every frame a host wraps (xlane/VideoBlockHeader.h,
// through Pixa::WrapVideoFrameAroundBinaryReference), on any block: a block it takes
// has its header and every pixel byte inside the block, a known pixel depth and field
// type, a positive aspect ratio, a size within the limits and rows at least as long as
// the width needs, and every pixel byte is read here (the sanitizer sees a read past
// the block); the header written again into a block of its own size reads back the
// same (its reserved bytes zero); and the frame wrapping answers what the check found.
#include <boost/make_shared.hpp>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"
#include "nuvmediatypes/VideoTypes.h"
#include "xlane/VideoBlockHeader.h"

namespace {

// A block over a copy of the input, of exactly its size, as the host's frames see it.
class InputBlock : public xlane::BinaryReference {
 public:
  explicit InputBlock(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
  const std::uint8_t* GetData() override { return mBytes.data(); }
  std::size_t GetSize() const override { return mBytes.size(); }
  void ReleaseData(const std::uint8_t*) override {}
  std::size_t GetBlockBytes() const override { return mBytes.size(); }

 private:
  std::vector<std::uint8_t> mBytes;
};

Zyl::ResultCode ExpectedWrap(xlane::VideoBlockProblem problem) {
  switch (problem) {
    case xlane::VideoBlockProblem::kNone:
      return Zyl::kResult_Success;
    case xlane::VideoBlockProblem::kUnsupportedFormat:
      return Pixa::kResult_UnsupportedVideoFormat;
    case xlane::VideoBlockProblem::kBadSize:
      return Pixa::kResult_BadVideoFrameSize;
    case xlane::VideoBlockProblem::kMalformed:
      break;
  }
  return Pixa::kResult_MalformedVideoBlock;
}

}  // namespace

VEYRA_FUZZ_TARGET(VideoBlock) {
  using veyra::fuzz::Expect;
  // A heap copy of exactly the input's size, so that a read past it is caught.
  const std::vector<std::uint8_t> block(input.begin(), input.end());
  const xlane::VideoBlockCheck check = xlane::CheckVideoBlock(block.data(), block.size());

  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  const Zyl::ResultCode wrapped =
      Pixa::WrapVideoFrameAroundBinaryReference(boost::make_shared<InputBlock>(block), nuvcore::utility::Guid(), frame);
  Expect(wrapped == ExpectedWrap(check.problem), "the frame wrapping answers other than the check found");
  Expect(static_cast<bool>(frame) == static_cast<bool>(check), "a frame made of a block the check refuses, or none of one it takes");
  if (!check) return;

  const xlane::VideoBlockHeader& header = check.header;
  Expect(header.magic == xlane::kVideoBlockMagic && header.version == xlane::kVideoBlockVersion, "a block of another magic or version");
  Expect(header.headerBytes >= sizeof(xlane::VideoBlockHeader), "a header shorter than the header");
  Expect(check.pixels == block.data() + header.headerBytes, "pixels that do not start after the header");
  const unsigned __int128 end = header.headerBytes + static_cast<unsigned __int128>(header.rowBytes) * header.height;
  Expect(end <= block.size(), "pixels that end past the block");
  const std::uint32_t depth = nuvmediatypes::BytesPerPixel({header.pixelFourCC, header.pixelProperties});
  Expect(depth != 0, "a pixel format of unknown depth");
  Expect(header.fieldType >= nuvmediatypes::kFieldType_Progressive && header.fieldType <= nuvmediatypes::kFieldType_Any,
         "an unknown field type");
  Expect(header.aspectNumerator > 0 && header.aspectDenominator > 0, "an aspect ratio that is not a positive fraction");
  Expect(header.width >= 1 && header.height >= 1 && header.width <= xlane::kMaxVideoBlockDimension &&
             header.height <= xlane::kMaxVideoBlockDimension,
         "a size outside the limits");
  Expect(static_cast<std::uint64_t>(header.rowBytes) >= static_cast<std::uint64_t>(header.width) * depth, "rows shorter than the width");
  Expect(frame->GetWidth() == static_cast<std::int32_t>(header.width) && frame->GetRowBytes() == static_cast<std::int32_t>(header.rowBytes),
         "a frame of another shape than its header");

  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(header.rowBytes) * header.height; ++i) sum ^= check.pixels[i];
  volatile std::uint8_t kept = sum;
  (void)kept;

  const std::size_t bytes = xlane::VideoBlockBytes(header.rowBytes, header.height);
  Expect(bytes != 0 && bytes <= block.size(), "a block size that does not fit what was read");
  std::vector<std::uint8_t> copy(bytes);
  Expect(xlane::WriteVideoBlockHeader(copy.data(), copy.size(), header) != nullptr, "a header that does not fit a block of its size");
  xlane::VideoBlockHeader expected = header;
  expected.headerBytes = sizeof(xlane::VideoBlockHeader);
  std::memset(expected.reserved, 0, sizeof expected.reserved);  // written as zero, ignored when read
  const xlane::VideoBlockCheck again = xlane::CheckVideoBlock(copy.data(), copy.size());
  Expect(again && std::memcmp(&again.header, &expected, sizeof expected) == 0, "a written header reads back different");
}
