/*
 * Shrinks the shared frame cache before a retry, more sharply before the last one.
 */
#include "source/SharedMemoryRetry.h"

#include <cstddef>

#include "Pixa/SharedVideoFrameCache.h"
#include "host/TraceLine.h"

namespace VeyraMedia {

void MakeRoomForBlock(std::int32_t failedAnswers) {
  Pixa::SharedVideoFrameCache& cache = Pixa::SharedVideoFrameCache::Instance();
  const std::size_t entries = cache.GetStats().entries;
  // With 9 entries and a limit of 3: after one failure 2 < 3 keeps 4, after two failures 3 < 3 is
  // false and keeps none.
  const std::size_t keep = failedAnswers + 1 < kMaxFailedAnswers ? entries / 2 : 0;
  const std::size_t released = cache.MakeRoom(keep);
  VEYRA_TRACE_LINE(0, "Short of shared memory for a block; frames the frame cache gave back before the retry: ", released);
}

}  // namespace VeyraMedia
