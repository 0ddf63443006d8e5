// Opening a linked clip: choose the render server by the file's kind, create and
// connect it, open the project or the file, find the item and have its source object
// made. Each step is an asynchronous link-client call whose callback starts the next
// one; the last step (or the first that fails) opens the media info's open gate, on
// which the creating host thread waits. The first callback holds the media info
// counted; every later one holds it weakly and does nothing when it is gone.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Tov/ApplicationType.h"
#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "Zyl/PathUtils.h"
#include "host/TraceLine.h"
#include "link/OwnerBound.h"
#include "link/ServerKind.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "mediainfo/PostProgress.h"
#include "nuvcore/filesupport/File.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using veyra::ConnectionStatus;

namespace {

// Mixed in ahead of the request's bytes by RemoteAssetSourceID, so changing this text changes the
// source ID of every remote asset.
constexpr const char* kRemoteAssetHashText = "VeyraMedia::VeyraMediaInfo::Create";

// A step counts as delivered only with both a success status and an object. Success with a null
// result is a failure here, which lets the handlers dereference the result once this test has
// passed.
bool Delivered(ConnectionStatus status, const void* result) {
  return status == veyra::kConnectionStatus_Success && result != nullptr;
}

// A first-step callback: holds the media info counted, so that it lives until the
// server has answered even if nothing else holds it.
template <class Result>
auto CountedStep(VeyraMediaInfo& info, void (VeyraMediaInfo::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  // The count is taken while the callback is being built, when the caller still holds the media
  // info, and is given back when the callback itself is destroyed.
  return [self = Zyl::InterfaceRef<VeyraMediaInfo>(&info), handler](ConnectionStatus status,
                                                                    boost::shared_ptr<Result> result) {
    ((*self).*handler)(status, std::move(result));
  };
}

}  // namespace

// ---- Create ----

Zyl::ResultCode VeyraMediaInfo::Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo, const UTF16String& path,
                                       const Guid& sourceID) {
  // Tested before anything is made, so for a missing file outInfo keeps what it held.
  if (!Zyl::PathUtils::ExistsOnDisk(path)) return Zyl::kResult_FileNotFound;
  const Zyl::InterfaceRef<VeyraMediaInfo> info = MakeNew();
  // Handed out before the opening starts, so the caller holds the media info even when this method
  // answers a failure.
  outInfo = info;
  const Zyl::ResultCode started = info->StartOpening(path, sourceID);
  // A failed start has asked no server for anything, so no callback would ever open the gate;
  // waiting here would not end.
  if (Zyl::Failed(started)) return started;
  return info->WaitForOpening();
}

// There is no disk check and no start result to test: a remote asset has no file, and its kind of
// server is fixed, so some server is always asked for.
Zyl::ResultCode VeyraMediaInfo::Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo,
                                       const veyra::UbiqaAssetRequestInfo& request) {
  const Zyl::InterfaceRef<VeyraMediaInfo> info = MakeNew();
  outInfo = info;
  info->StartOpening(request);
  return info->WaitForOpening();
}

// The ID is derived from the request alone: two requests with the same bytes get the same ID, and
// no state of the media info enters into it.
Guid VeyraMediaInfo::RemoteAssetSourceID(const veyra::UbiqaAssetRequestInfo& request) {
  Zyl::HashValue state;
  Zyl::MixHash::MixInPiece(state, kRemoteAssetHashText);
  Zyl::MixHash::MixInPiece(state, &request, sizeof(request));
  return Zyl::HashValueToGuid(state);
}

// The path and the ID are stored before any server is asked for, because the callbacks read them
// from mLink later, possibly on another thread. Success here means only that a first step was
// started; whether the clip opened is answered by WaitForOpening.
Zyl::ResultCode VeyraMediaInfo::StartOpening(const UTF16String& path, const Guid& sourceID) {
  mLink.filePath = path;
  mLink.sourceID = sourceID;
  // In host kind 8 this is 1, in any other host 0. Only the Vitrel and Splica servers take it; the
  // Rastel and Glimra ones are created without a type.
  const veyra::ServerConnectionType connectionType = ConnectionTypeForHostKind(Tov::GetApplicationType());
  switch (ServerKindForPath(path)) {
    case ServerKind::kVitrel:
      veyra::VitrelServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnVitrelServerCreated),
                                             connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kSplica:
      veyra::SplicaServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnSplicaServerCreated),
                                             connectionType);
      return Zyl::kResult_Success;
    // The same server class as for a Splica project, but with another first handler: this one asks
    // for a file server instead of connecting and opening a project.
    case ServerKind::kFinalCutPro:
      veyra::SplicaServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnFcpServerCreated),
                                             connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kRastel:
      veyra::RastelServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnRastelServerCreated));
      return Zyl::kResult_Success;
    case ServerKind::kGlimra:
      veyra::GlimraServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnGlimraServerCreated));
      return Zyl::kResult_Success;
    case ServerKind::kNone:
      break;
  }
  // Reached only for kNone, with no callback pending.
  return Zyl::kResult_Failure;
}

