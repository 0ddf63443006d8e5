/*
 * Encodes an RgbaImage through libpng's simplified API into an OutputFile's temporary file. When
 * WritePng throws, WritePngFile never reaches Commit and the OutputFile's destructor removes the
 * partial file.
 */
#include "PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "HostError.h"
#include "OutputFile.h"

namespace veyrahost {

void WritePngFile(const std::string& path, const RgbaImage& image) {
  OutputFile file(path);
  WritePng(file, image);
  file.Commit();
}

void WritePng(OutputFile& file, const RgbaImage& image) {
  const std::string path = file.Path().string();
  if (image.width <= 0 || image.height <= 0)
    throw HostError(Zyl::kResult_Failure, "An empty picture cannot be written to " + path + ".");
  png_image description;
  // libpng expects the structure zeroed, with only the version and the picture's description
  // filled in.
  std::memset(&description, 0, sizeof description);
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(image.width);
  description.height = static_cast<png_uint_32>(image.height);
  description.format = PNG_FORMAT_RGBA;
  // Cleared so that an older error is not reported as this write's reason.
  errno = 0;
  // A row stride of 0 means rows without padding: 1920 pixels take 7680 bytes.
  const int written =
      png_image_write_to_file(&description, file.TemporaryPath().c_str(), 0, image.pixels.data(), 0, nullptr);
  const int error = errno;
  std::string reason = description.message;
  png_image_free(&description);
  // libpng says "Write Error" for a failed write; the system says why (a full disk).
  if (!written && error != 0 && reason.find(std::strerror(error)) == std::string::npos)
    reason += " (" + std::string(std::strerror(error)) + ")";
  if (!written) throw HostError(Zyl::kResult_Failure, "Could not write " + path + ": " + reason + ".");
}

}  // namespace veyrahost
