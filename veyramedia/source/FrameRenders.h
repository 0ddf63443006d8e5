#pragma once
// FrameRenders: the frame renders in flight of one source and the video renderers it
// has made, under a lock of their own, so that frame rendering never takes the source
// lock that guards the link source, sound and the editor's sequence data.
//
// A pending render lives from the request that starts it until the answer (or cancel)
// that removes it, or until a send finds no renderer; a render that failed is kept while
// it is retried, and a render whose link was lost while it waits for the clip to be
// opened again. A cached renderer lives as long as the link source it was made from:
// one per distinct set of render options and link source; the renderers of a link
// source that was lost go when a healed one replaces it.
//
// Lock order: this lock is taken with no other lock of the source held, and nothing is
// called under it but the shared frame cache's lookup (whose lock therefore comes after
// this one), the render's own counters and plain map work. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/utility/Guid.h"
#include "source/PendingRender.h"
#include "veyra/Source.h"
#include "veyra/VideoRenderer.h"

namespace VeyraMedia {

class FrameRenders {
 public:
  // What a frame request joins: the render to wait for (empty when none is to be waited
  // for) and whether the caller must send it.
  struct Joined {
    boost::shared_ptr<PendingRender> render;
    bool send = false;
  };
  // What an answer ends: the render it belongs to (empty for a late answer) and whether
  // it stays pending to be sent again, and after how many failed answers of the render.
  struct Answered {
    boost::shared_ptr<PendingRender> render;
    bool retry = false;
    std::int32_t failedAnswers = 0;
    // The answer came from a lost link: the render stays pending to be sent once more,
    // to the clip opened again (a render lost a second time ends).
    bool resendAfterLoss = false;
  };

  // Joins the render of the frame in flight: a render that has failed before is sent
  // once more for the joining request, and with startOnly nothing is joined. Without one
  // in flight, a frame that the shared frame cache got meanwhile goes into outFrame
  // (nothing joined); otherwise make() builds the render, which is started and sent.
  Joined JoinOrStart(const nuvcore::utility::Guid& frameID, bool startOnly, Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame,
                     const std::function<boost::shared_ptr<PendingRender>()>& make);
  bool IsPending(const nuvcore::utility::Guid& frameID);
  // Removes the frame's render if it is still `render`; answers whether it did.
  bool Remove(const nuvcore::utility::Guid& frameID, const boost::shared_ptr<PendingRender>& render);
  // The frame's render in flight, or empty.
  boost::shared_ptr<PendingRender> Find(const nuvcore::utility::Guid& frameID);
  // An answer to a send of `sentFor` arrived: with a frame (or without a chance to retry)
  // the render is removed; a failure with mayRetry counts an attempt and keeps it while
  // fewer than maxFailed answers have failed. The request identifier is the frame
  // identifier, so an answer to an earlier render of the same frame (a cancelled one)
  // is told apart by its render: it ends nothing and answers empty, as does a null one.
  // A failure from a lost link (lost) counts no attempt: the render stays for one send
  // after the loss (resendAfterLoss), and ends at a second loss.
  Answered Answer(const nuvcore::utility::Guid& frameID, const PendingRender* sentFor, bool failed, bool mayRetry,
                  std::int32_t maxFailed, bool lost = false);
  // Forgets the render's renderer (one of a lost link), so that its next send gets one
  // from the link source then.
  void ForgetRenderer(PendingRender& render);

  // The renderer the render's first send obtained, or empty.
  boost::shared_ptr<veyra::VideoRenderer> RendererOf(const PendingRender& render);
  // Keeps `renderer` for the render unless it has one already; answers the render's.
  boost::shared_ptr<veyra::VideoRenderer> KeepRenderer(PendingRender& render, boost::shared_ptr<veyra::VideoRenderer> renderer);

  // The renderer made from `linkSource` for equal options, or empty.
  boost::shared_ptr<veyra::VideoRenderer> FindRenderer(const veyra::VideoRenderOptions& options,
                                                       const boost::shared_ptr<veyra::Source>& linkSource);
  // Caches `created` (made from `linkSource`) for the options unless one was cached
  // meanwhile; answers the cached one.
  boost::shared_ptr<veyra::VideoRenderer> AddRenderer(const veyra::VideoRenderOptions& options,
                                                      const boost::shared_ptr<veyra::Source>& linkSource,
                                                      boost::shared_ptr<veyra::VideoRenderer> created);
  // Lets go of the renderers made from any other link source than `linkSource`.
  void DropRenderersNotOf(const boost::shared_ptr<veyra::Source>& linkSource);

 private:
  struct CachedRenderer {
    veyra::VideoRenderOptions options;
    boost::weak_ptr<veyra::Source> madeFrom;
    boost::shared_ptr<veyra::VideoRenderer> renderer;
  };
  using PendingRenderMap = std::map<nuvcore::utility::Guid, boost::shared_ptr<PendingRender>>;
  using RendererCache = std::vector<CachedRenderer>;

  boost::shared_ptr<veyra::VideoRenderer> FindRendererLocked(const veyra::VideoRenderOptions& options,
                                                             const boost::shared_ptr<veyra::Source>& linkSource) const;

  std::mutex mLock;
  PendingRenderMap mPending;
  RendererCache mRenderers;
};

}  // namespace VeyraMedia
