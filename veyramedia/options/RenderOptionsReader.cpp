/*
 * Turns the JSON text of render options back into a veyra::VitrelRenderOptions. The text is
 * parsed, an optional outer object is taken off, the application name is checked, and then the
 * fields are read as far as the stored version goes. The result is built apart and assigned last,
 * so a read that throws leaves the caller's options as they were.
 */
#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "VeyraMedia/PreferencesExports.h"
#include "nuvcore/serialization/Readers.h"

namespace VeyraMedia {
namespace {

namespace ser = nuvcore::serialization;
using nuvcore::utility::UTF16String;

// Narrows to float; magnitudes beyond float's range become infinities of their sign.
float ToFloat(double value) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Casting a finite double outside float's range is undefined in C++, so it is caught here: 1e39
  // gives infinity and -1e39 minus infinity. NaN and infinities fail the isfinite test and go
  // through the plain cast.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
    return value < 0 ? -kInfinity : kInfinity;
  return static_cast<float>(value);
}

veyra::CapsuleParamValue ReadCapsuleValue(const ser::Variant& object) {
  const auto type = ser::GetIntegerInObject<std::uint32_t>(object, u8"capValueType");
  switch (type) {
    case veyra::CapsuleParamValue::kTypeText:
      return {type, ser::GetTextInObject(object, u8"capValueValue")};
    case veyra::CapsuleParamValue::kTypeFloat:
      return {type, ToFloat(ser::GetNumberInObject(object, u8"capValueValue"))};
    // Other types keep their number but get an empty text, and their value member is not read.
    default:
      return {type, UTF16String{}};
  }
}

boost::shared_ptr<veyra::CapsuleParamValues> ReadCapsuleValues(const ser::Variant& options) {
  auto values = boost::make_shared<veyra::CapsuleParamValues>();
  // The entries lie two levels down: the capsule object holds an array whose elements are pairs of
  // a parameter name and an object with type and value.
  const auto capsule = ser::GetObjectInObject(options, u8"capsuleparamvalues");
  for (const auto& entry : ser::GetArrayInObject(capsule, u8"capParamValues")) {
    const auto [name, value] = ser::GetPair(entry);
    const nuvcore::utility::ImmutableString parameterName(nuvcore::utility::View(ser::GetText(name)));
    values->Add(parameterName, ReadCapsuleValue(value));
  }
  return values;
}

std::vector<std::uint8_t> ReadArtisanOptions(const ser::Variant& options) {
  std::vector<std::uint8_t> bytes;
  for (const auto& element : ser::GetArrayInObject(options, u8"flatArtisanOptions"))
    bytes.push_back(ser::GetInteger<std::uint8_t>(element));
  return bytes;
}

veyra::VitrelRenderOptions ReadOptions(const ser::Variant& document) {
  // The options may stand inside a wrapper object or be the document itself; both forms are read
  // alike from here on.
  const ser::Variant* wrapped = ser::FindInObject(document, u8"SerializerWrappedObject");
  const ser::Variant& options = wrapped ? *wrapped : document;

  veyra::VitrelRenderOptions result;
  // Options written for another application are no error: they yield defaults, which the entry
  // point then assigns over the caller's options.
  if (ser::GetTextInObject(options, u8"applicationID") != u"Vitrel") return result;
  const auto version = ser::GetIntegerInObject<std::int32_t>(options, u8"version");
  // Each version adds one field to those before it, so the tests build on each other. Version 2
  // reads the guide layers flag and the Artisan bytes, and leaves quality and capsule values at
  // their defaults.
  if (version >= 1) result.renderGuideLayers = ser::GetBoolInObject(options, u8"renderguidelayers");
  if (version >= 2) result.SetFlatArtisanOptions(ReadArtisanOptions(options));
  if (version >= 3) result.artisanQuality = ser::GetIntegerInObject<std::uint32_t>(options, u8"artisanQuality");
  if (version >= 4) result.SetCapsuleParamValues(ReadCapsuleValues(options));
  return result;
}

ser::Variant Parse(const UTF16String& text) {
  try {
    return ser::JSONParse(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(text))));
  } catch (const std::invalid_argument&) {
    // Unreadable text fails like a document of the wrong shape, with one exception type.
    throw ser::BadCast();
  }
}

}  // namespace

void ApplicationSpecificRenderOptionsToVitrelRenderOptions(const UTF16String optionsText,
                                                           veyra::VitrelRenderOptions& options) {
  // Empty text counts as nothing stored: the caller's options stay, where the parser would be
  // handed no document.
  if (optionsText.empty()) return;
  options = ReadOptions(Parse(optionsText));
}

}  // namespace VeyraMedia