// The request is kept for OnServerConnected, which passes it to OpenUbiqaAsset. The file path is
// set to the text of the derived ID, so it names the clip in progress reports but no file on disk.
void VeyraMediaInfo::StartOpening(const veyra::UbiqaAssetRequestInfo& request) {
  mLink.remoteAssetRequest = request;
  mLink.sourceID = RemoteAssetSourceID(request);
  mLink.filePath = mLink.sourceID.AsString();
  veyra::VitrelServer::CreateVeyraServer(CountedStep(*this, &VeyraMediaInfo::OnVitrelServerCreated),
                                         ConnectionTypeForHostKind(Tov::GetApplicationType()));
}

// The outcome is read from the source object and not from a status: whichever step failed, the
// object is empty and the answer is kResult_OpenFailed.
Zyl::ResultCode VeyraMediaInfo::WaitForOpening() {
  mOpenGate.PassThrough(-1);
  // OnSourceFound opens the gate while it still holds this lock, so taking it here waits until
  // that handler has finished.
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  return mLink.sourceObject ? Zyl::kResult_Success : Zyl::kResult_OpenFailed;
}

// ---- Chain plumbing ----

void VeyraMediaInfo::EndOpening() { mOpenGate.Open(); }

// Runs the body of a handler and keeps exceptions from escaping into the link client's callback. A
// step that throws starts no successor, so the gate has to be opened here or the creating thread
// would wait on.
template <class Step>
void VeyraMediaInfo::RunStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", error.what());
    EndOpening();
  } catch (...) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", "unknown exception");
    EndOpening();
  }
}

// The counterpart of CountedStep for later steps: the weak reference is taken now and resolved
// when the answer comes, so a pending call does not keep the media info alive.
template <class Result>
auto VeyraMediaInfo::WeakStep(void (VeyraMediaInfo::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  return BindToOwner([weak = GetWeakReference()] { return Resolve(weak); },
                     [handler](VeyraMediaInfo& owner, ConnectionStatus status, boost::shared_ptr<Result> result) {
                       (owner.*handler)(status, std::move(result));
                     });
}

// Common first handler of the servers that are connected before a project is opened; `connect`
// hides how their Connect signatures differ. The answer goes to OnServerConnected.
template <class TypedServer, class ConnectCall>
void VeyraMediaInfo::ConnectTypedServer(ConnectionStatus status, boost::shared_ptr<TypedServer> server,
                                        ConnectCall&& connect) {
  RunStep([&] {
    bool proceed = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      // Copied, not moved, because the server is still tested and connected below.
      mLink.typedServer = server;
      // With a link server already present no second connection is made; the opening ends instead,
      // just as for a failed status or a null server.
      proceed = Delivered(status, server.get()) && !mLink.linkServer;
    }
    if (!proceed) return EndOpening();
    // Called after the lock is released, so the link client is not entered with the info lock
    // held.
    connect(*server, WeakStep(&VeyraMediaInfo::OnServerConnected));
  });
}

// Common first handler of the kinds opened through a file server. Unlike ConnectTypedServer it
// does not store the typed server in mLink; the request gets it as a shared pointer. The answer
// goes to OnFileServerReady.
template <class TypedServer, class FileServerCall>
void VeyraMediaInfo::RequestFileServer(ConnectionStatus status, const boost::shared_ptr<TypedServer>& server,
                                       FileServerCall&& request) {
  RunStep([&] {
    bool proceed = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      proceed = Delivered(status, server.get()) && !mLink.fileServer;
    }
    if (!proceed) return EndOpening();
    request(server, WeakStep(&VeyraMediaInfo::OnFileServerReady));
  });
}

// ---- Handlers ----

void VeyraMediaInfo::OnVitrelServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::VitrelServer> server) {
  ConnectTypedServer(status, std::move(server), [](veyra::VitrelServer& typed, auto callback) {
    // StartOpening already gave the connection type when the server was created, so none is chosen
    // again here.
    typed.Connect(std::move(callback), veyra::kServerConnectionType_AsCreated);
  });
}

