// The content state (with clip identifiers) and the frame identifier: their exact
// bytes, and which changes of a request give another frame identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using nuvcore::utility::Guid;
using VeyraMedia::VeyraSource;
using VeyraMediaTest::FakeLinkDescription;
using VeyraMediaTest::FakeLinkSource;
using Zyl::InterfaceRef;

// Checks the two hashes a VeyraSource hands out, the content state and the frame identifier, over
// a fake link source whose description the tests can edit. Two tests lay out the expected input
// byte by byte, run it through HashOfConcatenation and compare the answer with the source's. The
// others vary one ingredient at a time, such as clip identifier, time, record or preferences
// handle, and look only at whether the result changes. The default FakeLinkDescription supplies
// the expected link state, so it has to match what FakeLinkSource::Make reports.
InterfaceRef<VeyraSource> MakeSource(const boost::shared_ptr<veyra::Source>& link, std::uint32_t clipID = 0) {
  InterfaceRef<VeyraSource> source;
  EXPECT_EQ(VeyraSource::CreateSource(source, link, clipID), Zyl::kResult_Success);
  return source;
}

// The identifier of a byte string hashed in one go: every byte mixed, word 3 the total.
Guid HashOfConcatenation(const std::vector<std::uint8_t>& bytes) {
  Zyl::HashValue state;
  Zyl::MixHash::MixInData(state, bytes.data(), bytes.size());
  // Set after the mixing, so the length is no part of the mixed bytes. For the sub-clip state it
  // is 28 characters of text + 16 identifier bytes + 4 clip bytes = 48.
  state.words[3] = static_cast<std::uint32_t>(bytes.size());
  return Zyl::HashValueToGuid(state);
}

