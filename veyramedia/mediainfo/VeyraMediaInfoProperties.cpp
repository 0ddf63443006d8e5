// Media properties of a linked clip. Nothing is cached: every query asks the link
// source (or the source object) at the moment of the query, through a counted copy
// taken under the info lock, so a refresh that swaps the link source meanwhile does
// not disturb a query in progress.
#include "Quor/MediaTypes.h"
#include "Zyl/PathUtils.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

using nuvcore::utility::UTF16String;
using nuvmediatypes::RatioTimeToTime;
using nuvmediatypes::TickTime;

Zyl::InterfaceRef<Quor::ISource> VeyraMediaInfo::GetSource(const nuvcore::utility::Guid& inMediaType) {
  if (inMediaType != Quor::kMediaType_Video && inMediaType != Quor::kMediaType_Audio) return {};
  if (!mLink.sourceObject) return {};
  mLink.sourceObject->AddRef();
  void* part = nullptr;
  if (Zyl::Failed(mLink.sourceObject->QueryInterfaceNoAddRef(Quor::ISource::kIID, &part)) || part == nullptr) {
    mLink.sourceObject->Release();
    return {};
  }
  return Zyl::InterfaceRef<Quor::ISource>::Adopt(static_cast<Quor::ISource*>(part));
}

UTF16String VeyraMediaInfo::GetFilePath() { return mLink.filePath; }

UTF16String VeyraMediaInfo::GetDisplayName() {
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  if (mLink.linkProject && mLink.linkSource) {
    const UTF16String fileName = Zyl::PathUtils::GetFullFilePart(mLink.linkProject->GetFile().FullPath());
    return mLink.linkSource->GetName() + u"/" + fileName;
  }
  if (mLink.fileServer && mLink.linkSource) return mLink.linkSource->GetName();
  return {};
}

UTF16String VeyraMediaInfo::GetSourceInfoText() {
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  if (!mLink.linkSource) return {};
  return mLink.linkSource->GetSourceInfo().description;
}

TickTime VeyraMediaInfo::GetStartTime() {
  // A media info in the host's hands always has a link source; an empty one here is a
  // programming error and throws rather than dereferencing null.
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  if (!source) throw Zyl::NullInterfaceException();
  return RatioTimeToTime(source->GetStartTime());
}

TickTime VeyraMediaInfo::GetTickCount() {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  return source ? RatioTimeToTime(source->GetTickCount()) : nuvmediatypes::kTime_Zero;
}

TickTime VeyraMediaInfo::GetWorkInPoint() {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  return source ? RatioTimeToTime(source->GetWorkInPoint()) : nuvmediatypes::kTime_Zero;
}

TickTime VeyraMediaInfo::GetWorkOutPoint() {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  return source ? RatioTimeToTime(source->GetWorkOutPoint()) : nuvmediatypes::kTime_Zero;
}

bool VeyraMediaInfo::IsDropFrame() {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  return source && source->IsDropFrame();
}

veyra::SourceInfo VeyraMediaInfo::GetSourceInfo() {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  return source ? source->GetSourceInfo() : veyra::SourceInfo();
}

bool VeyraMediaInfo::GetUsePreviewFiles() { return mLink.SourceObjectOrThrow()->GetUsePreviewFiles(); }

void VeyraMediaInfo::SetUsePreviewFiles(bool inUse) { mLink.SourceObjectOrThrow()->SetUsePreviewFiles(inUse); }

nuvmediatypes::PixelAspectRatio VeyraMediaInfo::GetPixelAspectRatio() {
  return mLink.VideoSourceOrThrow()->GetPixelAspectRatio();
}

nuvmediatypes::FieldType VeyraMediaInfo::GetFieldType() { return mLink.VideoSourceOrThrow()->GetFieldType(); }

}  // namespace VeyraMedia
