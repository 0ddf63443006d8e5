#pragma once
// What a video renderer renders: quality, field type, the pixel formats in order of
// preference, the output bounds, preview-file use and the application-specific
// render options text (JSON). A value type; const members are safe from any thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyra {

class VideoRenderOptions {
 public:
  // Defaults: quality High, field type Progressive, no pixel formats (the server's
  // native one), bounds 0 x 0 (the source's frame size), no preview files, no text.
  VideoRenderOptions() = default;

  void SetRenderQuality(nuvmediatypes::RenderQuality quality) { mQuality = quality; }
  nuvmediatypes::RenderQuality GetRenderQuality() const { return mQuality; }

  void SetFieldType(nuvmediatypes::FieldType fieldType) { mFieldType = fieldType; }
  nuvmediatypes::FieldType GetFieldType() const { return mFieldType; }

  // The server renders the first format it supports; kPixelFormat_Any stands for its
  // native format (8-bit BGRA).
  void SetPixelFormats(std::vector<nuvmediatypes::PixelFormat> formats) { mPixelFormats = std::move(formats); }
  const std::vector<nuvmediatypes::PixelFormat>& GetPixelFormats() const { return mPixelFormats; }

  // Width and height of the rendered frame; 0 in either means the source's frame size.
  void SetBounds(std::int32_t width, std::int32_t height) { mWidth = width, mHeight = height; }
  // The bounds as (width, height).
  std::pair<std::int32_t, std::int32_t> GetBounds() const { return {mWidth, mHeight}; }

  void SetUsePreviewFiles(bool use) { mUsePreviewFiles = use; }
  bool GetUsePreviewFiles() const { return mUsePreviewFiles; }

  void SetAppSpecificRenderOptionsJSONString(nuvcore::utility::UTF16String text) { mAppSpecific = std::move(text); }
  const nuvcore::utility::UTF16String& GetAppSpecificRenderOptionsJSONString() const { return mAppSpecific; }

  // Every member compared, the pixel formats in order.
  friend bool operator==(const VideoRenderOptions&, const VideoRenderOptions&) = default;

 private:
  nuvmediatypes::RenderQuality mQuality = nuvmediatypes::kRenderQuality_High;
  nuvmediatypes::FieldType mFieldType = nuvmediatypes::kFieldType_Progressive;
  std::vector<nuvmediatypes::PixelFormat> mPixelFormats;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  bool mUsePreviewFiles = false;
  nuvcore::utility::UTF16String mAppSpecific;
};

}  // namespace veyra
