/*
 * Decides from a renderer's options text whether guide layers are drawn: it parses the JSON,
 * unwraps an optional outer object and tests the members in turn, where the first mismatch or a
 * caught exception answers false.
 */
#include "GuideLayerOptions.h"

#include <boost/any.hpp>
#include <stdexcept>

#include "nuvcore/serialization/Readers.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

bool RendersGuideLayers(const std::string& optionsTextUTF8) {
  try {
    ns::Variant options = ns::JSONParse(std::string_view(optionsTextUTF8));
    if (!ns::Holds<ns::VariantObject>(options)) return false;
    if (const ns::Variant* wrapped = ns::FindInObject(options, u8"SerializerWrappedObject")) options = *wrapped;
    // Tested again because the unwrapped value has replaced the outer object and may be of another
    // kind.
    if (!ns::Holds<ns::VariantObject>(options)) return false;
    if (ns::GetUTF8TextInObject(options, u8"applicationID") != u8"Vitrel") return false;
    if (ns::GetIntegerInObject<std::int64_t>(options, u8"version") < 1) return false;
    return ns::GetBoolInObject(options, u8"renderguidelayers");
  } catch (const boost::bad_any_cast&) {
    return false;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace veyra::renderserver
