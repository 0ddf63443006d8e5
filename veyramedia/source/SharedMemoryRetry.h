#pragma once
// How a source retries a frame or a sound block that failed: the first call and two
// retries, and before the retry of one that failed for want of shared memory
// (descriptors, mappings, memory) the shared frame cache gives back frames, so that a
// passing shortage costs the host its least recently used frames only.
#include <cstdint>

namespace VeyraMedia {

// Failed answers after which a frame render, or a sound block's render for want of
// shared memory, ends without a result.
inline constexpr std::int32_t kMaxFailedAnswers = 3;

// Before the retry that follows `failedAnswers` failed answers: the shared frame cache
// lets go of its oldest half, or of all before the last retry. Any thread.
void MakeRoomForBlock(std::int32_t failedAnswers);

}  // namespace VeyraMedia
