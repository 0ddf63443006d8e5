/*
 * Fits a decoded picture into a frame: LayOut works out the rectangle and the field handling,
 * borders are filled with black, and libswscale writes the inside. Convert runs these steps and
 * gets its scaling context from Scaler, which keeps the last one and remakes it only when sizes or
 * pixel formats change. The result goes straight into the target where possible, and otherwise
 * into a scratch image that is then copied, converted to float or moved down a line. The scaler
 * and the scratch image persist between calls, so one converter serves one thread at a time.
 */
#include "PictureConverter.h"

#include <algorithm>
#include <cstring>

#include "MediaFailure.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace veyra::mediareader {

namespace {

using nuvmediatypes::PixelFormat;

bool IsFormat(PixelFormat format, PixelFormat known) { return format.fourcc == known.fourcc; }
bool IsFloat(const PictureTarget& target) { return IsFormat(target.format, nuvmediatypes::kPixelFormat_BGRA_32f); }

struct FieldOrder {
  bool interlaced = false;
  bool topFirst = true;
};

// A progressive picture gets the default order; its topFirst means nothing, and LayOut tests
// interlaced before using it.
FieldOrder FieldOrderOf(const AVFrame& picture) {
  if (picture.interlaced_frame) return {true, picture.top_field_first != 0};
  return {};
}

// Rounds to the nearest whole number, halves up, for a numerator of 0 or more and a positive
// denominator: 7/2 gives (14 + 2) / 4 = 4, and 4/3 gives (8 + 3) / 6 = 1.
std::int64_t RoundedQuotient(__int128 numerator, __int128 denominator) {
  return static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
}

// Takes the first component's depth for the whole format; a format without a descriptor counts as
// 8 bits.
int ComponentDepth(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor ? descriptor->comp[0].depth : 8;
}

// A damaged stream can leave a number outside FFmpeg's enumeration in a picture's colour fields;
// they are read as the int they are stored as, never as the enumeration.
template <typename Enum>
int StoredNumber(const Enum& field) {
  // The memcpy below copies the size of an int, so an enumeration of another size must not
  // compile.
  static_assert(sizeof(Enum) == sizeof(int));
  int number = 0;
  std::memcpy(&number, &field, sizeof number);
  return number;
}

// Grey formats have fewer than three components and count as not YUV, so Scaler leaves their
// colour details at libswscale's defaults.
bool IsYuv(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
}

// The pixel format libswscale writes: the frame's own, or for BGRF a BGRA one deep
// enough for the picture (converted to float afterwards).
AVPixelFormat OutputFormat(const PictureTarget& target, AVPixelFormat source) {
  if (IsFormat(target.format, nuvmediatypes::kPixelFormat_ARGB_8u)) return AV_PIX_FMT_ARGB;
  // A 10-bit picture for a BGRF frame goes through 16 bits a channel, because 8 would lose its
  // finer steps.
  if (IsFloat(target) && ComponentDepth(source) > 8) return AV_PIX_FMT_BGRA64LE;
  return AV_PIX_FMT_BGRA;
}

// Black with alpha 255 in the output format, over `count` pixels from `row`.
void FillBlack(std::uint8_t* row, std::size_t count, AVPixelFormat format) {
  if (format == AV_PIX_FMT_BGRA64LE) {
    const std::uint16_t black[4] = {0, 0, 0, 0xFFFF};
    for (std::size_t i = 0; i < count; ++i) std::memcpy(row + i * 8, black, 8);
    return;
  }
  const std::uint8_t black[4] = {0, 0, 0, 0};
  const std::size_t alpha = format == AV_PIX_FMT_ARGB ? 0 : 3;
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(row + i * 4, black, 4);
    row[i * 4 + alpha] = 255;
  }
}

