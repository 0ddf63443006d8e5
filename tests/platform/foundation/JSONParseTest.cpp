// The JSON reader under hostile input (nesting limits, large documents), and the JSON
// writer against the JSON library's own text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "nuvcore/serialization/Readers.h"
#include "nuvcore/serialization/Variant.h"

namespace ser = nuvcore::serialization;

namespace {

std::string Nested(std::size_t depth, char open, char close, const std::string& inner = "") {
  return std::string(depth, open) + inner + std::string(depth, close);
}

TEST(JSONParseTest, AcceptsExactlyTheDepthLimit) {
  EXPECT_NO_THROW(ser::JSONParse(Nested(ser::kMaxJSONDepth, '[', ']', "1")));
  EXPECT_THROW(ser::JSONParse(Nested(ser::kMaxJSONDepth + 1, '[', ']')), std::invalid_argument);

  std::string objects;
  for (int i = 0; i < ser::kMaxJSONDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(ser::kMaxJSONDepth, '}');
  EXPECT_NO_THROW(ser::JSONParse(objects));
}

TEST(JSONParseTest, DeepNestingFailsWithoutCrashing) {
  const std::size_t depth = 2'000'000;
  EXPECT_THROW(ser::JSONParse(Nested(depth, '[', ']')), std::invalid_argument);
  EXPECT_THROW(ser::JSONParse(std::string(depth, '[')), std::invalid_argument);
  std::string objects;
  for (std::size_t i = 0; i < depth / 8; ++i) objects += R"({"a":)";
  EXPECT_THROW(ser::JSONParse(objects), std::invalid_argument);
}

TEST(JSONParseTest, MalformedTextFails) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "1 2", "\"\xff\""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ser::JSONParse(std::string_view(text)), std::invalid_argument);
  }
}

// The parser takes a NUL byte for the end of its input; the whole text is read, so a
// text with one is refused however valid the bytes before it are.
TEST(JSONParseTest, ATextIsReadToItsFullLengthPastANulByte) {
  using namespace std::string_literals;
  for (const std::string& text : {"{\"a\":1}\0"s, "{\"a\":1}\0{\"b\":"s, "[1\0,2]"s, "\0"s, "{\"a\":\"x\0y\"}"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_THROW(ser::JSONParse(text), std::invalid_argument);
    EXPECT_THROW(ser::JSONParse(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size())),
                 std::invalid_argument);
  }
  try {
    ser::JSONParse("{\"a\":1}\0junk"s);
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "malformed JSON: a NUL byte at byte 7");
  }
}

TEST(JSONParseTest, LargeDocumentsParse) {
  const std::size_t count = 500'000;
  std::string array = "[";
  for (std::size_t i = 0; i < count; ++i) array += std::to_string(i) + ",";
  array.back() = ']';
  const auto parsed = ser::JSONParse(array);
  const auto& items = ser::GetArray(parsed);
  ASSERT_EQ(items.size(), count);
  EXPECT_EQ(ser::GetInteger<std::size_t>(items.back()), count - 1);

  const std::string longText(16 << 20, 'x');
  const auto text = ser::JSONParse("\"" + longText + "\"");
  EXPECT_EQ(ser::GetUTF8Text(text).size(), longText.size());
}

TEST(JSONParseTest, NumbersKeepTheirKind) {
  const auto object = ser::JSONParse(std::string_view(R"({"u": 18446744073709551615, "i": -9223372036854775808, "d": 2.0})"));
  EXPECT_TRUE(ser::Holds<std::uint64_t>(*ser::FindInObject(object, u8"u")));
  EXPECT_TRUE(ser::Holds<std::int64_t>(*ser::FindInObject(object, u8"i")));
  EXPECT_TRUE(ser::Holds<double>(*ser::FindInObject(object, u8"d")));
  EXPECT_THROW(ser::GetIntegerInObject<int>(object, u8"d"), boost::bad_any_cast);
}

