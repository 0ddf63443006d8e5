/*
 * Parses the options text as JSON and lets the type of the result decide between one clip, the
 * whole source and an error.
 */
#include "ClipRenderOptions.h"

#include <algorithm>
#include <boost/any.hpp>
#include <stdexcept>

#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

ClipChoice ClipOfRenderOptions(const SourceModel& source, const std::string& optionsTextUTF8) {
  ns::Variant parsed;
  try {
    parsed = ns::JSONParse(std::string_view(optionsTextUTF8));
  } catch (const std::invalid_argument&) {
    // Text that is not JSON selects the whole source and is no error.
    return {};
  }
  if (ns::Holds<std::int64_t>(parsed)) return {std::nullopt, "the render options text " + optionsTextUTF8 + " is not a clip identifier"};
  if (!ns::Holds<std::uint64_t>(parsed)) return {};
  const std::uint64_t value = boost::any_cast<std::uint64_t>(*parsed);
  const bool named = std::any_of(source.segments.begin(), source.segments.end(),
                                 [&](const SegmentModel& segment) { return segment.clipID == value; });
  if (!named) return {std::nullopt, "no segment of the sequence names the clip " + std::to_string(value)};
  // The cast loses nothing, because the value equalled a 32-bit clipID when compared in 64 bits:
  // 4294967303 does not pass for clip 7.
  return {static_cast<std::uint32_t>(value), {}};
}

}  // namespace veyra::renderserver
