#pragma once
// SourceLink: the link source that renders a VeyraSource, the use-preview-files flag,
// and the source lock that guards them. The source's collaborators that keep state of
// their own under the same lock (the audio stream, the sequence data) are given this
// object and take Mutex() for that state.
//
// The lock is recursive and held for short moments only: never while waiting for the
// link client. Plain getters of the link source (its parent project, its native pixel
// formats) may be called with it held. Thread-safe.
#include <boost/shared_ptr.hpp>

#include "nuvcore/threads/RecursiveMutex.h"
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

 private:
  nuvcore::threads::RecursiveMutex mMutex;
  boost::shared_ptr<veyra::Source> mLinkSource;
  bool mUsePreviewFiles = false;
};

}  // namespace VeyraMedia
