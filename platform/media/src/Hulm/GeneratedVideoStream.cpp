/*
 * Hands a video source over to a new stream, returned by interface.
 */
#include "GeneratedVideoStream.h"

namespace Hulm {

Zyl::InterfaceRef<IVideoStream> GeneratedVideoStream::Create(Zyl::InterfaceRef<IVideoSource> source) {
  return Zyl::InterfaceRef<IVideoStream>(new GeneratedVideoStream(std::move(source)));
}

}  // namespace Hulm
