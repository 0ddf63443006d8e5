#pragma once
// How values are read from a named request's reply, in the host's types. Every reader
// of a member takes an absent member as its default; a present member of another kind
// raises boost::bad_any_cast ("bad cast"), and so does an array with fewer entries
// than the reader needs. Integers are taken signed or unsigned and cut to the width
// needed. Nothing is ever read beyond what the reply holds. Pure, any thread.
//
//   time member      {"ticks": integer}; absent, or an object without "ticks", gives 0
//   32-bit integer   integer cut to 32 bits; absent gives 0
//   text member      UTF-8 text as UTF-16; absent gives an empty text
//   pixel format     {"fourcc" (absent 0), "properties" (absent 0x3C000)}
//   array            array
//   keyed entry      array of (time object, object); entries after the second ignored
//   time pair        array of (time object, time object), as a still range
#include <cstdint>
#include <string_view>
#include <utility>

#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace VeyraMedia {

// The member "value" of a reply, or null when the reply has none. A reply that is not
// an object has no "value" either.
const nuvcore::serialization::Variant* ReplyValue(const nuvcore::serialization::Variant& reply);

nuvmediatypes::TickTime ReadTime(const nuvcore::serialization::Variant& node);
nuvmediatypes::TickTime ReadTimeMember(const nuvcore::serialization::Variant& object, std::u8string_view key);
std::uint32_t ReadInteger32Member(const nuvcore::serialization::Variant& object, std::u8string_view key);
nuvcore::utility::UTF16String ReadTextMember(const nuvcore::serialization::Variant& object, std::u8string_view key);
nuvmediatypes::PixelFormat ReadPixelFormat(const nuvcore::serialization::Variant& node);
const nuvcore::serialization::VariantArray& ReadArray(const nuvcore::serialization::Variant& node);
// An array member; absent gives an empty array.
const nuvcore::serialization::VariantArray& ReadArrayMember(const nuvcore::serialization::Variant& object,
                                                            std::u8string_view key);

struct ReplyKeyedEntry {
  nuvmediatypes::TickTime key;
  nuvcore::serialization::Variant object;
};
ReplyKeyedEntry ReadKeyedEntry(const nuvcore::serialization::Variant& node);

std::pair<nuvmediatypes::TickTime, nuvmediatypes::TickTime> ReadTimePair(const nuvcore::serialization::Variant& node);

}  // namespace VeyraMedia
