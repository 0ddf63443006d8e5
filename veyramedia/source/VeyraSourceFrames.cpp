// Frame rendering of the source. A frame is keyed by its frame identifier, which is at
// once the key of the host's shared frame cache, of the pending renders and the request
// identifier sent to the server. A request looks in the cache first; otherwise it starts
// a PendingRender or joins the one in flight, and the server's answer (on a link-client
// thread) puts the frame into the cache and ends the render for every waiter. A failed
// answer is tried again twice, with the renderer of the first send, before the render
// ends without a frame. An answer that failed for want of shared memory (descriptors,
// mappings, memory) first makes room in the shared frame cache: the oldest half of its
// frames go before the first retry, the rest before the last, so that a passing
// shortage costs the host its least recently used frames only, and a frame fails for
// want of memory only once the cache has given back all it holds.
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Pixa/SharedVideoFrameCache.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"
#include "VeyraMedia/PreferencesExports.h"
#include "host/TraceLine.h"
#include "link/BlockingCall.h"
#include "nuvcore/serialization/Variant.h"
#include "source/FrameSize.h"
#include "source/PendingRender.h"
#include "source/SharedMemoryRetry.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"

namespace VeyraMedia {

namespace {

// What the source passes as the third argument of the shared cache's InsertIntoCache.
constexpr std::uint32_t kFrameCachePriority = 10;

// A size the server can be asked for: 0 (the source's own size) or a positive size no
// larger than any frame that could be wrapped. Negative and absurd sizes are refused
// before anything is pending or sent.
bool HasRenderableSize(const Hulm::RenderParameters& record) { return FrameSize::Of(record).IsFrameSize(); }

}  // namespace

Zyl::ResultCode VeyraSource::GetFrame(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                      const Quor::BinaryData& inPrefs, bool inCacheOnly,
                                      Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) {
  const FrameRequestMode mode = inCacheOnly ? FrameRequestMode::kCacheOnly : FrameRequestMode::kRenderAndWait;
  return RequestFrame(mode, inTime, inParameters, inPrefs, outFrame);
}

Zyl::ResultCode VeyraSource::StartFrameRender(nuvmediatypes::TickTime inTime,
                                              const Hulm::RenderParameters* inParameters,
                                              const Quor::BinaryData& inPrefs) {
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  RequestFrame(FrameRequestMode::kStartOnly, inTime, inParameters, inPrefs, frame);
  return Zyl::kResult_Success;
}

void VeyraSource::CancelFrameRender(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                    const Quor::BinaryData& inPrefs) {
  const nuvcore::utility::Guid frameID =
      static_cast<Hulm::IVideoSource*>(this)->GetIdentifierForSourceVideo(inTime, inParameters, inPrefs);
  if (const boost::shared_ptr<PendingRender> render = mFrameRenders.Find(frameID))
    OnFrameRendered(frameID, render.get(), {}, veyra::kConnectionStatus_Cancelled, false);
  // No renderer was ever made for a record of a size that is refused.
  if (!HasRenderableSize(*inParameters)) return;
  const boost::shared_ptr<veyra::VideoRenderer> renderer =
      AcquireVideoRenderer(*inParameters, RenderOptionsTextFor(inPrefs), false);
  if (renderer) renderer->CancelVideoRender(frameID);
}

bool VeyraSource::IsFrameRenderPending(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                       std::int32_t, const Quor::BinaryData& inPrefs) {
  const nuvcore::utility::Guid frameID =
      static_cast<Hulm::IVideoSource*>(this)->GetIdentifierForSourceVideo(inTime, inParameters, inPrefs);
  return mFrameRenders.IsPending(frameID);
}

Zyl::ResultCode VeyraSource::RequestFrame(FrameRequestMode mode, nuvmediatypes::TickTime time,
                                          const Hulm::RenderParameters* parameters, const Quor::BinaryData& prefs,
                                          Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) {
  const nuvcore::utility::Guid frameID =
      static_cast<Hulm::IVideoSource*>(this)->GetIdentifierForSourceVideo(time, parameters, prefs);
  outFrame = Pixa::SharedVideoFrameCache::RetrieveFromCache(frameID);
  if (mode == FrameRequestMode::kCacheOnly || outFrame) return Zyl::kResult_Success;
  if (!HasRenderableSize(*parameters))
    return mode == FrameRequestMode::kRenderAndWait ? Zyl::kResult_Failure : Zyl::kResult_Success;

  const FrameRenders::Joined joined =
      mFrameRenders.JoinOrStart(frameID, mode == FrameRequestMode::kStartOnly, outFrame, [&] {
        return boost::make_shared<PendingRender>(time, *parameters, RenderOptionsTextFor(prefs));
      });
  const boost::shared_ptr<PendingRender>& render = joined.render;
  if (!render) return Zyl::kResult_Success;
  if (joined.send) SendFrameRender(render, frameID, true);
  if (mode == FrameRequestMode::kStartOnly) return Zyl::kResult_Success;

  outFrame = render->WaitForFrame();
  return outFrame ? Zyl::kResult_Success : Zyl::kResult_Failure;
}

nuvcore::utility::UTF16String VeyraSource::RenderOptionsTextFor(const Quor::BinaryData& prefs) {
  if (mClipID == 0) return PrefsToApplicationSpecificRenderOptions(prefs);
  // A clip inside an editor sequence is named to the server by its identifier alone.
  const nuvcore::serialization::Variant clipID = nuvcore::serialization::MakeUInt(mClipID);
  return nuvcore::utility::UTF8to16(nuvcore::serialization::GetJSONString(clipID));
}

std::optional<veyra::VideoRenderOptions> VeyraSource::RendererOptions(const Hulm::RenderParameters& parameters,
                                                                     const nuvcore::utility::UTF16String& optionsText) {
  veyra::VideoRenderOptions options;
  options.SetRenderQuality(parameters.renderQuality);
  options.SetFieldType(parameters.fieldType);
  options.SetPixelFormats({parameters.pixelFormat, nuvmediatypes::kPixelFormat_Any});
  // Every caller has refused a record of a size no frame can have, so both sides fit.
  const FrameSize size = FrameSize::Of(parameters);
  options.SetBounds(static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height));
  if (const auto [width, height] = options.GetBounds(); width == 0 || height == 0) {
    const FrameSize native = FrameSize::Of(static_cast<Hulm::IVideoSource*>(this)->GetFrameRect());
    // A source that reports a size no frame can have gets no renderer.
    if (!native.IsFrameSize()) return std::nullopt;
    options.SetBounds(static_cast<std::int32_t>(native.width), static_cast<std::int32_t>(native.height));
  }
  options.SetUsePreviewFiles(GetUsePreviewFiles());
  options.SetAppSpecificRenderOptionsJSONString(optionsText);
  return options;
}

