/*
 * Holds a picture's pixels in a block of MLT's pool from construction to destruction.
 */
#include "PoolPicture.h"

#include <framework/mlt.h>

#include <cstdint>
#include <new>

namespace veyramlt {

PoolPicture::PoolPicture(std::int32_t width, std::int32_t height) : mWidth(width), mHeight(height) {
  // The sides are checked before Size(), which would turn negative ones into huge unsigned values;
  // the pool takes an int.
  if (width <= 0 || height <= 0 || Size() > std::size_t(INT32_MAX)) throw std::bad_alloc();
  mPixels = static_cast<std::uint8_t*>(mlt_pool_alloc(static_cast<int>(Size())));
  if (!mPixels) throw std::bad_alloc();
}

PoolPicture::~PoolPicture() {
  if (mPixels) mlt_pool_release(mPixels);
}

}  // namespace veyramlt
