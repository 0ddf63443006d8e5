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

bool SourceLink::SetUsePreviewFilesLocked(bool usePreviewFiles) {
  if (usePreviewFiles == mUsePreviewFiles) return false;
  mUsePreviewFiles = usePreviewFiles;
  return true;
}

}  // namespace VeyraMedia
