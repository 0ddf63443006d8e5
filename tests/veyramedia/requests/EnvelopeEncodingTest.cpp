// How values travel in a named request and how replies are read: the writers' kinds
// and texts, and every reader at absent members, members of another kind and arrays
// that are too short.
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <cstdint>
#include <functional>
#include <limits>

#include "FakeLinkSource.h"
#include "nuvcore/serialization/Readers.h"
#include "requests/NamedRequest.h"
#include "requests/ReplyReaders.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/RequestValueWriters.h"

namespace {

namespace ns = nuvcore::serialization;
using nuvmediatypes::TickTime;
using namespace VeyraMedia;

// The texts are literals that hold valid JSON, so a parse failure here would be a mistake in the
// test data.
ns::Variant Parse(const char* json) { return ns::JSONParse(std::string_view(json)); }

// The values include both ends of the signed 64-bit range, where a detour through a double or an
// unsigned type would show.
TEST(RequestValueWriters, TimeIsAnObjectWithOnlySignedTicks) {
  for (const std::int64_t ticks : {std::int64_t{1000}, std::int64_t{0}, std::int64_t{-1},
                                   std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(ticks);
    const ns::Variant time = WriteTime(TickTime(ticks));
    ASSERT_TRUE(ns::Holds<ns::VariantObject>(time));
    EXPECT_EQ(ns::GetObject(time).size(), 1u);
    const ns::Variant member = ns::GetVariantInObject(time, u8"ticks");
    // The kind has to be signed even for positive times. The cast on the next line demands the
    // exact stored type and would throw for an unsigned value, so the kind is asserted first.
    ASSERT_TRUE(ns::Holds<std::int64_t>(member));
    EXPECT_EQ(boost::any_cast<std::int64_t>(*member), ticks);
  }
  // Comparing the whole text also fixes the form: a bare integer without quotes, fraction or
  // spaces.
  EXPECT_EQ(ns::GetJSONStdString(WriteTime(TickTime(1000))), R"({"ticks":1000})");
}

TEST(RequestValueWriters, PixelFormatFieldsAreUnsigned) {
  // Both numbers are chosen to show the kind. 0xFFFFFFFF would become -1 in a signed 32-bit
  // integer, and 0x3C000 is 245760 in the decimal form that JSON uses.
  const ns::Variant format = WritePixelFormat({0xFFFFFFFFu, 0x3C000});
  const ns::Variant properties = ns::GetVariantInObject(format, u8"properties");
  ASSERT_TRUE(ns::Holds<std::uint64_t>(properties));
  EXPECT_EQ(boost::any_cast<std::uint64_t>(*properties), 245760u);
  const ns::Variant fourcc = ns::GetVariantInObject(format, u8"fourcc");
  ASSERT_TRUE(ns::Holds<std::uint64_t>(fourcc));
  EXPECT_EQ(boost::any_cast<std::uint64_t>(*fourcc), 0xFFFFFFFFu);
  EXPECT_EQ(ns::GetObject(format).size(), 2u);
}

TEST(RequestValueWriters, FileIsItsFullPathAsUTF8AndIdentifierItsText) {
  // The three characters outside ASCII take two, three and four bytes in UTF-8, and the last is a
  // surrogate pair in the UTF-16 path. A conversion that handled each half of the pair by itself
  // would fail here.
  const ns::Variant file = WriteFile(nuvcore::filesupport::File(u"/Projekte/Schnitt \u00e4\u4e2d\U0001F3AC.splx"));
  EXPECT_EQ(ns::GetUTF8Text(file), nuvcore::utility::ToUTF8String("/Projekte/Schnitt \xc3\xa4\xe4\xb8\xad\xf0\x9f\x8e\xac.splx"));
  const nuvcore::utility::Guid id{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
  // The identifier travels as lower-case hexadecimal groups joined by hyphens, without braces.
  EXPECT_EQ(ns::GetUTF8Text(WriteIdentifier(id)), nuvcore::utility::ToUTF8String("6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10"));
  EXPECT_EQ(ns::GetJSONStdString(WriteFlag(true)), "true");
}

TEST(NamedRequest, StartsWithTheParentProjectAndTheIdentifierThenItsOwnArguments) {
  const auto source = VeyraMediaTest::FakeLinkSource::Make();
  NamedRequest request(RequestNames::kDetermineSmartRenderSegmentsInRange, *source);
  // Add returns the request, so the calls chain, and their order is the order of the arguments.
  // Arguments have no names on the wire, so swapping two calls would change the meaning of the
  // request.
  request.Add(WriteTime(TickTime(1000))).Add(WriteTime(TickTime(2000))).Add(WritePixelFormat({1, 0x3C000})).Add(WriteFlag(false));
  // The path and the identifier come from the source given to the constructor; no Add call
  // supplies them. Build writes one positional array with these two in front.
  EXPECT_EQ(ns::GetJSONStdString(request.Build()),
            R"({"method":"com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange","params":["/projects/fake.vtp",)"
            R"("6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",{"ticks":1000},{"ticks":2000},)"
            R"({"fourcc":1,"properties":245760},false]})");
}

// A missing member, a node that is not an object and an empty variant all give null rather than an
// exception, so a decoder needs only one check for "no value".
TEST(ReplyReaders, ReplyValueIsTheValueMemberOrNothing) {
  EXPECT_EQ(ReplyValue(Parse(R"({"other": 1})")), nullptr);
  EXPECT_EQ(ReplyValue(Parse(R"([1, 2])")), nullptr);
  EXPECT_EQ(ReplyValue(ns::Variant()), nullptr);
  const ns::Variant reply = Parse(R"({"value": true})");
  // The pointer is dereferenced on the next line, so a null must end the test here.
  ASSERT_NE(ReplyValue(reply), nullptr);
  EXPECT_TRUE(ns::GetBool(*ReplyValue(reply)));
}

// Each reader at a good value, its defaults and shapes it refuses.
struct ReaderCase {
  const char* name;
  const char* json;
  std::function<std::int64_t(const ns::Variant&)> read;
  std::optional<std::int64_t> expected;  // empty: the reader raises boost::bad_any_cast
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReplyReaderCases : public ::testing::TestWithParam<ReaderCase> {};

// An expected number and an expected exception share one body; the empty optional selects the
// second branch.
TEST_P(ReplyReaderCases, ReadsWithinTheReply) {
  const ReaderCase& c = GetParam();
  const ns::Variant node = Parse(c.json);
  if (c.expected) {
    EXPECT_EQ(c.read(node), *c.expected);
  } else {
    EXPECT_THROW(c.read(node), boost::bad_any_cast);
  }
}

// These small adapters bring every reader to one signature with a 64-bit result, so that a single
// table can hold them all. An exception from the reader passes through them unchanged.
std::int64_t TimeMember(const ns::Variant& node) { return ReadTimeMember(node, u8"t").Get(); }
// The 32-bit result is unsigned and widens without a sign, which is why a member of -1 appears in
// the table as 4294967295.
std::int64_t Int32Member(const ns::Variant& node) { return ReadInteger32Member(node, u8"n"); }
std::int64_t Fourcc(const ns::Variant& node) { return ReadPixelFormat(node).fourcc; }
std::int64_t Properties(const ns::Variant& node) { return ReadPixelFormat(node).properties; }
std::int64_t KeyOf(const ns::Variant& node) { return ReadKeyedEntry(node).key.Get(); }
// Only the second time is returned, so a pair with a single entry has to fail instead of giving a
// default.
std::int64_t PairEnd(const ns::Variant& node) { return ReadTimePair(node).second.Get(); }
std::int64_t TextSize(const ns::Variant& node) { return static_cast<std::int64_t>(ReadTextMember(node, u8"s").size()); }
std::int64_t ArraySize(const ns::Variant& node) { return static_cast<std::int64_t>(ReadArray(node).size()); }

// Absent members give a default: 0, an empty text, or 0x3C000 for the properties. A member of the
// wrong kind raises, and so does an explicit null. Integers that are too wide are cut to their low
// bits: 4294967303 is 2 to the power 32 plus 7 and reads as 7, and 18446744073709551615 reads as
// the signed time -1. A keyed entry needs at least two elements with an object second, and further
// elements are ignored. The text size of 2 counts characters of the decoded text, which would be 3
// bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ReplyReaderCases,
    ::testing::Values(
        ReaderCase{"time", R"({"t": {"ticks": -5}})", TimeMember, -5},
        ReaderCase{"time_unsigned_cut", R"({"t": {"ticks": 18446744073709551615}})", TimeMember, -1},
        ReaderCase{"time_absent", R"({})", TimeMember, 0},
        ReaderCase{"time_without_ticks", R"({"t": {}})", TimeMember, 0},
        ReaderCase{"time_of_text", R"({"t": "5"})", TimeMember, std::nullopt},
        ReaderCase{"time_ticks_text", R"({"t": {"ticks": "5"}})", TimeMember, std::nullopt},
        ReaderCase{"time_ticks_double", R"({"t": {"ticks": 5.5}})", TimeMember, std::nullopt},
        ReaderCase{"time_null", R"({"t": null})", TimeMember, std::nullopt},
        ReaderCase{"int32_cut", R"({"n": 4294967303})", Int32Member, 7},
        ReaderCase{"int32_negative", R"({"n": -1})", Int32Member, 4294967295},
        ReaderCase{"int32_absent", R"({})", Int32Member, 0},
        ReaderCase{"int32_bool", R"({"n": true})", Int32Member, std::nullopt},
        ReaderCase{"text", R"({"s": "\u00e4b"})", TextSize, 2},
        ReaderCase{"text_absent", R"({})", TextSize, 0},
        ReaderCase{"text_number", R"({"s": 1})", TextSize, std::nullopt},
        ReaderCase{"fourcc_absent", R"({"properties": 1})", Fourcc, 0},
        ReaderCase{"properties_absent", R"({"fourcc": 1})", Properties, 0x3C000},
        ReaderCase{"properties_signed", R"({"properties": -1})", Properties, 0xFFFFFFFF},
        ReaderCase{"format_not_object", R"([1, 2])", Fourcc, std::nullopt},
        ReaderCase{"array", R"([1, 2, 3])", ArraySize, 3},
        ReaderCase{"array_object", R"({"a": 1})", ArraySize, std::nullopt},
        ReaderCase{"keyed", R"([{"ticks": 9}, {}])", KeyOf, 9},
        ReaderCase{"keyed_extra_entries", R"([{"ticks": 9}, {}, 3])", KeyOf, 9},
        ReaderCase{"keyed_one_entry", R"([{"ticks": 9}])", KeyOf, std::nullopt},
        ReaderCase{"keyed_empty", R"([])", KeyOf, std::nullopt},
        ReaderCase{"keyed_second_not_object", R"([{"ticks": 9}, 4])", KeyOf, std::nullopt},
        ReaderCase{"keyed_not_array", R"({"ticks": 9})", KeyOf, std::nullopt},
        ReaderCase{"pair", R"([{"ticks": 1}, {"ticks": 9223372036854775807}])", PairEnd, 9223372036854775807},
        ReaderCase{"pair_short", R"([{"ticks": 1}])", PairEnd, std::nullopt},
        ReaderCase{"pair_of_numbers", R"([1, 2])", PairEnd, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The extension is matched without regard to case and only at the very end of the path, so
// ".splx.xml" is refused although it contains ".splx".
TEST(RequestTargets, EditorProjectsByPathFinalCutProByContent) {
  EXPECT_TRUE(IsEditorProject(u"/a/b.splx"));
  EXPECT_TRUE(IsEditorProject(u"/a/B.SPLX"));
  EXPECT_FALSE(IsEditorProject(u"/a/b.vtp"));
  EXPECT_FALSE(IsEditorProject(u"/a/b.splx.xml"));
  EXPECT_FALSE(IsEditorProject(u""));
  const auto source = VeyraMediaTest::FakeLinkSource::Make();
  // The fake source's parent project is /projects/fake.vtp, which has neither the extension nor
  // anything that the wider check accepts.
  EXPECT_FALSE(ParentIsEditorProject(*source));
  EXPECT_FALSE(ParentIsEditorOrFCPProject(*source));
}

}  // namespace
