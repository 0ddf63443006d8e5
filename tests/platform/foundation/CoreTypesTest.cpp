// The foundation's value types that every later part leans on: interface references,
// GUIDs in their text and byte forms, and the UTF-16 / UTF-8 conversions.
#include <gtest/gtest.h>

#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using nuvcore::utility::UTF8String;

struct ICounted : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x3d2e4c33, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x33}};
};

// Release never deletes, so the object can live on the stack and its count can still be read after
// it falls to zero. A plain int is enough because one thread uses it.
class Counted : public ICounted {
 public:
  std::int32_t AddRef() override { return ++count; }
  std::int32_t Release() override { return --count; }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const auto r = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(r)) AddRef();
    return r;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    *out = iid == ICounted::kIID || iid == ZylUnknown::kIID ? static_cast<ICounted*>(this) : nullptr;
    // The code follows from the pointer set above: an unknown identifier leaves null and gives
    // kResult_NoInterface.
    return *out ? Zyl::kResult_Success : Zyl::kResult_NoInterface;
  }
  int count = 0;
};

TEST(InterfaceRefTest, CountsCopiesAndAdoptsWithoutAdding) {
  Counted object;
  {
    Zyl::InterfaceRef<ICounted> a(&object);
    EXPECT_EQ(object.count, 1);
    auto b = a;
    EXPECT_EQ(object.count, 2);
    // A move hands the reference over, so the count stays at 2 and b is left empty.
    auto c = std::move(b);
    EXPECT_EQ(object.count, 2);
    EXPECT_FALSE(b);
    auto unknown = a.Query<ZylUnknown>();
    EXPECT_EQ(object.count, 3);
    // Makes the reference that Adopt takes over on the next line. Adopt adds none itself, so the
    // count goes from 3 to 4 here and stays there.
    object.AddRef();
    auto adopted = Zyl::InterfaceRef<ICounted>::Adopt(&object);
    EXPECT_EQ(object.count, 4);
  }
  // a, c, unknown and adopted each gave back one reference at the end of the block, 4 down to 0;
  // the emptied b gave back none.
  EXPECT_EQ(object.count, 0);
}

TEST(InterfaceRefTest, EmptyReferenceThrowsOnUse) {
  Zyl::InterfaceRef<ICounted> empty;
  try {
    // The arrow operator itself throws, so AddRef is never reached. Query on an empty reference,
    // below, gives an empty result and does not throw.
    empty->AddRef();
    FAIL();
  } catch (const Zyl::NullInterfaceException& e) {
    EXPECT_STREQ(e.what(), "A NULL interface pointer has been dereferenced.");
  }
  EXPECT_THROW(*empty, Zyl::NullInterfaceException);
  EXPECT_FALSE(empty.Query<ZylUnknown>());
}

TEST(GuidTest, TextFormRoundTripsAndParsingRefusesDamagedText) {
  const Guid guid{0x01234567, 0x89ab, 0xcdef, {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}};
  EXPECT_EQ(guid.AsStdString(), "01234567-89ab-cdef-1032-547698badcfe");
  EXPECT_EQ(guid.AsString(), UTF16String(u"01234567-89ab-cdef-1032-547698badcfe"));
  EXPECT_EQ(Guid::Parse("01234567-89AB-CDEF-1032-547698BADCFE"), guid);
  EXPECT_EQ(Guid(u"01234567-89ab-cdef-1032-547698badcfe"), guid);
  // Each text has one kind of damage: empty, a digit short, a digit long, a wrong separator, a
  // non-hex digit, and braces. The braced one drops two digits to keep the right length of 36, so
  // a length check alone would let it through.
  for (const char* bad : {"", "01234567-89ab-cdef-1032-547698badcf", "01234567-89ab-cdef-1032-547698badcfe0",
                          "01234567x89ab-cdef-1032-547698badcfe", "0123456g-89ab-cdef-1032-547698badcfe",
                          "{01234567-89ab-cdef-1032-547698badc}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Guid::Parse(bad));
    // The constructor turns bad text into the nil GUID, so callers who must tell the two apart
    // need Parse.
    EXPECT_TRUE(Guid(bad).IsNil());
  }
  EXPECT_EQ(Guid::Nil().AsStdString(), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidTest, BytesAreMostSignificantFirstAndUniqueOnesDiffer) {
  const Guid guid{0x01234567, 0x89ab, 0xcdef, {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}};
  // The integer fields come out high byte first whatever the machine's byte order; a raw copy on a
  // little-endian machine would start 67 45 23 01.
  const std::array<std::uint8_t, 16> bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                           0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
  EXPECT_EQ(nuvcore::utility::GuidToBytes(guid), bytes);
  EXPECT_EQ(nuvcore::utility::GuidFromBytes(bytes), guid);
  const Guid a = Guid::CreateUnique(), b = Guid::CreateUnique();
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.IsNil());
  // Index 14 is the first digit of the third group: 8 digits, a hyphen, 4 digits and a hyphen come
  // before it.
  EXPECT_EQ(a.AsStdString()[14], '4') << "version 4";
}

TEST(StringsTest, ConversionsKeepEveryCharacterAndReplaceBrokenOnes) {
  // Covers characters of one, two, three and four UTF-8 bytes; the last one is a surrogate pair in
  // UTF-16.
  const UTF16String text = u"Zeit \u00fc\u20ac \U0001F3AC";
  const UTF8String utf8 = nuvcore::utility::UTF16to8(text);
  EXPECT_EQ(utf8, UTF8String(u8"Zeit \u00fc\u20ac \U0001F3AC"));
  EXPECT_EQ(nuvcore::utility::UTF8to16(nuvcore::utility::View(utf8)), text);
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  // A high surrogate without its partner becomes U+FFFD, the bytes EF BF BD. The literal is split
  // because the hex escape would otherwise take the b as another digit.
  EXPECT_EQ(nuvcore::utility::ToStdString(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(nuvcore::utility::ToUTF16("\xC3"), UTF16String(u"\uFFFD"));
  // Both bytes together give one replacement character, not one each.
  EXPECT_EQ(nuvcore::utility::ToUTF16("\xC0\xAF"), UTF16String(u"\uFFFD")) << "overlong form";
}

TEST(StringsTest, FoldCaseComparesCaseBlind) {
  EXPECT_EQ(nuvcore::utility::FoldCase(u".RZD"), nuvcore::utility::FoldCase(u".rzd"));
  // Folding reaches beyond ASCII: the capital A umlaut becomes its small form.
  EXPECT_EQ(nuvcore::utility::FoldCase(u"\u00C4RGER"), UTF16String(u"\u00E4rger"));
  EXPECT_NE(nuvcore::utility::FoldCase(u".vtp"), nuvcore::utility::FoldCase(u".vtpx"));
}

}  // namespace
