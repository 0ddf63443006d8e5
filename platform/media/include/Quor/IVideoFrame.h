#pragma once
// A rendered video frame: rowBytes * height bytes of pixels in the frame's pixel format,
// row 0 first. The pixels never change once the frame exists, so every slot may be
// called from any thread at any time; the data pointer stays valid while a reference
// to the frame is held.
// Slots after ZylUnknown's five, in order: 5 GetWidth, 6 GetHeight, 7 GetRowBytes,
// 8 GetPixelFormat, 9 GetPixels, 10 GetDataSize, 11 GetPixelAspectRatio, 12 GetFieldType,
// 13 GetIdentifier.
#include <cstddef>
#include <cstdint>

#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/VideoTypes.h"

namespace Quor {

struct IVideoFrame : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xf6ec65f1, 0x1ced, 0x4267, {0x90, 0xbc, 0x49, 0x7d, 0x6c, 0x37, 0xc1, 0xfe}};

  // Slot 5: pixels per row.
  virtual std::int32_t GetWidth() = 0;
  // Slot 6: rows.
  virtual std::int32_t GetHeight() = 0;
  // Slot 7: bytes from the start of one row to the start of the next (>= width * bytes per pixel).
  virtual std::int32_t GetRowBytes() = 0;
  // Slot 8.
  virtual nuvmediatypes::PixelFormat GetPixelFormat() = 0;
  // Slot 9: the first byte of row 0; read-only.
  virtual const std::uint8_t* GetPixels() = 0;
  // Slot 10: bytes of pixel memory the frame holds (rowBytes * height).
  virtual std::size_t GetDataSize() = 0;
  // Slot 11.
  virtual nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;
  // Slot 12.
  virtual nuvmediatypes::FieldType GetFieldType() = 0;
  // Slot 13: the frame identifier the frame was made for (nil when it has none).
  virtual nuvcore::utility::Guid GetIdentifier() = 0;
};

}  // namespace Quor
