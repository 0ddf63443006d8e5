// Reading the compositing application's render options text: versions, defaults,
// wrapped and unwrapped documents, capsule parameter types, duplicates, bad input.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <string>

#include "BadCastMessage.h"
#include "OptionsPrinting.h"
#include "VeyraMedia/PreferencesExports.h"

namespace {

using nuvcore::utility::ImmutableString;
using nuvcore::utility::UTF16String;
using veyra::CapsuleParamValue;
using veyra::CapsuleParamValues;
using veyra::VitrelRenderOptions;

UTF16String Text(const std::string& utf8) { return nuvcore::utility::UTF8to16(utf8); }

std::string Wrapped(const std::string& members) {
  return R"({"SerializerWrappedObject":{"applicationID":"Vitrel",)" + members + "}}";
}

// Options that differ from the defaults in every member, to see what a read resets.
VitrelRenderOptions Sentinel() {
  VitrelRenderOptions options;
  options.renderGuideLayers = true;
  options.artisanQuality = 99;
  options.SetFlatArtisanOptions({9, 9});
  auto values = boost::make_shared<CapsuleParamValues>();
  values->Add(ImmutableString("sentinel"), CapsuleParamValue{1, 9.0f});
  options.SetCapsuleParamValues(values);
  return options;
}

VitrelRenderOptions Read(const std::string& text) {
  VitrelRenderOptions options = Sentinel();
  VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(Text(text), options);
  return options;
}

VitrelRenderOptions With(const std::function<void(VitrelRenderOptions&)>& edit) {
  VitrelRenderOptions options;
  edit(options);
  return options;
}

boost::shared_ptr<CapsuleParamValues> Capsules(std::initializer_list<std::pair<const char*, CapsuleParamValue>> entries) {
  auto values = boost::make_shared<CapsuleParamValues>();
  for (const auto& [name, value] : entries) values->Add(ImmutableString(name), value);
  return values;
}

struct ReadCase {
  const char* name;
  std::string text;
  VitrelRenderOptions expected;
};

const std::string kFull =
    R"("version":4,"renderguidelayers":true,"flatArtisanOptions":[1,2,3],"artisanQuality":7,)"
    R"("capsuleparamvalues":{"capParamValues":[["a",{"capValueType":0,"capValueValue":"t"}],)"
    R"(["b",{"capValueType":1,"capValueValue":0.5}]]})";

VitrelRenderOptions FullOptions() {
  return With([](VitrelRenderOptions& o) {
    o.renderGuideLayers = true;
    o.SetFlatArtisanOptions({1, 2, 3});
    o.artisanQuality = 7;
    o.SetCapsuleParamValues(Capsules({{"a", {0, UTF16String(u"t")}}, {"b", {1, 0.5f}}}));
  });
}

const ReadCase kReadCases[] = {
    {"wrapped", Wrapped(kFull), FullOptions()},
    {"unwrapped", R"({"applicationID":"Vitrel",)" + kFull + "}", FullOptions()},
    {"wrapped wins over top level", R"({"applicationID":"Other","SerializerWrappedObject":{"applicationID":"Vitrel",)" +
                                        kFull + "}}",
     FullOptions()},
    {"version 1 reads only the flag",
     Wrapped(R"("version":1,"renderguidelayers":true,"flatArtisanOptions":[5],"artisanQuality":3)"),
     With([](auto& o) { o.renderGuideLayers = true; })},
    {"version 2 adds artisan options",
     Wrapped(R"("version":2,"renderguidelayers":false,"flatArtisanOptions":[5,6],"artisanQuality":3)"),
     With([](auto& o) { o.SetFlatArtisanOptions({5, 6}); })},
    {"version 3 adds quality", Wrapped(R"("version":3,"flatArtisanOptions":[5],"artisanQuality":3)"),
     With([](auto& o) {
       o.SetFlatArtisanOptions({5});
       o.artisanQuality = 3;
     })},
    {"version 5 reads like 4", Wrapped(R"("version":5,"renderguidelayers":true)"),
     With([](auto& o) { o.renderGuideLayers = true; })},
    {"members absent take defaults", Wrapped(R"("version":4)"), VitrelRenderOptions()},
    {"version absent", Wrapped(R"("renderguidelayers":true)"), VitrelRenderOptions()},
    {"version 0", Wrapped(R"("version":0,"renderguidelayers":true)"), VitrelRenderOptions()},
    {"version negative", Wrapped(R"("version":-1,"renderguidelayers":true)"), VitrelRenderOptions()},
    {"application in other letter case", R"({"applicationID":"vitrel","version":4,"renderguidelayers":true})",
     VitrelRenderOptions()},
    {"application absent", R"({"version":4,"renderguidelayers":true})", VitrelRenderOptions()},
    {"other application: wrong kinds unread", R"({"applicationID":"Rastel","version":"x","renderguidelayers":1})",
     VitrelRenderOptions()},
    {"members beyond the version unread", Wrapped(R"("version":1,"flatArtisanOptions":"x","artisanQuality":true)"),
     VitrelRenderOptions()},
    {"artisan bytes keep the low 8 bits", Wrapped(R"("version":2,"flatArtisanOptions":[300,-1,255,256])"),
     With([](auto& o) { o.SetFlatArtisanOptions({44, 255, 255, 0}); })},
    {"quality keeps the low 32 bits", Wrapped(R"("version":3,"artisanQuality":4294967301)"),
     With([](auto& o) { o.artisanQuality = 5; })},
    {"capsule types", Wrapped(R"("version":4,"capsuleparamvalues":{"capParamValues":[)"
                              R"(["int",{"capValueType":1,"capValueValue":2}],)"
                              R"(["neg",{"capValueType":1,"capValueValue":-3}],)"
                              R"(["nofloat",{"capValueType":1}],)"
                              R"(["notext",{"capValueType":0}],)"
                              R"(["notype",{"capValueValue":"v"}],)"
                              R"(["other",{"capValueType":2,"capValueValue":[{"any":1}]}],)"
                              R"(["huge",{"capValueType":1,"capValueValue":1e300}]]})"),
     With([](auto& o) {
       o.SetCapsuleParamValues(Capsules({{"int", {1, 2.0f}},
                                         {"neg", {1, -3.0f}},
                                         {"nofloat", {1, 0.0f}},
                                         {"notext", {0, UTF16String()}},
                                         {"notype", {0, UTF16String(u"v")}},
                                         {"other", {2, UTF16String()}},
                                         {"huge", {1, std::numeric_limits<float>::infinity()}}}));
     })},
    {"first of two names wins", Wrapped(R"("version":4,"capsuleparamvalues":{"capParamValues":[)"
                                        R"(["n",{"capValueType":0,"capValueValue":"first"}],)"
                                        R"(["n",{"capValueType":1,"capValueValue":1}]]})"),
     With([](auto& o) { o.SetCapsuleParamValues(Capsules({{"n", {0, UTF16String(u"first")}}})); })},
    {"texts outside ASCII", Wrapped(R"("version":4,"capsuleparamvalues":{"capParamValues":[)"
                                    R"(["caf\u00e9",{"capValueType":0,"capValueValue":"\ud83d\ude00 \u65e5"}]]})"),
     With([](auto& o) {
       o.SetCapsuleParamValues(Capsules({{"caf\u00e9", {0, UTF16String(u"\U0001F600 \u65e5")}}}));
     })},
    {"pair with extra elements", Wrapped(R"("version":4,"capsuleparamvalues":{"capParamValues":[)"
                                         R"(["p",{"capValueType":0,"capValueValue":"v"},"extra"]]})"),
     With([](auto& o) { o.SetCapsuleParamValues(Capsules({{"p", {0, UTF16String(u"v")}}})); })},
};

TEST(RenderOptionsReaderTest, ReadsEveryVersionAndDefault) {
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.text), c.expected) << c.text;
  }
}