// Leaves the layout's rectangle unwritten for the scaler to fill. It relies on LayOut keeping the
// rectangle inside the frame; otherwise the width to the right of it would go negative and become
// a huge count.
void FillBorders(std::uint8_t* pixels, std::size_t rowBytes, std::int32_t width, std::int32_t height, const PictureLayout& layout,
                 AVPixelFormat format, std::size_t bytesPerPixel) {
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
    if (y < layout.y || y >= layout.y + layout.height) {
      FillBlack(row, std::size_t(width), format);
      continue;
    }
    FillBlack(row, std::size_t(layout.x), format);
    const std::int32_t right = layout.x + layout.width;
    FillBlack(row + std::size_t(right) * bytesPerPixel, std::size_t(width - right), format);
  }
}

// Rows of BGRA (8 or 16 bits a channel) as BGRF, each channel its value over the
// largest value.
void WriteFloatRows(const std::uint8_t* source, std::size_t sourceRowBytes, AVPixelFormat sourceFormat, const PictureTarget& target,
                    std::int32_t firstRow) {
  const bool wide = sourceFormat == AV_PIX_FMT_BGRA64LE;
  const float largest = wide ? 65535.0f : 255.0f;
  // With firstRow 1, source row 0 lands on target row 1 and the last source row is dropped, as it
  // has no place in the frame.
  for (std::int32_t y = 0; y + firstRow < target.height; ++y) {
    const std::uint8_t* in = source + std::size_t(y) * sourceRowBytes;
    auto* out = reinterpret_cast<float*>(target.pixels + std::size_t(y + firstRow) * target.rowBytes);
    const std::size_t values = std::size_t(target.width) * 4;
    if (wide) {
      for (std::size_t i = 0; i < values; ++i) {
        std::uint16_t value;
        // Copied by memcpy because the source is a byte pointer, which may not be read as a 16-bit
        // type directly.
        std::memcpy(&value, in + i * 2, 2);
        out[i] = float(value) / largest;
      }
    } else {
      for (std::size_t i = 0; i < values; ++i) out[i] = float(in[i]) / largest;
    }
  }
}

void WriteBlackRow(const PictureTarget& target, std::int32_t y) {
  std::uint8_t* row = target.pixels + std::size_t(y) * target.rowBytes;
  if (IsFloat(target)) {
    const float black[4] = {0.f, 0.f, 0.f, 1.f};
    for (std::int32_t x = 0; x < target.width; ++x) std::memcpy(row + std::size_t(x) * 16, black, 16);
    return;
  }
  // The format passed as the source only matters for a float target, which has returned by now.
  FillBlack(row, std::size_t(target.width), OutputFormat(target, AV_PIX_FMT_BGRA));
}

}  // namespace

