#pragma once
// The export that opens a remote (Ubiqa) asset as a linked clip through a Vitrel
// render server, for host components that hold an asset request rather than a project
// path. Signature is part of the plug-in's boundary; never change it.
#include "Hulm/IMediaInfo.h"
#include "VeyraMedia/Export.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"
#include "linkwire/UbiqaAssetRequestInfo.h"

namespace VeyraMedia {

// Opens the asset. On success (0) outMediaInfo holds the new media info, releasing what
// it held; on failure (0xa00703e9: the server could not be reached or does not have the
// asset) outMediaInfo is left unchanged. Blocks the calling thread, without time limit,
// until the server has answered. Any thread.
VEYRA_EXPORT Zyl::ResultCode OpenUbiqaAsset(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                            const veyra::UbiqaAssetRequestInfo& request);

}  // namespace VeyraMedia
