// Typed reads of variant trees: defaults for absent members, bad_any_cast for other
// kinds, integers of either sign cut to width.
#include "nuvcore/serialization/Readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BadCastMessage.h"

namespace ser = nuvcore::serialization;

namespace {

ser::Variant Parse(const char* text) { return ser::JSONParse(std::string_view(text)); }

// One object holding a member of every kind.
ser::Variant Sample() {
  return Parse(R"({"u": 4294967301, "i": -2, "b": true, "d": 1.5, "s": "a\u00e9\ud83d\ude00",
                  "a": [1, 2], "o": {"x": 1}, "n": null})");
}

TEST(ReadersTest, AbsentMembersGiveDefaults) {
  const auto object = Sample();
  EXPECT_EQ(ser::GetIntegerInObject<std::uint32_t>(object, u8"missing"), 0u);
  // The caller's default applies only when the member is absent; a member that is present but null
  // raises bad cast instead, as the table of readers below shows.
  EXPECT_EQ(ser::GetIntegerInObject<std::int32_t>(object, u8"missing", -7), -7);
  EXPECT_FALSE(ser::GetBoolInObject(object, u8"missing"));
  EXPECT_TRUE(ser::GetBoolInObject(object, u8"missing", true));
  EXPECT_EQ(ser::GetNumberInObject(object, u8"missing", 2.5), 2.5);
  EXPECT_TRUE(ser::GetTextInObject(object, u8"missing").empty());
  EXPECT_TRUE(ser::GetUTF8TextInObject(object, u8"missing").empty());
  EXPECT_TRUE(ser::GetArrayInObject(object, u8"missing").empty());
  // An absent object reads as an empty object and not as null, which GetObject would reject.
  EXPECT_TRUE(ser::GetObject(ser::GetObjectInObject(object, u8"missing")).empty());
  EXPECT_EQ(ser::GetTicksInObject(object, u8"missing"), 0);
  // The pointer lets a caller tell an absent member from one that holds the default value.
  EXPECT_EQ(ser::FindInObject(object, u8"missing"), nullptr);
}

TEST(ReadersTest, IntegersOfEitherSignAreCutToWidth) {
  const auto object = Sample();
  // Keeps the low 32 bits: 4294967301 - 4294967296 = 5.
  EXPECT_EQ(ser::GetIntegerInObject<std::uint32_t>(object, u8"u"), 5u);
  EXPECT_EQ(ser::GetIntegerInObject<std::uint64_t>(object, u8"u"), 4294967301u);
  EXPECT_EQ(ser::GetIntegerInObject<std::int32_t>(object, u8"i"), -2);
  // A negative value wraps modulo the target's width: -2 becomes 2^32 - 2 here and 256 - 2 = 254
  // in eight bits.
  EXPECT_EQ(ser::GetIntegerInObject<std::uint32_t>(object, u8"i"), 0xFFFFFFFEu);
  EXPECT_EQ(ser::GetIntegerInObject<std::uint8_t>(object, u8"i"), 254u);
  // The lowest 64-bit value has no positive counterpart, so a reader that handled sign and
  // magnitude apart could break on it.
  EXPECT_EQ(ser::GetInteger<std::int64_t>(ser::MakeInt(std::numeric_limits<std::int64_t>::min())),
            std::numeric_limits<std::int64_t>::min());
  // A double holds integers up to 2^53 exactly, so comparing for equality is sound here.
  EXPECT_EQ(ser::GetNumberInObject(object, u8"u"), 4294967301.0);
  EXPECT_EQ(ser::GetNumberInObject(object, u8"i"), -2.0);
  EXPECT_EQ(ser::GetNumberInObject(object, u8"d"), 1.5);
}

TEST(ReadersTest, TextIsConvertedFromUTF8ToUTF16) {
  const auto object = Sample();
  // The last character takes two UTF-16 units, a surrogate pair, but four bytes in the UTF-8 form
  // read below.
  EXPECT_EQ(ser::GetTextInObject(object, u8"s"), u"a\u00e9\U0001F600");
  EXPECT_EQ(ser::GetUTF8TextInObject(object, u8"s"), u8"a\u00e9\U0001F600");
}

