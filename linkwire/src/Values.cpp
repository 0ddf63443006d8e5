/*
 * Converts the link's value types to variants and back, in pairs that share their keys. Small
 * converters for times, identifiers, pixel formats and channel layouts serve the larger ones for
 * render options and asset requests. Readers raise std::invalid_argument for a bad time, a
 * malformed identifier or an overlong location, and a larger reader lets such an error pass to its
 * caller.
 */
#include "linkwire/Values.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "nuvcore/serialization/Readers.h"

namespace veyra::wire {

namespace ns = nuvcore::serialization;
using nuvcore::utility::ToStdString;

// Numerator and denominator travel as separate integers, so a time such as 1001/30000 arrives
// exact, without rounding to a decimal.
ns::Variant RationalToVariant(const nuvmediatypes::RatioTime& value) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"n", ns::MakeInt(value.numerator()));
  ns::AddToObject(object, u8"d", ns::MakeInt(value.denominator()));
  return object;
}

nuvmediatypes::RatioTime RationalFromVariant(const ns::Variant& node) {
  const auto numerator = ns::GetIntegerInObject<std::int64_t>(node, u8"n");
  // An absent denominator counts as 1, so an object with only n = 5 reads as 5/1.
  const auto denominator = ns::GetIntegerInObject<std::int64_t>(node, u8"d", 1);
  const auto time = nuvmediatypes::MakeRatioTime(numerator, denominator);
  // MakeRatioTime returns an empty result for a pair it does not accept, so a zero denominator
  // from a message ends here as an error and not in later arithmetic.
  if (!time)
    throw std::invalid_argument("link message: " + std::to_string(numerator) + "/" + std::to_string(denominator) +
                                " is not a time (the denominator must be more than 0, the numerator more than INT64_MIN)");
  return *time;
}

ns::Variant GuidToVariant(const nuvcore::utility::Guid& id) { return ns::MakeText(id.AsStdString()); }

// A text that does not parse throws, so a caller cannot mistake it for an absent identifier;
// callers with an optional identifier look for the key first.
nuvcore::utility::Guid GuidFromVariant(const ns::Variant& node) {
  const auto parsed = nuvcore::utility::Guid::Parse(ToStdString(nuvcore::utility::View(ns::GetUTF8Text(node))));
  if (!parsed) throw std::invalid_argument("link message: malformed identifier");
  return *parsed;
}

ns::Variant PixelFormatToVariant(const nuvmediatypes::PixelFormat& format) {
  const ns::Variant object = ns::MakeObject();
  // Both numbers are written unsigned; the pair identifies a format, and the reader restores them
  // together.
  ns::AddToObject(object, u8"fourcc", ns::MakeUInt(format.fourcc));
  ns::AddToObject(object, u8"properties", ns::MakeUInt(format.properties));
  return object;
}

nuvmediatypes::PixelFormat PixelFormatFromVariant(const ns::Variant& node) {
  const auto fields = ns::GetPixelFormat(node);
  return {fields.fourcc, fields.properties};
}

// A layout becomes a plain array of channel labels. Position carries the channel order, so neither
// side may sort it or drop repeats.
ns::Variant LayoutToVariant(const nuvmediatypes::AudioChannelLayout& layout) {
  const ns::Variant array = ns::MakeArray();
  for (const auto& channel : layout) ns::AppendToArray(array, ns::MakeUInt(channel.label));
  return array;
}

nuvmediatypes::AudioChannelLayout LayoutFromVariant(const ns::Variant& node) {
  nuvmediatypes::AudioChannelLayout layout;
  // Each number becomes one channel, so an empty array gives an empty layout.
  for (const auto& label : ns::GetArray(node)) layout.push_back({ns::GetInteger<std::uint32_t>(label)});
  return layout;
}

ns::Variant VideoOptionsToVariant(const VideoRenderOptions& options) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"quality", ns::MakeInt(options.GetRenderQuality()));
  ns::AddToObject(object, u8"fieldType", ns::MakeInt(options.GetFieldType()));
  const ns::Variant formats = ns::MakeArray();
  // Formats are written in the order the options list them, and VideoOptionsFromVariant rebuilds
  // the same order.
  for (const auto& format : options.GetPixelFormats()) ns::AppendToArray(formats, PixelFormatToVariant(format));
  ns::AddToObject(object, u8"pixelFormats", formats);
  // GetBounds gives width first, then height; SetBounds in the reader takes them in that order.
  const auto [width, height] = options.GetBounds();
  ns::AddToObject(object, u8"width", ns::MakeInt(width));
  ns::AddToObject(object, u8"height", ns::MakeInt(height));
  ns::AddToObject(object, u8"usePreviewFiles", ns::MakeBool(options.GetUsePreviewFiles()));
  ns::AddToObject(object, u8"appSpecific",
                  ns::MakeText(std::u8string_view(nuvcore::utility::View(
                      nuvcore::utility::UTF16to8(nuvcore::utility::View(options.GetAppSpecificRenderOptionsJSONString()))))));
  return object;
}