void VeyraMediaInfo::OnSplicaServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server) {
  ConnectTypedServer(status, std::move(server), [](veyra::SplicaServer& typed, auto callback) {
    typed.Connect(std::move(callback), veyra::kServerConnectionType_AsCreated);
  });
}

void VeyraMediaInfo::OnGlimraServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::GlimraServer> server) {
  ConnectTypedServer(status, std::move(server),
                     [](veyra::GlimraServer& typed, auto callback) { typed.Connect(std::move(callback)); });
}

void VeyraMediaInfo::OnFcpServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server) {
  RequestFileServer(status, server, [](const boost::shared_ptr<veyra::SplicaServer>& typed, auto callback) {
    veyra::SplicaServer::CreateFileServerLink(typed, std::move(callback));
  });
}

void VeyraMediaInfo::OnRastelServerCreated(ConnectionStatus status, boost::shared_ptr<veyra::RastelServer> server) {
  RequestFileServer(status, server, [](const boost::shared_ptr<veyra::RastelServer>& typed, auto callback) {
    typed->GetFileServer(std::move(callback));
  });
}

void VeyraMediaInfo::OnServerConnected(ConnectionStatus status, boost::shared_ptr<veyra::Server> server) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      // Stored before the status is tested, so a failed connection leaves whatever the answer
      // carried, possibly null.
      mLink.linkServer = server;
    }
    if (!Delivered(status, server.get())) return EndOpening();
    // Set before the opening is requested, so that progress made during it can be reported. The
    // callback captures copies of the path and the ID rather than the media info: mLink holds the
    // server, and a counted reference back would keep both alive.
    server->SetProgressCallback(
        [path = mLink.filePath, sourceID = mLink.sourceID](std::string text, double progress, std::vector<UTF16String> arguments) {
          PostProgress(std::move(text), std::move(arguments), path, sourceID, progress);
        });
    if (CopyLinkProject()) return;
    if (IsRemoteAsset()) {
      // A remote asset skips the project step and goes straight to OnSourceFound, so this route
      // sets no link project.
      server->OpenUbiqaAsset(WeakStep(&VeyraMediaInfo::OnSourceFound), mLink.remoteAssetRequest);
    } else {
      server->OpenProject(WeakStep(&VeyraMediaInfo::OnProjectOpened), nuvcore::filesupport::File(mLink.filePath));
    }
  });
}

void VeyraMediaInfo::OnProjectOpened(ConnectionStatus status, boost::shared_ptr<veyra::Project> project) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.linkProject = project;
    }
    if (!Delivered(status, project.get())) return EndOpening();
    // The project is asked for the item by its ID. An answer without a source is dealt with in
    // OnSourceFound.
    project->GetSource(WeakStep(&VeyraMediaInfo::OnSourceFound), mLink.sourceID);
  });
}

void VeyraMediaInfo::OnFileServerReady(ConnectionStatus status, boost::shared_ptr<veyra::FileServer> fileServer) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.fileServer = fileServer;
    }
    if (!Delivered(status, fileServer.get())) return EndOpening();
    if (CopyLinkSource()) return;
    // The file's first source is the item; its name, the source count and the owning
    // application that OpenFile also delivers are not needed here.
    fileServer->OpenFile(BindToOwner([weak = GetWeakReference()] { return Resolve(weak); },
                                     [](VeyraMediaInfo& owner, ConnectionStatus fileStatus,
                                        boost::shared_ptr<veyra::Source> source, const UTF16String&, std::int32_t,
                                        const UTF16String&) { owner.OnSourceFound(fileStatus, std::move(source)); }),
                         nuvcore::filesupport::File(mLink.filePath));
  });
}

void VeyraMediaInfo::OnSourceFound(ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
  // Entirely under the lock, so that the waiting thread finds the finished source
  // object when the gate lets it through.
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  RunStep([&] {
    mLink.linkSource = source;
    // Starts as a failure, so a bad status or a null source needs no branch of its own: it falls
    // through to the reset below, and WaitForOpening then answers kResult_OpenFailed.
    Zyl::ResultCode result = Zyl::kResult_Failure;
    if (Delivered(status, source.get())) {
      // A source object that exists already is kept and counts as success; only the link source
      // above is replaced.
      if (mLink.sourceObject) {
        result = Zyl::kResult_Success;
      } else {
        Zyl::InterfaceRef<VeyraSource> made;
        result = VeyraSource::CreateSource(made, source, 0);
        mLink.sourceObject = made;
      }
    }
    // CreateSource's output was stored whatever it answered, so a failure must clear it:
    // WaitForOpening takes any source object for success.
    if (Zyl::Failed(result)) mLink.sourceObject.Reset();
    EndOpening();
  });
}

}  // namespace VeyraMedia