TEST(ReadersTest, MembersOfAnotherKindRaiseBadCast) {
  const auto object = Sample();
  using Read = void (*)(const ser::Variant&, const char8_t*);
  // Lambdas without captures convert to plain function pointers, so one table can hold readers
  // with different result types. The results are dropped because only the throwing matters.
  const std::pair<const char*, Read> readers[] = {
      {"integer", [](const ser::Variant& o, const char8_t* k) { ser::GetIntegerInObject<std::uint32_t>(o, k); }},
      {"bool", [](const ser::Variant& o, const char8_t* k) { ser::GetBoolInObject(o, k); }},
      {"number", [](const ser::Variant& o, const char8_t* k) { ser::GetNumberInObject(o, k); }},
      {"text", [](const ser::Variant& o, const char8_t* k) { ser::GetTextInObject(o, k); }},
      {"array", [](const ser::Variant& o, const char8_t* k) { ser::GetArrayInObject(o, k); }},
      {"object", [](const ser::Variant& o, const char8_t* k) { ser::GetObjectInObject(o, k); }},
      {"time", [](const ser::Variant& o, const char8_t* k) { ser::GetTicksInObject(o, k); }},
  };
  // The one member each reader accepts; every other kind, and null, must fail.
  const std::map<std::string, std::vector<std::string>> accepted = {
      {"integer", {"u", "i"}}, {"bool", {"b"}},  {"number", {"u", "i", "d"}}, {"text", {"s"}},
      {"array", {"a"}},        {"object", {"o"}}, {"time", {"o"}},
  };
  // Runs seven readers over eight members, 56 pairs in all. The number reader also takes integers,
  // but the integer reader refuses 1.5. The time reader accepts "o" although it has no ticks,
  // since an object without them reads as 0.
  for (const auto& [name, read] : readers) {
    for (const char* member : {"u", "i", "b", "d", "s", "a", "o", "n"}) {
      SCOPED_TRACE(std::string(name) + " reading " + member);
      const auto& ok = accepted.at(name);
      // The member names are ASCII, so their bytes are the same in UTF-8.
      const auto key = reinterpret_cast<const char8_t*>(member);
      if (std::find(ok.begin(), ok.end(), member) != ok.end()) {
        EXPECT_NO_THROW(read(object, key));
      } else {
        EXPECT_EQ(optionstest::BadCastMessage([&] { read(object, key); }), "bad cast");
      }
    }
  }
}

// An absent member is tolerated only inside an object; asking any other kind of node for a member
// is an error, even where a default exists.
TEST(ReadersTest, ReadingANodeThatIsNotAnObjectRaisesBadCast) {
  for (const char* text : {"[1]", "1", "\"x\"", "true", "null"}) {
    SCOPED_TRACE(text);
    const auto node = Parse(text);
    EXPECT_EQ(optionstest::BadCastMessage([&] { ser::FindInObject(node, u8"a"); }), "bad cast");
    EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetIntegerInObject<int>(node, u8"a"); }), "bad cast");
  }
}

TEST(ReadersTest, TimeObjects) {
  EXPECT_EQ(ser::GetTicks(Parse(R"({"ticks": 1000})")), 1000);
  EXPECT_EQ(ser::GetTicks(Parse(R"({"ticks": -705600000})")), -705600000);
  EXPECT_EQ(ser::GetTicks(Parse(R"({})")), 0);
  EXPECT_EQ(ser::GetTicksInObject(Parse(R"({"t": {"ticks": 7}})"), u8"t"), 7);
  // A string of digits is not converted to a number.
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetTicks(Parse(R"({"ticks": "7"})")); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetTicks(Parse(R"([7])")); }), "bad cast");
}

TEST(ReadersTest, PixelFormatObjects) {
  EXPECT_EQ(ser::GetPixelFormat(Parse(R"({"fourcc": 1111970369, "properties": 7})")),
            (ser::PixelFormatFields{1111970369u, 7u}));
  // Each field has its own default: 0x3C000 for absent properties and 0 for an absent fourcc, so
  // an empty object is valid.
  EXPECT_EQ(ser::GetPixelFormat(Parse(R"({"fourcc": 1})")), (ser::PixelFormatFields{1u, 0x3C000u}));
  EXPECT_EQ(ser::GetPixelFormat(Parse(R"({})")), (ser::PixelFormatFields{0u, 0x3C000u}));
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetPixelFormat(Parse(R"({"fourcc": true})")); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetPixelFormat(Parse(R"(5)")); }), "bad cast");
}

TEST(ReadersTest, KeyedEntriesAndPairs) {
  // An entry is an array of a time and an object; elements after the second are ignored.
  const auto entry = ser::GetKeyedEntry(Parse(R"([{"ticks": 42}, {"x": 1}, "ignored"])"));
  EXPECT_EQ(entry.ticks, 42);
  EXPECT_EQ(ser::GetIntegerInObject<int>(entry.object, u8"x"), 1);

  // In turn: no elements, no object, a second element that is not an object, a first that is not a
  // time, and two nodes that are not arrays.
  for (const char* bad : {"[]", R"([{"ticks": 1}])", R"([{"ticks": 1}, 2])", R"([3, {}])", R"({"a": 1})", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetKeyedEntry(Parse(bad)); }), "bad cast");
  }
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetPair(Parse("[1]")); }), "bad cast");
  // Like a keyed entry, a pair needs at least two elements and ignores the rest.
  const auto [first, second] = ser::GetPair(Parse("[1, 2, 3]"));
  EXPECT_EQ(ser::GetInteger<int>(first), 1);
  EXPECT_EQ(ser::GetInteger<int>(second), 2);
}

TEST(ReadersTest, ValueReadersRejectNull) {
  // A default-constructed variant is null. The readers that take a value directly have no default
  // to fall back on, so null fails in each of them.
  const ser::Variant null;
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetIntegerBits(null); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetBool(null); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetText(null); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetArray(null); }), "bad cast");
  EXPECT_EQ(optionstest::BadCastMessage([&] { ser::GetObject(null); }), "bad cast");
}

}  // namespace
