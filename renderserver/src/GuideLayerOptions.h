#pragma once
// Whether a video renderer of a Vitrel composition renders the composition's guide
// layers. The host sends the compositing application's render options as the
// renderer's options text: a JSON object, or one wrapped in "SerializerWrappedObject",
// whose "applicationID" is "Vitrel", whose "version" is at least 1 and whose
// "renderguidelayers" is true. Any other text (empty, a clip identifier, another
// application's, malformed, members of the wrong kind) renders no guide layers. Pure;
// thread-safe.
#include <string>

namespace veyra::renderserver {

bool RendersGuideLayers(const std::string& optionsTextUTF8);

}  // namespace veyra::renderserver
