/*
 * Converts between JSON text and trees of Variant, a shared pointer to a boost::any that holds
 * text, a bool, a number, an array or an object. Parsing feeds the library's SAX events to a
 * builder that attaches values to the innermost open container and enforces the limits as it goes.
 * Writing walks the tree recursively and appends to one string. The same limits can be checked on
 * a finished tree without producing text. Copies of a Variant share their value, so adding to a
 * container shows through every copy of it.
 */
#include "nuvcore/serialization/Variant.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nuvcore::serialization {
namespace {

using nlohmann::json;

// Takes the bytes over unchanged, with no UTF-8 check of its own.
VariantText ToText(const std::string& s) { return VariantText(reinterpret_cast<const char8_t*>(s.data()), s.size()); }

// Writes the compact JSON text of a tree straight into `out`, without a JSON document
// in between (the link encodes every message it sends), in the form the JSON library
// writes: compact, members in key order, its escapes, UTF-8 check and number forms.
void AppendJSONString(std::string_view text, std::string& out) {
  // Printable ASCII without quote or backslash stands as it is; anything else (escapes,
  // other bytes and their UTF-8 check) is the library's.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (!plain) {
    // The library throws here when the text is not valid UTF-8.
    out += json(text).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Dispatches on the exact type held, so an any with a plain int or a std::string ends in the throw
// at the bottom. An object with key a and an array of 1 and true gives {"a":[1,true]}.
void AppendJSON(const Variant& v, std::string& out) {
  // A null pointer and an empty any both stand for JSON null.
  if (!v || v->empty()) {
    out += "null";
    return;
  }
  const auto& t = v->type();
  if (t == typeid(VariantText)) {
    const auto& text = boost::any_cast<const VariantText&>(*v);
    AppendJSONString(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), out);
  } else if (t == typeid(bool)) {
    out += boost::any_cast<bool>(*v) ? "true" : "false";
  } else if (t == typeid(std::int64_t)) {
    out += std::to_string(boost::any_cast<std::int64_t>(*v));
  } else if (t == typeid(std::uint64_t)) {
    out += std::to_string(boost::any_cast<std::uint64_t>(*v));
  } else if (t == typeid(double)) {
    // Left to the library for its shortest round-trip digits: 1.0 stays "1.0", and a NaN or an
    // infinity becomes null.
    out += json(boost::any_cast<double>(*v)).dump();
  } else if (t == typeid(VariantArray)) {
    out += '[';
    bool first = true;
    for (const auto& item : boost::any_cast<const VariantArray&>(*v)) {
      if (!first) out += ',';
      first = false;
      // A nested value appends to the same string, so no temporary text is built per level.
      AppendJSON(item, out);
    }
    out += ']';
  } else if (t == typeid(VariantObject)) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : boost::any_cast<const VariantObject&>(*v)) {
      if (!first) out += ',';
      first = false;
      AppendJSONString(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), out);
      out += ':';
      AppendJSON(value, out);
    }
    out += '}';
  } else {
    throw boost::bad_any_cast();
  }
}

std::string ToJSONText(const Variant& value) {
  std::string out;
  // If an unsupported type throws, the partial text is dropped with this local string.
  AppendJSON(value, out);
  return out;
}

std::string TooManyValues(std::size_t limit) { return "JSON of more than " + std::to_string(limit) + " values"; }

std::string TooManyEntries(bool array, std::size_t limit) {
  return std::string("a JSON ") + (array ? "array" : "object") + " of more than " + std::to_string(limit) + " entries";
}

// Builds the tree straight from the parser's events, without a JSON document in
// between (the link decodes every message it receives). Non-negative integers become
// std::uint64_t, negative ones std::int64_t; a repeated key keeps its last value.
class TreeBuilder : public nlohmann::json_sax<json> {
 public:
  explicit TreeBuilder(const JSONLimits& limits) : mLimits(limits) {}
  // Moves the root out, so it is called once, after the parse has succeeded.
  Variant Take() { return std::move(mRoot); }