VideoRenderOptions VideoOptionsFromVariant(const ns::Variant& node) {
  VideoRenderOptions options;
  options.SetRenderQuality(static_cast<nuvmediatypes::RenderQuality>(ns::GetIntegerInObject<std::int32_t>(node, u8"quality")));
  options.SetFieldType(static_cast<nuvmediatypes::FieldType>(ns::GetIntegerInObject<std::int32_t>(node, u8"fieldType")));
  // The list is built completely before it is handed over, so a format that throws leaves no
  // partly filled options with the caller.
  std::vector<nuvmediatypes::PixelFormat> formats;
  for (const auto& format : ns::GetArrayInObject(node, u8"pixelFormats")) formats.push_back(PixelFormatFromVariant(format));
  options.SetPixelFormats(std::move(formats));
  options.SetBounds(ns::GetIntegerInObject<std::int32_t>(node, u8"width"), ns::GetIntegerInObject<std::int32_t>(node, u8"height"));
  options.SetUsePreviewFiles(ns::GetBoolInObject(node, u8"usePreviewFiles"));
  options.SetAppSpecificRenderOptionsJSONString(ns::GetTextInObject(node, u8"appSpecific"));
  return options;
}

ns::Variant AudioOptionsToVariant(const AudioRenderOptions& options) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"layout", LayoutToVariant(options.GetAudioChannelLayout()));
  // The rate travels as the integer from Get, and the reader builds a FrameRate from that integer,
  // so no division or rounding takes place.
  ns::AddToObject(object, u8"ticksPerSample", ns::MakeInt(options.GetSampleRate().Get()));
  return object;
}

AudioRenderOptions AudioOptionsFromVariant(const ns::Variant& node) {
  AudioRenderOptions options;
  // An absent layout keeps the default of AudioRenderOptions, while an empty array replaces it
  // with an empty layout.
  if (const ns::Variant* layout = ns::FindInObject(node, u8"layout")) options.SetAudioChannelLayout(LayoutFromVariant(*layout));
  options.SetSampleRate(nuvmediatypes::FrameRate(ns::GetIntegerInObject<std::int64_t>(node, u8"ticksPerSample")));
  return options;
}

ns::Variant AssetRequestToVariant(const UbiqaAssetRequestInfo& request) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"version", ns::MakeUInt(request.version));
  ns::AddToObject(object, u8"flags", ns::MakeUInt(request.flags));
  ns::AddToObject(object, u8"assetID", GuidToVariant(request.assetID));
  ns::AddToObject(object, u8"collectionID", GuidToVariant(request.collectionID));
  // Location stops at the first zero byte, so the padding of the fixed array stays out of the
  // message.
  ns::AddToObject(object, u8"location", ns::MakeText(request.Location()));
  ns::AddToObject(object, u8"revision", ns::MakeInt(request.revision));
  return object;
}

UbiqaAssetRequestInfo AssetRequestFromVariant(const ns::Variant& node) {
  UbiqaAssetRequestInfo request;
  request.version = ns::GetIntegerInObject<std::uint32_t>(node, u8"version");
  request.flags = ns::GetIntegerInObject<std::uint32_t>(node, u8"flags");
  // Either identifier may be absent and then keeps its default, but a malformed one throws.
  if (const ns::Variant* id = ns::FindInObject(node, u8"assetID")) request.assetID = GuidFromVariant(*id);
  if (const ns::Variant* id = ns::FindInObject(node, u8"collectionID")) request.collectionID = GuidFromVariant(*id);
  const std::string location = ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(node, u8"location")));
  // The limit must be checked before the copy into the fixed array. A location of exactly
  // kLocationBytes is refused too, because one byte is kept for the terminating zero.
  if (location.size() >= UbiqaAssetRequestInfo::kLocationBytes) throw std::invalid_argument("link message: asset location too long");
  std::memcpy(request.location, location.data(), location.size());
  // Read as a signed 64-bit number, the type that UbiqaAssetRequestInfo::Make takes for a
  // revision.
  request.revision = ns::GetIntegerInObject<std::int64_t>(node, u8"revision");
  return request;
}

}  // namespace veyra::wire
