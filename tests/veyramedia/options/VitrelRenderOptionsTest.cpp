// The link client's render options value type: equality, and documents written by
// AsString that the plug-in's reader turns back into equal options.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <limits>

#include "OptionsPrinting.h"
#include "VeyraMedia/PreferencesExports.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ser = nuvcore::serialization;
using nuvcore::utility::ImmutableString;
using nuvcore::utility::UTF16String;
using veyra::CapsuleParamValue;
using veyra::CapsuleParamValues;
using veyra::VitrelRenderOptions;

// The reader fills a default-constructed object, so what comes back depends on the document alone
// and not on the options that wrote it.
VitrelRenderOptions ReadBack(const VitrelRenderOptions& options) {
  VitrelRenderOptions out;
  VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(options.AsString(), out);
  return out;
}

// Entries are added in list order and the result of Add is ignored, so a name listed twice would
// silently keep its first value. The map is returned through a shared pointer because
// SetCapsuleParamValues takes it in that form.
boost::shared_ptr<CapsuleParamValues> Capsules(
    std::initializer_list<std::pair<std::u16string_view, CapsuleParamValue>> entries) {
  auto values = boost::make_shared<CapsuleParamValues>();
  for (const auto& [name, value] : entries) values->Add(ImmutableString(name), value);
  return values;
}

struct OptionsCase {
  const char* name;
  std::function<void(VitrelRenderOptions&)> edit;
};

