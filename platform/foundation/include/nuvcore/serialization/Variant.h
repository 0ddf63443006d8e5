#pragma once
// Variant trees: every node a boost::any held by boost::shared_ptr, holding one of
// UTF-8 text (VariantText), bool, std::int64_t, std::uint64_t, double,
// VariantArray or VariantObject. An empty shared pointer is JSON null.
// Functions are pure and thread-safe on distinct trees.
#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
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
