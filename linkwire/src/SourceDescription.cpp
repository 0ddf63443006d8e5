/*
 * Converts a source description to a variant object for a link message and back. ToVariant writes
 * each value under a fixed key, and FromVariant reads the same keys, so a change to one needs the
 * matching change in the other. Times, identifiers, pixel formats, channel layouts and asset
 * requests go through the shared converters of Values. The reader insists on the identifier alone;
 * several other members may be absent and then keep the defaults of a new description.
 */
#include "linkwire/SourceDescription.h"

#include <stdexcept>

#include "linkwire/Values.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra::wire {

namespace ns = nuvcore::serialization;
using nuvcore::utility::UTF16to8;
using nuvcore::utility::UTF16String;
using nuvcore::utility::View;

namespace {

// Variants hold UTF-8 while the description holds UTF-16, so text is converted on the way out.
ns::Variant Text(const UTF16String& text) { return ns::MakeText(std::u8string_view(View(UTF16to8(View(text))))); }

// An absent time reads as 0, but one that is present and malformed still throws from
// RationalFromVariant.
nuvmediatypes::RatioTime TimeMember(const ns::Variant& object, std::u8string_view key) {
  const ns::Variant* member = ns::FindInObject(object, key);
  return member ? RationalFromVariant(*member) : nuvmediatypes::RatioTime(0);
}

}  // namespace

ns::Variant SourceDescription::ToVariant() const {
  const ns::Variant o = ns::MakeObject();
  ns::AddToObject(o, u8"id", GuidToVariant(id));
  ns::AddToObject(o, u8"name", Text(name));
  ns::AddToObject(o, u8"duration", RationalToVariant(duration));
  ns::AddToObject(o, u8"start", RationalToVariant(start));
  ns::AddToObject(o, u8"workIn", RationalToVariant(workIn));
  ns::AddToObject(o, u8"workOut", RationalToVariant(workOut));
  ns::AddToObject(o, u8"tickCount", RationalToVariant(tickCount));
  // The key says ticks per frame because that is the unit of the number FrameRate::Get returns;
  // FromVariant hands the same number back to FrameRate's constructor.
  ns::AddToObject(o, u8"ticksPerFrame", ns::MakeInt(frameRate.Get()));
  const ns::Variant rect = ns::MakeArray();
  // The order x, y, width, height is the only thing that tells the four numbers apart, and
  // FromVariant reads them by index.
  for (const std::int32_t v : {frame.x, frame.y, frame.width, frame.height}) ns::AppendToArray(rect, ns::MakeInt(v));
  ns::AddToObject(o, u8"frame", rect);
  const ns::Variant par = ns::MakeArray();
  // Numerator first, then denominator: a ratio of 4/3 travels as [4, 3].
  ns::AppendToArray(par, ns::MakeInt(pixelAspectRatio.numerator));
  ns::AppendToArray(par, ns::MakeInt(pixelAspectRatio.denominator));
  ns::AddToObject(o, u8"pixelAspectRatio", par);
  ns::AddToObject(o, u8"fieldType", ns::MakeInt(fieldType));
  ns::AddToObject(o, u8"nativeFieldType", ns::MakeInt(nativeFieldType));
  const ns::Variant formats = ns::MakeArray();
  // List order is kept, since the reader appends the formats one by one in the order it meets
  // them.
  for (const auto& format : nativePixelFormats) ns::AppendToArray(formats, PixelFormatToVariant(format));
  ns::AddToObject(o, u8"pixelFormats", formats);
  ns::AddToObject(o, u8"dropFrame", ns::MakeBool(dropFrame));
  ns::AddToObject(o, u8"hasAudio", ns::MakeBool(hasAudio));
  ns::AddToObject(o, u8"channels", LayoutToVariant(channelLayout));
  ns::AddToObject(o, u8"ticksPerSample", ns::MakeInt(sampleRate.Get()));
  const ns::Variant matte = ns::MakeArray();
  // Widening a float to double is exact, so the reader's cast back to float gives the same value.
  for (const float c : alphaMatte) ns::AppendToArray(matte, ns::MakeDouble(c));
  ns::AddToObject(o, u8"alphaMatte", matte);
  ns::AddToObject(o, u8"parentProject", Text(parentProjectPath));
  // The info members sit in an object of their own, so their keys cannot collide with those of the
  // description.
  const ns::Variant i = ns::MakeObject();
  ns::AddToObject(i, u8"projectFile", Text(info.projectFile.FullPath()));
  ns::AddToObject(i, u8"asset", AssetRequestToVariant(info.assetRequest));
  ns::AddToObject(i, u8"application", Text(info.application));
  ns::AddToObject(i, u8"description", Text(info.description));
  ns::AddToObject(i, u8"sourceID", GuidToVariant(info.sourceID));
  ns::AddToObject(i, u8"sourceName", Text(info.sourceName));
  ns::AddToObject(i, u8"kind", Text(info.kind));
  ns::AddToObject(o, u8"info", i);
  ns::AddToObject(o, u8"contentState", GuidToVariant(contentState));
  return o;
}

