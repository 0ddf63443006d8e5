#pragma once
// The client's audio render stream. A block that the server rendered but this side
// could not take (its descriptor or mapping failed) is asked for again by the next
// RenderAudio ("from"), so that a failed block leaves the stream where it was.
// Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "RemoteObject.h"
#include "veyra/AudioRenderer.h"

namespace veyra {

class AudioRendererImpl : public AudioRenderer {
 public:
  AudioRendererImpl(std::shared_ptr<Connection> connection, std::uint64_t handle) : mRemote(std::move(connection), handle) {}
  void RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) override;
  void ContinueFrom(std::int64_t frame) override;

 private:
  // Shared with the completions, which may run after the renderer is gone.
  struct Resume {
    std::mutex mutex;
    std::optional<std::int64_t> from;  // the first frame of a block that was lost
  };
  RemoteObject mRemote;
  const std::shared_ptr<Resume> mResume = std::make_shared<Resume>();
};

}  // namespace veyra
