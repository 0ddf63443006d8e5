#include "AudioRendererImpl.h"

#include "Completions.h"
#include "veyra/wire/Protocol.h"
#include "veyra/wire/Values.h"

namespace veyra {

namespace ns = nuvcore::serialization;

void AudioRendererImpl::RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"requestID", wire::GuidToVariant(requestID));
  mRemote.Call(Operation::RenderAudio, wire::kOpRenderAudio, body,
               [callback = std::move(callback), requestID](Answer answer) {
                 std::int32_t status = FailureStatus(answer);
                 boost::shared_ptr<xlane::BinaryReference> block;
                 if (answer.Succeeded()) {
                   block = answer.block;
                   if (!block) status = kConnectionStatus_TransportFailed;
                 }
                 if (callback) callback(requestID, block, status);
               });
}

}  // namespace veyra
