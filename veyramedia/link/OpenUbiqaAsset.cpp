/*
 * Creates the concrete media info into a local reference first, so the caller's reference is
 * assigned only once creation has succeeded.
 */
#include "VeyraMedia/OpenUbiqaAsset.h"

#include "mediainfo/VeyraMediaInfo.h"

namespace VeyraMedia {

Zyl::ResultCode OpenUbiqaAsset(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                               const veyra::UbiqaAssetRequestInfo& request) {
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  const Zyl::ResultCode code = VeyraMediaInfo::Create(info, request);
  if (Zyl::Failed(code)) return code;
  outMediaInfo = info.Query<Hulm::IMediaInfo>();
  return code;
}

}  // namespace VeyraMedia
