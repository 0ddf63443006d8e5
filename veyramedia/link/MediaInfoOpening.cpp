/*
 * Opens a linked clip by a chain of asynchronous link calls, each answer starting the next call.
 * StartChain picks one of two routes: connect a server, open its project and find the item by
 * identifier, or get a file server and take what it opens from the file. A remote-asset request
 * takes the first route without the project step. Both routes meet in OnSourceFound. Steps share
 * their results through mLink under its lock and run inside RunStep, and a chain that ends does so
 * through End, which opens the gate Wait blocks on. Start or Reopen must therefore come before
 * Wait.
 */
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
#include "veyra/LinkClient.h"

namespace VeyraMedia {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using veyra::ConnectionStatus;

namespace {

// The fixed text of a remote asset's identifier hash, kept as identifiers already made use it.
constexpr const char* kRemoteAssetHashText = "VeyraMedia::VeyraMediaInfo::Create";

// A success status with an empty pointer counts as not delivered. The steps then call Fail with
// status 0, so a recorded failure status of 0 does not mean that the clip opened.
bool Delivered(ConnectionStatus status, const void* result) {
  return status == veyra::kConnectionStatus_Success && result != nullptr;
}

}  // namespace

// ---- Chain plumbing ----

template <class Step>
void MediaInfoOpening::RunStep(Step&& step) {
  // The guard also covers what a step calls in turn: Fail runs inside it, so an exception from the
  // restarted StartChain ends the chain here too. mFailureStatus is not written on this path; only
  // the reason tells what happened.
  try {
    step();
  } catch (const std::exception& error) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", error.what());
    mFailureReason = error.what();
    End();
  } catch (...) {
    VEYRA_TRACE_LINE(0, "Opening the linked clip failed: ", "unknown exception");
    mFailureReason = "unknown exception";
    End();
  }
}

void MediaInfoOpening::End() {
  // The gate comes first, so a waiter is released even if mEnded throws. Such a throw lands in
  // RunStep, which calls End again; mEndTold is already true by then, so mEnded is not called
  // twice.
  mGate.Open();
  // Told once, also when the telling throws and the step's guard ends the chain again.
  if (mEnded && !std::exchange(mEndTold, true)) mEnded();
}

void MediaInfoOpening::Fail(ConnectionStatus status) {
  // The link's reason is the callback's, and this runs inside it.
  std::string reason = veyra::LinkClient::CallFailureReason();
  // Example: OnProjectOpened gets kConnectionStatus_ServerLost. The first time, mStartedAgain is
  // false, so the link is cleared and the chain restarts with the gate still closed. If any later
  // step reports the same loss, the flag is true and the chain ends with that status.
  if (status == veyra::kConnectionStatus_ServerLost && !mStartedAgain) {
    // Set before StartChain, because the new chain's callbacks may run on another thread before
    // that call returns.
    mStartedAgain = true;
    VEYRA_TRACE_LINE(0, "The link to the render server broke while the clip was opened; opening it again: ", reason);
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      // The stored results must go before the restart, since steps look at them to decide whether
      // work is left: with the old linkServer in place, ConnectTypedServer would end the chain
      // instead of connecting the new server, and with the old linkProject, OnServerConnected
      // would not open the project.
      mLink.typedServer.reset();
      mLink.linkServer.reset();
      mLink.fileServer.reset();
      mLink.linkProject.reset();
      mLink.linkSource.reset();
    }
    // Once the restart has succeeded, this object belongs to the new chain's steps, so nothing
    // here may be written after it; in particular no failure is recorded.
    if (Zyl::Succeeded(StartChain())) return;
  }
  // Status and reason are written before End, since readers look at them only once the gate is
  // open or mEnded runs.
  mFailureStatus = status;
  mFailureReason = std::move(reason);
  End();
}