SourceDescription SourceDescription::FromVariant(const ns::Variant& o) {
  SourceDescription d;
  const ns::Variant* id = ns::FindInObject(o, u8"id");
  // Without an identifier the description could not be tied to a source, so this is an error and
  // not a default.
  if (!id) throw std::invalid_argument("link message: source description without an identifier");
  d.id = GuidFromVariant(*id);
  d.name = ns::GetTextInObject(o, u8"name");
  d.duration = TimeMember(o, u8"duration");
  d.start = TimeMember(o, u8"start");
  d.workIn = TimeMember(o, u8"workIn");
  d.workOut = TimeMember(o, u8"workOut");
  d.tickCount = TimeMember(o, u8"tickCount");
  d.frameRate = nuvmediatypes::FrameRate(ns::GetIntegerInObject<std::int64_t>(o, u8"ticksPerFrame"));
  const auto& rect = ns::GetArrayInObject(o, u8"frame");
  // A rectangle is taken whole or not at all: with three or five numbers the default frame stays,
  // rather than one mixed from sent and default values.
  if (rect.size() == 4)
    d.frame = {ns::GetInteger<std::int32_t>(rect[0]), ns::GetInteger<std::int32_t>(rect[1]), ns::GetInteger<std::int32_t>(rect[2]),
               ns::GetInteger<std::int32_t>(rect[3])};
  const auto& par = ns::GetArrayInObject(o, u8"pixelAspectRatio");
  // The same rule holds for the ratio, which needs exactly two numbers.
  if (par.size() == 2) d.pixelAspectRatio = {ns::GetInteger<std::int32_t>(par[0]), ns::GetInteger<std::int32_t>(par[1])};
  d.fieldType = static_cast<nuvmediatypes::FieldType>(ns::GetIntegerInObject<std::int32_t>(o, u8"fieldType"));
  d.nativeFieldType = static_cast<nuvmediatypes::FieldType>(ns::GetIntegerInObject<std::int32_t>(o, u8"nativeFieldType"));
  for (const auto& format : ns::GetArrayInObject(o, u8"pixelFormats")) d.nativePixelFormats.push_back(PixelFormatFromVariant(format));
  d.dropFrame = ns::GetBoolInObject(o, u8"dropFrame");
  d.hasAudio = ns::GetBoolInObject(o, u8"hasAudio");
  // The lookup separates an absent layout, which keeps the default, from an empty list, which sets
  // an empty layout.
  if (const ns::Variant* channels = ns::FindInObject(o, u8"channels")) d.channelLayout = LayoutFromVariant(*channels);
  d.sampleRate = nuvmediatypes::FrameRate(ns::GetIntegerInObject<std::int64_t>(o, u8"ticksPerSample"));
  const auto& matte = ns::GetArrayInObject(o, u8"alphaMatte");
  // Reads at most three components: an array of two sets the first two and leaves the third at its
  // default, and numbers after the third are ignored.
  for (std::size_t c = 0; c < 3 && c < matte.size(); ++c) d.alphaMatte[c] = static_cast<float>(ns::GetNumber(matte[c]));
  d.parentProjectPath = ns::GetTextInObject(o, u8"parentProject");
  const ns::Variant i = ns::GetObjectInObject(o, u8"info");
  d.info.projectFile = nuvcore::filesupport::File(ns::GetTextInObject(i, u8"projectFile"));
  // AssetRequestFromVariant can throw, for example on a location that is too long, and that error
  // ends the whole read.
  if (const ns::Variant* asset = ns::FindInObject(i, u8"asset")) d.info.assetRequest = AssetRequestFromVariant(*asset);
  d.info.application = ns::GetTextInObject(i, u8"application");
  d.info.description = ns::GetTextInObject(i, u8"description");
  // Unlike the description's own identifier, this one may be absent; a malformed one still throws.
  if (const ns::Variant* id = ns::FindInObject(i, u8"sourceID")) d.info.sourceID = GuidFromVariant(*id);
  d.info.sourceName = ns::GetTextInObject(i, u8"sourceName");
  d.info.kind = ns::GetTextInObject(i, u8"kind");
  // An absent state keeps the default one, so a message without this key can still be read.
  if (const ns::Variant* state = ns::FindInObject(o, u8"contentState")) d.contentState = GuidFromVariant(*state);
  return d;
}

}  // namespace veyra::wire
