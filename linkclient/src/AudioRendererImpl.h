#pragma once
// The client's audio render stream. Thread-safe.
#include "RemoteObject.h"
#include "veyra/AudioRenderer.h"

namespace veyra {

class AudioRendererImpl : public AudioRenderer {
 public:
  AudioRendererImpl(std::shared_ptr<Connection> connection, std::uint64_t handle) : mRemote(std::move(connection), handle) {}
  void RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) override;

 private:
  RemoteObject mRemote;
};

}  // namespace veyra