TEST(JSONParseTest, ARepeatedKeyKeepsItsLastValue) {
  const auto object = ser::JSONParse(std::string_view(R"({"a": [1, 2], "b": 1, "a": {"c": 3}, "b": "two"})"));
  EXPECT_EQ(ser::GetObject(object).size(), 2u);
  EXPECT_EQ(ser::GetIntegerInObject<int>(ser::GetObjectInObject(object, u8"a"), u8"c"), 3);
  EXPECT_EQ(ser::GetUTF8TextInObject(object, u8"b"), u8"two");
}

// Every tree is written exactly as the JSON library writes the same document: compact,
// members in key order, its escapes (control characters as \u00xx, quote, backslash),
// other UTF-8 as it is, its number forms.
TEST(JSONWriteTest, TextsAreThoseTheJSONLibraryWrites) {
  const char* const documents[] = {
      R"("plain text / with a slash")",
      R"("quote \" backslash \\ newline \n tab \t bell \u0007 unit \u001f delete \u007f")",
      R"("\u00e9 \u65e5\u672c \ud83d\ude00 \u2028")",
      R"({"b": [1, -2, 3.5, true, false, null, {}, []], "a": {"z": [], "y": ""}, "A": 0})",
      R"({"k\"e\\y\n": 1, "\u00fc": 2})",
      R"([1e300, -0.0, 2.0, 0.1, 18446744073709551615, -9223372036854775808, 0])",
      R"([[[["deep"]]], {"x": {"y": {"z": null}}}])",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(ser::GetJSONStdString(ser::JSONParse(std::string_view(document))), nlohmann::json::parse(document).dump());
  }
}

TEST(JSONWriteTest, ATextThatIsNotUTF8IsRefused) {
  for (const std::string& bad : {std::string("\xff"), std::string("ok \xc3"), std::string("\xed\xa0\x80")}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ser::GetJSONStdString(ser::MakeText(std::string_view(bad))), std::exception);
    const auto object = ser::MakeObject();
    ser::AddToObject(object, std::u8string_view(reinterpret_cast<const char8_t*>(bad.data()), bad.size()), ser::MakeInt(1));
    EXPECT_THROW(ser::GetJSONStdString(object), std::exception);
  }
}

}  // namespace

// The limits a reader of outside input sets, each met exactly and passed by one, in
// arrays and objects alike; the writer's check of a tree answers what the parser does.
TEST(JSONParseTest, LimitsOnValuesEntriesAndDepthHoldExactly) {
  ser::JSONLimits limits;
  limits.maxDepth = 3;
  limits.maxEntries = 4;
  limits.maxValues = 10;
  const struct {
    const char* text;
    const char* refusal;  // null when it reads
  } cases[] = {
      {"[1,2,3,4]", nullptr},
      {"[1,2,3,4,5]", "a JSON array of more than 4 entries"},
      {R"({"a":1,"b":2,"c":3,"d":4})", nullptr},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5})", "a JSON object of more than 4 entries"},
      {"[[[1]]]", nullptr},
      {"[[[[1]]]]", "JSON nested too deeply"},
      {"[[1,2,3],[4,5,6],7]", nullptr},
      {"[[1,2,3],[4,5,6],7,8]", "JSON of more than 10 values"},
      {"\"only a text\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ser::Variant unlimited = ser::JSONParse(std::string_view(c.text));
    const auto beyond = ser::BeyondJSONLimits(unlimited, limits);
    if (!c.refusal) {
      EXPECT_NO_THROW(ser::JSONParse(std::string_view(c.text), limits));
      EXPECT_FALSE(beyond) << *beyond;
      continue;
    }
    try {
      ser::JSONParse(std::string_view(c.text), limits);
      ADD_FAILURE() << "read beyond its limits";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.refusal);
    }
    ASSERT_TRUE(beyond);
    EXPECT_EQ(*beyond, c.refusal);
  }
}
