#pragma once
// One call as its handler sees it: the request body, the object it names, and what
// the connection fixed for it in arrival order before it was queued.
#include <cstdint>

#include "EngineObjects.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

struct Call {
  std::uint64_t callID = 0;
  nuvcore::serialization::Variant body;
  EngineObject target;
  bool hasTarget = false;
  // RenderAudio: the frames of the stream this block covers.
  std::int64_t audioFirstFrame = 0;
  std::uint32_t audioFrames = 0;
};

}  // namespace veyra::renderserver
