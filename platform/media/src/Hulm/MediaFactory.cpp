/*
 * Makes video streams, unless a process-wide atomic counter orders the next attempts to fail.
 */
#include "Hulm/MediaFactory.h"

#include <atomic>

#include "GeneratedVideoStream.h"

namespace Hulm {

namespace {

std::atomic<std::uint32_t> gFailuresToCome{0};

// Takes one of the failures to come, if any is left.
bool TakeFailure() {
  std::uint32_t left = gFailuresToCome.load();
  while (left > 0) {
    // A failed exchange reloads left, so the loop stops at zero and the counter cannot wrap.
    if (gFailuresToCome.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

}  // namespace

Zyl::ResultCode MediaFactory::CreateGeneratedVideoStream(const Zyl::InterfaceRef<IVideoSource>& source,
                                                         Zyl::InterfaceRef<IVideoStream>& out) {
  // A null source fails without using up an ordered failure.
  if (!source || TakeFailure()) return Zyl::kResult_Failure;
  out = GeneratedVideoStream::Create(source);
  return Zyl::kResult_Success;
}

void MediaFactory::FailNextGeneratedVideoStreams(std::uint32_t count) { gFailuresToCome = count; }

}  // namespace Hulm
