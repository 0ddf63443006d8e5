#include "AudioRendererImpl.h"

#include <algorithm>
#include <utility>

#include "Completions.h"

namespace veyra {

namespace {

// Where the block of a failed answer began, when the server rendered one.
std::optional<std::int64_t> LostBlockStart(const Answer& answer) {
  if (!answer.body) return std::nullopt;
  try {
    return wire::RenderAudioReply::FromVariant(answer.body).firstFrame;
  } catch (const std::exception&) {
    // A reply without a readable position moved nothing that can be told.
  }
  return std::nullopt;
}

}  // namespace

void AudioRendererImpl::RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) {
  std::optional<std::int64_t> from;
  {
    std::lock_guard lock(mResume->mutex);
    from = std::exchange(mResume->from, std::nullopt);
  }
  mRemote.Call<wire::RenderAudio>({.requestID = requestID, .from = from},
               [callback = std::move(callback), requestID, resume = mResume, from](Answer answer) {
                 std::int32_t status = FailureStatus(answer);
                 boost::shared_ptr<xlane::BinaryReference> block;
                 if (answer.Succeeded()) {
                   block = answer.block;
                   if (!block) status = kConnectionStatus_TransportFailed;
                 } else if (const auto lost = answer.status != kConnectionStatus_Success ? LostBlockStart(answer) : std::nullopt;
                            lost || from) {
                   // A block the server rendered and this side did not take, or a
                   // block asked for again that failed: the next one starts there.
                   const std::int64_t frame = lost ? *lost : *from;
                   std::lock_guard lock(resume->mutex);
                   resume->from = resume->from ? std::min(*resume->from, frame) : frame;
                 }
                 if (callback) callback(requestID, block, status);
               });
}

void AudioRendererImpl::ContinueFrom(std::int64_t frame) {
  std::lock_guard lock(mResume->mutex);
  mResume->from = frame;
}

}  // namespace veyra
