#pragma once
// The link-client operations, as fault injection and the call counters name them.
// A project file's "faults" object uses the same names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veyra {

enum class Operation : std::int32_t {
  CreateVeyraServer,      // every typed server's static CreateVeyraServer
  Connect,                // GenericServer::Connect
  GetFileServer,          // RastelServer::GetFileServer
  CreateFileServerLink,   // SplicaServer::CreateFileServerLink
  OpenProject,            // Server::OpenProject
  OpenUbiqaAsset,         // Server::OpenUbiqaAsset
  OpenFile,               // FileServer::OpenFile
  GetSource,              // Project::GetSource
  IsSourceLinked,         // Project::IsSourceLinked
  GetItemsAsXML,          // Project::GetItemsAsXML
  GetVideoRenderer,       // Source::GetVideoRenderer
  GetAudioRenderer,       // Source::GetAudioRenderer
  RenderXMP,              // Source::RenderXMP
  SendRequest,            // Source::SendRequest
  DoesSourceContainLink,  // Source::DoesSourceContainLink
  RenderVideo,            // VideoRenderer::RenderVideo
  CancelVideoRender,      // VideoRenderer::CancelVideoRender (counted; faults do not apply)
  RenderAudio,            // AudioRenderer::RenderAudio
};
inline constexpr std::size_t kOperationCount = static_cast<std::size_t>(Operation::RenderAudio) + 1;

// The operation's name as written above ("RenderVideo"). Thread-safe.
std::string_view OperationName(Operation operation);
// The operation of a name, compared exactly; nothing for an unknown name. Thread-safe.
std::optional<Operation> OperationFromName(std::string_view name);

}  // namespace veyra
