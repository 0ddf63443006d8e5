/*
 * Builds 8-bit RGBA pictures, from one colour or from a video frame, and scales and pastes them on
 * the CPU. All the code relies on packed rows: the pixel at (x, y) starts at byte (y * width + x)
 * * 4, so width, height and the size of pixels must change together. Scaling returns a new
 * picture, while pasting overwrites part of this one.
 */
#include "RgbaImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FramePixels.h"
#include "HostError.h"

namespace veyrahost {

RgbaImage::RgbaImage(std::int32_t w, std::int32_t h, std::uint32_t rgba)
    : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {
  // The colour is read as 0xRRGGBBAA whatever the byte order of the machine, so the default
  // 0x000000ff is opaque black.
  const std::uint8_t colour[4] = {std::uint8_t(rgba >> 24), std::uint8_t(rgba >> 16), std::uint8_t(rgba >> 8),
                                  std::uint8_t(rgba)};
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], colour, 4);
}

RgbaImage RgbaImage::FromFrame(Quor::IVideoFrame& frame) {
  // Checked before the picture is allocated, so an unsupported format costs no memory and the
  // error can name its code.
  if (!FramePixels::Converts(frame.GetPixelFormat()))
    throw HostError(Zyl::kResult_NotSupported, "The frame's pixel format " + FramePixels::CodeText(frame.GetPixelFormat()) +
                                                   " cannot be written as PNG.");
  RgbaImage image(frame.GetWidth(), frame.GetHeight());
  FramePixels::ToEightBit(frame, EightBitOrder::kRGBA, image.pixels.data(), std::size_t(image.width) * 4);
  return image;
}

RgbaImage RgbaImage::ScaledToFit(std::int32_t maxWidth, std::int32_t maxHeight, bool enlarge) const {
  if (width <= 0 || height <= 0) return {};
  // The smaller ratio keeps both sides inside the limits: 1920x1080 into 320x320 gives min(0.167,
  // 0.296), so 320x180.
  const double fit = std::min(double(maxWidth) / width, double(maxHeight) / height);
  const double scale = enlarge ? fit : std::min(1.0, fit);
  // A very flat or narrow picture would round to nothing: 1000x1 scaled by 0.1 has height 0.1,
  // which is held at 1.
  const auto outWidth = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width * scale)));
  const auto outHeight = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(height * scale)));
  RgbaImage out(outWidth, outHeight);
  for (std::int32_t oy = 0; oy < outHeight; ++oy) {
    const std::int32_t y0 = std::int32_t(std::int64_t(oy) * height / outHeight);
    // Each box ends where the next begins, so shrinking skips no source row: 5 rows into 2 gives
    // rows 0-1 and 2-4. When enlarging, the box can be empty, and y0 + 1 makes it one source row,
    // which also keeps count above zero.
    const std::int32_t y1 = std::max(y0 + 1, std::int32_t(std::int64_t(oy + 1) * height / outHeight));
    for (std::int32_t ox = 0; ox < outWidth; ++ox) {
      const std::int32_t x0 = std::int32_t(std::int64_t(ox) * width / outWidth);
      const std::int32_t x1 = std::max(x0 + 1, std::int32_t(std::int64_t(ox + 1) * width / outWidth));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) sum[c] += pixels[(std::size_t(y) * width + x) * 4 + c];
      const std::uint64_t count = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
      // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3.
      for (int c = 0; c < 4; ++c)
        out.pixels[(std::size_t(oy) * outWidth + ox) * 4 + c] = std::uint8_t((sum[c] + count / 2) / count);
    }
  }
  return out;
}

void RgbaImage::Paste(const RgbaImage& image, std::int32_t x, std::int32_t y) {
  for (std::int32_t row = 0; row < image.height; ++row) {
    const std::int32_t ty = y + row;
    if (ty < 0 || ty >= height) continue;
    // The visible columns of the pasted picture: 100 wide at x = -30 on a picture 50 wide gives 30
    // up to 80.
    const std::int32_t from = std::max(0, -x);
    const std::int32_t to = std::min(image.width, width - x);
    // Entirely left or right of this picture; a negative to - from would become a huge byte count
    // below.
    if (from >= to) continue;
    std::memcpy(&pixels[(std::size_t(ty) * width + (x + from)) * 4],
                &image.pixels[(std::size_t(row) * image.width + from) * 4], std::size_t(to - from) * 4);
  }
}

}  // namespace veyrahost
