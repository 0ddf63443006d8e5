// Hash identifiers, checked against values worked out by hand from the mixing steps
// written in Zyl/MixHash.h.
#include <gtest/gtest.h>

#include <string>

#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"

namespace {

using nuvcore::utility::Guid;

std::string GuidText(const Zyl::HashValue& state) { return Zyl::HashValueToGuid(state).AsStdString(); }

TEST(HashTest, GuidLayoutReadsTheFourWordsMostSignificantFirst) {
  Zyl::HashValue state;
  // The second word splits into two fields, 0x89abcdef into Data2 0x89ab and Data3 0xcdef; the
  // last two words supply the eight remaining bytes in order.
  state.words = {0x01234567u, 0x89abcdefu, 0x10325476u, 0x98badcfeu};
  const Guid guid = Zyl::HashValueToGuid(state);
  EXPECT_EQ(guid.Data1, 0x01234567u);
  EXPECT_EQ(guid.Data2, 0x89abu);
  EXPECT_EQ(guid.Data3, 0xcdefu);
  EXPECT_EQ(guid.AsStdString(), "01234567-89ab-cdef-1032-547698badcfe");
}

TEST(HashTest, FreshStateIsTheNilGuid) { EXPECT_TRUE(Zyl::HashValueToGuid(Zyl::HashValue{}).IsNil()); }

TEST(HashTest, KnownValues) {
  struct Case {
    const char* name;
    std::string expected;
    void (*mix)(Zyl::HashValue&);
  };
  // The last eight digits of each expected text are the byte count: 3 for abc, and 0x21 (33) for
  // the document id, which mixes 17 bytes of label and 16 of path.
  const Case cases[] = {
      {"abc", "a6b4da20-d56f-2cd9-b839-a1ab00000003",
       [](Zyl::HashValue& s) { Zyl::MixHash::MixInPiece(s, "abc"); }},
      {"document id", "572614d2-5384-882d-ee54-f3e200000021",
       [](Zyl::HashValue& s) {
         Zyl::MixHash::MixInPiece(s, "Veyra Document ID");
         const std::u16string path = u"/p/a.vtp";
         // The length is in bytes, so the eight UTF-16 units count as 16.
         Zyl::MixHash::MixInPiece(s, path.data(), path.size() * 2);
       }},
      {"one zero byte", "00000000-0000-0000-0000-000000000001",
       [](Zyl::HashValue& s) {
         // A zero byte leaves the first three words at zero; only the count in the last one tells
         // this state from a fresh one.
         const char zero = 0;
         Zyl::MixHash::MixInPiece(s, &zero, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Zyl::HashValue state;
    c.mix(state);
    EXPECT_EQ(GuidText(state), c.expected);
  }
}

TEST(HashTest, MixInDataLeavesTheByteCountToTheCaller) {
  Zyl::HashValue counted, uncounted;
  Zyl::MixHash::MixInPiece(counted, "abc");
  // Mixes the same bytes but leaves words[3] at zero, so a caller feeding a piece in parts has to
  // add the length itself.
  Zyl::MixHash::MixInData(uncounted, "abc", 3);
  EXPECT_EQ(uncounted.words[3], 0u);
  EXPECT_EQ(counted.words[3], 3u);
  EXPECT_EQ(counted.words[0], uncounted.words[0]);
  EXPECT_EQ(counted.words[2], uncounted.words[2]);
}

TEST(HashTest, OrderOfPiecesMatters) {
  Zyl::HashValue ab, ba;
  Zyl::MixHash::MixInPiece(ab, "a");
  Zyl::MixHash::MixInPiece(ab, "b");
  Zyl::MixHash::MixInPiece(ba, "b");
  Zyl::MixHash::MixInPiece(ba, "a");
  // Both states have counted two bytes, so the difference must come from the mixed words and not
  // from the count.
  EXPECT_NE(Zyl::HashValueToGuid(ab), Zyl::HashValueToGuid(ba));
}

}  // namespace
