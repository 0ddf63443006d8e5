/*
 * Builds and tears down a frame that borrows its pixels from a block, and works out its two sizes.
 */
#include "BlockVideoFrame.h"

#include <algorithm>
#include <utility>

namespace Pixa {

Zyl::InterfaceRef<Quor::IVideoFrame> BlockVideoFrame::Create(boost::shared_ptr<xlane::BinaryReference> block,
                                                             const std::uint8_t* data, const std::uint8_t* pixels,
                                                             const Layout& layout,
                                                             const nuvcore::utility::Guid& identifier) {
  return Zyl::InterfaceRef<Quor::IVideoFrame>(new BlockVideoFrame(std::move(block), data, pixels, layout, identifier));
}

BlockVideoFrame::BlockVideoFrame(boost::shared_ptr<xlane::BinaryReference> block, const std::uint8_t* data,
                                 const std::uint8_t* pixels, const Layout& layout,
                                 const nuvcore::utility::Guid& identifier)
    : mBlock(std::move(block)), mData(data), mPixels(pixels), mLayout(layout), mIdentifier(identifier) {}

// The block must not be null. The access ends in the body, before the members go, so the block is
// still held during ReleaseData.
BlockVideoFrame::~BlockVideoFrame() { mBlock->ReleaseData(mData); }

// Widened before multiplying: 65536 bytes by 32768 rows is 2147483648, one more than a 32-bit int
// holds.
std::size_t BlockVideoFrame::GetDataSize() { return std::size_t(mLayout.rowBytes) * std::size_t(mLayout.height); }

std::size_t BlockVideoFrame::GetFootprintBytes() { return std::max(mBlock->GetBlockBytes(), GetDataSize()); }

}  // namespace Pixa