  // JSON null becomes an empty Variant, not a pointer to an empty any.
  bool null() override { return Add({}); }
  bool boolean(bool value) override { return Add(MakeBool(value)); }
  bool number_integer(number_integer_t value) override {
    return Add(value >= 0 ? MakeUInt(static_cast<std::uint64_t>(value)) : MakeInt(value));
  }
  bool number_unsigned(number_unsigned_t value) override { return Add(MakeUInt(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Add(MakeDouble(value)); }
  bool string(string_t& value) override { return Add(MakeText(std::string_view(value))); }
  bool binary(binary_t&) override { throw std::invalid_argument("unsupported JSON value"); }
  bool start_object(std::size_t) override { return Open(MakeObject(), false); }
  // Kept until the value arrives. Each open container has its own key, so a nested object does not
  // overwrite the key its parent is waiting to use. An object is open whenever this event comes,
  // so mOpen is not empty.
  bool key(string_t& value) override {
    mOpen.back().key = ToText(value);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(MakeArray(), true); }
  bool end_array() override { return Close(); }
  // Throwing ends the parse with the library's position and reason in the message. This exception
  // is not a json::exception, so Parse does not wrap it a second time.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    throw std::invalid_argument(std::string("malformed JSON: ") + error.what());
  }

 private:
  // One of the two pointers is set, according to the container's kind. They point into a value
  // owned by the tree, not by this struct.
  struct Container {
    VariantArray* array = nullptr;
    VariantObject* object = nullptr;
    VariantText key;
    // Counts values as they arrive, so a repeated key in an object counts each time, although the
    // object keeps one member for it.
    std::size_t entries = 0;
  };

  // Without an open container the value is the root; otherwise it goes to the end of the innermost
  // array, or under the last key read of the innermost object.
  bool Add(Variant value) {
    // Counted before the value is stored, so that a text over a limit stops the tree
    // where it stands.
    if (++mValues > mLimits.maxValues) throw std::invalid_argument(TooManyValues(mLimits.maxValues));
    if (mOpen.empty()) {
      mRoot = std::move(value);
      return true;
    }
    Container& top = mOpen.back();
    if (++top.entries > mLimits.maxEntries) throw std::invalid_argument(TooManyEntries(top.array != nullptr, mLimits.maxEntries));
    if (top.array) {
      top.array->push_back(std::move(value));
    } else {
      (*top.object)[top.key] = std::move(value);
    }
    return true;
  }
  // With maxDepth 2, "[[1]]" passes because its arrays open inside 0 and 1 others, while a third
  // level finds 2 open and throws. A negative maxDepth counts as 0, which permits no container at
  // all.
  bool Open(Variant container, bool isArray) {
    // A container opened inside maxDepth others would be nested one level too deep.
    if (mOpen.size() >= static_cast<std::size_t>(std::max(mLimits.maxDepth, 0))) throw std::invalid_argument("JSON nested too deeply");
    // The addresses are taken before the Variant is moved into its parent. They stay valid,
    // because the move hands over the shared pointer and leaves the boost::any where it is, even
    // if a parent array later reallocates.
    Container opened;
    if (isArray) {
      opened.array = &boost::any_cast<VariantArray&>(*container);
    } else {
      opened.object = &boost::any_cast<VariantObject&>(*container);
    }
    // Attached before it is pushed, since Add stores into mOpen.back(), which must still be the
    // parent. Its entry also counts towards the parent's limit.
    Add(std::move(container));
    mOpen.push_back(std::move(opened));
    return true;
  }
  bool Close() {
    mOpen.pop_back();
    return true;
  }

  const JSONLimits mLimits;
  Variant mRoot;
  std::vector<Container> mOpen;
  std::size_t mValues = 0;
};

Variant Parse(std::string_view text, const JSONLimits& limits) {
  // The parser takes a NUL byte for the end of the text; the whole text is the message.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    throw std::invalid_argument("malformed JSON: a NUL byte at byte " + std::to_string(nul));
  TreeBuilder builder(limits);
  try {
    // The result is not needed: the builder's events return true or throw, so a failure does not
    // come back as false.
    json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const json::exception& e) {
    // Turns the library's own exceptions into the std::invalid_argument that the builder and the
    // NUL check use.
    throw std::invalid_argument(std::string("malformed JSON: ") + e.what());
  }
  return builder.Take();
}

// Walks a tree as the parser would build it; false (with the reason) at the first limit
// passed. Recursion stops at the depth limit.
bool WithinLimits(const Variant& v, const JSONLimits& limits, int depth, std::size_t& values, std::string& reason) {
  // The count is shared by the whole walk and includes containers, so [1,2] counts as 3 values.
  if (++values > limits.maxValues) {
    reason = TooManyValues(limits.maxValues);
    return false;
  }
  if (!v || v->empty()) return true;
  const bool array = v->type() == typeid(VariantArray);
  if (!array && v->type() != typeid(VariantObject)) return true;
  // depth is the number of containers around this one, the same number Open compares. With
  // maxDepth 0, an array at the top is already refused.
  if (depth >= limits.maxDepth) {
    reason = "JSON nested too deeply";
    return false;
  }
  // Tests the size before any entry is visited, so an oversized container is refused without
  // walking it.
  const auto visit = [&](std::size_t entries, auto&& each) {
    if (entries > limits.maxEntries) {
      reason = TooManyEntries(array, limits.maxEntries);
      return false;
    }
    return each();
  };
  if (array) {
    const auto& items = boost::any_cast<const VariantArray&>(*v);
    return visit(items.size(), [&] {
      // all_of stops at the first failure, so reason keeps the text of the limit that was passed
      // first.
      return std::all_of(items.begin(), items.end(), [&](const Variant& item) { return WithinLimits(item, limits, depth + 1, values, reason); });
    });
  }
  const auto& members = boost::any_cast<const VariantObject&>(*v);
  return visit(members.size(), [&] {
    return std::all_of(members.begin(), members.end(),
                       [&](const auto& member) { return WithinLimits(member.second, limits, depth + 1, values, reason); });
  });
}

}  // namespace

