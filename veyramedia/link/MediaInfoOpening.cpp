#include "link/MediaInfoOpening.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Tov/ApplicationType.h"
#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "host/TraceLine.h"
#include "link/OwnerBound.h"
#include "link/ServerKind.h"
#include "mediainfo/PostProgress.h"
#include "nuvcore/filesupport/File.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using veyra::ConnectionStatus;

namespace {

// The fixed text of a remote asset's identifier hash, kept as identifiers already made use it.
constexpr const char* kRemoteAssetHashText = "VeyraMedia::VeyraMediaInfo::Create";

bool Delivered(ConnectionStatus status, const void* result) {
  return status == veyra::kConnectionStatus_Success && result != nullptr;
}

}  // namespace

// ---- Chain plumbing ----

template <class Step>
void MediaInfoOpening::RunStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", error.what());
    End();
  } catch (...) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", "unknown exception");
    End();
  }
}

template <class Result>
auto MediaInfoOpening::CountedStep(void (MediaInfoOpening::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  return [this, owner = Zyl::InterfaceRef<ZylUnknown>(&mOwner), handler](ConnectionStatus status,
                                                                         boost::shared_ptr<Result> result) {
    (this->*handler)(status, std::move(result));
  };
}

// The media info's weak reference is resolved for the handler's run: while it holds,
// this object, a member of the media info, lives too.
template <class Result>
auto MediaInfoOpening::WeakStep(void (MediaInfoOpening::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  return BindToOwner([weak = mReferences.GetWeakReference()] { return weak.Resolve(); },
                     [this, handler](ZylUnknown&, ConnectionStatus status, boost::shared_ptr<Result> result) {
                       (this->*handler)(status, std::move(result));
                     });
}

// ---- Start ----

Guid MediaInfoOpening::RemoteAssetSourceID(const veyra::UbiqaAssetRequestInfo& request) {
  Zyl::HashValue state;
  Zyl::MixHash::MixInPiece(state, kRemoteAssetHashText);
  Zyl::MixHash::MixInPiece(state, &request, sizeof(request));
  return Zyl::HashValueToGuid(state);
}

Zyl::ResultCode MediaInfoOpening::Start(const UTF16String& path, const Guid& sourceID) {
  mLink.filePath = path;
  mLink.sourceID = sourceID;
  const veyra::ServerConnectionType connectionType = ConnectionTypeForHostKind(Tov::GetApplicationType());
  switch (ServerKindForPath(path)) {
    case ServerKind::kVitrel:
      veyra::VitrelServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnVitrelServerCreated), connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kSplica:
      veyra::SplicaServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnSplicaServerCreated), connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kFinalCutPro:
      veyra::SplicaServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnFcpServerCreated), connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kRastel:
      veyra::RastelServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnRastelServerCreated));
      return Zyl::kResult_Success;
    case ServerKind::kGlimra:
      veyra::GlimraServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnGlimraServerCreated));
      return Zyl::kResult_Success;
    case ServerKind::kNone:
      break;
  }
  return Zyl::kResult_Failure;
}

void MediaInfoOpening::Start(const veyra::UbiqaAssetRequestInfo& request) {
  mLink.remoteAssetRequest = request;
  mLink.sourceID = RemoteAssetSourceID(request);
  mLink.filePath = mLink.sourceID.AsString();
  veyra::VitrelServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnVitrelServerCreated),
                                         ConnectionTypeForHostKind(Tov::GetApplicationType()));
}

Zyl::ResultCode MediaInfoOpening::Wait() {
  mGate.PassThrough(-1);
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  return mLink.sourceObject ? Zyl::kResult_Success : Zyl::kResult_OpenFailed;
}

template <class TypedServer, class ConnectCall>
void MediaInfoOpening::ConnectTypedServer(ConnectionStatus status, boost::shared_ptr<TypedServer> server,
                                          ConnectCall&& connect) {
  RunStep([&] {
    bool proceed = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.typedServer = server;
      proceed = Delivered(status, server.get()) && !mLink.linkServer;
    }
    if (!proceed) return End();
    connect(*server, WeakStep(&MediaInfoOpening::OnServerConnected));
  });
}

