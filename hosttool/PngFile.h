#pragma once
// Writing pictures as PNG files (libpng).
// Thread-safe: calls on different files may run at once.
#include <string>

#include "OutputFile.h"
#include "RgbaImage.h"

namespace veyrahost {

// Writes the picture as an 8-bit RGBA PNG file, under a temporary name until it is
// complete (OutputFile), then replacing the file. Throws HostError (0xa00f0001) naming
// the path and libpng's reason when it cannot; nothing is left behind then.
void WritePngFile(const std::string& path, const RgbaImage& image);
// The same into the file's temporary name, leaving its Commit to the caller.
void WritePng(OutputFile& file, const RgbaImage& image);

}  // namespace veyrahost
