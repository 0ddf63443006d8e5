// Messages across the transport seam: everything round-trips through its wire text.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "linkwire/Message.h"
#include "linkwire/SourceDescription.h"
#include "linkwire/ValidUTF8.h"
#include "linkwire/Values.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ns = nuvcore::serialization;
using nuvmediatypes::RatioTime;

// The descriptors do not come back out of the text: the decoder takes them as a second argument,
// which is why {7} is handed over again here.
TEST(WireTest, MessagesRoundTrip) {
  veyra::wire::Message message{42, "RenderVideo", ns::MakeObject(), {7}};
  // Negative and already in lowest terms, so the comparison below checks the sign and both numbers
  // as they were written.
  ns::AddToObject(message.body, u8"time", veyra::wire::RationalToVariant(RatioTime(-1001, 24000)));
  const auto decoded = veyra::wire::DecodeMessage(veyra::wire::EncodeMessage(message), {7});
  EXPECT_EQ(decoded.callID, 42u);
  EXPECT_EQ(decoded.op, "RenderVideo");
  EXPECT_EQ(decoded.descriptors, std::vector<int>{7});
  EXPECT_EQ(veyra::wire::RationalFromVariant(ns::GetObject(decoded.body).at(u8"time")), RatioTime(-1001, 24000));
}

TEST(WireTest, MalformedMessagesAreRefused) {
  EXPECT_THROW(veyra::wire::DecodeMessage("{", {}), std::invalid_argument);
  EXPECT_THROW(veyra::wire::DecodeMessage(R"({"id": "x", "op": 1})", {}), std::invalid_argument);
  // Encoded with one descriptor but decoded with none: the two must agree, or the message is
  // refused.
  const std::string oneDescriptor = veyra::wire::EncodeMessage({1, "Reply", ns::MakeObject(), {3}});
  EXPECT_THROW(veyra::wire::DecodeMessage(oneDescriptor, {}), std::invalid_argument);
  // Bytes after a NUL are part of the message: an envelope followed by one is refused.
  const std::string valid = veyra::wire::EncodeMessage({1, "Reply", ns::MakeObject(), {}});
  // Shows that this text is accepted as it stands, so the refusal below comes from the added bytes
  // alone.
  EXPECT_NO_THROW(veyra::wire::DecodeMessage(valid, {}));
  // The NUL is added as a string of length 1, because a literal starting with it would end there
  // and append nothing.
  EXPECT_THROW(veyra::wire::DecodeMessage(valid + std::string(1, '\0') + "junk", {}), std::invalid_argument);
  const ns::Variant zero = ns::MakeObject();
  ns::AddToObject(zero, u8"n", ns::MakeInt(1));
  ns::AddToObject(zero, u8"d", ns::MakeInt(0));
  EXPECT_THROW(veyra::wire::RationalFromVariant(zero), std::invalid_argument);
}

// Writes both numbers as given, without a RatioTime in between, so that zero, negative and
// unreduced pairs reach the reader unchanged.
ns::Variant Rational(std::int64_t numerator, std::int64_t denominator) {
  const ns::Variant node = ns::MakeObject();
  ns::AddToObject(node, u8"n", ns::MakeInt(numerator));
  ns::AddToObject(node, u8"d", ns::MakeInt(denominator));
  return node;
}

