#include "mediainfo/MediaInfoLink.h"

namespace VeyraMedia {

void MediaInfoLink::ReleaseLinkObjects() {
  sourceObject.Reset();
  linkSource.reset();
  linkProject.reset();
  linkServer.reset();
  fileServer.reset();
}

}  // namespace VeyraMedia