template <class TypedServer, class FileServerCall>
void MediaInfoOpening::RequestFileServer(ConnectionStatus status, const boost::shared_ptr<TypedServer>& server,
                                         FileServerCall&& request) {
  RunStep([&] {
    bool proceed = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      proceed = Delivered(status, server.get()) && !mLink.fileServer;
    }
    if (!proceed) return End();
    request(server, WeakStep(&MediaInfoOpening::OnFileServerReady));
  });
}

// ---- Handlers ----

void MediaInfoOpening::OnVitrelServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::VitrelServer> server) {
  ConnectTypedServer(status, std::move(server), [](veyra::VitrelServer& typed, auto callback) {
    typed.Connect(std::move(callback), veyra::kServerConnectionType_AsCreated);
  });
}

void MediaInfoOpening::OnSplicaServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server) {
  ConnectTypedServer(status, std::move(server), [](veyra::SplicaServer& typed, auto callback) {
    typed.Connect(std::move(callback), veyra::kServerConnectionType_AsCreated);
  });
}

void MediaInfoOpening::OnGlimraServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::GlimraServer> server) {
  ConnectTypedServer(status, std::move(server),
                     [](veyra::GlimraServer& typed, auto callback) { typed.Connect(std::move(callback)); });
}

void MediaInfoOpening::OnFcpServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server) {
  RequestFileServer(status, server, [](const boost::shared_ptr<veyra::SplicaServer>& typed, auto callback) {
    veyra::SplicaServer::CreateFileServerLink(typed, std::move(callback));
  });
}

void MediaInfoOpening::OnRastelServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::RastelServer> server) {
  RequestFileServer(status, server, [](const boost::shared_ptr<veyra::RastelServer>& typed, auto callback) {
    typed->GetFileServer(std::move(callback));
  });
}

void MediaInfoOpening::OnServerConnected(ConnectionStatus status, boost::shared_ptr<veyra::Server> server) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.linkServer = server;
    }
    if (!Delivered(status, server.get())) return End();
    server->SetProgressCallback(
        [path = mLink.filePath, sourceID = mLink.sourceID](std::string text, double progress, std::vector<UTF16String> arguments) {
          PostProgress(std::move(text), std::move(arguments), path, sourceID, progress);
        });
    if (mLink.Copy(&MediaInfoLink::linkProject)) return;
    if (mLink.IsRemoteAsset()) {
      server->OpenUbiqaAsset(WeakStep(&MediaInfoOpening::OnSourceFound), mLink.remoteAssetRequest);
    } else {
      server->OpenProject(WeakStep(&MediaInfoOpening::OnProjectOpened), nuvcore::filesupport::File(mLink.filePath));
    }
  });
}

void MediaInfoOpening::OnProjectOpened(ConnectionStatus status, boost::shared_ptr<veyra::Project> project) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.linkProject = project;
    }
    if (!Delivered(status, project.get())) return End();
    project->GetSource(WeakStep(&MediaInfoOpening::OnSourceFound), mLink.sourceID);
  });
}

void MediaInfoOpening::OnFileServerReady(ConnectionStatus status, boost::shared_ptr<veyra::FileServer> fileServer) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.fileServer = fileServer;
    }
    if (!Delivered(status, fileServer.get())) return End();
    if (mLink.Copy(&MediaInfoLink::linkSource)) return;
    // The file's first source is the item; its name, the source count and the owning
    // application that OpenFile also delivers are not needed here.
    fileServer->OpenFile(BindToOwner([weak = mReferences.GetWeakReference()] { return weak.Resolve(); },
                                     [this](ZylUnknown&, ConnectionStatus fileStatus,
                                            boost::shared_ptr<veyra::Source> source, const UTF16String&, std::int32_t,
                                            const UTF16String&) { OnSourceFound(fileStatus, std::move(source)); }),
                         nuvcore::filesupport::File(mLink.filePath));
  });
}

void MediaInfoOpening::OnSourceFound(ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
  // Entirely under the lock, so that the waiting thread finds the finished source
  // object when the gate lets it through.
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  RunStep([&] {
    mLink.linkSource = source;
    Zyl::ResultCode result = Zyl::kResult_Failure;
    if (Delivered(status, source.get())) {
      if (mLink.sourceObject) {
        result = Zyl::kResult_Success;
      } else {
        Zyl::InterfaceRef<VeyraSource> made;
        result = VeyraSource::CreateSource(made, source, 0);
        mLink.sourceObject = made;
      }
    }
    if (Zyl::Failed(result)) mLink.sourceObject.Reset();
    End();
  });
}

}  // namespace VeyraMedia
