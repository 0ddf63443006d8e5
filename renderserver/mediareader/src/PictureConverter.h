#pragma once
// Writes a decoded picture into a renderer's frame with libswscale: scaled to fit the
// frame keeping the picture's display aspect (its size and pixel aspect against the
// frame's), centred, black (alpha 255) around it, in the frame's pixel format. A picture
// of the frame's size and pixel aspect is not scaled, so a format that converts without
// loss (8-bit RGB to BGRA or ARGB, and BGRF's byte / 255) arrives unchanged. Interlaced
// pictures are scaled field by field, and land one line lower when the frame's field
// dominance is the other one, so that each field keeps its time. Not thread-safe: one
// per decoder.
#include <cstdint>
#include <vector>

#include "ffmpegbase/FfmpegHandles.h"
#include "mediareader/MediaReader.h"

namespace veyra::mediareader {

// Where a picture lands in a frame.
struct PictureLayout {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool byFields = false;    // scaled field by field
  bool shiftDown = false;   // one line lower, for the other field dominance
};

// The layout of a `width` x `height` picture of pixel aspect `sampleAspect` (field order
// from `picture`) in `target`. Pure.
PictureLayout LayOut(const AVFrame& picture, AVRational sampleAspect, const PictureTarget& target);

class PictureConverter {
 public:
  // Throws MediaFailure (naming `file`) for a picture format libswscale cannot read.
  void Convert(const AVFrame& picture, AVRational sampleAspect, const PictureTarget& target, const std::string& file);

 private:
  SwsContext* Scaler(const AVFrame& picture, std::int32_t sourceHeight, std::int32_t width, std::int32_t height,
                     AVPixelFormat output, const std::string& file);

  ffmpegbase::ScalerHandle mScaler;
  // What mScaler was made for; its colour details are set again only when they change.
  struct Made {
    int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    AVPixelFormat source = AV_PIX_FMT_NONE, output = AV_PIX_FMT_NONE;
    int colorspace = -1, range = -1;
  } mMade;
  std::vector<std::uint8_t> mScratch;
};

}  // namespace veyra::mediareader
