/*
 * Maps operation names to their entries and engine objects to their target kinds, both from tables
 * built at compile time. The two lookups serve one dispatch: the entry's target can be compared
 * with KindOf() of the object a call names.
 */
#include "OperationTable.h"

#include <array>

#include "ProjectHandlers.h"
#include "RendererHandlers.h"
#include "ServerHandlers.h"
#include "SourceHandlers.h"

namespace veyra::renderserver {
namespace {

// Handled entries leave the whole call to one handler; the two render operations go through Accept
// functions of their own.
constexpr std::array kOperations = {
    Handled<wire::Hello, &HandleHello>(),
    Handled<wire::Connect, &HandleConnect>(),
    Handled<wire::GetFileServer, &HandleGetFileServer>(),
    Handled<wire::OpenProject, &HandleOpenProject>(),
    Handled<wire::OpenUbiqaAsset, &HandleOpenUbiqaAsset>(),
    Handled<wire::OpenFile, &HandleOpenFile>(),
    Handled<wire::GetSource, &HandleGetSource>(),
    Handled<wire::IsSourceLinked, &HandleIsSourceLinked>(),
    Handled<wire::GetItemsAsXML, &HandleGetItemsAsXML>(),
    Handled<wire::GetVideoRenderer, &HandleGetVideoRenderer>(),
    Handled<wire::GetAudioRenderer, &HandleGetAudioRenderer>(),
    Handled<wire::RenderXMP, &HandleRenderXMP>(),
    Handled<wire::DoesSourceContainLink, &HandleDoesSourceContainLink>(),
    Handled<wire::SendRequest, &HandleSendRequest>(),
    Accepted<wire::RenderVideo, &AcceptRenderVideo>(),
    Accepted<wire::RenderAudio, &AcceptRenderAudio>(),
};

// Follows the order of the EngineObject alternatives.
constexpr std::array<wire::TargetKind, std::variant_size_v<EngineObject>> kKindOfAlternative = {
    wire::TargetKind::kServer, wire::TargetKind::kSession,       wire::TargetKind::kFileServer,    wire::TargetKind::kProject,
    wire::TargetKind::kSource, wire::TargetKind::kVideoRenderer, wire::TargetKind::kAudioRenderer,
};

}  // namespace

// Compares names in table order. The pointer refers to static data, so callers may keep it.
const OperationEntry* FindOperation(std::string_view name) {
  for (const auto& entry : kOperations)
    if (entry.name == name) return &entry;
  return nullptr;
}

// Uses the variant's index as the table position, so reordering the EngineObject alternatives
// without the table would give wrong kinds.
wire::TargetKind KindOf(const EngineObject& object) { return kKindOfAlternative[object.index()]; }

}  // namespace veyra::renderserver