// Times whose normalisation would overflow (a crash by SIGFPE, or boost::bad_rational)
// and denominators that are not more than 0 are refused like any malformed time, by
// the value reader and by every reader built on it.
TEST(WireTest, TimesThatAreNotRationalsAreRefused) {
  // This value has no positive counterpart: its negation is 2^63, one more than kMax, so changing
  // its sign overflows.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // {kMin, 1} and {kMin, 3} have good denominators and are refused for the numerator alone; {7,
  // -2} and {0, -1} would not overflow and are refused for the sign below the line.
  const std::pair<std::int64_t, std::int64_t> refused[] = {{kMin, -1}, {kMin, kMin}, {1, kMin}, {kMin, 1}, {kMin, 3},
                                                           {7, -2},    {0, -1},      {5, 0},    {kMax, -1}};
  for (const auto& [numerator, denominator] : refused) {
    SCOPED_TRACE(std::to_string(numerator) + "/" + std::to_string(denominator));
    EXPECT_THROW(veyra::wire::RationalFromVariant(Rational(numerator, denominator)), std::invalid_argument);
    const ns::Variant description = veyra::wire::SourceDescription().ToVariant();
    ns::AddToObject(description, u8"duration", Rational(numerator, denominator));
    EXPECT_THROW(veyra::wire::SourceDescription::FromVariant(description), std::invalid_argument);
  }
  // The lowest numerator accepted: kMin + 1 equals -kMax, so this fraction reduces to -1 without
  // overflow.
  EXPECT_EQ(veyra::wire::RationalFromVariant(Rational(kMin + 1, kMax)), RatioTime(kMin + 1, kMax));
  EXPECT_EQ(veyra::wire::RationalFromVariant(Rational(kMax, 1)), RatioTime(kMax));
  // Unreduced input is accepted: -6/4 shares the factor 2 and compares equal to -3/2.
  EXPECT_EQ(veyra::wire::RationalFromVariant(Rational(-6, 4)), RatioTime(-3, 2));
}

// The description reader raises only what its header lists, also for a missing member.
TEST(WireTest, ADescriptionWithoutAnIdentifierIsMalformed) {
  const ns::Variant description = veyra::wire::SourceDescription().ToVariant();
  // The cast is to a reference, so the erase changes the object the description holds; a cast to a
  // value would change a copy.
  boost::any_cast<ns::VariantObject&>(*description).erase(u8"id");
  // A plain map lookup with at() would raise std::out_of_range, which is not an invalid_argument
  // and would fail this check.
  EXPECT_THROW(veyra::wire::SourceDescription::FromVariant(description), std::invalid_argument);
}

TEST(WireTest, TextsThatAreNotUTF8AreRefusedByTheEncoder) {
  // The first pass puts the bad bytes in the member's value, the second in its name with the good
  // value "b"; the encoder has to check both.
  for (const auto& member : {std::u8string(u8"text"), std::u8string(u8"\xFF\xFE")}) {
    veyra::wire::Message message{3, "Reply", ns::MakeObject(), {}};
    const std::string bad = "a\xFF\xFE";
    ns::AddToObject(message.body, member, ns::MakeText(std::string_view(member == u8"text" ? bad : std::string("b"))));
    EXPECT_THROW(veyra::wire::EncodeMessage(message), veyra::wire::EncodeError);
  }
}