// Compares shapes as fractions, without floating point. A square-pixel 720 x 576 picture in a 1920
// x 1080 frame would be 1080 * 720 / 576 = 1350 wide at full height; that is below 1920, so it is
// pillarboxed with x = 285. A 1920 x 800 picture would be 2592 wide, so it becomes 1920 x 800 with
// y = 140. The picture's size and both terms of sampleAspect must be positive.
PictureLayout LayOut(const AVFrame& picture, AVRational sampleAspect, const PictureTarget& target) {
  PictureLayout layout;
  // Unless both terms are positive, the frame's pixels are taken as square.
  const std::int64_t targetAspectNum = target.pixelAspect.numerator > 0 && target.pixelAspect.denominator > 0 ? target.pixelAspect.numerator : 1;
  const std::int64_t targetAspectDen = target.pixelAspect.numerator > 0 && target.pixelAspect.denominator > 0 ? target.pixelAspect.denominator : 1;
  // The picture's width in frame pixels when it fills the frame's height, as a fraction.
  const __int128 fullHeightWidthNum = __int128(target.height) * picture.width * sampleAspect.num * targetAspectDen;
  // 128 bits, because products of sizes and aspect terms can pass 64 bits, more so once multiplied
  // by the target's size below.
  const __int128 fullHeightWidthDen = __int128(picture.height) * sampleAspect.den * targetAspectNum;
  if (fullHeightWidthNum >= __int128(target.width) * fullHeightWidthDen) {
    layout.width = target.width;  // as wide as the frame or wider: letterbox
    layout.height = std::int32_t(std::clamp<std::int64_t>(RoundedQuotient(__int128(target.width) * fullHeightWidthDen * target.height,
                                                                           fullHeightWidthNum), 1, target.height));
  } else {
    layout.height = target.height;  // narrower: pillarbox
    layout.width = std::int32_t(std::clamp<std::int64_t>(RoundedQuotient(fullHeightWidthNum, fullHeightWidthDen), 1, target.width));
  }
  const FieldOrder order = FieldOrderOf(picture);
  // Fields need separate scaling only when the height changes; at equal height each line stays its
  // own line, and scaling the width does not mix them. Fewer than two lines cannot be split into
  // fields.
  layout.byFields = order.interlaced && layout.height != picture.height && picture.height >= 2 && layout.height >= 2;
  // An even height gives both fields the same number of lines.
  if (layout.byFields) layout.height &= ~1;
  layout.x = (target.width - layout.width) / 2;
  layout.y = (target.height - layout.height) / 2;
  // An odd offset would put the picture's top field on the frame's bottom lines: a 486-line
  // picture in 1080 lines gets 297, lowered to 296.
  if (order.interlaced) layout.y &= ~1;  // fields stay fields
  const bool targetInterlaced = target.fieldType == 1 || target.fieldType == 2;
  // Field type 1 goes with top field first and type 2 with bottom first. A progressive picture or
  // a frame of another field type is never shifted.
  layout.shiftDown = order.interlaced && targetInterlaced && order.topFirst != (target.fieldType == 1);
  return layout;
}

