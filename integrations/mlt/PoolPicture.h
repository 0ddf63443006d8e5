#pragma once
// One 8-bit RGBA picture (mlt_image_rgba: R, G, B, A bytes, rows without padding) in
// memory of MLT's pool, given back to the pool when the picture goes. Neither copied nor
// moved (it is shared by reference); its pixels may be read from any thread once written.
#include <cstddef>
#include <cstdint>

namespace veyramlt {

class PoolPicture {
 public:
  // Takes width x height x 4 bytes from the pool; throws std::bad_alloc when it has none.
  PoolPicture(std::int32_t width, std::int32_t height);
  ~PoolPicture();
  PoolPicture(const PoolPicture&) = delete;
  PoolPicture& operator=(const PoolPicture&) = delete;

  std::int32_t Width() const { return mWidth; }
  std::int32_t Height() const { return mHeight; }
  std::size_t Stride() const { return std::size_t(mWidth) * 4; }
  std::size_t Size() const { return Stride() * std::size_t(mHeight); }
  std::uint8_t* Pixels() const { return mPixels; }

 private:
  std::uint8_t* mPixels = nullptr;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
};

}  // namespace veyramlt
