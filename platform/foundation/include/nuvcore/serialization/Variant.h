#pragma once
// Variant trees: every node a boost::any held by boost::shared_ptr, holding one of
// UTF-8 text (VariantText), bool, std::int64_t, std::uint64_t, double,
// VariantArray or VariantObject. An empty shared pointer is JSON null.
// Functions are pure and thread-safe on distinct trees.
#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::serialization {

using Variant = boost::shared_ptr<boost::any>;
using VariantText = utility::UTF8String;
using VariantArray = std::vector<Variant>;
using VariantObject = std::map<VariantText, Variant>;

Variant MakeText(std::u8string_view text);
Variant MakeText(std::string_view utf8);
Variant MakeBool(bool value);
Variant MakeInt(std::int64_t value);
Variant MakeUInt(std::uint64_t value);
Variant MakeDouble(double value);
Variant MakeArray();
Variant MakeObject();

// Parses JSON text. Malformed text, or more than kMaxJSONDepth nested arrays and objects, throws
// std::invalid_argument. Non-negative integers become std::uint64_t, negative ones
// std::int64_t, other numbers double; null becomes an empty Variant.
inline constexpr int kMaxJSONDepth = 256;
Variant JSONParse(std::u8string_view text);
Variant JSONParse(std::string_view text);

// What one parse may build. A tree costs far more than its text (about 80 bytes a
// number, 120 an empty array or object, 150 an object member, beside the texts' own
// bytes, where the text spends two or three), so a reader of outside input bounds the
// values as well as the bytes. A text beyond a limit throws std::invalid_argument
// naming it, before the tree grows further.
struct JSONLimits {
  int maxDepth = kMaxJSONDepth;
  // Entries of one array, members of one object.
  std::size_t maxEntries = std::size_t(-1);
  // Values of the whole text: every number, text, true, false, null, array and object.
  std::size_t maxValues = std::size_t(-1);
};
Variant JSONParse(std::string_view text, const JSONLimits& limits);
// Why a tree could not be read back within `limits` (the sentence JSONParse would throw),
// or nothing when it could: for a writer whose reader has limits.
std::optional<std::string> BeyondJSONLimits(const Variant& tree, const JSONLimits& limits);
// Compact JSON text of a tree. A node of a kind outside the list throws boost::bad_any_cast.
VariantText GetJSONString(const Variant& value);
std::string GetJSONStdString(const Variant& value);

// The request object of a named request: {"method": name, "params": arguments}.
Variant BuildCall(std::u8string_view name, const Variant& arguments);
// Appends to an array node; a node of another kind throws boost::bad_any_cast.
void AppendToArray(const Variant& array, const Variant& value);
// Sets a member of an object node (replacing one of the same key).
void AddToObject(const Variant& object, std::u8string_view key, const Variant& value);
// The member, or an empty Variant when absent. A node that is not an object throws boost::bad_any_cast.
Variant GetVariantInObject(const Variant& object, std::u8string_view key);
bool HasMemberInObject(const Variant& object, std::u8string_view key);

template <class T>
bool Holds(const Variant& v) {
  return v && v->type() == typeid(T);
}

}  // namespace nuvcore::serialization