boost::shared_ptr<veyra::VideoRenderer> VeyraSource::AcquireVideoRenderer(
    const Hulm::RenderParameters& parameters, const nuvcore::utility::UTF16String& optionsText, bool mayCreate,
    std::string* why) {
  const std::optional<veyra::VideoRenderOptions> options = RendererOptions(parameters, optionsText);
  if (!options) return {};
  boost::shared_ptr<veyra::Source> linkSource = CopyLinkSource();
  if (boost::shared_ptr<veyra::VideoRenderer> renderer = mFrameRenders.FindRenderer(*options, linkSource);
      renderer || !mayCreate)
    return renderer;
  boost::shared_ptr<veyra::VideoRenderer> created;
  const auto ask = [&] {
    return CallForPointer([&](auto holder) { linkSource->GetVideoRenderer(std::move(holder), *options); }, created);
  };
  if (Zyl::Failed(ask()) || !created) {
    // A lost link: the clip is opened again, and the renderer asked for once more there.
    linkSource = mLink.HealAfterLoss(linkSource, why);
    if (!linkSource) return {};
    if (boost::shared_ptr<veyra::VideoRenderer> renderer = mFrameRenders.FindRenderer(*options, linkSource)) return renderer;
    if (Zyl::Failed(ask()) || !created) return {};
  }
  // A renderer made for the same options meanwhile wins; this one is dropped.
  return mFrameRenders.AddRenderer(*options, linkSource, std::move(created));
}

