#pragma once
// The preferences blob that the host stores in its project for every linked clip,
// and the reading of the compositing application's render options text inside it.
//
// Blob layout (a stored format; never change it): 72 bytes of source identifier
// text (36 UTF-16 code units, the text form of a GUID), then the render options
// text, n UTF-16 code units; all UTF-16 little endian, no byte order mark, no length,
// no terminator, nothing else. Size: 72 + 2n bytes.
//
// Every function is pure and may be called from any thread, before Initialize too.
#include <boost/any.hpp>

#include "Quor/BinaryData.h"
#include "VeyraMedia/Export.h"
#include "linkwire/VitrelRenderOptions.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// A blob holding only the identifier's text: exactly 72 bytes.
VEYRA_EXPORT Quor::BinaryData SourceIDToPrefs(nuvcore::utility::Guid sourceID);

// A blob of the identifier text, unaltered and unchecked, followed by the options
// text when that is not empty. Pass a 36-unit identifier text: readers take the
// first 36 code units as the identifier and the rest as options, whatever was
// written. Both texts empty is an input contract violation (nuvcore::config::Error).
VEYRA_EXPORT Quor::BinaryData BuildPrefsWithApplicationSpecificRenderOptions(nuvcore::utility::UTF16String sourceIDText,
                                                                             nuvcore::utility::UTF16String optionsText);

// The first 36 code units of the blob. A shorter blob (1 to 71 bytes, as a host may
// hand in) gives the whole code units it holds; a blob without data gives an empty
// text. An odd last byte is ignored. Nothing is read past the blob's end.
VEYRA_EXPORT nuvcore::utility::UTF16String PrefsToSourceIDAsString(Quor::BinaryData prefs);

// The identifier that PrefsToSourceIDAsString's text names (either letter case);
// the nil GUID when that text is not a well-formed identifier (short, damaged, empty).
VEYRA_EXPORT nuvcore::utility::Guid PrefsToSourceID(Quor::BinaryData prefs);

// The code units from byte 72 to the end; an odd last byte is ignored. Empty for a
// blob without data or of fewer than 74 bytes.
VEYRA_EXPORT nuvcore::utility::UTF16String PrefsToApplicationSpecificRenderOptions(Quor::BinaryData prefs);

// Reads a render options text into options. An empty text leaves `options` untouched.
// Otherwise `options` is assigned what the text says, starting from default options:
// an application other than "Vitrel" (letter case counts), or a version missing or
// below 1, gives default options; versions above 4 read as 4.
// Raises boost::bad_any_cast, leaving `options` untouched, when the text is not JSON
// (malformed, or nested more than nuvcore::serialization::kMaxJSONDepth deep), is not
// an object, has a member of another JSON kind than expected, or has a capsule
// parameter pair that is not an array of at least two elements, a name text and a
// value object. Of two pairs with the same name the first wins.
VEYRA_EXPORT void ApplicationSpecificRenderOptionsToVitrelRenderOptions(nuvcore::utility::UTF16String optionsText,
                                                                        veyra::VitrelRenderOptions& options);

}  // namespace VeyraMedia