template <class Result>
MediaInfoOpening::StepCallback<Result> MediaInfoOpening::CountedStep(
    void (MediaInfoOpening::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  // The lambdas capture a bare this; the captured holder or owner reference is what keeps it valid
  // until the callback is destroyed. Dropping that seemingly unused capture would leave the
  // handler running on a destroyed object.
  if (Reopening()) {
    return [this, holder = mHolder.lock(), handler](ConnectionStatus status, boost::shared_ptr<Result> result) {
      (this->*handler)(status, std::move(result));
    };
  }
  return [this, owner = Zyl::InterfaceRef<ZylUnknown>(mOwner), handler](ConnectionStatus status,
                                                                        boost::shared_ptr<Result> result) {
    (this->*handler)(status, std::move(result));
  };
}

// The media info's weak reference is resolved for the handler's run: while it holds,
// this object, a member of the media info, lives too. A reopening is held counted: it
// is its own owner, and nothing else waits for its steps.
template <class Result>
MediaInfoOpening::StepCallback<Result> MediaInfoOpening::WeakStep(
    void (MediaInfoOpening::*handler)(ConnectionStatus, boost::shared_ptr<Result>)) {
  if (Reopening()) return CountedStep(handler);
  return BindToOwner([weak = mReferences->GetWeakReference()] { return weak.Resolve(); },
                     [this, handler](ZylUnknown&, ConnectionStatus status, boost::shared_ptr<Result> result) {
                       (this->*handler)(status, std::move(result));
                     });
}

// ---- Start ----

Guid MediaInfoOpening::RemoteAssetSourceID(const veyra::UbiqaAssetRequestInfo& request) {
  Zyl::HashValue state;
  // The text is mixed in before the request's raw bytes. Changing the text, the order or the
  // layout of the request structure would give the same asset a different identifier.
  Zyl::MixHash::MixInPiece(state, kRemoteAssetHashText);
  Zyl::MixHash::MixInPiece(state, &request, sizeof(request));
  return Zyl::HashValueToGuid(state);
}

// Success means only that the creation of a server was requested; whether it worked arrives later
// in the handler. The connection type is passed to Vitrel and Splica servers only.
Zyl::ResultCode MediaInfoOpening::StartChain() {
  const veyra::ServerConnectionType connectionType = ConnectionTypeForHostKind(Tov::GetApplicationType());
  // A request opens through a Vitrel server, even one that is not filled in (which the
  // server then refuses).
  if (mFromRequest || mLink.IsRemoteAsset()) {
    veyra::VitrelServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnVitrelServerCreated), connectionType);
    return Zyl::kResult_Success;
  }
  switch (ServerKindForPath(mLink.filePath)) {
    case ServerKind::kVitrel:
      veyra::VitrelServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnVitrelServerCreated), connectionType);
      return Zyl::kResult_Success;
    case ServerKind::kSplica:
      veyra::SplicaServer::CreateVeyraServer(CountedStep(&MediaInfoOpening::OnSplicaServerCreated), connectionType);
      return Zyl::kResult_Success;
    // Final Cut Pro files use a Splica server too, but with another handler: OnFcpServerCreated
    // asks that server for a file server instead of connecting it and opening a project.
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
  // No call was made and the gate stays closed, so a caller of Start that gets this answer must
  // not go on to Wait.
  return Zyl::kResult_Failure;
}

Zyl::ResultCode MediaInfoOpening::Start(const UTF16String& path, const Guid& sourceID) {
  mLink.filePath = path;
  mLink.sourceID = sourceID;
  return StartChain();
}

void MediaInfoOpening::Start(const veyra::UbiqaAssetRequestInfo& request) {
  mLink.remoteAssetRequest = request;
  mLink.sourceID = RemoteAssetSourceID(request);
  // The path is the identifier's text, not a file name, so ServerKindForPath could not choose a
  // server from it. mFromRequest has to be set before StartChain, which then skips that choice.
  mLink.filePath = mLink.sourceID.AsString();
  mFromRequest = true;
  // The answer can be ignored: with mFromRequest set, StartChain takes its first branch, which
  // returns success.
  StartChain();
}

Zyl::ResultCode MediaInfoOpening::Wait() {
  mGate.PassThrough(-1);
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  // The verdict rests on the source object, not on mFailureStatus, so a step that threw or a
  // failed CreateSource is reported as kResult_OpenFailed as well. A reopening makes no source
  // object; its outcome is read from the link source.
  return mLink.sourceObject ? Zyl::kResult_Success : Zyl::kResult_OpenFailed;
}

