#pragma once
// The renewal of a stored render options text: read into default options and written
// back in the writer's (veyra::VitrelRenderOptions::AsString) current form.
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// The renewed text of `stored` (an empty text gives the text of default options). A
// text that cannot be read is answered unchanged, with a level-0 trace line, so that a
// renewal never replaces options the user set by defaults. Any thread.
nuvcore::utility::UTF16String RenewedOptionsText(const nuvcore::utility::UTF16String& stored);

}  // namespace VeyraMedia
