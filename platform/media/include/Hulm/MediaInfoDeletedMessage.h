#pragma once
// Posted on a media info's station when a refresh found the linked item gone. Carries
// nothing but its message identifier. A value type: one thread at a time.
#include "Zyl/MessageImpl.h"

namespace Hulm {

class MediaInfoDeletedMessage : public Zyl::MessageImpl<MediaInfoDeletedMessage> {
 public:
  MediaInfoDeletedMessage() = default;
};

}  // namespace Hulm
