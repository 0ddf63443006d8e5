#pragma once
// The compositing application's render options: guide layers, a block of flat
// "artisan" option bytes with a quality level, and named capsule parameter values;
// with the one writer of their document (AsString) and the one reader the link client
// and the render server share (FromString). A value type, copied by value; copies
// share one CapsuleParamValues object. Const members are safe from any thread;
// writing needs exclusive access.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "linkwire/CapsuleParamValues.h"
#include "nuvcore/utility/Strings.h"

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
  // The options a document of that shape gives (wrapped or not, its members read as
  // its "version" says, a number of any kind narrowed to a float for a type 1 value,
  // the first of two values of one name kept), as the plug-in's own reader reads them;
  // nothing for a text that is no such document of this application: empty, not JSON,
  // another "applicationID", a member of the wrong kind. UTF-8 text. Any thread.
  static std::optional<VitrelRenderOptions> FromString(std::string_view documentUTF8);

  // Members compared by value; the capsule values by content.
  friend bool operator==(const VitrelRenderOptions& a, const VitrelRenderOptions& b);

 private:
  std::vector<std::uint8_t> mFlatArtisanOptions;
  boost::shared_ptr<CapsuleParamValues> mCapsuleParamValues;
};

}  // namespace veyra
