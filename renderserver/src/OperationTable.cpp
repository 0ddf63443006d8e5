#include "OperationTable.h"

#include <array>

#include "ProjectHandlers.h"
#include "RendererHandlers.h"
#include "ServerHandlers.h"
#include "SourceHandlers.h"
#include "linkwire/Protocol.h"

namespace veyra::renderserver {
namespace {

constexpr std::array<OperationEntry, 16> kOperations = {{
    {wire::kOpHello, Operation::CreateVeyraServer, TargetKind::kNone, &HandleHello},
    {wire::kOpConnect, Operation::Connect, TargetKind::kServer, &HandleConnect},
    {wire::kOpGetFileServer, Operation::GetFileServer, TargetKind::kServer, &HandleGetFileServer},
    {wire::kOpOpenProject, Operation::OpenProject, TargetKind::kSession, &HandleOpenProject},
    {wire::kOpOpenUbiqaAsset, Operation::OpenUbiqaAsset, TargetKind::kSession, &HandleOpenUbiqaAsset},
    {wire::kOpOpenFile, Operation::OpenFile, TargetKind::kFileServer, &HandleOpenFile},
    {wire::kOpGetSource, Operation::GetSource, TargetKind::kProject, &HandleGetSource},
    {wire::kOpIsSourceLinked, Operation::IsSourceLinked, TargetKind::kProject, &HandleIsSourceLinked},
    {wire::kOpGetItemsAsXML, Operation::GetItemsAsXML, TargetKind::kProject, &HandleGetItemsAsXML},
    {wire::kOpGetVideoRenderer, Operation::GetVideoRenderer, TargetKind::kSource, &HandleGetVideoRenderer},
    {wire::kOpGetAudioRenderer, Operation::GetAudioRenderer, TargetKind::kSource, &HandleGetAudioRenderer},
    {wire::kOpRenderXMP, Operation::RenderXMP, TargetKind::kSource, &HandleRenderXMP},
    {wire::kOpDoesSourceContainLink, Operation::DoesSourceContainLink, TargetKind::kSource, &HandleDoesSourceContainLink},
    {wire::kOpSendRequest, Operation::SendRequest, TargetKind::kSource, &HandleSendRequest},
    {wire::kOpRenderVideo, Operation::RenderVideo, TargetKind::kVideoRenderer, &HandleRenderVideo},
    {wire::kOpRenderAudio, Operation::RenderAudio, TargetKind::kAudioRenderer, &HandleRenderAudio},
}};

// Follows the order of the EngineObject alternatives.
constexpr std::array<TargetKind, std::variant_size_v<EngineObject>> kKindOfAlternative = {
    TargetKind::kServer, TargetKind::kSession,        TargetKind::kFileServer,   TargetKind::kProject,
    TargetKind::kSource, TargetKind::kVideoRenderer, TargetKind::kAudioRenderer,
};

}  // namespace

const OperationEntry* FindOperation(std::string_view op) {
  for (const auto& entry : kOperations)
    if (entry.op == op) return &entry;
  return nullptr;
}

TargetKind KindOf(const EngineObject& object) { return kKindOfAlternative[object.index()]; }

}  // namespace veyra::renderserver
