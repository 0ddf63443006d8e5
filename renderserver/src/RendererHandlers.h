#pragma once
// The calls made on renderers, RenderVideo and RenderAudio, with their own steps on
// arrival and at the end (Operations.h says what each does). A block is lent for the
// reply and returns itself to the pool when the reply is not sent. Their work runs on
// an engine thread, or for a small frame where the call was received; see CallContext
// for the error channel.
#include <cstdint>
#include <memory>

#include "AcceptedCall.h"

namespace veyra::renderserver {

// About 256 x 256 BGRA 8-bit: painted in a few microseconds, less than a thread hop, so
// a render of at most this many bytes of pixels (thumbnails, previews) is painted on
// the thread that received it.
inline constexpr std::uint64_t kFrameBytesPaintedWhereReceived = std::uint64_t(256) << 10;

// Notes the render with the renderer's cancels until it is answered.
std::shared_ptr<AcceptedCall> AcceptRenderVideo(const Arrival& arrival);
// Reserves the stream's next block (from the request's "from" when given); a call that
// is answered with a failure gives it back.
std::shared_ptr<AcceptedCall> AcceptRenderAudio(const Arrival& arrival);

}  // namespace veyra::renderserver
