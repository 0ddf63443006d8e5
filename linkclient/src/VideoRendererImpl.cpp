#include "VideoRendererImpl.h"

#include "CallAccounting.h"
#include "Completions.h"

namespace veyra {

VideoRendererImpl::VideoRendererImpl(std::shared_ptr<Connection> connection, std::uint64_t handle)
    : mRemote(std::move(connection), handle) {}

void VideoRendererImpl::RenderVideo(RenderCallback callback, nuvcore::utility::Guid requestID, nuvmediatypes::RatioTime time) {
  // The completion may run before Call returns. The two meet under the table's lock:
  // `state->first` is set by whichever comes first, so the registration is skipped
  // after an answer, and the completion removes a registration that came first.
  auto state = std::make_shared<std::pair<bool, std::uint64_t>>(false, 0);
  const std::shared_ptr<InFlight> inFlight = mInFlight;
  Completion done = [callback = std::move(callback), requestID, inFlight, state](Answer answer) {
    {
      std::lock_guard lock(inFlight->mutex);
      if (state->first) {
        for (auto [it, end] = inFlight->calls.equal_range(requestID); it != end; ++it)
          if (it->second == state->second) {
            inFlight->calls.erase(it);
            break;
          }
      }
      state->first = true;
    }
    std::int32_t status = FailureStatus(answer);
    boost::shared_ptr<xlane::BinaryReference> block;
    if (answer.Succeeded()) {
      block = std::move(answer.block);
      if (!block) status = kConnectionStatus_TransportFailed;
    }
    // The callback gets the only share this side holds, so the block goes back to the
    // server as soon as the host lets it go, not when this thread gets round to it
    // (the server then reuses that block, still mapped and warm, for the next frame).
    if (callback) callback(requestID, std::move(block), status);
  };
  const std::uint64_t callID = mRemote.Call<wire::RenderVideo>({.requestID = requestID, .time = time}, std::move(done));
  if (callID == 0) return;
  std::lock_guard lock(inFlight->mutex);
  if (state->first) return;  // already answered
  state->first = true;
  state->second = callID;
  inFlight->calls.emplace(requestID, callID);
}

void VideoRendererImpl::CancelVideoRender(nuvcore::utility::Guid requestID) {
  CountOneWayCall(Operation::CancelVideoRender);
  std::vector<std::uint64_t> calls;
  {
    std::lock_guard lock(mInFlight->mutex);
    for (auto [it, end] = mInFlight->calls.equal_range(requestID); it != end; ++it) calls.push_back(it->second);
  }
  for (const std::uint64_t callID : calls) mRemote.GetConnection()->Complete(callID, Answer::Failure(kConnectionStatus_Cancelled));
  mRemote.GetConnection()->Send<wire::CancelVideoRender>({mRemote.Handle(), requestID});
}

}  // namespace veyra
