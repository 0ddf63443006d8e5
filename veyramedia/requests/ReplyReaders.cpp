/*
 * Translates between the generic serialization readers and the media types used elsewhere.
 * ReplyValue gets the value out of a whole reply, and the other functions read times, numbers,
 * texts, formats and arrays from a node or from a named member of an object.
 */
#include "requests/ReplyReaders.h"

#include "nuvcore/serialization/Readers.h"

namespace VeyraMedia {

namespace ns = nuvcore::serialization;

const ns::Variant* ReplyValue(const ns::Variant& reply) {
  // The kind is checked before the lookup, so a reply that is no object gives null, just like an
  // object without the member.
  if (!ns::Holds<ns::VariantObject>(reply)) return nullptr;
  return ns::FindInObject(reply, u8"value");
}

nuvmediatypes::TickTime ReadTime(const ns::Variant& node) { return nuvmediatypes::TickTime(ns::GetTicks(node)); }

nuvmediatypes::TickTime ReadTimeMember(const ns::Variant& object, std::u8string_view key) {
  return nuvmediatypes::TickTime(ns::GetTicksInObject(object, key));
}

std::uint32_t ReadInteger32Member(const ns::Variant& object, std::u8string_view key) {
  return ns::GetIntegerInObject<std::uint32_t>(object, key);
}

nuvcore::utility::UTF16String ReadTextMember(const ns::Variant& object, std::u8string_view key) {
  return ns::GetTextInObject(object, key);
}

nuvmediatypes::PixelFormat ReadPixelFormat(const ns::Variant& node) {
  const ns::PixelFormatFields fields = ns::GetPixelFormat(node);
  return {fields.fourcc, fields.properties};
}

// The array is returned by reference, so the node must stay alive while it is used.
const ns::VariantArray& ReadArray(const ns::Variant& node) { return ns::GetArray(node); }

const ns::VariantArray& ReadArrayMember(const ns::Variant& object, std::u8string_view key) {
  return ns::GetArrayInObject(object, key);
}

ReplyKeyedEntry ReadKeyedEntry(const ns::Variant& node) {
  ns::KeyedEntry entry = ns::GetKeyedEntry(node);
  return {nuvmediatypes::TickTime(entry.ticks), std::move(entry.object)};
}

std::pair<nuvmediatypes::TickTime, nuvmediatypes::TickTime> ReadTimePair(const ns::Variant& node) {
  // The order of the pair is kept as it is, and start is not compared with end.
  const auto [start, end] = ns::GetPair(node);
  return {ReadTime(start), ReadTime(end)};
}

}  // namespace VeyraMedia
