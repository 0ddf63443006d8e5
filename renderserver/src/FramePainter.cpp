#include "renderserver/FramePainter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GlyphFont.h"

namespace veyra::renderserver {

using nuvmediatypes::PixelFormat;

namespace {

// The member order is the byte order in memory. Rows are addressed as arrays of this struct, so it
// must stay four bytes without padding.
struct Bgra {
  std::uint8_t b, g, r, a;
};

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue.
constexpr Bgra kBars[7] = {{191, 191, 191, 255}, {0, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 0, 255},
                           {191, 0, 191, 255},   {0, 0, 191, 255},   {191, 0, 0, 255}};
constexpr Bgra kWhite{255, 255, 255, 255};
constexpr Bgra kBlack{0, 0, 0, 255};
constexpr Bgra kClipBlue{160, 64, 0, 255};
constexpr Bgra kGuideMagenta{255, 0, 255, 255};
constexpr Bgra kOfflineRed{0, 0, 170, 255};
constexpr Bgra kOfflineCode{0, 0, 255, 255};

// The width of the box PaintText paints for `text`.
std::int32_t TextWidth(const std::string& text, std::int32_t scale) {
  return (kGlyphWidth + 1) * scale * static_cast<std::int32_t>(text.size()) + scale;
}

// A BGRA 8-bit canvas over the caller's rows.
class Canvas {
 public:
  Canvas(std::uint8_t* pixels, std::size_t rowBytes, std::int32_t width, std::int32_t height)
      : mPixels(pixels), mRowBytes(rowBytes), mWidth(width), mHeight(height) {}

  // Does no bounds check: y must be from 0 to height - 1. The stride is mRowBytes, which may be
  // more than width * 4.
  Bgra* Row(std::int32_t y) const { return reinterpret_cast<Bgra*>(mPixels + std::size_t(y) * mRowBytes); }

