#pragma once
// Posted on a media info's station when a refresh found that the linked item's content
// changed. Carries nothing but its message identifier. A value type: one thread at a time.
#include "Zyl/MessageImpl.h"

namespace Hulm {

class MediaInfoChangedMessage : public Zyl::MessageImpl<MediaInfoChangedMessage> {
 public:
  MediaInfoChangedMessage() = default;
};

}  // namespace Hulm
