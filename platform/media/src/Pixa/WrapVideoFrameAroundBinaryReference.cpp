#include "Pixa/WrapVideoFrameAroundBinaryReference.h"

#include <cstring>

#include "BlockVideoFrame.h"
#include "nuvmediatypes/VideoTypes.h"
#include "xlane/VideoBlockHeader.h"

namespace Pixa {
namespace {

// Ends the data access that GetData began unless the frame took it over.
class DataAccess {
 public:
  explicit DataAccess(xlane::BinaryReference& block) : mBlock(block), mData(block.GetData()) {}
  ~DataAccess() {
    if (mData) mBlock.ReleaseData(mData);
  }
  DataAccess(const DataAccess&) = delete;
  DataAccess& operator=(const DataAccess&) = delete;

  const std::uint8_t* Get() const { return mData; }
  void Hand() { mData = nullptr; }

 private:
  xlane::BinaryReference& mBlock;
  const std::uint8_t* mData;
};

Zyl::ResultCode CheckHeader(const xlane::VideoBlockHeader& header, std::size_t blockSize) {
  if (header.magic != xlane::kVideoBlockMagic || header.version != xlane::kVideoBlockVersion) {
    return kResult_MalformedVideoBlock;
  }
  if (header.headerBytes < sizeof(xlane::VideoBlockHeader) || header.headerBytes > blockSize) {
    return kResult_MalformedVideoBlock;
  }
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel({header.pixelFourCC, header.pixelProperties});
  if (bytesPerPixel == 0) return kResult_UnsupportedVideoFormat;
  if (header.fieldType < nuvmediatypes::kFieldType_Progressive || header.fieldType > nuvmediatypes::kFieldType_Any) {
    return kResult_UnsupportedVideoFormat;
  }
  // A pixel aspect ratio is a positive fraction: 1/0 or 0/1 would reach every reader
  // of the frame's properties as a division by zero or a zero width.
  if (header.aspectNumerator <= 0 || header.aspectDenominator <= 0) return kResult_MalformedVideoBlock;
  if (header.width == 0 || header.height == 0 || header.width > kMaxVideoFrameDimension ||
      header.height > kMaxVideoFrameDimension) {
    return kResult_BadVideoFrameSize;
  }
  // 64-bit arithmetic: each factor is below 2^32, so no product below overflows.
  const std::uint64_t minRowBytes = std::uint64_t(header.width) * bytesPerPixel;
  if (header.rowBytes < minRowBytes || header.rowBytes > std::uint64_t(INT32_MAX)) return kResult_BadVideoFrameSize;
  const std::uint64_t pixelBytes = std::uint64_t(header.rowBytes) * header.height;
  if (pixelBytes > blockSize - header.headerBytes) return kResult_MalformedVideoBlock;
  return Zyl::kResult_Success;
}

}  // namespace

Zyl::ResultCode WrapVideoFrameAroundBinaryReference(const boost::shared_ptr<xlane::BinaryReference>& block,
                                                    const nuvcore::utility::Guid& identifier,
                                                    Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) {
  outFrame.Reset();
  if (!block) return kResult_MalformedVideoBlock;
  DataAccess access(*block);
  const std::size_t size = block->GetSize();
  if (!access.Get() || size < sizeof(xlane::VideoBlockHeader)) return kResult_MalformedVideoBlock;

  // The block's bytes may be unaligned for the struct; copy the header out.
  xlane::VideoBlockHeader header;
  std::memcpy(&header, access.Get(), sizeof header);
  if (const Zyl::ResultCode check = CheckHeader(header, size); Zyl::Failed(check)) return check;

  BlockVideoFrame::Layout layout;
  layout.width = static_cast<std::int32_t>(header.width);
  layout.height = static_cast<std::int32_t>(header.height);
  layout.rowBytes = static_cast<std::int32_t>(header.rowBytes);
  layout.pixelFormat = {header.pixelFourCC, header.pixelProperties};
  layout.pixelAspectRatio = {header.aspectNumerator, header.aspectDenominator};
  layout.fieldType = static_cast<nuvmediatypes::FieldType>(header.fieldType);
  const std::uint8_t* pixels = access.Get() + header.headerBytes;
  outFrame = BlockVideoFrame::Create(block, access.Get(), pixels, layout, identifier);
  access.Hand();  // the frame ends the access now
  return Zyl::kResult_Success;
}

}  // namespace Pixa