boost::shared_ptr<veyra::VideoRenderer> VeyraSource::RendererForRender(PendingRender& render, bool mayAcquire,
                                                                        std::string* why) {
  if (boost::shared_ptr<veyra::VideoRenderer> renderer = mFrameRenders.RendererOf(render); renderer || !mayAcquire)
    return renderer;
  boost::shared_ptr<veyra::VideoRenderer> acquired =
      AcquireVideoRenderer(render.Parameters(), render.OptionsText(), true, why);
  if (!acquired) return {};
  return mFrameRenders.KeepRenderer(render, std::move(acquired));
}

void VeyraSource::SendFrameRender(const boost::shared_ptr<PendingRender>& render,
                                  const nuvcore::utility::Guid& frameID, bool mayAcquire) {
  try {
    std::string why;
    const boost::shared_ptr<veyra::VideoRenderer> renderer = RendererForRender(*render, mayAcquire, &why);
    // Without a renderer nothing can ever answer this render: end it as failed now, so
    // that no request waits for it and later requests start afresh.
    if (!renderer) {
      EndRenderWithoutFrame(render, frameID, why);
      return;
    }
    SendToRenderer(render, frameID, *renderer);
  } catch (...) {
    // Out of memory on the way to the server: no answer will come for this send.
    EndRenderWithoutFrame(render, frameID);
    throw;
  }
}

void VeyraSource::SendToRenderer(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                                 veyra::VideoRenderer& renderer) {
  VEYRA_TRACE_LINE(10, "Rendering frame at time ", nuvmediatypes::RatioTimeToTime(render->RenderTime()));
  // The counted reference keeps the source alive until the answer has been handled; the
  // answer belongs to this render only, not to a later render of the same frame. The
  // render is held weakly: it holds the renderer that holds this callback.
  Zyl::InterfaceRef<VeyraSource> self(this);
  renderer.RenderVideo(
      [self, sentFor = boost::weak_ptr<PendingRender>(render)](
          nuvcore::utility::Guid requestID, boost::shared_ptr<xlane::BinaryReference> block, std::int32_t status) {
        self->OnFrameRendered(requestID, sentFor.lock().get(), std::move(block), status, true);
      },
      frameID, render->RenderTime());
}

void VeyraSource::ResendAfterLoss(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID) {
  try {
    const boost::shared_ptr<veyra::Source> current = CopyLinkSource();
    const Zyl::InterfaceRef<VeyraSource> self(this);
    const auto sendTo = [self, render, frameID](const boost::shared_ptr<veyra::Source>& linkSource, const std::string& why) {
      if (!linkSource) return self->EndRenderWithoutFrame(render, frameID, why);
      self->mFrameRenders.ForgetRenderer(*render);
      self->SendOnLinkSource(render, frameID, linkSource);
    };
    // Another render's loss may have had the clip opened again already.
    if (!current->IsLinkLost()) return sendTo(current, {});
    mLink.HealAfterLossThen(current, sendTo);
  } catch (...) {
    // Out of memory on the way to the heal: nothing else would end the render.
    EndRenderWithoutFrame(render, frameID);
  }
}

