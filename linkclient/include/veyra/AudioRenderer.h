#pragma once
// An audio render stream of one source, made by Source::GetAudioRenderer: it starts at
// the time given there and delivers consecutive blocks. Thread-safe; blocks come in
// the order the RenderAudio calls were made. Destroying the renderer answers its
// renders in flight with kConnectionStatus_ObjectDestroyed.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "nuvcore/utility/Guid.h"
#include "xlane/BinaryReference.h"

namespace veyra {

class AudioRenderer {
 public:
  // Request identifier, the block (interleaved 32-bit floats, channels in the order of
  // the options' layout; empty on failure) and the status (0 = success).
  using RenderCallback =
      boost::function<void(nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t)>;

  virtual ~AudioRenderer() = default;

  // Renders the next block of the stream: the count of samples given to
  // GetAudioRenderer (divided among the channels), fewer for the block that reaches
  // the source's end, and a block of size 0 after it. One callback, on a link-client
  // thread. Any thread.
  virtual void RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) = 0;
  // The next RenderAudio asks for the block that begins at sample `frame` of the source
  // (counted from the source's start, as a block's firstFrame is; kept within the
  // source's length), not for the one after the last block: a stream opened again, after
  // the server that rendered the first one was lost or the source was refreshed, goes
  // on where that one stood. Any thread.
  virtual void ContinueFrom(std::int64_t frame) { static_cast<void>(frame); }
};

}  // namespace veyra
