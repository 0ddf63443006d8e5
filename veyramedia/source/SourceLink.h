#pragma once
// SourceLink: the link source that renders a VeyraSource, the use-preview-files flag,
// and the source lock that guards them. The source's collaborators that keep state of
// their own under the same lock (the audio stream, the sequence data) are given this
// object and take Mutex() for that state.
//
// The lock is recursive and held for short moments only: never while waiting for the
// link client. Plain getters of the link source (its parent project, its native pixel
// formats) may be called with it held. Thread-safe.
//
// When the link of the link source was lost (the render server died), the clip's
// healer opens the clip again and the healed link source replaces the lost one here;
// the source is told (its renderers, sound stream and sequence data belong to the lost
// link). A call that failed for the loss is made once more on the healed link source.
#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "nuvcore/threads/RecursiveMutex.h"
#include "source/LinkHealer.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class SourceLink {
 public:
  // An empty link source is an input contract violation (nuvcore::config::Error).
  explicit SourceLink(boost::shared_ptr<veyra::Source> linkSource);
  SourceLink(const SourceLink&) = delete;
  SourceLink& operator=(const SourceLink&) = delete;

  // The source lock.
  nuvcore::threads::RecursiveMutex& Mutex() { return mMutex; }

  // A counted copy of the link source, taken under the lock. Any thread.
  boost::shared_ptr<veyra::Source> Copy();
  // Lock held. The link source, never empty.
  const boost::shared_ptr<veyra::Source>& GetLocked() const { return mLinkSource; }
  // Lock held. Puts in a new link source and answers the old one, so that the caller
  // lets it go after releasing the lock. An empty one is an input contract violation.
  boost::shared_ptr<veyra::Source> ExchangeLocked(boost::shared_ptr<veyra::Source> linkSource);

  // Lock held. The flag every video renderer's options and the timeline request carry.
  bool UsePreviewFilesLocked() const { return mUsePreviewFiles; }
  // Lock held. Stores the flag; answers whether it changed.
  bool SetUsePreviewFilesLocked(bool usePreviewFiles);

  // The clip's healer (none: a lost link stays lost) and what the source does when a
  // healed link source replaced a lost one (called with no lock held). Both set once,
  // before the source is shared.
  void SetHealer(std::shared_ptr<LinkHealer> healer) { mHealer = std::move(healer); }
  const std::shared_ptr<LinkHealer>& Healer() const { return mHealer; }
  void SetOnHealed(std::function<void()> healed) { mOnHealed = std::move(healed); }

  // After a call through `used` failed: when the link of `used` was lost, the link
  // source to call once more (the healed one, taken as this link source first); empty
  // when the link was not lost, or the clip could not be opened again (why, in `why`).
  // Holding no lock. Blocks; never on a link-client thread.
  boost::shared_ptr<veyra::Source> HealAfterLoss(const boost::shared_ptr<veyra::Source>& used, std::string* why = nullptr);
  // HealAfterLoss without blocking: `then` gets the answer once (empty with the reason
  // on failure), on this thread or a link-client thread. Any thread holding no lock.
  using HealedThen = std::function<void(const boost::shared_ptr<veyra::Source>&, const std::string&)>;
  void HealAfterLossThen(const boost::shared_ptr<veyra::Source>& used, HealedThen then);
  // Takes `healed` as the link source in place of a lost one (nothing when it is already
  // the link source) and tells the source. Any thread holding no lock of the source.
  void TakeHealed(const boost::shared_ptr<veyra::Source>& healed);

 private:
  nuvcore::threads::RecursiveMutex mMutex;
  boost::shared_ptr<veyra::Source> mLinkSource;
  bool mUsePreviewFiles = false;
  std::shared_ptr<LinkHealer> mHealer;
  std::function<void()> mOnHealed;
};

}  // namespace VeyraMedia
