// Captions of a linked clip. Not offered yet: every clip answers an empty captioning
// source and nothing is requested from the server.
#include "mediainfo/VeyraMediaInfo.h"

namespace VeyraMedia {

Zyl::InterfaceRef<Hulm::ICaptioningSource> VeyraMediaInfo::GetCaptioningSource() { return {}; }

}  // namespace VeyraMedia
