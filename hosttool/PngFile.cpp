/*
 * Writes an RGBA picture through libpng's simplified API, which reports failure by return value
 * and message and so needs no setjmp handling.
 */
#include "PngFile.h"

#include <png.h>

#include <cstring>

#include "HostError.h"

namespace veyrahost {

void WritePngFile(const std::string& path, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0)
    throw HostError(Zyl::kResult_Failure, "An empty picture cannot be written to " + path + ".");
  png_image description;
  // libpng requires the unused fields, its opaque pointer among them, to be zero before the call.
  std::memset(&description, 0, sizeof description);
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(image.width);
  description.height = static_cast<png_uint_32>(image.height);
  description.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means rows packed without padding, so pixels must hold width * height * 4
  // bytes. The null is the colour map, which RGBA does not use.
  const int written = png_image_write_to_file(&description, path.c_str(), 0, image.pixels.data(), 0, nullptr);
  const std::string reason = description.message;
  png_image_free(&description);
  if (!written) throw HostError(Zyl::kResult_Failure, "Could not write " + path + ": " + reason + ".");
}

}  // namespace veyrahost
