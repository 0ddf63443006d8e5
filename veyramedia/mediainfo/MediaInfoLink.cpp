/*
 * Gives counted, typed access to the clip's source object and releases the link chain. A missing
 * source object and a failed interface query both end in Zyl::NullInterfaceException, so a caller
 * that gets a reference back need not test it.
 */
#include "mediainfo/MediaInfoLink.h"

#include "VeyraMedia/ClassIDs.h"
#include "Zyl/Exceptions.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

Zyl::InterfaceRef<VeyraSource> MediaInfoLink::SourceObjectOrThrow() const {
  if (!sourceObject) throw Zyl::NullInterfaceException();
  void* concrete = nullptr;
  if (Zyl::Failed(sourceObject->QueryInterface(kVeyraSourceClassID, &concrete)) || concrete == nullptr) {
    throw Zyl::NullInterfaceException();
  }
  // QueryInterface has already counted this reference; Adopt takes that count over instead of
  // adding a second one.
  return Zyl::InterfaceRef<VeyraSource>::Adopt(static_cast<VeyraSource*>(concrete));
}

Zyl::InterfaceRef<Hulm::IVideoSource> MediaInfoLink::VideoSourceOrThrow() const {
  if (!sourceObject) throw Zyl::NullInterfaceException();
  Zyl::InterfaceRef<Hulm::IVideoSource> video = sourceObject.Query<Hulm::IVideoSource>();
  if (!video) throw Zyl::NullInterfaceException();
  return video;
}

void MediaInfoLink::ReleaseLinkObjects() {
  sourceObject.Reset();
  linkSource.reset();
  linkProject.reset();
  linkServer.reset();
  fileServer.reset();
}

}  // namespace VeyraMedia
