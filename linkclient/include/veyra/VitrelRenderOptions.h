#pragma once
// The compositing application's render options: guide layers, a block of flat
// "artisan" option bytes with a quality level, and named capsule parameter values.
// A value type, copied by value; copies share one CapsuleParamValues object.
// Const members are safe from any thread; writing needs exclusive access.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "nuvcore/utility/Strings.h"
#include "veyra/CapsuleParamValues.h"

namespace veyra {

class VitrelRenderOptions {
 public:
  // The document's application identifier and the version AsString writes.
  static constexpr const char* kApplicationID = "Vitrel";
  static constexpr std::uint32_t kVersion = 4;

  // Defaults: no guide layers, no artisan options, quality 0, no capsule values.
  VitrelRenderOptions() = default;

  bool renderGuideLayers = false;
  std::uint32_t artisanQuality = 0;

  void SetFlatArtisanOptions(std::vector<std::uint8_t> options) { mFlatArtisanOptions = std::move(options); }
  const std::vector<std::uint8_t>& GetFlatArtisanOptions() const { return mFlatArtisanOptions; }

  // Null means no capsule values; a null pointer and an empty map compare equal.
  void SetCapsuleParamValues(boost::shared_ptr<CapsuleParamValues> values) { mCapsuleParamValues = std::move(values); }
  const boost::shared_ptr<CapsuleParamValues>& GetCapsuleParamValues() const { return mCapsuleParamValues; }

  // The options as a JSON document: {"SerializerWrappedObject": {"applicationID":
  // "Vitrel", "version": 4, "renderguidelayers", "flatArtisanOptions",
  // "artisanQuality", "capsuleparamvalues": {"capParamValues": [[name, {"capValueType",
  // "capValueValue"}], ...]}}}. A capsule value is written as its type number says:
  // type 0 its text, type 1 its float, other types no value. Reading it back gives equal
  // options, except that a value whose variant holds the other kind than its type says
  // (type 0 holding a float, type 1 holding a text) reads back as that type's empty value
  // (empty text, 0), a value of a type other than 0 and 1 reads back with an empty text,
  // an infinite float is written as the largest double of its sign (read back as the
  // infinity), NaN as 0, and unpaired surrogates in texts, written as UTF-8, read back as
  // U+FFFD. Any thread.
  nuvcore::utility::UTF16String AsString() const;

  // Members compared by value; the capsule values by content.
  friend bool operator==(const VitrelRenderOptions& a, const VitrelRenderOptions& b);

 private:
  std::vector<std::uint8_t> mFlatArtisanOptions;
  boost::shared_ptr<CapsuleParamValues> mCapsuleParamValues;
};

}  // namespace veyra
