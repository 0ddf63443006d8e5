// Link integrity of a linked clip: circular-dependency checks, render quality, refresh,
// duplication and the render settings. Not offered yet: the checks answer false, the
// result-code slots "not supported", and nothing is sent to the server or changed.
#include "mediainfo/VeyraMediaInfo.h"

namespace VeyraMedia {

bool VeyraMediaInfo::IsSourceLinked(const nuvcore::utility::Guid&) { return false; }

bool VeyraMediaInfo::DoesSourceContainLink() { return false; }

bool VeyraMediaInfo::HasCircularDependency(const nuvcore::utility::Guid& inItemID) {
  return IsSourceLinked(inItemID) || DoesSourceContainLink();
}

bool VeyraMediaInfo::GetMaximumRenderQuality() { return false; }

Zyl::ResultCode VeyraMediaInfo::RefreshFile(const nuvcore::utility::UTF16String&) {
  return Zyl::kResult_NotSupported;
}

Zyl::ResultCode VeyraMediaInfo::Duplicate(Zyl::InterfaceRef<Hulm::IMediaInfo>&, Quor::BinaryData&) {
  return Zyl::kResult_NotSupported;
}

Zyl::ResultCode VeyraMediaInfo::EditRenderSettings(Quor::BinaryData&, std::int32_t, std::int32_t,
                                                   Zyl::InterfaceRef<ZylUnknown> inContext) {
  inContext.Reset();
  return Zyl::kResult_NotSupported;
}

}  // namespace VeyraMedia