// Returns nothing when the tree is within the limits, otherwise the same wording that parsing
// would throw.
std::optional<std::string> BeyondJSONLimits(const Variant& tree, const JSONLimits& limits) {
  std::size_t values = 0;
  std::string reason;
  if (WithinLimits(tree, limits, 0, values, reason)) return std::nullopt;
  return reason;
}

Variant MakeText(std::u8string_view text) { return boost::make_shared<boost::any>(VariantText(text)); }
Variant MakeText(std::string_view utf8) { return boost::make_shared<boost::any>(utility::ToUTF8String(utf8)); }
Variant MakeBool(bool value) { return boost::make_shared<boost::any>(value); }
// The exact type is kept in the any, and AppendJSON and any_cast depend on it: a value stored as
// std::int64_t cannot be read back as std::uint64_t.
Variant MakeInt(std::int64_t value) { return boost::make_shared<boost::any>(value); }
Variant MakeUInt(std::uint64_t value) { return boost::make_shared<boost::any>(value); }
Variant MakeDouble(double value) { return boost::make_shared<boost::any>(value); }
// Makes a new container on every call, so two results do not share entries.
Variant MakeArray() { return boost::make_shared<boost::any>(VariantArray{}); }
Variant MakeObject() { return boost::make_shared<boost::any>(VariantObject{}); }

// Uses the default JSONLimits, as does the next overload.
Variant JSONParse(std::u8string_view text) {
  return Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), {});
}
Variant JSONParse(std::string_view text) { return Parse(text, {}); }
Variant JSONParse(std::string_view text, const JSONLimits& limits) { return Parse(text, limits); }

VariantText GetJSONString(const Variant& value) { return ToText(ToJSONText(value)); }
std::string GetJSONStdString(const Variant& value) { return ToJSONText(value); }

// Without arguments, a call named ping becomes {"method":"ping","params":[]}. Given arguments are
// attached by sharing, not copied, so a later change to them shows in the call.
Variant BuildCall(std::u8string_view name, const Variant& arguments) {
  auto call = MakeObject();
  AddToObject(call, u8"method", MakeText(name));
  AddToObject(call, u8"params", arguments ? arguments : MakeArray());
  return call;
}

void AppendToArray(const Variant& array, const Variant& value) {
  if (!array) throw boost::bad_any_cast();
  // The cast to a reference edits the shared array in place, and throws boost::bad_any_cast if the
  // value is not an array.
  boost::any_cast<VariantArray&>(*array).push_back(value);
}

void AddToObject(const Variant& object, std::u8string_view key, const Variant& value) {
  if (!object) throw boost::bad_any_cast();
  // Replaces the value of a key that already exists.
  boost::any_cast<VariantObject&>(*object)[VariantText(key)] = value;
}

// Gives an empty Variant for a missing key, but also for a member that is JSON null.
// HasMemberInObject tells the two apart.
Variant GetVariantInObject(const Variant& object, std::u8string_view key) {
  if (!object) throw boost::bad_any_cast();
  const auto& members = boost::any_cast<const VariantObject&>(*object);
  const auto it = members.find(VariantText(key));
  return it == members.end() ? Variant{} : it->second;
}

// Like the lookup above, throws boost::bad_any_cast for a null Variant or one that is not an
// object, rather than answering false.
bool HasMemberInObject(const Variant& object, std::u8string_view key) {
  if (!object) throw boost::bad_any_cast();
  const auto& members = boost::any_cast<const VariantObject&>(*object);
  return members.find(VariantText(key)) != members.end();
}

}  // namespace nuvcore::serialization