TEST(RenderOptionsReaderTest, CapsuleValuesAreSetFromVersion4Only) {
  EXPECT_EQ(Read(Wrapped(R"("version":3)")).GetCapsuleParamValues(), nullptr);
  const auto v4 = Read(Wrapped(R"("version":4)")).GetCapsuleParamValues();
  ASSERT_NE(v4, nullptr);
  EXPECT_TRUE(v4->IsEmpty());
}

TEST(RenderOptionsReaderTest, EmptyTextLeavesTheTargetUntouched) {
  EXPECT_EQ(Read(""), Sentinel());
}

TEST(RenderOptionsReaderTest, BadDocumentsRaiseBadCastAndLeaveTheTargetUntouched) {
  const std::string capsules = R"("version":4,"capsuleparamvalues":)";
  const std::string bad[] = {
      "{",
      "not json",
      "[1]",
      "\"Vitrel\"",
      "null",
      R"({"SerializerWrappedObject":5})",
      R"({"SerializerWrappedObject":null})",
      R"({"applicationID":1})",
      R"({"applicationID":null})",
      Wrapped(R"("version":"4")"),
      Wrapped(R"("version":4.0)"),
      Wrapped(R"("version":null)"),
      Wrapped(R"("version":1,"renderguidelayers":1)"),
      Wrapped(R"("version":2,"flatArtisanOptions":{})"),
      Wrapped(R"("version":2,"flatArtisanOptions":["1"])"),
      Wrapped(R"("version":2,"flatArtisanOptions":[1.5])"),
      Wrapped(R"("version":3,"artisanQuality":"7")"),
      Wrapped(capsules + "[]"),
      Wrapped(capsules + R"({"capParamValues":{}})"),
      Wrapped(capsules + R"({"capParamValues":[5]})"),
      Wrapped(capsules + R"({"capParamValues":[[]]})"),
      Wrapped(capsules + R"({"capParamValues":[["only"]]})"),
      Wrapped(capsules + R"({"capParamValues":[[1,{}]]})"),
      Wrapped(capsules + R"({"capParamValues":[["n",[]]]})"),
      Wrapped(capsules + R"({"capParamValues":[["n",{"capValueType":"0"}]]})"),
      Wrapped(capsules + R"({"capParamValues":[["n",{"capValueType":0,"capValueValue":1}]]})"),
      Wrapped(capsules + R"({"capParamValues":[["n",{"capValueType":1,"capValueValue":"1"}]]})"),
      Wrapped(capsules + R"({"capParamValues":[["ok",{}],["n",5]]})"),
      std::string(100000, '[') + std::string(100000, ']'),
      Wrapped(capsules + std::string(5000, '[') + std::string(5000, ']')),
      // A valid document followed by a NUL and more: the whole text is the document.
      Wrapped(R"("version":3)") + std::string(1, '\0') + "x",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text.substr(0, 120));
    VitrelRenderOptions options = Sentinel();
    EXPECT_EQ(optionstest::BadCastMessage(
                  [&] { VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(Text(text), options); }),
              "bad cast");
    EXPECT_EQ(options, Sentinel());
  }
}

TEST(RenderOptionsReaderTest, LargeDocumentsAreRead) {
  std::string pairs;
  const int count = 20000;
  for (int i = 0; i < count; ++i)
    pairs += (i ? "," : "") + std::string(R"([")") + std::to_string(i) + R"(",{"capValueType":1,"capValueValue":)" +
             std::to_string(i) + "}]";
  std::string artisan(200000 * 2, ',');
  for (std::size_t i = 0; i < artisan.size(); i += 2) artisan[i] = '7';
  artisan.pop_back();
  const auto options = Read(Wrapped(R"("version":4,"flatArtisanOptions":[)" + artisan +
                                    R"(],"capsuleparamvalues":{"capParamValues":[)" + pairs + "]}"));
  EXPECT_EQ(options.GetFlatArtisanOptions(), std::vector<std::uint8_t>(200000, 7));
  ASSERT_NE(options.GetCapsuleParamValues(), nullptr);
  ASSERT_EQ(options.GetCapsuleParamValues()->Size(), static_cast<std::size_t>(count));
  EXPECT_EQ(*options.GetCapsuleParamValues()->Find(ImmutableString("19999")), (CapsuleParamValue{1, 19999.0f}));
}

}  // namespace