  void FillRect(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, Bgra colour) const {
    // The far edges are computed before x0 and y0 are clamped, so a rectangle that starts off the
    // canvas loses its hidden part instead of shifting. With x0 = -3 and w = 10, x1 is 7 and
    // columns 0 to 6 are filled.
    const std::int32_t x1 = std::min(mWidth, x0 + w), y1 = std::min(mHeight, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    // The inner max turns a rectangle wholly outside the canvas into an empty range rather than a
    // reversed one.
    for (std::int32_t y = y0; y < y1; ++y) std::fill(Row(y) + x0, Row(y) + std::max(x0, x1), colour);
  }

  std::int32_t Width() const { return mWidth; }
  std::int32_t Height() const { return mHeight; }

 private:
  std::uint8_t* mPixels;
  std::size_t mRowBytes;
  std::int32_t mWidth, mHeight;
};

void PaintBackground(const Canvas& canvas) {
  const std::int32_t w = canvas.Width(), h = canvas.Height();
  // At least one row of bars, even when h * 2 / 3 is 0 for a frame one row high.
  const std::int32_t barsHeight = std::max(1, h * 2 / 3);
  // The two distinct rows are built once and then copied to each row of their band.
  std::vector<Bgra> bars(static_cast<std::size_t>(w)), ramp(static_cast<std::size_t>(w));
  for (std::int32_t x = 0; x < w; ++x) {
    // Multiplying in 64 bits before dividing spreads the seven bars evenly: at width 1920, x = 274
    // gives 1918 / 1920 = bar 0 and x = 275 gives 1925 / 1920 = bar 1.
    bars[static_cast<std::size_t>(x)] = kBars[std::min<std::int64_t>(6, std::int64_t(x) * 7 / w)];
    // The ramp reaches 255 exactly at the last column; the max avoids a division by zero at width
    // 1.
    const auto grey = static_cast<std::uint8_t>(std::int64_t(x) * 255 / std::max(1, w - 1));
    ramp[static_cast<std::size_t>(x)] = {grey, grey, grey, 255};
  }
  for (std::int32_t y = 0; y < h; ++y)
    std::memcpy(canvas.Row(y), (y < barsHeight ? bars : ramp).data(), std::size_t(w) * sizeof(Bgra));
}

// A square in the lower band that moves across by one step per frame.
void PaintMovingSquare(const Canvas& canvas, std::int64_t frameIndex) {
  const std::int32_t w = canvas.Width(), h = canvas.Height();
  const std::int32_t size = std::max(1, h / 8);
  // A square as wide as the frame has no room to travel, and the modulus below would be zero.
  if (size >= w) return;
  const std::int64_t travel = w - size;
  const std::int64_t step = std::max<std::int64_t>(1, w / 64);
  // The position runs to 2 * travel and is folded back past travel, so the square bounces between
  // the edges. At 640x360 the size is 45, travel 595 and step 10: frame 60 gives 600, folded to x
  // = 590, and frame 119 gives 1190, which wraps to 0.
  const std::int64_t position = (frameIndex * step) % (2 * travel);
  const auto x = static_cast<std::int32_t>(position <= travel ? position : 2 * travel - position);
  const std::int32_t y = h * 2 / 3 + std::max(0, (h / 3 - size) / 2);
  canvas.FillRect(x, y, size, size, kWhite);
}

// Text in white on a box of `background` whose top left corner is (x0, y0), each glyph
// pixel `scale` pixels square.
void PaintText(const Canvas& canvas, const std::string& text, std::int32_t x0, std::int32_t y0, std::int32_t scale, Bgra background) {
  const std::int32_t advance = (kGlyphWidth + 1) * scale;
  canvas.FillRect(x0, y0, TextWidth(text, scale), (kGlyphHeight + 2) * scale, background);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int gy = 0; gy < kGlyphHeight; ++gy)
      for (int gx = 0; gx < kGlyphWidth; ++gx)
        if (GlyphPixel(text[i], gx, gy))
          canvas.FillRect(x0 + scale + static_cast<std::int32_t>(i) * advance + gx * scale, y0 + scale + gy * scale, scale, scale, kWhite);
}

// Digits in a box of `background` at the given row of boxes (0 the frame number, 1 the
// clip identifier below it); nothing when the box does not fit.
void PaintDigits(const Canvas& canvas, const std::string& digits, int boxRow, Bgra background) {
  const std::int32_t scale = std::max(1, canvas.Height() / 40);
  const std::int32_t boxH = (kGlyphHeight + 2) * scale;
  const std::int32_t x0 = std::max(2, canvas.Width() / 20);
  const std::int32_t y0 = std::max(2, canvas.Height() / 20) + boxRow * (boxH + scale);
  if (x0 + TextWidth(digits, scale) > canvas.Width() || y0 + boxH > canvas.Height()) return;
  PaintText(canvas, digits, x0, y0, scale, background);
}

// The mark of a clip whose media cannot be used: a red band across the middle fifth of
// the frame with "MEDIA OFFLINE" in white at its centre (when it fits), and pixel (3,0)
// pure red.
void PaintOfflineMark(const Canvas& canvas) {
  const std::int32_t w = canvas.Width(), h = canvas.Height();
  const std::int32_t bandH = std::max(1, h / 5);
  const std::int32_t bandY = (h - bandH) / 2;
  canvas.FillRect(0, bandY, w, bandH, kOfflineRed);
  const std::string text = "MEDIA OFFLINE";
  const std::int32_t scale = std::max(1, std::min(bandH / (kGlyphHeight + 2), w / TextWidth(text, 1)));
  const std::int32_t textW = TextWidth(text, scale), textH = (kGlyphHeight + 2) * scale;
  if (textW <= w && textH <= bandH) PaintText(canvas, text, (w - textW) / 2, bandY + (bandH - textH) / 2, scale, kOfflineRed);
  if (w >= 4) canvas.Row(0)[3] = kOfflineCode;
}

void PaintClipMark(const Canvas& canvas, std::uint32_t clipID) {
  PaintDigits(canvas, std::to_string(clipID), 1, kClipBlue);
  if (canvas.Width() < 3) return;
  canvas.Row(0)[1] = {static_cast<std::uint8_t>(clipID & 0xFF), static_cast<std::uint8_t>((clipID >> 8) & 0xFF),
                      static_cast<std::uint8_t>((clipID >> 16) & 0xFF), 255};
  // Green and red of (2,0) say that the pixels hold a mark ("V", "C"): a picture of real
  // media, which carries none, is then not read as one.
  canvas.Row(0)[2] = {static_cast<std::uint8_t>((clipID >> 24) & 0xFF), 0x56, 0x43, 255};
}

// The guide layers of a composition: the action-safe frame (5% in from every edge, at
// least one pixel, so that row 0 keeps its codes) and a cross through the centre, lines
// two pixels wide.
void PaintGuideLayers(const Canvas& canvas) {
  const std::int32_t w = canvas.Width(), h = canvas.Height();
  const std::int32_t insetX = std::max(1, w / 20), insetY = std::max(1, h / 20);
  const std::int32_t innerW = w - 2 * insetX, innerH = h - 2 * insetY;
  if (innerW <= 0 || innerH <= 0) return;
  canvas.FillRect(insetX, insetY, innerW, 2, kGuideMagenta);
  canvas.FillRect(insetX, h - insetY - 2, innerW, 2, kGuideMagenta);
  canvas.FillRect(insetX, insetY, 2, innerH, kGuideMagenta);
  canvas.FillRect(w - insetX - 2, insetY, 2, innerH, kGuideMagenta);
  // Starting one pixel before w / 2 puts the line on both sides of the centre: columns 959 and 960
  // at width 1920.
  canvas.FillRect(w / 2 - 1, insetY, 2, innerH, kGuideMagenta);
  canvas.FillRect(insetX, h / 2 - 1, innerW, 2, kGuideMagenta);
}

void PaintBgra(std::int64_t frameIndex, std::optional<std::uint32_t> clipID, bool guideLayers, bool mediaOffline, const Canvas& canvas) {
  PaintBackground(canvas);
  PaintMovingSquare(canvas, frameIndex);
  PaintDigits(canvas, std::to_string(frameIndex < 0 ? 0 : frameIndex), 0, kBlack);
  if (clipID) PaintClipMark(canvas, *clipID);
  if (guideLayers) PaintGuideLayers(canvas);
  if (mediaOffline) PaintOfflineMark(canvas);
  const std::uint64_t code = static_cast<std::uint64_t>(frameIndex);
  canvas.Row(0)[0] = {static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>((code >> 8) & 0xFF),
                      static_cast<std::uint8_t>((code >> 16) & 0xFF), 255};
}

}  // namespace

// Compares the four-character code only; the format's properties play no part.
bool IsPaintableFormat(PixelFormat format) {
  return format.fourcc == nuvmediatypes::kPixelFormat_BGRA_8u.fourcc || format.fourcc == nuvmediatypes::kPixelFormat_ARGB_8u.fourcc ||
         format.fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc;
}

bool PaintFrame(std::int64_t frameIndex, std::int32_t width, std::int32_t height, PixelFormat format, std::uint8_t* pixels,
                std::size_t rowBytes, std::optional<std::uint32_t> clipID, bool guideLayers, bool mediaOffline) {
  if (!IsPaintableFormat(format) || width <= 0 || height <= 0 || !pixels) return false;
  if (format.fourcc == nuvmediatypes::kPixelFormat_BGRA_8u.fourcc) {
    if (rowBytes < std::size_t(width) * 4) return false;
    PaintBgra(frameIndex, clipID, guideLayers, mediaOffline, Canvas(pixels, rowBytes, width, height));
    return true;
  }
  const std::size_t bytesPerPixel = format.fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc ? 16 : 4;
  if (rowBytes < std::size_t(width) * bytesPerPixel) return false;
  // Other formats are painted as BGRA and converted row by row.
  std::vector<std::uint8_t> scratch(std::size_t(width) * 4 * std::size_t(height));
  const Canvas canvas(scratch.data(), std::size_t(width) * 4, width, height);
  PaintBgra(frameIndex, clipID, guideLayers, mediaOffline, canvas);
  for (std::int32_t y = 0; y < height; ++y) {
    const Bgra* source = canvas.Row(y);
    std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
    if (bytesPerPixel == 4) {
      for (std::int32_t x = 0; x < width; ++x) {
        const Bgra p = source[x];
        const std::uint8_t argb[4] = {p.a, p.r, p.g, p.b};
        std::memcpy(row + std::size_t(x) * 4, argb, 4);
      }
    } else {
      for (std::int32_t x = 0; x < width; ++x) {
        const Bgra p = source[x];
        const float bgra[4] = {p.b / 255.0f, p.g / 255.0f, p.r / 255.0f, p.a / 255.0f};
        std::memcpy(row + std::size_t(x) * 16, bgra, 16);
      }
    }
  }
  return true;
}

}  // namespace veyra::renderserver