TEST(WireTest, MakeValidUTF8ReplacesEachIllFormedSequence) {
  // The number of replacements (EF BF BD) matters. FF FE gives two, as neither byte can begin a
  // sequence, while a lead byte with its continuation bytes gives one: C0 AF is one, and so is ED
  // A0 80. A decoder that replaces each maximal valid prefix would give two and three there. The
  // NUL case passes its length, since a plain literal would end at the NUL.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short \xE2\x82", "cut short \xEF\xBF\xBD"},
      {"\xC0\xAF overlong", "\xEF\xBF\xBD overlong"},
      {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD surrogate"},
      {std::string("nul\0inside", 11), std::string("nul\0inside", 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string repaired = veyra::wire::MakeValidUTF8(c.in);
    EXPECT_EQ(repaired, c.out);
    // Ties the repair to the encoder: what MakeValidUTF8 returns must be text that EncodeMessage
    // takes, the NUL included.
    veyra::wire::Message message{1, "Reply", ns::MakeObject(), {}};
    ns::AddToObject(message.body, u8"text", ns::MakeText(std::string_view(repaired)));
    EXPECT_NO_THROW(veyra::wire::EncodeMessage(message));
  }
}

TEST(WireTest, OptionsAndDescriptionsRoundTrip) {
  veyra::VideoRenderOptions video;
  video.SetRenderQuality(nuvmediatypes::kRenderQuality_Max);
  video.SetFieldType(nuvmediatypes::kFieldType_LowerFirst);
  video.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_32f, nuvmediatypes::kPixelFormat_Any});
  video.SetBounds(960, 540);
  video.SetUsePreviewFiles(true);
  // JSON inside JSON: the quotes must survive escaping in the outer text, and the non-ASCII
  // letters the way from UTF-16 and back.
  video.SetAppSpecificRenderOptionsJSONString(nuvcore::utility::ToUTF16(R"({"version": 4, "name": "Grüße"})"));
  // Goes through real JSON text, so a value that only survives as an object in memory is caught.
  const auto through = [](const ns::Variant& v) { return ns::JSONParse(ns::GetJSONStdString(v)); };
  EXPECT_EQ(veyra::wire::VideoOptionsFromVariant(through(veyra::wire::VideoOptionsToVariant(video))), video);
  // Guards the comparison above: if equality ignored all that was set, a reader returning defaults
  // would pass.
  EXPECT_FALSE(veyra::VideoRenderOptions() == video);

  veyra::AudioRenderOptions audio;
  audio.SetAudioChannelLayout({{100}, {101}, {102}});
  audio.SetSampleRate(nuvmediatypes::FrameRate::FromRate(44100));
  EXPECT_EQ(veyra::wire::AudioOptionsFromVariant(through(veyra::wire::AudioOptionsToVariant(audio))), audio);

  veyra::wire::SourceDescription d;
  d.id = nuvcore::utility::Guid::CreateUnique();
  d.name = nuvcore::utility::ToUTF16("Séquence");
  d.duration = RatioTime(1001, 30);
  // Four different numbers, so that swapped members show.
  d.frame = {1, 2, 720, 480};
  d.pixelAspectRatio = {10, 11};
  d.nativePixelFormats = {nuvmediatypes::kPixelFormat_ARGB_8u};
  // 0.5 is exact in binary, so the value read back from text can be compared without a tolerance.
  d.alphaMatte[0] = 0.5f;
  d.info.assetRequest = veyra::UbiqaAssetRequestInfo::Make(d.id, "/assets/a.vtp", 3);
  d.info.description = nuvcore::utility::ToUTF16("second text");
  d.contentState = nuvcore::utility::Guid::CreateUnique();
  const auto back = veyra::wire::SourceDescription::FromVariant(through(d.ToVariant()));
  // The description is compared member by member, so a member added to it is only covered once it
  // is set above and compared here.
  EXPECT_EQ(back.id, d.id);
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.duration, d.duration);
  EXPECT_EQ(back.frame, d.frame);
  EXPECT_EQ(back.pixelAspectRatio, d.pixelAspectRatio);
  EXPECT_EQ(back.nativePixelFormats, d.nativePixelFormats);
  EXPECT_EQ(back.alphaMatte[0], 0.5f);
  EXPECT_EQ(back.info, d.info);
  EXPECT_EQ(back.contentState, d.contentState);
}

TEST(WireTest, AssetRequestsAreFixedRecords) {
  const auto id = nuvcore::utility::Guid::CreateUnique();
  const auto filled = veyra::UbiqaAssetRequestInfo::Make(id, "/a.vtp");
  EXPECT_TRUE(filled.IsFilled());
  EXPECT_EQ(filled.Location(), "/a.vtp");
  EXPECT_FALSE(veyra::UbiqaAssetRequestInfo().IsFilled());
  // A path that does not fit leaves the location empty; it is not cut short, which would name
  // another file.
  const auto tooLong = veyra::UbiqaAssetRequestInfo::Make(id, std::string(300, 'x'));
  EXPECT_TRUE(tooLong.Location().empty());
  veyra::UbiqaAssetRequestInfo unterminated = filled;
  // Fills the whole array, its terminating NUL included, so Location has to stop at the array's
  // size by itself.
  std::memset(unterminated.location, 'y', sizeof unterminated.location);
  EXPECT_EQ(unterminated.Location().size(), veyra::UbiqaAssetRequestInfo::kLocationBytes) << "never read past the array";
}

}  // namespace
