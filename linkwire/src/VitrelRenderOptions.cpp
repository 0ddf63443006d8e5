/*
 * Writes render options as a JSON document, reads them back and compares them. AsString puts the
 * options inside a wrapper object together with an application identifier and a version;
 * FromString checks the identifier and reads as many members as the version promises. Capsule
 * parameters are a set of named values, written as an array of name and value pairs. Wrong types
 * and invalid content in a document give an empty result and not an exception.
 */
#include "linkwire/VitrelRenderOptions.h"

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "nuvcore/serialization/Readers.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra {
namespace {

namespace ser = nuvcore::serialization;
using nuvcore::utility::UTF16String;

// A null set and an empty one count as equal. Writing turns null into an empty array, which reads
// back as a non-null empty set, so a plain pointer test would make options differ from their own
// copy.
bool SameCapsuleValues(const boost::shared_ptr<CapsuleParamValues>& a, const boost::shared_ptr<CapsuleParamValues>& b) {
  const bool aEmpty = !a || a->IsEmpty();
  const bool bEmpty = !b || b->IsEmpty();
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  return *a == *b;
}

// JSON has no infinities or NaN. An infinity is written as the largest double of its
// sign, which a reader narrows back to the float infinity; NaN is written as 0.
double JSONNumber(float value) {
  // NaN therefore does not survive a round trip: it comes back as 0.
  if (std::isnan(value)) return 0.0;
  if (std::isinf(value)) return value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return value;
}

// The value is written as its type number says, since that is how it is read: type 0
// a text, type 1 a number, and a value that holds the other kind writes the empty value
// of its type. Other types have no value in the document.
ser::Variant CapsuleValueObject(const CapsuleParamValue& value) {
  auto object = ser::MakeObject();
  ser::AddToObject(object, u8"capValueType", ser::MakeUInt(value.type));
  if (value.type == CapsuleParamValue::kTypeText) {
    // get_if gives null when the value holds the other kind, which is how a mismatch between type
    // number and content becomes an empty text.
    const auto* text = std::get_if<UTF16String>(&value.value);
    const nuvcore::utility::UTF8String utf8 = text ? nuvcore::utility::UTF16to8(*text) : nuvcore::utility::UTF8String();
    ser::AddToObject(object, u8"capValueValue", ser::MakeText(nuvcore::utility::View(utf8)));
  } else if (value.type == CapsuleParamValue::kTypeFloat) {
    const auto* number = std::get_if<float>(&value.value);
    ser::AddToObject(object, u8"capValueValue", ser::MakeDouble(number ? JSONNumber(*number) : 0.0));
  }
  return object;
}

ser::Variant CapsuleValuesObject(const boost::shared_ptr<CapsuleParamValues>& values) {
  auto pairs = ser::MakeArray();
  // A null set still writes capParamValues, as an empty array, so the key is present either way.
  if (values) {
    for (const auto& [name, value] : values->GetValues()) {
      auto pair = ser::MakeArray();
      ser::AppendToArray(pair, ser::MakeText(name.ToStdString()));
      ser::AppendToArray(pair, CapsuleValueObject(value));
      ser::AppendToArray(pairs, pair);
    }
  }
  auto object = ser::MakeObject();
  ser::AddToObject(object, u8"capParamValues", pairs);
  return object;
}

// Narrows to float; magnitudes beyond float's range become infinities of their sign.
float ToFloat(double value) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Converting a finite double beyond float's range is undefined in C++, so it is handled before
  // the cast: 1e39 becomes infinity and -1e39 negative infinity. Infinities and NaN pass to the
  // cast, which keeps them.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return value < 0 ? -kInfinity : kInfinity;
  return static_cast<float>(value);
}

CapsuleParamValue ReadCapsuleValue(const ser::Variant& object) {
  const auto type = ser::GetIntegerInObject<std::uint32_t>(object, u8"capValueType");
  if (type == CapsuleParamValue::kTypeText) return {type, ser::GetTextInObject(object, u8"capValueValue")};
  if (type == CapsuleParamValue::kTypeFloat) return {type, ToFloat(ser::GetNumberInObject(object, u8"capValueValue"))};
  // An unknown type keeps its number and gets an empty text, so the entry is not lost when the
  // document is read and written again.
  return {type, UTF16String{}};
}

