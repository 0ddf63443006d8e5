/*
 * Holds one render's fixed inputs and passes its frame from the finishing thread to the waiting
 * ones through a gate.
 */
#include "source/PendingRender.h"

#include <utility>

namespace VeyraMedia {

PendingRender::PendingRender(nuvmediatypes::TickTime time, const Hulm::RenderParameters& parameters,
                             nuvcore::utility::UTF16String optionsText)
    : mRenderTime(nuvmediatypes::TimeToRatioTime(time)), mParameters(parameters), mOptionsText(std::move(optionsText)) {}

void PendingRender::Finish(Zyl::InterfaceRef<Quor::IVideoFrame> frame) {
  mFrame = std::move(frame);
  mDone.Open();
}

Zyl::InterfaceRef<Quor::IVideoFrame> PendingRender::WaitForFrame() {
  mDone.PassThrough(-1);
  // Copied, not moved out, because several waiters may each take the same frame.
  return mFrame;
}

}  // namespace VeyraMedia
