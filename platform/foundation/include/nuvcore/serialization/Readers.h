#pragma once
// Typed reads of variant-tree nodes and object members.
//
// Every failure raises BadCast, a boost::bad_any_cast whose message is "bad cast".
//
// Value readers take a node that is present and raise boost::bad_any_cast when it is
// of another kind (a JSON null, an empty Variant, is of another kind for all of them).
// Member readers look a member up in an object node: an absent member gives the
// reader's default; a present one is read by the value reader, so a member of
// another kind (null included) raises boost::bad_any_cast. An object argument that is
// not an object raises boost::bad_any_cast.
//
// Integers are accepted as signed or unsigned 64-bit and cut to the width asked for
// (their low bits, two's complement). Doubles are not integers.
//
// All functions are pure and thread-safe on trees that nobody writes meanwhile.
// References returned point into the tree; keep the tree alive while using them.
#include <boost/any.hpp>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>

#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Strings.h"

namespace nuvcore::serialization {

// What the typed readers raise for a node of another kind, and what readers of
// documents built on them raise for a document they cannot read: caught as
// boost::bad_any_cast, with the message "bad cast". Any thread.
class BadCast : public boost::bad_any_cast {
 public:
  const char* what() const noexcept override { return "bad cast"; }
};

// The member's node, or null when the object has no such member.
const Variant* FindInObject(const Variant& object, std::u8string_view key);

// ---- Value readers ----

// A signed or unsigned 64-bit integer node as its 64-bit pattern.
std::uint64_t GetIntegerBits(const Variant& node);

template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
T GetInteger(const Variant& node) {
  return static_cast<T>(GetIntegerBits(node));
}

bool GetBool(const Variant& node);
// An unsigned, signed or double node as a double.
double GetNumber(const Variant& node);
const VariantText& GetUTF8Text(const Variant& node);
utility::UTF16String GetText(const Variant& node);
const VariantArray& GetArray(const Variant& node);
const VariantObject& GetObject(const Variant& node);

// A time object: its "ticks" member as a signed 64-bit tick count; without "ticks", 0.
std::int64_t GetTicks(const Variant& node);

// The two 32-bit fields of a pixel format object.
inline constexpr std::uint32_t kDefaultPixelFormatProperties = 0x3C000;
struct PixelFormatFields {
  std::uint32_t fourcc = 0;
  std::uint32_t properties = kDefaultPixelFormatProperties;
  friend constexpr bool operator==(const PixelFormatFields&, const PixelFormatFields&) = default;
};
// An object with "fourcc" (absent 0) and "properties" (absent 0x3C000).
PixelFormatFields GetPixelFormat(const Variant& node);

// The first two elements of an array. An array with fewer than two elements raises
// boost::bad_any_cast; elements after the second are ignored.
std::pair<Variant, Variant> GetPair(const Variant& node);

// A keyed entry: a pair of a time object and an object.
struct KeyedEntry {
  std::int64_t ticks = 0;
  Variant object;
};
KeyedEntry GetKeyedEntry(const Variant& node);

// ---- Member readers ----

template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
T GetIntegerInObject(const Variant& object, std::u8string_view key, T absent = 0) {
  const Variant* member = FindInObject(object, key);
  return member ? GetInteger<T>(*member) : absent;
}

bool GetBoolInObject(const Variant& object, std::u8string_view key, bool absent = false);
double GetNumberInObject(const Variant& object, std::u8string_view key, double absent = 0.0);
// Absent gives an empty text.
VariantText GetUTF8TextInObject(const Variant& object, std::u8string_view key);
utility::UTF16String GetTextInObject(const Variant& object, std::u8string_view key);
// Absent gives an empty array.
const VariantArray& GetArrayInObject(const Variant& object, std::u8string_view key);
// Absent gives a new empty object, so member reads on it give their defaults.
Variant GetObjectInObject(const Variant& object, std::u8string_view key);
// A time member; absent gives 0 ticks.
std::int64_t GetTicksInObject(const Variant& object, std::u8string_view key);

}  // namespace nuvcore::serialization
