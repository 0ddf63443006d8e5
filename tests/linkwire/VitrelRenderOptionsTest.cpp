// The render options reader the link client and the render server share
// (VitrelRenderOptions::FromString): it reads back what AsString writes, reads a
// document's members as its version says, and answers nothing for a text that is no
// such document of the compositing application, where the plug-in's own reader raises
// or gives default options.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <limits>
#include <optional>
#include <string>

#include "linkwire/VitrelRenderOptions.h"

namespace {

using nuvcore::utility::ImmutableString;
using nuvcore::utility::UTF16String;
using veyra::CapsuleParamValue;
using veyra::CapsuleParamValues;
using veyra::VitrelRenderOptions;

// AsString answers UTF-16 while FromString is given UTF-8 bytes, so the round trip below passes
// through this conversion.
std::string Utf8(const UTF16String& text) { return nuvcore::utility::ToStdString(nuvcore::utility::View(text)); }

// Each value here is one a careless writer or reader would lose: the bytes 0 and 255, the largest
// 32-bit quality, a name and a text beyond ASCII, quotation marks that JSON must escape, 0.1f,
// which has no exact binary or short decimal equal, and infinity, for which JSON has no number.
VitrelRenderOptions Everything() {
  VitrelRenderOptions options;
  options.renderGuideLayers = true;
  options.SetFlatArtisanOptions({0, 1, 254, 255});
  options.artisanQuality = std::numeric_limits<std::uint32_t>::max();
  auto values = boost::make_shared<CapsuleParamValues>();
  values->Add(ImmutableString(u"caf\u00e9"), {CapsuleParamValue::kTypeText, UTF16String(u"\u65e5\u672c \"quoted\"")});
  values->Add(ImmutableString(u"tenth"), {CapsuleParamValue::kTypeFloat, 0.1f});
  values->Add(ImmutableString(u"infinity"), {CapsuleParamValue::kTypeFloat, std::numeric_limits<float>::infinity()});
  // The entry has a type number of its own and an empty text, so the number 7 itself has to
  // survive the round trip.
  values->Add(ImmutableString(u"seven"), {7, UTF16String()});
  options.SetCapsuleParamValues(values);
  return options;
}

TEST(VitrelRenderOptionsTest, FromStringReadsBackWhatAsStringWrites) {
  // The default options cover a document in which no capsule values were set; the filled ones
  // cover the members together.
  for (const VitrelRenderOptions& options : {VitrelRenderOptions(), Everything()}) {
    const auto back = VitrelRenderOptions::FromString(Utf8(options.AsString()));
    // Stops the test before an empty optional would be dereferenced on the next line.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, options);
  }
}

VitrelRenderOptions GuideLayersOnly() {
  VitrelRenderOptions options;
  options.renderGuideLayers = true;
  return options;
}

// Type number and value are given separately, because the variant's alternative matters for
// equality: the integer 2 read under type 1 has to come back as the float 2.0f, not as a text.
VitrelRenderOptions WithCapsules(std::uint32_t type, std::variant<UTF16String, float> value) {
  VitrelRenderOptions options;
  auto values = boost::make_shared<CapsuleParamValues>();
  values->Add(ImmutableString(u"p"), {type, std::move(value)});
  options.SetCapsuleParamValues(values);
  return options;
}

// An expected std::nullopt means the text must be refused. That differs from default options,
// which the version 0 case expects of a document that is accepted but has no member read.
struct ReadCase {
  const char* name;
  const char* text;
  std::optional<VitrelRenderOptions> expected;
};

TEST(VitrelRenderOptionsTest, FromStringReadsTheMembersItsVersionNames) {
  // The accepted cases come first, then the refused ones. In the second case flatArtisanOptions
  // and artisanQuality are present and well formed, yet version 1 must leave them at their
  // defaults, so the result equals GuideLayersOnly().
  const ReadCase cases[] = {
      {"the top level carries the members", R"({"applicationID": "Vitrel", "version": 1, "renderguidelayers": true})", GuideLayersOnly()},
      {"version 1 reads the guide layers only",
       R"({"SerializerWrappedObject": {"applicationID": "Vitrel", "version": 1, "renderguidelayers": true,
           "flatArtisanOptions": [1], "artisanQuality": 5}})",
       GuideLayersOnly()},
      {"version 0 reads nothing", R"({"applicationID": "Vitrel", "version": 0, "renderguidelayers": true})", VitrelRenderOptions()},
      {"version 4 without capsule values sets an empty map",
       R"({"applicationID": "Vitrel", "version": 4})",
       [] {
         VitrelRenderOptions options;
         options.SetCapsuleParamValues(boost::make_shared<CapsuleParamValues>());
         return options;
       }()},
      {"a type 1 value given as an integer",
       R"({"applicationID": "Vitrel", "version": 9, "capsuleparamvalues": {"capParamValues": [["p", {"capValueType": 1, "capValueValue": 2}]]}})",
       WithCapsules(1, 2.0f)},
      {"the first of two values of one name",
       R"({"applicationID": "Vitrel", "version": 4, "capsuleparamvalues": {"capParamValues":
           [["p", {"capValueType": 0, "capValueValue": "first"}], ["p", {"capValueType": 0, "capValueValue": "second"}]]}})",
       WithCapsules(0, UTF16String(u"first"))},
      {"an empty text", "", std::nullopt},
      {"not JSON", "clip=3", std::nullopt},
      {"another application", R"({"applicationID": "Splica", "version": 1, "renderguidelayers": true})", std::nullopt},
      {"the application in other letters", R"({"applicationID": "vitrel", "version": 1, "renderguidelayers": true})", std::nullopt},
      {"no object", R"(["Vitrel"])", std::nullopt},
      {"guide layers of the wrong kind", R"({"applicationID": "Vitrel", "version": 1, "renderguidelayers": 1})", std::nullopt},
      {"a parameter name that is no text",
       R"({"applicationID": "Vitrel", "version": 4, "capsuleparamvalues": {"capParamValues": [[3, {"capValueType": 0}]]}})", std::nullopt},
      {"a pair of one element",
       R"({"applicationID": "Vitrel", "version": 4, "capsuleparamvalues": {"capParamValues": [["p"]]}})", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = VitrelRenderOptions::FromString(c.text);
    // Once this holds, both optionals are filled or both are empty, so testing `read` alone is
    // enough to dereference the two. A mismatch here ends the whole test, whereas unequal options
    // below let the remaining cases run.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.expected);
    }
  }
}

}  // namespace
