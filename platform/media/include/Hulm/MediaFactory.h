#pragma once
// The host's factory of media back-end objects; this stand-in offers generated video
// streams. Thread-safe.
#include <cstdint>

#include "Hulm/IVideoSource.h"
#include "Hulm/IVideoStream.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"

namespace Hulm {

class MediaFactory {
 public:
  // A new stream that renders from the video source (it holds a counted reference to
  // it) into out, releasing what out held. An empty source answers 0xa00f0001 and
  // leaves out alone.
  static Zyl::ResultCode CreateGeneratedVideoStream(const Zyl::InterfaceRef<IVideoSource>& source,
                                                    Zyl::InterfaceRef<IVideoStream>& out);

  // Stand-in extension for tests: the next `count` creations fail with 0xa00f0001.
  static void FailNextGeneratedVideoStreams(std::uint32_t count);
};

}  // namespace Hulm