void VeyraSource::SendOnLinkSource(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                                   const boost::shared_ptr<veyra::Source>& linkSource) {
  try {
    const std::optional<veyra::VideoRenderOptions> options = RendererOptions(render->Parameters(), render->OptionsText());
    if (!options) return EndRenderWithoutFrame(render, frameID);
    if (boost::shared_ptr<veyra::VideoRenderer> renderer = mFrameRenders.FindRenderer(*options, linkSource)) {
      SendToRenderer(render, frameID, *mFrameRenders.KeepRenderer(*render, std::move(renderer)));
      return;
    }
    // Asked without waiting: this runs on a link-client thread, which never waits for
    // the link client.
    const Zyl::InterfaceRef<VeyraSource> self(this);
    linkSource->GetVideoRenderer(
        [self, render, frameID, linkSource, options = *options](veyra::ConnectionStatus status,
                                                                boost::shared_ptr<veyra::VideoRenderer> created) {
          if (status != veyra::kConnectionStatus_Success || !created)
            return self->EndRenderWithoutFrame(render, frameID, veyra::LinkClient::CallFailureReason());
          const boost::shared_ptr<veyra::VideoRenderer> renderer =
              self->mFrameRenders.KeepRenderer(*render, self->mFrameRenders.AddRenderer(options, linkSource, std::move(created)));
          self->SendToRenderer(render, frameID, *renderer);
        },
        *options);
  } catch (...) {
    EndRenderWithoutFrame(render, frameID);
  }
}

void VeyraSource::EndRenderWithoutFrame(const boost::shared_ptr<PendingRender>& render,
                                        const nuvcore::utility::Guid& frameID, const std::string& why) {
  // Already ended by an answer or a cancel, which opened its gate.
  if (!mFrameRenders.Remove(frameID, render)) return;
  // Opened first: a trace line that cannot be written (no memory left) must not leave
  // the requests of the frame waiting.
  render->Finish({});
  VEYRA_TRACE_LINE(0, "RenderVideo failed for time ", nuvmediatypes::RatioTimeToTime(render->RenderTime()));
  if (!why.empty()) VEYRA_TRACE_LINE(0, "RenderVideo failed because: ", why);
}

void VeyraSource::OnFrameRendered(const nuvcore::utility::Guid& frameID, const PendingRender* sentFor,
                                  boost::shared_ptr<xlane::BinaryReference> block, std::int32_t status, bool mayRetry) {
  // Declared before the lock below: a frame and a block are let go after it is released.
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  if (status == veyra::kConnectionStatus_Success && block) {
    // A block that cannot be wrapped leaves the frame empty: a failed answer.
    if (Zyl::Succeeded(Pixa::WrapVideoFrameAroundBinaryReference(block, frameID, frame)))
      Pixa::SharedVideoFrameCache::InsertIntoCache(frame, frameID, kFrameCachePriority);
  }

  const bool lost = status == veyra::kConnectionStatus_ServerLost;
  const FrameRenders::Answered answered =
      mFrameRenders.Answer(frameID, sentFor, !frame, mayRetry, kMaxFailedAnswers, lost);
  // A late answer (after a cancel, or after another answer ended the render).
  if (!answered.render) return;
  const boost::shared_ptr<PendingRender>& render = answered.render;
  const bool retry = answered.retry;

  if (answered.resendAfterLoss) {
    // The server was lost: the render waits (the waiters with it) for the clip opened
    // again, and goes once more to the server reached then, on top of its attempts.
    ResendAfterLoss(render, frameID);
    return;
  }
  if (frame) {
    VEYRA_TRACE_LINE(10, "Frame received at time ", nuvmediatypes::RatioTimeToTime(render->RenderTime()));
  } else if (retry) {
    if (status == veyra::kConnectionStatus_OutOfResources) MakeRoomForBlock(answered.failedAnswers);
    // The done gate stays closed: the waiters go on waiting for the next answer. The
    // retry goes to the renderer of the first send, whatever the options would be now,
    // and never waits for the link client on this link-client thread.
    SendFrameRender(render, frameID, false);
    return;
  } else {
    // The link's reason (the limit a block met, say) is there in the link's callback.
    const std::string reason = veyra::LinkClient::CallFailureReason();
    VEYRA_TRACE_LINE(0, "RenderVideo failed for time ", nuvmediatypes::RatioTimeToTime(render->RenderTime()));
    if (!reason.empty()) VEYRA_TRACE_LINE(0, "RenderVideo failed because: ", reason);
  }
  render->Finish(std::move(frame));
}

}  // namespace VeyraMedia