boost::shared_ptr<CapsuleParamValues> ReadCapsuleValues(const ser::Variant& options) {
  // The set is made before any lookup, so the result is never null, even for an empty array.
  auto values = boost::make_shared<CapsuleParamValues>();
  const auto capsule = ser::GetObjectInObject(options, u8"capsuleparamvalues");
  for (const auto& entry : ser::GetArrayInObject(capsule, u8"capParamValues")) {
    const auto [name, value] = ser::GetPair(entry);
    // Add does not overwrite, so when a document repeats a name the first entry wins.
    values->Add(nuvcore::utility::ImmutableString(nuvcore::utility::View(ser::GetText(name))), ReadCapsuleValue(value));
  }
  return values;
}

}  // namespace

// Reads a document with or without the wrapper. An application identifier other than
// kApplicationID gives nullopt before any option is read.
std::optional<VitrelRenderOptions> VitrelRenderOptions::FromString(std::string_view documentUTF8) {
  try {
    const ser::Variant document = ser::JSONParse(documentUTF8);
    const ser::Variant* wrapped = ser::FindInObject(document, u8"SerializerWrappedObject");
    const ser::Variant& options = wrapped ? *wrapped : document;
    if (ser::GetTextInObject(options, u8"applicationID") != nuvcore::utility::ToUTF16(kApplicationID)) return std::nullopt;
    VitrelRenderOptions result;
    // Versions build on each other: a document of version 2 supplies the guide-layer flag and the
    // artisan bytes, while quality and capsule values keep their defaults. A version above 4 is
    // read like version 4.
    const auto version = ser::GetIntegerInObject<std::int32_t>(options, u8"version");
    if (version >= 1) result.renderGuideLayers = ser::GetBoolInObject(options, u8"renderguidelayers");
    if (version >= 2) {
      std::vector<std::uint8_t> bytes;
      // Each array element stands for one byte, matching the loop in AsString that writes one
      // number per byte.
      for (const auto& element : ser::GetArrayInObject(options, u8"flatArtisanOptions")) bytes.push_back(ser::GetInteger<std::uint8_t>(element));
      result.SetFlatArtisanOptions(std::move(bytes));
    }
    if (version >= 3) result.artisanQuality = ser::GetIntegerInObject<std::uint32_t>(options, u8"artisanQuality");
    if (version >= 4) result.SetCapsuleParamValues(ReadCapsuleValues(options));
    return result;
  } catch (const boost::bad_any_cast&) {
    // A member holding another type than the one asked for makes the whole document unusable;
    // partly read options are dropped.
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Returns false when the name is already there and leaves the stored value as it was.
bool CapsuleParamValues::Add(const nuvcore::utility::ImmutableString& name, CapsuleParamValue value) {
  return mValues.emplace(name, std::move(value)).second;
}

// Gives null for an unknown name; otherwise the pointer refers to the value inside the set, which
// keeps ownership.
const CapsuleParamValue* CapsuleParamValues::Find(const nuvcore::utility::ImmutableString& name) const {
  const auto it = mValues.find(name);
  return it == mValues.end() ? nullptr : &it->second;
}

UTF16String VitrelRenderOptions::AsString() const {
  auto artisan = ser::MakeArray();
  for (const std::uint8_t byte : mFlatArtisanOptions) ser::AppendToArray(artisan, ser::MakeUInt(byte));

  auto options = ser::MakeObject();
  ser::AddToObject(options, u8"applicationID", ser::MakeText(std::string_view(kApplicationID)));
  // This number tells FromString which members to expect, so it has to agree with the members
  // written below.
  ser::AddToObject(options, u8"version", ser::MakeUInt(kVersion));
  ser::AddToObject(options, u8"renderguidelayers", ser::MakeBool(renderGuideLayers));
  ser::AddToObject(options, u8"flatArtisanOptions", artisan);
  ser::AddToObject(options, u8"artisanQuality", ser::MakeUInt(artisanQuality));
  ser::AddToObject(options, u8"capsuleparamvalues", CapsuleValuesObject(mCapsuleParamValues));

  auto document = ser::MakeObject();
  ser::AddToObject(document, u8"SerializerWrappedObject", options);
  // The JSON is produced as UTF-8 and returned as UTF-16, while FromString takes UTF-8, so a
  // caller must convert before reading it back.
  return nuvcore::utility::UTF8to16(nuvcore::utility::View(ser::GetJSONString(document)));
}

bool operator==(const VitrelRenderOptions& a, const VitrelRenderOptions& b) {
  // Capsule values are compared by content through SameCapsuleValues, not by pointer, so
  // separately built sets can be equal.
  return a.renderGuideLayers == b.renderGuideLayers && a.artisanQuality == b.artisanQuality &&
         a.mFlatArtisanOptions == b.mFlatArtisanOptions && SameCapsuleValues(a.mCapsuleParamValues, b.mCapsuleParamValues);
}

}  // namespace veyra
