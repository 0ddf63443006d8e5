// The JSON reader under hostile input: nesting limits and large documents.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nuvcore/serialization/Readers.h"
#include "nuvcore/serialization/Variant.h"

namespace ser = nuvcore::serialization;

namespace {

// Wraps inner in depth pairs of brackets: Nested(2, '[', ']', "1") gives [[1]].
std::string Nested(std::size_t depth, char open, char close, const std::string& inner = "") {
  return std::string(depth, open) + inner + std::string(depth, close);
}

TEST(JSONParseTest, AcceptsExactlyTheDepthLimit) {
  // The scalar inside the innermost array adds no level of its own, so only containers count
  // towards the limit.
  EXPECT_NO_THROW(ser::JSONParse(Nested(ser::kMaxJSONDepth, '[', ']', "1")));
  EXPECT_THROW(ser::JSONParse(Nested(ser::kMaxJSONDepth + 1, '[', ']')), std::invalid_argument);

  std::string objects;
  // Each round opens an object as the value of the one before, so two rounds closed again read
  // {"a":{"a":1}}: objects count towards the same limit as arrays.
  for (int i = 0; i < ser::kMaxJSONDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(ser::kMaxJSONDepth, '}');
  EXPECT_NO_THROW(ser::JSONParse(objects));
}

TEST(JSONParseTest, DeepNestingFailsWithoutCrashing) {
  const std::size_t depth = 2'000'000;
  EXPECT_THROW(ser::JSONParse(Nested(depth, '[', ']')), std::invalid_argument);
  // Nothing closes these brackets, so the reader must give up on the way down, by throwing and not
  // by running out of stack.
  EXPECT_THROW(ser::JSONParse(std::string(depth, '[')), std::invalid_argument);
  std::string objects;
  // 250,000 unclosed objects at five bytes each, still a very deep text.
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
  // The s suffix keeps the bytes after the NUL; a plain literal turned into a string would end at
  // the first one.
  for (const std::string& text : {"{\"a\":1}\0"s, "{\"a\":1}\0{\"b\":"s, "[1\0,2]"s, "\0"s, "{\"a\":\"x\0y\"}"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_THROW(ser::JSONParse(text), std::invalid_argument);
    EXPECT_THROW(ser::JSONParse(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size())),
                 std::invalid_argument);
  }
  try {
    ser::JSONParse("{\"a\":1}\0junk"s);
  } catch (const std::invalid_argument& error) {
    // {"a":1} fills bytes 0 to 6, so the NUL stands at offset 7, counted from zero.
    EXPECT_STREQ(error.what(), "malformed JSON: a NUL byte at byte 7");
  }
}

TEST(JSONParseTest, LargeDocumentsParse) {
  const std::size_t count = 500'000;
  std::string array = "[";
  for (std::size_t i = 0; i < count; ++i) array += std::to_string(i) + ",";
  // Overwrites the comma left by the last round; with it the text would be malformed, like [1,]
  // above.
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
  // The first number is 2^64-1, which only an unsigned 64-bit type holds, and the second is the
  // lowest signed 64-bit value. 2.0 is whole but written with a fraction, so it stays a double,
  // and the integer getter below refuses to convert it.
  const auto object = ser::JSONParse(std::string_view(R"({"u": 18446744073709551615, "i": -9223372036854775808, "d": 2.0})"));
  EXPECT_TRUE(ser::Holds<std::uint64_t>(*ser::FindInObject(object, u8"u")));
  EXPECT_TRUE(ser::Holds<std::int64_t>(*ser::FindInObject(object, u8"i")));
  EXPECT_TRUE(ser::Holds<double>(*ser::FindInObject(object, u8"d")));
  EXPECT_THROW(ser::GetIntegerInObject<int>(object, u8"d"), boost::bad_any_cast);
}

}  // namespace
