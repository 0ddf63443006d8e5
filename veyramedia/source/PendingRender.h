#pragma once
// PendingRender: one frame render in flight, shared by the source's pending renders,
// the requests that wait for it and the callback path that ends it. What to render
// (time, record, render options text) is fixed at creation; the renderer is the one its
// first send obtained, and every later send of the render goes to it. The attempt count
// and the renderer are changed only under the lock of the FrameRenders that holds the
// render; the frame is written
// once, by whoever removed the render from the pending renders, just before the done
// gate opens.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <utility>

#include "Hulm/RenderParameters.h"
#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/threads/Gate.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "veyra/VideoRenderer.h"

namespace VeyraMedia {

class PendingRender {
 public:
  // A render of the frame at `time` for the record, with the render options text; the
  // done gate starts closed. Any thread.
  PendingRender(nuvmediatypes::TickTime time, const Hulm::RenderParameters& parameters,
                nuvcore::utility::UTF16String optionsText);
  PendingRender(const PendingRender&) = delete;
  PendingRender& operator=(const PendingRender&) = delete;

  // The time sent to the server, in seconds. Any thread.
  const nuvmediatypes::RatioTime& RenderTime() const { return mRenderTime; }
  // The request's record, which chooses the renderer. Any thread.
  const Hulm::RenderParameters& Parameters() const { return mParameters; }
  // The application-specific render options for the renderer. Any thread.
  const nuvcore::utility::UTF16String& OptionsText() const { return mOptionsText; }

  // Failed answers seen so far. Caller holds the FrameRenders lock.
  std::int32_t AttemptCountLocked() const { return mAttemptCount; }
  // Counts one more failed answer and answers the new count. Caller holds the
  // FrameRenders lock.
  std::int32_t AddFailedAttemptLocked() { return ++mAttemptCount; }

  // True the first time it is asked: a render whose link was lost is sent once more, to
  // the clip opened again. Caller holds the FrameRenders lock.
  bool TakeResendAfterLossLocked() { return !std::exchange(mResentAfterLoss, true); }

  // The renderer the first send obtained, or empty before that. Caller holds the
  // FrameRenders lock.
  const boost::shared_ptr<veyra::VideoRenderer>& RendererLocked() const { return mRenderer; }
  // Keeps the renderer for the render's later sends. Caller holds the FrameRenders lock.
  void SetRendererLocked(boost::shared_ptr<veyra::VideoRenderer> renderer) { mRenderer = std::move(renderer); }

  // Stores the result (empty after a failure or a cancel) and opens the done gate.
  // Called once, by the thread that removed the render from the pending renders.
  void Finish(Zyl::InterfaceRef<Quor::IVideoFrame> frame);
  // Waits without time limit until the render has ended; answers its frame, empty
  // when it failed or was cancelled. Any thread, several at once.
  Zyl::InterfaceRef<Quor::IVideoFrame> WaitForFrame();

 private:
  std::int32_t mAttemptCount = 0;
  bool mResentAfterLoss = false;
  const nuvmediatypes::RatioTime mRenderTime;
  const Hulm::RenderParameters mParameters;
  const nuvcore::utility::UTF16String mOptionsText;
  boost::shared_ptr<veyra::VideoRenderer> mRenderer;
  nuvcore::threads::Gate mDone{false};
  // Written before mDone opens, read only after passing it: the gate orders the two.
  Zyl::InterfaceRef<Quor::IVideoFrame> mFrame;
};

}  // namespace VeyraMedia
