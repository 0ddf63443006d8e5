#pragma once
// A video frame whose pixels stay in the shared-memory block they were rendered into.
// It holds the block and the access GetData began; the last Release ends the access
// (ReleaseData) and drops the block. Its footprint is the whole block. Frames hand out
// no weak references.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>

#include "Pixa/IFrameFootprint.h"
#include "Quor/IVideoFrame.h"
#include "Zyl/CountedComponent.h"
#include "Zyl/InterfaceRef.h"
#include "xlane/BinaryReference.h"

namespace Pixa {

class BlockVideoFrame final : public Zyl::CountedComponent<BlockVideoFrame, Quor::IVideoFrame, IFrameFootprint> {
 public:
  struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowBytes = 0;
    nuvmediatypes::PixelFormat pixelFormat;
    nuvmediatypes::PixelAspectRatio pixelAspectRatio;
    nuvmediatypes::FieldType fieldType = nuvmediatypes::kFieldType_Progressive;
  };

  // Takes over the access to `data` that the caller began with block->GetData();
  // `pixels` lies inside that data. Any thread.
  static Zyl::InterfaceRef<Quor::IVideoFrame> Create(boost::shared_ptr<xlane::BinaryReference> block,
                                                     const std::uint8_t* data, const std::uint8_t* pixels,
                                                     const Layout& layout, const nuvcore::utility::Guid& identifier);

  std::int32_t GetWidth() override { return mLayout.width; }
  std::int32_t GetHeight() override { return mLayout.height; }
  std::int32_t GetRowBytes() override { return mLayout.rowBytes; }
  nuvmediatypes::PixelFormat GetPixelFormat() override { return mLayout.pixelFormat; }
  const std::uint8_t* GetPixels() override { return mPixels; }
  std::size_t GetDataSize() override;
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return mLayout.pixelAspectRatio; }
  nuvmediatypes::FieldType GetFieldType() override { return mLayout.fieldType; }
  nuvcore::utility::Guid GetIdentifier() override { return mIdentifier; }
  std::size_t GetFootprintBytes() override;

 private:
  BlockVideoFrame(boost::shared_ptr<xlane::BinaryReference> block, const std::uint8_t* data,
                  const std::uint8_t* pixels, const Layout& layout, const nuvcore::utility::Guid& identifier);
  ~BlockVideoFrame() override;

  boost::shared_ptr<xlane::BinaryReference> mBlock;
  const std::uint8_t* mData;
  const std::uint8_t* mPixels;
  Layout mLayout;
  nuvcore::utility::Guid mIdentifier;
};

}  // namespace Pixa