// The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
// end.
std::vector<std::uint8_t> EveryByte() {
  std::vector<std::uint8_t> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

// Each edit is applied to freshly constructed options, so a case names only what differs from the
// defaults. The sets hold only values that survive a round trip unchanged; NaN and values whose
// kind disagrees with their type number are tested separately below.
const OptionsCase kOptionSets[] = {
    {"defaults", [](VitrelRenderOptions&) {}},
    {"guide layers", [](VitrelRenderOptions& o) { o.renderGuideLayers = true; }},
    {"every artisan byte and the top quality",
     [](VitrelRenderOptions& o) {
       o.SetFlatArtisanOptions(EveryByte());
       // 4294967295 does not fit a signed 32-bit integer, so a reader or writer that passes
       // through one would change it.
       o.artisanQuality = std::numeric_limits<std::uint32_t>::max();
     }},
    {"empty capsule map", [](VitrelRenderOptions& o) { o.SetCapsuleParamValues(boost::make_shared<CapsuleParamValues>()); }},
    {"capsule texts outside ASCII",
     [](VitrelRenderOptions& o) {
       // The names and texts cover a character above ASCII, characters that UTF-16 stores as
       // surrogate pairs (U+1F600 and U+10348), the quote, backslash and line break that JSON must
       // escape, and an empty name with an empty text.
       o.SetCapsuleParamValues(Capsules({{u"caf\u00e9", {0, UTF16String(u"\u65e5\u672c \U0001F600")}},
                                         {u"\U00010348 name", {0, UTF16String(u"\"quoted\" \\ \n")}},
                                         {u"", {0, UTF16String()}}}));
     }},
    {"capsule floats",
     [](VitrelRenderOptions& o) {
       // A decimal text of 0.1f must carry enough digits to give back the same float. 16777216 is
       // 2 to the power 24 and has no fraction, so it could be written like an integer and must
       // still come back as a float. JSON has no number for infinity, so both infinities need a
       // form of their own that the reader understands.
       o.SetCapsuleParamValues(Capsules({{u"tenth", {1, 0.1f}},
                                         {u"negative zero", {1, -0.0f}},
                                         {u"max", {1, std::numeric_limits<float>::max()}},
                                         {u"lowest", {1, std::numeric_limits<float>::lowest()}},
                                         {u"denormal", {1, std::numeric_limits<float>::denorm_min()}},
                                         {u"integral", {1, 16777216.0f}},
                                         {u"infinity", {1, std::numeric_limits<float>::infinity()}},
                                         {u"minus infinity", {1, -std::numeric_limits<float>::infinity()}}}));
     }},
    {"capsule types beyond text and float",
     [](VitrelRenderOptions& o) {
       // The texts are empty on purpose: a type number other than 0 or 1 is stored without its
       // value, so only an empty text can compare equal after reading back.
       o.SetCapsuleParamValues(Capsules({{u"two", {2, UTF16String()}}, {u"max", {0xFFFFFFFFu, UTF16String()}}}));
     }},
    {"everything at once",
     [](VitrelRenderOptions& o) {
       o.renderGuideLayers = true;
       o.SetFlatArtisanOptions({0, 1, 254, 255});
       o.artisanQuality = 3;
       // Types 0, 1 and 7 stand side by side, so an entry with no stored value sits in the same
       // array as entries that have one.
       o.SetCapsuleParamValues(Capsules({{u"a", {0, UTF16String(u"x")}}, {u"b", {1, 2.5f}}, {u"c", {7, UTF16String()}}}));
     }},
};

TEST(VitrelRenderOptionsTest, AsStringReadsBackToEqualOptions) {
  for (const auto& c : kOptionSets) {
    SCOPED_TRACE(c.name);
    VitrelRenderOptions options;
    // The edit must run before AsString, which writes the state the options hold at that moment.
    c.edit(options);
    const VitrelRenderOptions back = ReadBack(options);
    EXPECT_EQ(back, options);
    // A renewal rewrites the text in the same form.
    EXPECT_EQ(back.AsString(), options.AsString());
  }
}

TEST(VitrelRenderOptionsTest, AsStringWritesTheWrappedVersion4Document) {
  VitrelRenderOptions options;
  options.renderGuideLayers = true;
  // AsString gives UTF-16 while the parser takes a view of UTF-8, so the text is converted first.
  // The converted string is a temporary that lasts to the end of this statement, which covers the
  // parse.
  const auto document = ser::JSONParse(nuvcore::utility::View(nuvcore::utility::UTF16to8(options.AsString())));
  // The wrapper must be the only member at the top level; all the options lie inside it.
  ASSERT_EQ(ser::GetObject(document).size(), 1u);
  const auto wrapped = ser::GetObjectInObject(document, u8"SerializerWrappedObject");
  EXPECT_EQ(ser::GetTextInObject(wrapped, u8"applicationID"), u"Vitrel");
  // The stored kind is checked apart from the number, because the read as int on the next line
  // also accepts an unsigned value and would not show the difference.
  EXPECT_TRUE(ser::Holds<std::uint64_t>(*ser::FindInObject(wrapped, u8"version")));
  EXPECT_EQ(ser::GetIntegerInObject<int>(wrapped, u8"version"), 4);
  EXPECT_TRUE(ser::GetBoolInObject(wrapped, u8"renderguidelayers"));
  EXPECT_TRUE(ser::GetArrayInObject(wrapped, u8"flatArtisanOptions").empty());
  EXPECT_TRUE(ser::GetArrayInObject(ser::GetObjectInObject(wrapped, u8"capsuleparamvalues"), u8"capParamValues").empty());
}

// The entry itself survives with its name and type number 5; only the text is lost, and an empty
// text takes its place.
TEST(VitrelRenderOptionsTest, TextOfAnOtherTypedValueIsNotKept) {
  VitrelRenderOptions options;
  options.SetCapsuleParamValues(Capsules({{u"p", {5, UTF16String(u"dropped")}}}));
  const auto back = ReadBack(options);
  // This has to be an ASSERT, since the next line dereferences the map and must not run on a null
  // pointer.
  ASSERT_NE(back.GetCapsuleParamValues(), nullptr);
  EXPECT_EQ(*back.GetCapsuleParamValues()->Find(ImmutableString(u"p")), (CapsuleParamValue{5, UTF16String()}));
}

// A value is written as its type number says, whichever kind its variant holds, so the
// document is always one the reader accepts.
TEST(VitrelRenderOptionsTest, AValueHoldingAnotherKindThanItsTypeIsWrittenAsItsTypeSays) {
  // The first value is put into the map and the second is what the reader must give back for it.
  struct Mismatch {
    const char* name;
    CapsuleParamValue written;
    CapsuleParamValue readBack;
  };
  // The type number decides the outcome. Type 0 gives a text, empty when the variant holds a
  // float. Type 1 gives a float, 0 when it holds a text, and the text "2.5" is not parsed into
  // 2.5. Other numbers give an empty text.
  const Mismatch kMismatches[] = {
      {"text type holding a float", {0, 2.5f}, {0, UTF16String()}},
      {"float type holding a text", {1, UTF16String(u"2.5")}, {1, 0.0f}},
      {"float type holding an empty text", {1, UTF16String()}, {1, 0.0f}},
      {"other type holding a float", {2, 3.0f}, {2, UTF16String()}},
      {"largest type holding a float", {0xFFFFFFFFu, -1.0f}, {0xFFFFFFFFu, UTF16String()}},
  };
  for (const auto& m : kMismatches) {
    SCOPED_TRACE(m.name);
    VitrelRenderOptions options;
    // The second entry is well formed and shows that a mismatch in one value does not disturb its
    // neighbour in the document.
    options.SetCapsuleParamValues(Capsules({{u"p", m.written}, {u"q", {1, 0.5f}}}));
    VitrelRenderOptions back;
    // The reader is called directly and not through ReadBack, so that an exception is reported for
    // the case named in the trace and ends the test there.
    ASSERT_NO_THROW(VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(options.AsString(), back));
    ASSERT_NE(back.GetCapsuleParamValues(), nullptr);
    EXPECT_EQ(*back.GetCapsuleParamValues()->Find(ImmutableString(u"p")), m.readBack);
    EXPECT_EQ(*back.GetCapsuleParamValues()->Find(ImmutableString(u"q")), (CapsuleParamValue{1, 0.5f}));
    // A renewal of the read-back options writes the same document.
    EXPECT_EQ(back.AsString(), options.AsString());
  }
}

TEST(VitrelRenderOptionsTest, AValueOfAnotherTypeHasNoValueInTheDocument) {
  VitrelRenderOptions options;
  options.SetCapsuleParamValues(Capsules({{u"p", {5, UTF16String(u"dropped")}}}));
  const auto document = ser::JSONParse(nuvcore::utility::View(nuvcore::utility::UTF16to8(options.AsString())));
  const auto wrapped = ser::GetObjectInObject(document, u8"SerializerWrappedObject");
  const auto& pairs =
      ser::GetArrayInObject(ser::GetObjectInObject(wrapped, u8"capsuleparamvalues"), u8"capParamValues");
  // The size is checked before the first element is taken, as indexing an empty array would be
  // undefined.
  ASSERT_EQ(pairs.size(), 1u);
  // An entry of the array is itself a pair, the name first and the object with the type and value
  // second.
  const auto [name, value] = ser::GetPair(pairs[0]);
  EXPECT_EQ(ser::GetIntegerInObject<std::uint32_t>(value, u8"capValueType"), 5u);
  // A null result means that the member is absent, which differs from a member holding null or an
  // empty text.
  EXPECT_EQ(ser::FindInObject(value, u8"capValueValue"), nullptr);
}

// JSON has no NaN, so the value becomes 0 while its name and type remain. A NaN would also be
// unequal to itself in an ordinary float comparison, so the test looks for 0.0f.
TEST(VitrelRenderOptionsTest, NaNIsWrittenAsZeroSoTheDocumentStaysReadable) {
  VitrelRenderOptions options;
  options.SetCapsuleParamValues(Capsules({{u"nan", {1, std::numeric_limits<float>::quiet_NaN()}}}));
  const auto back = ReadBack(options);
  ASSERT_NE(back.GetCapsuleParamValues(), nullptr);
  EXPECT_EQ(*back.GetCapsuleParamValues()->Find(ImmutableString(u"nan")), (CapsuleParamValue{1, 0.0f}));
}

TEST(VitrelRenderOptionsTest, EqualityComparesCapsuleValuesByContent) {
  VitrelRenderOptions a;
  VitrelRenderOptions b;
  b.SetCapsuleParamValues(boost::make_shared<CapsuleParamValues>());
  EXPECT_EQ(a, b);  // no map and an empty map both mean no capsule values
  a.SetCapsuleParamValues(Capsules({{u"n", {1, 1.0f}}}));
  EXPECT_NE(a, b);
  // This map is built separately from the one in the other object, so the two can be equal only by
  // their entries and not by their address.
  b.SetCapsuleParamValues(Capsules({{u"n", {1, 1.0f}}}));
  EXPECT_EQ(a, b);
  // The name matches and the text looks like the number, but type 0 with "1" is still a different
  // value from type 1 with 1.0f.
  b.SetCapsuleParamValues(Capsules({{u"n", {0, UTF16String(u"1")}}}));
  EXPECT_NE(a, b);
  b = a;
  // Comparing shared pointers compares addresses, so this shows that the assignment passed on the
  // same map and did not clone it.
  EXPECT_EQ(b.GetCapsuleParamValues(), a.GetCapsuleParamValues());  // copies share the map
  b.artisanQuality = 1;
  EXPECT_NE(a, b);
}

// Add reports a repeated name by returning false and leaves the stored value alone, even when the
// new one has another type. Find returns null for a name that was not added, so callers must check
// before they dereference.
TEST(VitrelRenderOptionsTest, CapsuleMapKeepsTheFirstValueOfAName) {
  CapsuleParamValues values;
  EXPECT_TRUE(values.Add(ImmutableString("n"), {0, UTF16String(u"first")}));
  EXPECT_FALSE(values.Add(ImmutableString("n"), {1, 2.0f}));
  EXPECT_EQ(*values.Find(ImmutableString("n")), (CapsuleParamValue{0, UTF16String(u"first")}));
  EXPECT_EQ(values.Find(ImmutableString("m")), nullptr);
}

}  // namespace
