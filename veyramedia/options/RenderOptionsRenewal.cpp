/*
 * Parses a stored options text into a default-constructed options object and writes that object
 * out as text again, or gives back the input when parsing fails on a type mismatch.
 */
#include "options/RenderOptionsRenewal.h"

#include <boost/any.hpp>

#include "VeyraMedia/PreferencesExports.h"
#include "host/TraceLine.h"
#include "linkwire/VitrelRenderOptions.h"

namespace VeyraMedia {

nuvcore::utility::UTF16String RenewedOptionsText(const nuvcore::utility::UTF16String& stored) {
  veyra::VitrelRenderOptions options;
  try {
    ApplicationSpecificRenderOptionsToVitrelRenderOptions(stored, options);
  } catch (const boost::bad_any_cast& error) {
    // Other exception types pass through to the caller.
    VEYRA_TRACE_LINE(0, "Unreadable render options in the preferences kept unchanged: ", error.what());
    return stored;
  }
  return options.AsString();
}

}  // namespace VeyraMedia
