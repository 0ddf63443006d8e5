/*
 * Holds the current link source and swaps it, on request or after a lost link was healed. Both
 * heal paths, the blocking one and the one with a continuation, go through TakeHealed, which
 * exchanges the pointer under the lock and runs the owner's callback after releasing it. The
 * healed source is handed to the caller only after that.
 */
#include "source/SourceLink.h"

#include <utility>

#include "nuvcore/config/Error.h"

namespace VeyraMedia {

SourceLink::SourceLink(boost::shared_ptr<veyra::Source> linkSource) : mLinkSource(std::move(linkSource)) {
  NUV_REQUIRE(mLinkSource != nullptr, "VeyraMedia::SourceLink");
}

boost::shared_ptr<veyra::Source> SourceLink::Copy() {
  const nuvcore::threads::ScopedLock lock(mMutex);
  return mLinkSource;
}

boost::shared_ptr<veyra::Source> SourceLink::ExchangeLocked(boost::shared_ptr<veyra::Source> linkSource) {
  NUV_REQUIRE(linkSource != nullptr, "VeyraMedia::SourceLink::ExchangeLocked");
  return std::exchange(mLinkSource, std::move(linkSource));
}

boost::shared_ptr<veyra::Source> SourceLink::HealAfterLoss(const boost::shared_ptr<veyra::Source>& used, std::string* why) {
  if (!used || !used->IsLinkLost() || !mHealer) return {};
  const LinkHealer::Outcome outcome = mHealer->Heal(used);
  if (outcome.source) TakeHealed(outcome.source);
  if (why) *why = outcome.failure;
  return outcome.source;
}

void SourceLink::HealAfterLossThen(const boost::shared_ptr<veyra::Source>& used, HealedThen then) {
  if (!used || !used->IsLinkLost() || !mHealer) return then({}, "the link to the render server broke");
  // The callback captures this as a plain pointer, so whoever starts the call keeps the SourceLink
  // alive until the answer has come.
  mHealer->HealThen(used, [this, then = std::move(then)](const LinkHealer::Outcome& outcome) {
    if (outcome.source) TakeHealed(outcome.source);
    then(outcome.source, outcome.failure);
  });
}

void SourceLink::TakeHealed(const boost::shared_ptr<veyra::Source>& healed) {
  NUV_REQUIRE(healed != nullptr, "VeyraMedia::SourceLink::TakeHealed");
  // Declared before the lock so that the lost source is let go after it is released.
  boost::shared_ptr<veyra::Source> lost;
  {
    const nuvcore::threads::ScopedLock lock(mMutex);
    // When two failed calls are answered with the same healed source, the second stops here, and
    // mOnHealed runs once for that replacement.
    if (mLinkSource == healed) return;
    lost = std::exchange(mLinkSource, healed);
  }
  if (mOnHealed) mOnHealed();
}

bool SourceLink::SetUsePreviewFilesLocked(bool usePreviewFiles) {
  if (usePreviewFiles == mUsePreviewFiles) return false;
  mUsePreviewFiles = usePreviewFiles;
  return true;
}

}  // namespace VeyraMedia
