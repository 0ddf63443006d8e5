/*
 * Presents pixels in a shared block as a video frame without copying them. Create takes over the
 * block and the data access the caller began, and the destructor, reached through the last
 * Release, gives that access back. Both interfaces belong to one object and share its count.
 */
#include "BlockVideoFrame.h"

#include <algorithm>
#include <utility>

namespace Pixa {

Zyl::InterfaceRef<Quor::IVideoFrame> BlockVideoFrame::Create(boost::shared_ptr<xlane::BinaryReference> block,
                                                             const std::uint8_t* data, const std::uint8_t* pixels,
                                                             const Layout& layout,
                                                             const nuvcore::utility::Guid& identifier) {
  // The count starts at zero; the returned InterfaceRef holds the first reference. The block must
  // not be null, as the destructor uses it unchecked.
  return Zyl::InterfaceRef<Quor::IVideoFrame>(new BlockVideoFrame(std::move(block), data, pixels, layout, identifier));
}

BlockVideoFrame::BlockVideoFrame(boost::shared_ptr<xlane::BinaryReference> block, const std::uint8_t* data,
                                 const std::uint8_t* pixels, const Layout& layout,
                                 const nuvcore::utility::Guid& identifier)
    : mBlock(std::move(block)), mData(data), mPixels(pixels), mLayout(layout), mIdentifier(identifier) {}

// Hands back the pointer that GetData gave, not mPixels, which may lie further inside. The body
// runs before the members are destroyed, so the block is still held during the call.
BlockVideoFrame::~BlockVideoFrame() { mBlock->ReleaseData(mData); }

std::int32_t BlockVideoFrame::AddRef() {
  // Relaxed: taking a reference needs no ordering; the one it copies keeps the frame alive.
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t BlockVideoFrame::Release() {
  // Acq-rel: the last release must see every other thread's use before it destroys.
  const std::int32_t remaining = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) delete this;
  return remaining;
}

Zyl::ResultCode BlockVideoFrame::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (iid == Quor::IVideoFrame::kIID || iid == ZylUnknown::kIID) {
    *out = static_cast<Quor::IVideoFrame*>(this);
    return Zyl::kResult_Success;
  }
  // A second base has its own address within the object, so this interface needs its own cast.
  if (iid == IFrameFootprint::kIID) {
    *out = static_cast<IFrameFootprint*>(this);
    return Zyl::kResult_Success;
  }
  *out = nullptr;
  return Zyl::kResult_NoInterface;
}

Zyl::ResultCode BlockVideoFrame::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

// Widened before multiplying, as the product can pass the 32-bit range: 65536 row bytes times
// 40000 rows are 2621440000 bytes.
std::size_t BlockVideoFrame::GetDataSize() { return std::size_t(mLayout.rowBytes) * std::size_t(mLayout.height); }

// A small picture in a large block counts as the whole block, because the frame keeps all of it
// alive.
std::size_t BlockVideoFrame::GetFootprintBytes() { return std::max(mBlock->GetBlockBytes(), GetDataSize()); }

}  // namespace Pixa
