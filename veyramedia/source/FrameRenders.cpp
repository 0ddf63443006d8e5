/*
 * Keeps two tables under one mutex: the renders in flight, by frame identifier, and a list of
 * renderers that is searched from the front. A request enters through JoinOrStart, which tells the
 * caller whether to send; the reply comes back through Answer, which decides whether the entry
 * stays for another send. The call that takes an entry out, Remove or Answer, hands its caller the
 * one right to finish that render. The mutex is not recursive, so methods that already hold it use
 * the Locked helpers.
 */
#include "source/FrameRenders.h"

#include "Pixa/SharedVideoFrameCache.h"

namespace VeyraMedia {

// Both lookups and the insertion happen under one lock, so two requests for the same frame cannot
// both start a render. make() runs under it too and must not call back into this object.
FrameRenders::Joined FrameRenders::JoinOrStart(const nuvcore::utility::Guid& frameID, bool startOnly,
                                               Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame,
                                               const std::function<boost::shared_ptr<PendingRender>()>& make) {
  std::lock_guard lock(mLock);
  if (const auto found = mPending.find(frameID); found != mPending.end()) {
    if (startOnly) return {};
    // With no failed answer counted the joiner only waits; from the first one on, it also sends.
    return {found->second, found->second->AttemptCountLocked() != 0};
  }
  // A render that ended with a frame since the caller's own lookup has put it into the
  // cache before leaving the pending renders: take it instead of rendering again.
  outFrame = Pixa::SharedVideoFrameCache::RetrieveFromCache(frameID);
  // The result is empty here as with startOnly above; a filled outFrame tells the two apart.
  if (outFrame) return {};
  boost::shared_ptr<PendingRender> render = make();
  mPending.emplace(frameID, render);
  return {std::move(render), true};
}

bool FrameRenders::IsPending(const nuvcore::utility::Guid& frameID) {
  std::lock_guard lock(mLock);
  return mPending.count(frameID) != 0;
}

// The pointer is compared because the same frame may have been started again under its identifier
// since the caller got its render.
bool FrameRenders::Remove(const nuvcore::utility::Guid& frameID, const boost::shared_ptr<PendingRender>& render) {
  std::lock_guard lock(mLock);
  const auto found = mPending.find(frameID);
  if (found == mPending.end() || found->second != render) return false;
  mPending.erase(found);
  return true;
}

boost::shared_ptr<PendingRender> FrameRenders::Find(const nuvcore::utility::Guid& frameID) {
  std::lock_guard lock(mLock);
  const auto found = mPending.find(frameID);
  return found == mPending.end() ? boost::shared_ptr<PendingRender>() : found->second;
}

FrameRenders::Answered FrameRenders::Answer(const nuvcore::utility::Guid& frameID, const PendingRender* sentFor,
                                            bool failed, bool mayRetry, std::int32_t maxFailed, bool lost) {
  std::lock_guard lock(mLock);
  const auto found = mPending.find(frameID);
  // sentFor serves only as an address to compare and is not dereferenced.
  if (found == mPending.end() || !sentFor || found->second.get() != sentFor) return {};
  Answered answered{found->second, false, 0, false};
  // retry stays false on this path, so the caller has to look at resendAfterLoss as well.
  if (failed && mayRetry && lost) {
    answered.resendAfterLoss = answered.render->TakeResendAfterLossLocked();
    if (!answered.resendAfterLoss) mPending.erase(found);
    return answered;
  }
  if (failed && mayRetry) {
    answered.failedAnswers = answered.render->AddFailedAttemptLocked();
    // With maxFailed 3, the first two failures give counts 1 and 2 and keep the render; the third
    // gives 3 and it is removed below.
    answered.retry = answered.failedAnswers < maxFailed;
  }
  if (!answered.retry) mPending.erase(found);
  return answered;
}

boost::shared_ptr<veyra::VideoRenderer> FrameRenders::RendererOf(const PendingRender& render) {
  std::lock_guard lock(mLock);
  return render.RendererLocked();
}

boost::shared_ptr<veyra::VideoRenderer> FrameRenders::KeepRenderer(PendingRender& render,
                                                                   boost::shared_ptr<veyra::VideoRenderer> renderer) {
  std::lock_guard lock(mLock);
  // When two sends each bring a renderer, the first one kept wins and both go on with it.
  if (!render.RendererLocked()) render.SetRendererLocked(std::move(renderer));
  return render.RendererLocked();
}

// Needed before a new renderer can be kept, since KeepRenderer does not replace one that is set.
void FrameRenders::ForgetRenderer(PendingRender& render) {
  std::lock_guard lock(mLock);
  render.SetRendererLocked({});
}

namespace {

// Whether the weak reference is to the object `strong` holds (also once either expired).
bool SameSource(const boost::weak_ptr<veyra::Source>& weak, const boost::shared_ptr<veyra::Source>& strong) {
  // Ownership is compared, not addresses: the weak reference keeps its control block, so a later
  // source at the same address does not match.
  return !weak.owner_before(strong) && !strong.owner_before(weak);
}

}  // namespace

boost::shared_ptr<veyra::VideoRenderer> FrameRenders::FindRenderer(const veyra::VideoRenderOptions& options,
                                                                   const boost::shared_ptr<veyra::Source>& linkSource) {
  std::lock_guard lock(mLock);
  return FindRendererLocked(options, linkSource);
}

boost::shared_ptr<veyra::VideoRenderer> FrameRenders::AddRenderer(const veyra::VideoRenderOptions& options,
                                                                  const boost::shared_ptr<veyra::Source>& linkSource,
                                                                  boost::shared_ptr<veyra::VideoRenderer> created) {
  std::lock_guard lock(mLock);
  // Looked up again because another thread may have added one after the caller's FindRenderer came
  // back empty; `created` is then not cached.
  if (boost::shared_ptr<veyra::VideoRenderer> existing = FindRendererLocked(options, linkSource)) return existing;
  mRenderers.push_back(CachedRenderer{options, linkSource, created});
  return created;
}

void FrameRenders::DropRenderersNotOf(const boost::shared_ptr<veyra::Source>& linkSource) {
  // Declared before the lock: the renderers are let go after it is released.
  RendererCache dropped;
  std::lock_guard lock(mLock);
  for (auto it = mRenderers.begin(); it != mRenderers.end();) {
    if (SameSource(it->madeFrom, linkSource)) {
      ++it;
      continue;
    }
    // Moved out first, as erasing the entry would otherwise let its renderer go under the lock.
    dropped.push_back(std::move(*it));
    it = mRenderers.erase(it);
  }
}

boost::shared_ptr<veyra::VideoRenderer> FrameRenders::FindRendererLocked(
    const veyra::VideoRenderOptions& options, const boost::shared_ptr<veyra::Source>& linkSource) const {
  for (const CachedRenderer& cached : mRenderers)
    if (cached.options == options && SameSource(cached.madeFrom, linkSource)) return cached.renderer;
  return {};
}

}  // namespace VeyraMedia
