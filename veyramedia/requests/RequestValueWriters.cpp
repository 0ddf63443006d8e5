/*
 * Turns host values into Variants for a request's arguments: single texts or a bool for simple
 * values, small objects for times and pixel formats.
 */
#include "requests/RequestValueWriters.h"

namespace VeyraMedia {

namespace ns = nuvcore::serialization;

ns::Variant WriteFile(const nuvcore::filesupport::File& file) {
  return ns::MakeText(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(file.FullPath()))));
}

ns::Variant WriteIdentifier(const nuvcore::utility::Guid& id) { return ns::MakeText(nuvcore::utility::View(id.AsUTF8String())); }

ns::Variant WriteFlag(bool flag) { return ns::MakeBool(flag); }

ns::Variant WriteTime(nuvmediatypes::TickTime time) {
  const ns::Variant object = ns::MakeObject();
  // The count stays signed, so a time before zero survives; a zero time is still written out, not
  // left absent.
  ns::AddToObject(object, u8"ticks", ns::MakeInt(time.Get()));
  return object;
}

ns::Variant WritePixelFormat(const nuvmediatypes::PixelFormat& format) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"fourcc", ns::MakeUInt(format.fourcc));
  ns::AddToObject(object, u8"properties", ns::MakeUInt(format.properties));
  return object;
}

}  // namespace VeyraMedia
