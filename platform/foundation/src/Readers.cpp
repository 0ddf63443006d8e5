/*
 * Reads typed values out of a Variant tree and throws BadCast when a node is null or holds another
 * type. The functions on a single node go through Node and As, while those on an object member
 * look the key up first. Their fallback applies only to an absent key: a member that is present
 * but null, or of the wrong type, still throws. References returned here point into the tree and
 * last only as long as the node they came from.
 */
#include "nuvcore/serialization/Readers.h"

namespace nuvcore::serialization {
namespace {

// A present node, or BadCast for JSON null.
const boost::any& Node(const Variant& node) {
  if (!node) throw BadCast();
  return *node;
}

// The value of a node that holds a T, or BadCast.
template <class T>
const T& As(const boost::any& value) {
  // The pointer form of any_cast gives null on a mismatch instead of throwing Boost's own
  // exception, so callers meet BadCast. The match is on the exact type, without conversion.
  const T* held = boost::any_cast<T>(&value);
  if (!held) throw BadCast();
  return *held;
}

}  // namespace

// Null means that the key is absent. A member whose value is JSON null gives a valid pointer to a
// null Variant, so callers must keep the two apart.
const Variant* FindInObject(const Variant& object, std::u8string_view key) {
  const auto& members = GetObject(object);
  const auto it = members.find(VariantText(key));
  return it == members.end() ? nullptr : &it->second;
}

// Accepts both integer types because the parser stores non-negative numbers as unsigned and
// negative ones as signed. A negative value comes back as its two's complement bits: -1 gives
// 0xFFFFFFFFFFFFFFFF.
std::uint64_t GetIntegerBits(const Variant& node) {
  const auto& value = Node(node);
  if (value.type() == typeid(std::uint64_t)) return As<std::uint64_t>(value);
  return static_cast<std::uint64_t>(As<std::int64_t>(value));
}

bool GetBool(const Variant& node) { return As<bool>(Node(node)); }

// JSON text "3" is stored as an integer, so integers must be accepted where a double is wanted.
// Above 2^53 the conversion may round.
double GetNumber(const Variant& node) {
  const auto& value = Node(node);
  if (value.type() == typeid(std::uint64_t)) return static_cast<double>(As<std::uint64_t>(value));
  if (value.type() == typeid(std::int64_t)) return static_cast<double>(As<std::int64_t>(value));
  return As<double>(value);
}

const VariantText& GetUTF8Text(const Variant& node) { return As<VariantText>(Node(node)); }

utility::UTF16String GetText(const Variant& node) { return utility::UTF8to16(utility::View(GetUTF8Text(node))); }

const VariantArray& GetArray(const Variant& node) { return As<VariantArray>(Node(node)); }

const VariantObject& GetObject(const Variant& node) { return As<VariantObject>(Node(node)); }

std::int64_t GetTicks(const Variant& node) { return GetIntegerInObject<std::int64_t>(node, u8"ticks"); }

PixelFormatFields GetPixelFormat(const Variant& node) {
  return {GetIntegerInObject<std::uint32_t>(node, u8"fourcc"),
          GetIntegerInObject<std::uint32_t>(node, u8"properties", kDefaultPixelFormatProperties)};
}

std::pair<Variant, Variant> GetPair(const Variant& node) {
  const auto& items = GetArray(node);
  // Items after the second are ignored.
  if (items.size() < 2) throw BadCast();
  return {items[0], items[1]};
}

KeyedEntry GetKeyedEntry(const Variant& node) {
  auto [time, object] = GetPair(node);
  // Called only for its type check, so a bad entry throws here and not when its members are read
  // later.
  GetObject(object);
  return {GetTicks(time), std::move(object)};
}

bool GetBoolInObject(const Variant& object, std::u8string_view key, bool absent) {
  const Variant* member = FindInObject(object, key);
  return member ? GetBool(*member) : absent;
}

double GetNumberInObject(const Variant& object, std::u8string_view key, double absent) {
  const Variant* member = FindInObject(object, key);
  return member ? GetNumber(*member) : absent;
}

VariantText GetUTF8TextInObject(const Variant& object, std::u8string_view key) {
  const Variant* member = FindInObject(object, key);
  return member ? GetUTF8Text(*member) : VariantText{};
}

utility::UTF16String GetTextInObject(const Variant& object, std::u8string_view key) {
  const Variant* member = FindInObject(object, key);
  return member ? GetText(*member) : utility::UTF16String{};
}

const VariantArray& GetArrayInObject(const Variant& object, std::u8string_view key) {
  // Static, so that the reference returned for an absent key outlives the call.
  static const VariantArray kEmpty;
  const Variant* member = FindInObject(object, key);
  return member ? GetArray(*member) : kEmpty;
}

Variant GetObjectInObject(const Variant& object, std::u8string_view key) {
  const Variant* member = FindInObject(object, key);
  // A fresh empty object lets the caller go on looking up members and get their defaults. It is
  // not attached to the parent, so adding to it leaves the parent unchanged.
  if (!member) return MakeObject();
  GetObject(*member);
  return *member;
}

std::int64_t GetTicksInObject(const Variant& object, std::u8string_view key) {
  const Variant* member = FindInObject(object, key);
  return member ? GetTicks(*member) : 0;
}

}  // namespace nuvcore::serialization