// Takes the characters of the view alone; the terminating zero of a literal is not hashed.
void Append(std::vector<std::uint8_t>& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

template <std::size_t N>
void Append(std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

Guid StateOf(const InterfaceRef<VeyraSource>& source) {
  return static_cast<Hulm::IVideoSource*>(source.Get())->GetContentState();
}

// Clip identifier 0 stands for the whole clip: its state is passed through and not hashed, so it
// equals the link source's own.
TEST(SourceContentStateTest, TheClipItselfReportsTheLinkSourcesStateUnchanged) {
  auto link = FakeLinkSource::Make();
  EXPECT_EQ(StateOf(MakeSource(link, 0)), FakeLinkDescription{}.contentState);
}

TEST(SourceContentStateTest, ASubClipMixesItsClipIdentifierIntoTheLinkSourcesState) {
  auto link = FakeLinkSource::Make();
  const Guid linkState = FakeLinkDescription{}.contentState;
  std::vector<std::uint8_t> bytes;
  Append(bytes, "VeyraSource::GetContentState");
  Append(bytes, nuvcore::utility::GuidToBytes(linkState));
  // The clip identifier 0x105 as four bytes, least significant first. Two different non-zero bytes
  // reveal a wrong byte order or a value cut to one byte, which 5 alone would not.
  Append(bytes, std::array<std::uint8_t, 4>{0x05, 0x01, 0x00, 0x00});
  EXPECT_EQ(StateOf(MakeSource(link, 0x105)), HashOfConcatenation(bytes));
}

TEST(SourceContentStateTest, SubClipStatesDifferFromEachOtherAndFromTheLinkSources) {
  auto link = FakeLinkSource::Make();
  const Guid linkState = FakeLinkDescription{}.contentState;
  const Guid five = StateOf(MakeSource(link, 5));
  const Guid six = StateOf(MakeSource(link, 6));
  EXPECT_NE(five, linkState);
  EXPECT_NE(six, linkState);
  EXPECT_NE(five, six);
  // A second source built from the same inputs gives the same state, so nothing about the
  // individual object enters the hash.
  EXPECT_EQ(StateOf(MakeSource(link, 5)), five) << "the same clip over the same link source";

  link->Update([](FakeLinkDescription& d) { d.contentState = Guid{9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}}; });
  EXPECT_NE(StateOf(MakeSource(link, 5)), five) << "follows the link source's state";
}

class SourceFrameIdentifierTest : public ::testing::Test {
 protected:
  // The bounds and ratio terms all differ (1, 2, 1920, 1080, 10, 11), so two of them swapped in
  // the record would change the expected bytes.
  SourceFrameIdentifierTest() {
    mRecord.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    mRecord.left = 1;
    mRecord.top = 2;
    mRecord.right = 1920;
    mRecord.bottom = 1080;
    mRecord.pixelAspectRatio = {10, 11};
    mRecord.fieldType = nuvmediatypes::kFieldType_UpperFirst;
    mRecord.renderQuality = nuvmediatypes::kRenderQuality_Max;
  }

  Guid Identify(nuvmediatypes::TickTime time, const Hulm::RenderParameters& record, const Quor::BinaryData& prefs) {
    return static_cast<Hulm::IVideoSource*>(mSource.Get())->GetIdentifierForSourceVideo(time, &record, prefs);
  }
  // Computed anew on each call, so after an update of mLink it answers for the new state; a test
  // that needs the old value has to store it first.
  Guid Base() { return Identify(mTime, mRecord, mPrefs); }

  // Declared before mSource, whose initializer uses it; members are initialized in order of
  // declaration.
  boost::shared_ptr<FakeLinkSource> mLink = FakeLinkSource::Make();
  InterfaceRef<VeyraSource> mSource = MakeSource(mLink);
  // Eight different bytes, so that the byte order of the hashed time shows.
  nuvmediatypes::TickTime mTime{0x0102030405060708};
  Hulm::RenderParameters mRecord;
  Quor::BinaryData mPrefs{"preferences", 11};
};

TEST_F(SourceFrameIdentifierTest, HashesTheTextTimeRecordContentStateAndPreferencesHandle) {
  const std::array<std::uint8_t, 40> record{
      0x41, 0x52, 0x47, 0x42, 0x00, 0xC0, 0x03, 0x00,  // 'BGRA', properties 0x3C000
      0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // left 1, top 2
      0x80, 0x07, 0x00, 0x00, 0x38, 0x04, 0x00, 0x00,  // right 1920, bottom 1080
      0x0A, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,  // aspect ratio 10:11
      0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // upper field first, quality 4
  };
  // Checked before the hash: if the record's layout changes, the test stops here with a clear
  // cause, where a bare hash mismatch would not tell which piece moved.
  ASSERT_EQ(std::memcmp(&mRecord, record.data(), record.size()), 0) << "the record as it lies in memory";

  std::vector<std::uint8_t> bytes;
  Append(bytes, "VeyraSource::GetIdentifierForSourceVideo");
  Append(bytes, std::array<std::uint8_t, 8>{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  Append(bytes, record);
  Append(bytes, nuvcore::utility::GuidToBytes(FakeLinkDescription{}.contentState));
  // The bytes of the handle go in, not the text "preferences" it refers to. That is why an equal
  // copy in another handle gives another identifier.
  Append(bytes, mPrefs.HandleBytes());
  EXPECT_EQ(Base(), HashOfConcatenation(bytes));
}

TEST_F(SourceFrameIdentifierTest, TheSameRequestGivesTheSameIdentifier) {
  const Hulm::RenderParameters copy = mRecord;
  // A copy of the BinaryData object is expected to keep the same handle, unlike a second one built
  // from equal bytes.
  const Quor::BinaryData sameHandle = mPrefs;
  EXPECT_EQ(Identify(mTime, copy, sameHandle), Base());
  EXPECT_EQ(Base(), Base());
}

TEST_F(SourceFrameIdentifierTest, EveryByteOfTheRequestCounts) {
  // One change per row. The ratio 20:22 equals 10:11 in value but not in bytes, and quality
  // 0x01000004 keeps the low byte 4 and alters just the top one, so both would slip through a hash
  // of values or of low bytes.
  const struct {
    const char* name;
    std::function<void(Hulm::RenderParameters&)> change;
  } kChanges[] = {
      {"four-character code", [](auto& r) { r.pixelFormat.fourcc ^= 1; }},
      {"pixel format properties", [](auto& r) { r.pixelFormat.properties ^= 0x100; }},
      {"left", [](auto& r) { r.left += 1; }},
      {"top", [](auto& r) { r.top += 1; }},
      {"right", [](auto& r) { r.right += 1; }},
      {"bottom", [](auto& r) { r.bottom += 1; }},
      {"aspect numerator", [](auto& r) { r.pixelAspectRatio.numerator += 1; }},
      {"aspect denominator", [](auto& r) { r.pixelAspectRatio.denominator += 1; }},
      {"equal aspect ratio in other terms", [](auto& r) { r.pixelAspectRatio = {20, 22}; }},
      {"field type", [](auto& r) { r.fieldType = nuvmediatypes::kFieldType_LowerFirst; }},
      {"render quality", [](auto& r) { r.renderQuality = nuvmediatypes::kRenderQuality_High; }},
      {"high byte of render quality", [](auto& r) { r.renderQuality = nuvmediatypes::RenderQuality(0x01000004); }},
  };
  const Guid base = Base();
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh copy each time, so changes do not add up or cancel out between rows.
    Hulm::RenderParameters changed = mRecord;
    c.change(changed);
    EXPECT_NE(Identify(mTime, changed, mPrefs), base);
  }
}

TEST_F(SourceFrameIdentifierTest, TheTimeCounts) {
  EXPECT_NE(Identify(mTime + nuvmediatypes::kTime_OneTick, mRecord, mPrefs), Base());
  EXPECT_NE(Identify(nuvmediatypes::kTime_Zero, mRecord, mPrefs), Base());
}

TEST_F(SourceFrameIdentifierTest, AnEqualCopyOfThePreferencesInAnotherHandleGivesAnotherIdentifier) {
  const Quor::BinaryData equalBytes{"preferences", 11};
  EXPECT_NE(Identify(mTime, mRecord, equalBytes), Base());
  EXPECT_NE(Identify(mTime, mRecord, Quor::BinaryData()), Base());
}

TEST_F(SourceFrameIdentifierTest, AChangedContentStateGivesAnotherIdentifier) {
  const Guid before = Base();
  mLink->Update([](FakeLinkDescription& d) { d.contentState = Guid::CreateUnique(); });
  // The same source object answers with the new state, so it may not hold on to the state it saw
  // at creation.
  EXPECT_NE(Base(), before);
}

// Time, record and preferences are equal for both sources; the clip identifier alone, 5 against 0,
// sets them apart.
TEST_F(SourceFrameIdentifierTest, ASubClipOfTheSameLinkSourceGivesAnotherIdentifier) {
  auto subClip = MakeSource(mLink, 5);
  EXPECT_NE(static_cast<Hulm::IVideoSource*>(subClip.Get())->GetIdentifierForSourceVideo(mTime, &mRecord, mPrefs),
            Base());
}

}  // namespace
