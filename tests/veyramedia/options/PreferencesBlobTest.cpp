// The preferences blob: its exact byte layout, round trips, and blobs that the
// library never writes but a host may hand back.
#include <gtest/gtest.h>

#include <vector>

#include "VeyraMedia/PreferencesExports.h"
#include "nuvcore/config/Error.h"

namespace {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;

std::vector<std::uint8_t> Bytes(const Quor::BinaryData& blob) {
  return {blob.GetData(), blob.GetData() + blob.GetSize()};
}

std::vector<std::uint8_t> LittleEndian(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

const char16_t kNilText[] = u"00000000-0000-0000-0000-000000000000";

TEST(PreferencesBlobTest, NilIdentifierIsExactly72BytesOfItsText) {
  const auto blob = VeyraMedia::SourceIDToPrefs(Guid::Nil());
  ASSERT_EQ(blob.GetSize(), 72u);
  EXPECT_EQ(Bytes(blob), LittleEndian(kNilText));
  EXPECT_EQ(Bytes(VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(UTF16String(kNilText), {})), Bytes(blob));
  EXPECT_TRUE(VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob).empty());
}

TEST(PreferencesBlobTest, IdentifiersRoundTrip) {
  const Guid ids[] = {Guid::Nil(), Guid::CreateUnique(), Guid::CreateUnique(),
                      Guid(0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
                      Guid(0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef})};
  for (const Guid& id : ids) {
    SCOPED_TRACE(id.AsStdString());
    const auto blob = VeyraMedia::SourceIDToPrefs(id);
    EXPECT_EQ(Bytes(blob), LittleEndian(nuvcore::utility::View(id.AsString())));
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(blob), id);
    EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(blob), id.AsString());
  }
}

TEST(PreferencesBlobTest, OptionsTextsRoundTripExactly) {
  const std::u16string_view texts[] = {
      u"x",
      u"{\"SerializerWrappedObject\":{\"applicationID\":\"Vitrel\",\"version\":4}}",
      u"caf\u00e9 \u65e5\u672c \u0416",
      u"\U0001F600 pairs \U00010348",
      std::u16string_view(u"\xD800 lone \xDFFF", 8),
      std::u16string_view(u"\uFEFFnul\0inside", 11),
      u"\x1234\xABCD",
  };
  const Guid id = Guid::CreateUnique();
  for (const auto text : texts) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(text));
    const auto blob = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(id.AsString(), UTF16String(text));
    ASSERT_EQ(blob.GetSize(), 72 + 2 * text.size());
    const auto bytes = Bytes(blob);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 72, bytes.end()), LittleEndian(text));
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob), text);
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(blob), id);
  }
}

TEST(PreferencesBlobTest, BytesAreLittleEndian) {
  const auto blob = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(UTF16String(kNilText), u"\x1234");
  ASSERT_EQ(blob.GetSize(), 74u);
  EXPECT_EQ(blob.GetData()[0], '0');
  EXPECT_EQ(blob.GetData()[1], 0);
  EXPECT_EQ(blob.GetData()[72], 0x34);
  EXPECT_EQ(blob.GetData()[73], 0x12);
}

// Every size from 1 to 80 bytes, cut from one well-formed blob: the readers see only
// whole code units inside the blob.
TEST(PreferencesBlobTest, ShortAndOddBlobsAreReadWithinTheirSize) {
  const Guid id = Guid::CreateUnique();
  const UTF16String options = u"abcd";
  const auto full = Bytes(VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(id.AsString(), options));
  const UTF16String idText = id.AsString();
  for (std::size_t size = 1; size <= full.size(); ++size) {
    SCOPED_TRACE(size);
    // An exact-size heap copy, so that a read past the end is caught by the sanitizers.
    const Quor::BinaryData blob(std::vector<std::uint8_t>(full.begin(), full.begin() + size).data(), size);
    const std::size_t idUnits = std::min<std::size_t>(size / 2, 36);
    EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(blob), idText.substr(0, idUnits));
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(blob), size >= 72 ? id : Guid::Nil());
    const std::size_t optionUnits = size >= 72 ? (size - 72) / 2 : 0;
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob), options.substr(0, optionUnits));
  }
}

TEST(PreferencesBlobTest, TheSizesAroundTheIdentifierField) {
  const struct {
    std::size_t size;
    std::size_t optionUnits;
  } cases[] = {{72, 0}, {73, 0}, {74, 1}, {75, 1}, {76, 2}};
  std::vector<std::uint8_t> bytes = LittleEndian(kNilText);
  bytes.insert(bytes.end(), {'A', 0, 'B', 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Quor::BinaryData blob(bytes.data(), c.size);
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob), UTF16String(u"AB").substr(0, c.optionUnits));
    EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(blob), kNilText);
  }
}

TEST(PreferencesBlobTest, BlobWithoutDataGivesEmptyAnswers) {
  const Quor::BinaryData empty;
  EXPECT_TRUE(VeyraMedia::PrefsToSourceIDAsString(empty).empty());
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(empty), Guid::Nil());
  EXPECT_TRUE(VeyraMedia::PrefsToApplicationSpecificRenderOptions(empty).empty());
}

TEST(PreferencesBlobTest, IdentifierTextIsStoredUncheckedAndReadBackAsWritten) {
  const UTF16String notAGuid = u"this text is no identifier at all!!!";
  ASSERT_EQ(notAGuid.size(), 36u);
  const auto blob = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(notAGuid, u"{}");
  EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(blob), notAGuid);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(blob), Guid::Nil());
  EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob), u"{}");

  const Guid id(0xabcdef01, 0x2345, 0x6789, {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89});
  const auto upper = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(u"ABCDEF01-2345-6789-ABCD-EF0123456789", {});
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(upper), id);
}

TEST(PreferencesBlobTest, BothTextsEmptyIsAContractViolation) {
  EXPECT_THROW(VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions({}, {}), nuvcore::config::Error);
}

}  // namespace