// Returns a context that mScaler owns, valid until a call with other sizes or formats replaces it.
// sourceHeight is a field's height when fields are scaled apart, so both fields of a picture share
// one context.
SwsContext* PictureConverter::Scaler(const AVFrame& picture, std::int32_t sourceHeight, std::int32_t width, std::int32_t height,
                                     AVPixelFormat output, const std::string& file) {
  const auto source = static_cast<AVPixelFormat>(picture.format);
  if (!sws_isSupportedInput(source))
    throw MediaFailure(file, std::string("its pixel format ") + (av_get_pix_fmt_name(source) ? av_get_pix_fmt_name(source) : "(unknown)") +
                                 " cannot be converted");
  const Made wanted{picture.width, sourceHeight, width, height, source, output, StoredNumber(picture.colorspace),
                    StoredNumber(picture.color_range)};
  // Colour details are left out on purpose: a change in them updates the existing context below
  // instead of making a new one.
  const bool same = mScaler && mMade.sourceWidth == wanted.sourceWidth && mMade.sourceHeight == wanted.sourceHeight &&
                    mMade.width == wanted.width && mMade.height == wanted.height && mMade.source == wanted.source &&
                    mMade.output == wanted.output;
  if (!same) {
    mScaler.reset(sws_getContext(picture.width, sourceHeight, source, width, height, output, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!mScaler) throw MediaFailure(file, "its pictures cannot be scaled to " + std::to_string(width) + " x " + std::to_string(height));
    mMade = wanted;
    // Marks the new context's colour details as not yet set, so the next step applies them to YUV
    // pictures.
    mMade.colorspace = mMade.range = -1;
  }
  if (IsYuv(source) && (mMade.colorspace != wanted.colorspace || mMade.range != wanted.range)) {
    // Pictures that do not say: BT.709 from 720 lines up, BT.601 below.
    int colorspace = wanted.colorspace;
    // Goes by the whole picture's height, not sourceHeight: a field of a 1080-line picture has 540
    // lines but still gets BT.709.
    if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
      colorspace = picture.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = wanted.range == AVCOL_RANGE_JPEG ? 1 : 0;
    // Output is full range; brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in
    // 16.16 fixed point, leaves the levels unadjusted.
    sws_setColorspaceDetails(mScaler.get(), sws_getCoefficients(colorspace), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    // Keeps the picture's own numbers, not the substituted ones, so that the next picture's raw
    // values compare equal.
    mMade.colorspace = wanted.colorspace;
    mMade.range = wanted.range;
  }
  return mScaler.get();
}

void PictureConverter::Convert(const AVFrame& picture, AVRational sampleAspect, const PictureTarget& target, const std::string& file) {
  if (picture.width <= 0 || picture.height <= 0) throw MediaFailure(file, "a picture has no size");
  const PictureLayout layout = LayOut(picture, sampleAspect, target);
  const auto source = static_cast<AVPixelFormat>(picture.format);
  const AVPixelFormat output = OutputFormat(target, source);
  const std::size_t bytesPerPixel = output == AV_PIX_FMT_BGRA64LE ? 8 : 4;

  // Straight into the frame, unless the rows go through a scratch image first: for
  // BGRF (converted to float) or for a picture that lands one line lower.
  const bool direct = !IsFloat(target) && !layout.shiftDown;
  std::uint8_t* pixels = target.pixels;
  std::size_t rowBytes = target.rowBytes;
  if (!direct) {
    rowBytes = std::size_t(target.width) * bytesPerPixel;
    mScratch.resize(rowBytes * std::size_t(target.height));
    pixels = mScratch.data();
  }
  // Needed for each picture: the scaler writes only inside the layout, and the scratch image still
  // holds the previous picture.
  FillBorders(pixels, rowBytes, target.width, target.height, layout, output, bytesPerPixel);

  std::uint8_t* origin = pixels + std::size_t(layout.y) * rowBytes + std::size_t(layout.x) * bytesPerPixel;
  if (!layout.byFields) {
    SwsContext* scaler = Scaler(picture, picture.height, layout.width, layout.height, output, file);
    std::uint8_t* destination[4] = {origin, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(rowBytes), 0, 0, 0};
    sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, destination, strides);
  } else {
    // Each field takes every second line by starting at its own first line and doubling the
    // stride, on both sides. A 1080-line picture shown 720 high is scaled as 540 to 360 lines,
    // twice. The last line of an odd height is left out.
    const std::int32_t fieldHeight = picture.height / 2;
    SwsContext* scaler = Scaler(picture, fieldHeight, layout.width, layout.height / 2, output, file);
    for (int field = 0; field < 2; ++field) {
      const std::uint8_t* sourcePlanes[4] = {};
      int sourceStrides[4] = {};
      for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
        sourcePlanes[plane] = picture.data[plane] + std::ptrdiff_t(field) * picture.linesize[plane];
        sourceStrides[plane] = 2 * picture.linesize[plane];
      }
      std::uint8_t* destination[4] = {origin + std::size_t(field) * rowBytes, nullptr, nullptr, nullptr};
      const int strides[4] = {static_cast<int>(2 * rowBytes), 0, 0, 0};
      sws_scale(scaler, sourcePlanes, sourceStrides, 0, fieldHeight, destination, strides);
    }
  }
  if (direct) return;
  // Moving the finished image down one line swaps which lines are even and odd, so each field
  // lands on lines of the other parity; row 0, left empty by this, becomes black.
  const std::int32_t firstRow = layout.shiftDown ? 1 : 0;
  if (layout.shiftDown) WriteBlackRow(target, 0);
  if (IsFloat(target)) {
    WriteFloatRows(pixels, rowBytes, output, target, firstRow);
    return;
  }
  // Copies only the pixels of each row, because the target's rows may be longer than the scratch
  // image's.
  for (std::int32_t y = 0; y + firstRow < target.height; ++y)
    std::memcpy(target.pixels + std::size_t(y + firstRow) * target.rowBytes, pixels + std::size_t(y) * rowBytes, rowBytes);
}

}  // namespace veyra::mediareader