template <class TypedServer, class ConnectCall>
void MediaInfoOpening::ConnectTypedServer(ConnectionStatus status, boost::shared_ptr<TypedServer> server,
                                          ConnectCall&& connect) {
  RunStep([&] {
    bool stored = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      // Stored before the status is tested, so a failed creation leaves an empty pointer rather
      // than an earlier server.
      mLink.typedServer = server;
      stored = static_cast<bool>(mLink.linkServer);
    }
    if (!Delivered(status, server.get())) return Fail(status);
    if (stored) return End();
    connect(*server, WeakStep(&MediaInfoOpening::OnServerConnected));
  });
}

// Unlike ConnectTypedServer, this does not keep the typed server in the link; it hands the shared
// pointer itself to request.
template <class TypedServer, class FileServerCall>
void MediaInfoOpening::RequestFileServer(ConnectionStatus status, const boost::shared_ptr<TypedServer>& server,
                                         FileServerCall&& request) {
  RunStep([&] {
    bool stored = false;
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      stored = static_cast<bool>(mLink.fileServer);
    }
    if (!Delivered(status, server.get())) return Fail(status);
    if (stored) return End();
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
    if (!Delivered(status, server.get())) return Fail(status);
    // The callback gets its own copies of path and identifier and no this, so progress can still
    // be posted after the media info is gone.
    server->SetProgressCallback(
        [path = mLink.filePath, sourceID = mLink.sourceID](std::string text, double progress, std::vector<UTF16String> arguments) {
          PostProgress(std::move(text), std::move(arguments), path, sourceID, progress);
        });
    if (mLink.Copy(&MediaInfoLink::linkProject)) return;
    // A request opens through a Vitrel server, even one that is not filled in (which the
  // server then refuses).
  if (mFromRequest || mLink.IsRemoteAsset()) {
      // An asset request leads straight to the source, so linkProject stays empty on this route.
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
    if (!Delivered(status, project.get())) return Fail(status);
    // The item is chosen by the identifier given to Start, whereas the file server route does not
    // use that identifier to find its source.
    project->GetSource(WeakStep(&MediaInfoOpening::OnSourceFound), mLink.sourceID);
  });
}

void MediaInfoOpening::OnFileServerReady(ConnectionStatus status, boost::shared_ptr<veyra::FileServer> fileServer) {
  RunStep([&] {
    {
      const nuvcore::threads::ScopedLock lock(mLink.lock);
      mLink.fileServer = fileServer;
    }
    if (!Delivered(status, fileServer.get())) return Fail(status);
    if (mLink.Copy(&MediaInfoLink::linkSource)) return;
    // The file's first source is the item; its name, the source count and the owning
    // application that OpenFile also delivers are not needed here.
    fileServer->OpenFile([found = WeakStep(&MediaInfoOpening::OnSourceFound)](
                             ConnectionStatus fileStatus, boost::shared_ptr<veyra::Source> source, const UTF16String&,
                             std::int32_t, const UTF16String&) { found(fileStatus, std::move(source)); },
                         nuvcore::filesupport::File(mLink.filePath));
  });
}

void MediaInfoOpening::OnSourceFound(ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
  // Entirely under the lock, so that the waiting thread finds the finished source
  // object when the gate lets it through.
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  RunStep([&] {
    mLink.linkSource = source;
    if (!Delivered(status, source.get())) {
      // Clearing the source object makes Wait answer failure. A reopening skips this, as source
      // objects are not its concern.
      if (!Reopening()) mLink.sourceObject.Reset();
      return Fail(status);
    }
    // A reopening leaves the link source to its owner, which hands it to the clip's
    // source object.
    if (Reopening() || mLink.sourceObject) return End();
    Zyl::InterfaceRef<VeyraSource> made;
    const Zyl::ResultCode result = VeyraSource::CreateSource(made, source, 0);
    mLink.sourceObject = made;
    // A failed creation must not leave a half-made object behind, because Wait takes a set pointer
    // for success. The chain then ends through End, not Fail, so no failure status or reason is
    // recorded.
    if (Zyl::Failed(result)) mLink.sourceObject.Reset();
    End();
  });
}

}  // namespace VeyraMedia
