/*
 * Takes a client from its first greeting to an open project, handing out a handle at each
 * successful step. The greeting yields a server object, from which a session or a file server is
 * made; both carry on its application name. The open handlers compare that name with the kind
 * found for the path's extension, then read the file through the context's store. Their checks
 * come before an object is added, so a call they refuse leaves no handle behind.
 */
#include "ServerHandlers.h"

#include "RequestValues.h"
#include "SourceAnswer.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Operations.h"
#include "renderserver/Applications.h"

namespace veyra::renderserver {

// Checks run in the order application, connection type, protocol version, and the first that fails
// gives the reason. The version must match exactly: a client one version older or newer is refused
// alike.
CallReply HandleHello(CallContext& context, NoObject, const wire::HelloRequest& request) {
  const std::string& application = request.application;
  if (!FindApplication(application)) return CallReply::Failure(kConnectionStatus_Unsupported, "no render server for application \"" + application + "\"");
  const std::int32_t connectionType = request.connectionType;
  if (connectionType != 0 && connectionType != 1)
    return CallReply::Failure(kConnectionStatus_Unsupported, "connection type " + std::to_string(connectionType) + " is not 0 or 1");
  const std::int64_t version = request.version;
  if (version != wire::kProtocolVersion)
    return CallReply::Failure(kConnectionStatus_Unsupported, "link protocol version " + std::to_string(version) + " (this server speaks " +
                                                                  std::to_string(wire::kProtocolVersion) + ")");
  return CallReply::Created(context.AddObject(std::make_shared<ServerObject>(ServerObject{application, connectionType})));
}

// Accepts -1 besides the 0 and 1 that the greeting takes. The session gets its application from
// the server object, not from the request.
CallReply HandleConnect(CallContext& context, const std::shared_ptr<ServerObject>& server, const wire::ConnectRequest& request) {
  const std::int32_t connectionType = request.connectionType;
  if (connectionType < -1 || connectionType > 1)
    return CallReply::Failure(kConnectionStatus_Unsupported, "connection type " + std::to_string(connectionType) + " is not -1, 0 or 1");
  // The handle is known only once the object is added, so the session starts with 0 and is filled
  // in through the shared pointer. HandleOpenProject later sends its progress to this handle.
  auto session = std::make_shared<SessionObject>(SessionObject{server->application, 0});
  const std::uint64_t handle = context.AddObject(session);
  session->handle = handle;
  return CallReply::Created(handle);
}

CallReply HandleGetFileServer(CallContext& context, const std::shared_ptr<ServerObject>& server, const wire::HandleRequest&) {
  if (!HasFileServer(server->application))
    return CallReply::Failure(kConnectionStatus_Unsupported, server->application + " servers have no file server");
  // The application name goes along because HandleOpenFile accepts only kinds that belong to it.
  return CallReply::Created(context.AddObject(std::make_shared<FileServerObject>(FileServerObject{server->application})));
}

CallReply HandleOpenProject(CallContext& context, const std::shared_ptr<SessionObject>& sessionObject, const wire::PathRequest& request) {
  const SessionObject& session = *sessionObject;
  const std::string& path = request.path;
  const ProjectFileKind* kind = FindProjectFileKind(LowerExtension(path));
  // An unknown extension gives a null kind, so that test must come first. When the kind is known
  // and the application matches, only throughFileServer can have led here, and the reply then
  // points the client to the file server instead of calling the file foreign.
  if (!kind || kind->application != session.application || kind->throughFileServer) {
    if (HasFileServer(session.application) && kind && kind->application == session.application)
      return CallReply::Failure(kConnectionStatus_Unsupported, path + ": " + std::string(kind->description) + " opens through the file server");
    return CallReply::Failure(kConnectionStatus_Unsupported, path + ": not a " + session.application + " project (by its extension)");
  }
  // Sent before the read, which may fail; a failed read therefore reports 0.0 and never reaches
  // 1.0.
  context.SendProgress(session.handle, "$$$/VeyraLink/Progress/OpeningProject=Opening ^1", 0.0, {FileName(path)});
  const ProjectReadResult read = context.Store().Get(path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  context.SendProgress(session.handle, "$$$/VeyraLink/Progress/ReadProject=Read ^1 items of ^2", 1.0,
                       {std::to_string(read.model->sources.size()), FileName(path)});
  // The project object keeps the path and not the model just read.
  CallReply reply = CallReply::Created(context.AddObject(std::make_shared<ProjectObject>(ProjectObject{session.application, path})));
  reply.faultPath = path;
  reply.warnings = read.warnings;
  return reply;
}

CallReply HandleOpenUbiqaAsset(CallContext& context, const std::shared_ptr<SessionObject>& sessionObject,
                               const wire::OpenUbiqaAssetRequest& request) {
  const SessionObject& session = *sessionObject;
  const Application* application = FindApplication(session.application);
  if (!application || !application->opensRemoteAssets)
    return CallReply::Failure(kConnectionStatus_Unsupported, session.application + " servers open no remote assets");
  const UbiqaAssetRequestInfo& asset = request.asset;
  // IsFilled is tested before Location is looked at, and an empty location is refused as well, so
  // the path below is never empty.
  if (!asset.IsFilled() || asset.Location().empty()) return CallReply::Failure(kConnectionStatus_BadInput, "a remote-asset request that is not filled in");
  const std::string path(asset.Location());
  const ProjectFileKind* kind = FindProjectFileKind(LowerExtension(path));
  if (!kind || kind->application != session.application || kind->throughFileServer)
    return CallReply::Failure(kConnectionStatus_Unsupported, path + ": a remote asset must be a " + session.application + " project");
  const ProjectReadResult read = context.Store().Get(path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  // The source points into the model, which the read result keeps alive until the reply is built.
  const SourceModel* source = read.model->Find(asset.assetID);
  if (!source)
    return CallReply::Failure(kConnectionStatus_NotFound, path + ": no source " + asset.assetID.AsStdString(), read.warnings);
  CallReply reply = SourceAnswer(context, read.model, *source, &asset);
  reply.warnings = read.warnings;
  return reply;
}

CallReply HandleOpenFile(CallContext& context, const std::shared_ptr<FileServerObject>& fileServerObject, const wire::PathRequest& request) {
  const FileServerObject& fileServer = *fileServerObject;
  const std::string& path = request.path;
  const ProjectFileKind* kind = FindProjectFileKind(LowerExtension(path));
  // The reverse of the test in HandleOpenProject: here the kind must be one that opens through the
  // file server.
  if (!kind || kind->application != fileServer.application || !kind->throughFileServer) {
    // Lists the kinds this file server takes, joined by " or ": two kinds read as "first (ext) or
    // second (ext)".
    std::string expected;
    for (const ProjectFileKind& known : ProjectFileKinds())
      if (known.application == fileServer.application && known.throughFileServer)
        expected += (expected.empty() ? "" : " or ") + std::string(known.description) + " (" + std::string(known.extension) + ")";
    return CallReply::Failure(kConnectionStatus_Unsupported, path + ": not " + expected);
  }
  const ProjectReadResult read = context.Store().Get(path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  // Must precede front(), which is undefined on an empty list. The read itself succeeded, so its
  // warnings still go with the failure.
  if (read.model->sources.empty()) return CallReply::Failure(kConnectionStatus_NotFound, path + ": holds no source", read.warnings);
  const SourceModel& first = read.model->sources.front();
  // Only the first source is opened; the count tells the client how many the file holds. With
  // three sources the reply carries the first one's name and the number 3.
  const wire::OpenFileReply opened{AddSource(context, read.model, first), first.name, static_cast<std::int32_t>(read.model->sources.size()),
                                   read.model->application};
  // The new source's handle serves as the handle of the whole reply and is also inside the body.
  CallReply reply = CallReply::Created(opened.source.handle, opened);
  reply.faultPath = path;
  reply.warnings = read.warnings;
  return reply;
}

}  // namespace veyra::renderserver
