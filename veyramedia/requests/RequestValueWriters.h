#pragma once
// How values travel in a named request's argument array. Pure functions, any thread.
//   file          text: the file's full path as UTF-8
//   identifier    text: the GUID's 36-character form
//   flag          bool
//   time          {"ticks": signed 64-bit tick count}
//   pixel format  {"fourcc": unsigned, "properties": unsigned} (each the 32-bit field)
#include "nuvcore/filesupport/File.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace VeyraMedia {

nuvcore::serialization::Variant WriteFile(const nuvcore::filesupport::File& file);
nuvcore::serialization::Variant WriteIdentifier(const nuvcore::utility::Guid& id);
nuvcore::serialization::Variant WriteFlag(bool flag);
nuvcore::serialization::Variant WriteTime(nuvmediatypes::TickTime time);
nuvcore::serialization::Variant WritePixelFormat(const nuvmediatypes::PixelFormat& format);

}  // namespace VeyraMedia
