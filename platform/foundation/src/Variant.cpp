#include "nuvcore/serialization/Variant.h"

#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace nuvcore::serialization {
namespace {

using nlohmann::json;

VariantText ToText(const std::string& s) { return VariantText(reinterpret_cast<const char8_t*>(s.data()), s.size()); }
std::string ToStd(const VariantText& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

Variant FromJSON(const json& j) {
  switch (j.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return {};
    case json::value_t::boolean:
      return MakeBool(j.get<bool>());
    case json::value_t::number_unsigned:
      return MakeUInt(j.get<std::uint64_t>());
    case json::value_t::number_integer:
      return j.get<std::int64_t>() >= 0 ? MakeUInt(static_cast<std::uint64_t>(j.get<std::int64_t>()))
                                        : MakeInt(j.get<std::int64_t>());
    case json::value_t::number_float:
      return MakeDouble(j.get<double>());
    case json::value_t::string:
      return MakeText(j.get_ref<const std::string&>());
    case json::value_t::array: {
      auto out = MakeArray();
      auto& items = boost::any_cast<VariantArray&>(*out);
      items.reserve(j.size());
      for (const auto& item : j) items.push_back(FromJSON(item));
      return out;
    }
    case json::value_t::object: {
      auto out = MakeObject();
      auto& members = boost::any_cast<VariantObject&>(*out);
      for (const auto& [key, value] : j.items()) members.emplace(ToText(key), FromJSON(value));
      return out;
    }
    case json::value_t::binary:
      break;
  }
  throw std::invalid_argument("unsupported JSON value");
}

json ToJSON(const Variant& v) {
  if (!v || v->empty()) return nullptr;
  const auto& t = v->type();
  if (t == typeid(VariantText)) return ToStd(boost::any_cast<const VariantText&>(*v));
  if (t == typeid(bool)) return boost::any_cast<bool>(*v);
  if (t == typeid(std::int64_t)) return boost::any_cast<std::int64_t>(*v);
  if (t == typeid(std::uint64_t)) return boost::any_cast<std::uint64_t>(*v);
  if (t == typeid(double)) return boost::any_cast<double>(*v);
  if (t == typeid(VariantArray)) {
    json out = json::array();
    for (const auto& item : boost::any_cast<const VariantArray&>(*v)) out.push_back(ToJSON(item));
    return out;
  }
  if (t == typeid(VariantObject)) {
    json out = json::object();
    for (const auto& [key, value] : boost::any_cast<const VariantObject&>(*v)) out[ToStd(key)] = ToJSON(value);
    return out;
  }
  throw boost::bad_any_cast();
}

Variant Parse(std::string_view text) {
  // depth counts the containers around the event, so a container opened at depth
  // kMaxJSONDepth would be nested one level too deep.
  const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxJSONDepth) throw std::invalid_argument("JSON nested too deeply");
    return true;
  };
  // The parser takes a NUL byte for the end of the text; the whole text is the message.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    throw std::invalid_argument("malformed JSON: a NUL byte at byte " + std::to_string(nul));
  try {
    return FromJSON(json::parse(text.begin(), text.end(), limitDepth));
  } catch (const json::exception& e) {
    throw std::invalid_argument(std::string("malformed JSON: ") + e.what());
  }
}

}  // namespace

Variant MakeText(std::u8string_view text) { return boost::make_shared<boost::any>(VariantText(text)); }
Variant MakeText(std::string_view utf8) { return boost::make_shared<boost::any>(utility::ToUTF8String(utf8)); }
Variant MakeBool(bool value) { return boost::make_shared<boost::any>(value); }
Variant MakeInt(std::int64_t value) { return boost::make_shared<boost::any>(value); }
Variant MakeUInt(std::uint64_t value) { return boost::make_shared<boost::any>(value); }
Variant MakeDouble(double value) { return boost::make_shared<boost::any>(value); }
Variant MakeArray() { return boost::make_shared<boost::any>(VariantArray{}); }
Variant MakeObject() { return boost::make_shared<boost::any>(VariantObject{}); }

Variant JSONParse(std::u8string_view text) {
  return Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
Variant JSONParse(std::string_view text) { return Parse(text); }

VariantText GetJSONString(const Variant& value) { return ToText(ToJSON(value).dump()); }
std::string GetJSONStdString(const Variant& value) { return ToJSON(value).dump(); }

Variant BuildCall(std::u8string_view name, const Variant& arguments) {
  auto call = MakeObject();
  AddToObject(call, u8"method", MakeText(name));
  AddToObject(call, u8"params", arguments ? arguments : MakeArray());
  return call;
}

void AppendToArray(const Variant& array, const Variant& value) {
  if (!array) throw boost::bad_any_cast();
  boost::any_cast<VariantArray&>(*array).push_back(value);
}

void AddToObject(const Variant& object, std::u8string_view key, const Variant& value) {
  if (!object) throw boost::bad_any_cast();
  boost::any_cast<VariantObject&>(*object)[VariantText(key)] = value;
}

Variant GetVariantInObject(const Variant& object, std::u8string_view key) {
  if (!object) throw boost::bad_any_cast();
  const auto& members = boost::any_cast<const VariantObject&>(*object);
  const auto it = members.find(VariantText(key));
  return it == members.end() ? Variant{} : it->second;
}

bool HasMemberInObject(const Variant& object, std::u8string_view key) {
  if (!object) throw boost::bad_any_cast();
  const auto& members = boost::any_cast<const VariantObject&>(*object);
  return members.find(VariantText(key)) != members.end();
}

}  // namespace nuvcore::serialization
