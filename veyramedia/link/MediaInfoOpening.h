#pragma once
// MediaInfoOpening: the opening chain of a media info. It chooses the render server by
// the file's kind, creates and connects it, opens the project or the file, finds the
// item and has its source object made. Each step is an asynchronous link-client call
// whose callback starts the next one; the last step (or the first that fails) opens the
// open gate, on which the creating host thread waits. The first callback holds the
// media info counted, so that it lives until the server has answered; every later one
// holds it weakly and does nothing when it is gone.
//
// What the steps deliver is stored in the media info's MediaInfoLink under the info
// lock. A step whose link call throws ends the chain, so that no waiting thread is left
// hanging. A step that fails because the link to the server was lost (the server died
// meanwhile) starts the chain again once from its first step, on a new server; a
// second loss ends it. Thread-safe: the handlers run on link-client threads.
//
// The same chain opens a clip again after its link was lost (LinkRecovery): then it
// runs on a MediaInfoLink of its own, makes no source object, holds its owner (the
// reopening) counted in every step and tells it when it has ended.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/Results.h"
#include "mediainfo/MediaInfoLink.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "nuvcore/threads/Gate.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/FileServer.h"
#include "veyra/GlimraServer.h"
#include "veyra/Project.h"
#include "veyra/RastelServer.h"
#include "veyra/Server.h"
#include "veyra/Source.h"
#include "veyra/SplicaServer.h"
#include "veyra/VitrelServer.h"

namespace VeyraMedia {

class MediaInfoOpening {
 public:
  // Opens into `link` for the media info whose identity is `owner` and whose reference
  // count is `references`; the three outlive this object.
  MediaInfoOpening(MediaInfoLink& link, ZylUnknown& owner, const Zyl::BrokeredReferenceCount& references)
      : mLink(link), mOwner(&owner), mReferences(&references) {}
  // Opens again into `link`, a link of the reopening's own; every step holds `holder`
  // (what owns this object and `link`) until it has run, and `ended` runs once, on the
  // thread of the step that ends the chain, after the gate has opened.
  MediaInfoOpening(MediaInfoLink& link, std::weak_ptr<void> holder, std::function<void()> ended)
      : mLink(link), mHolder(std::move(holder)), mEnded(std::move(ended)) {}
  MediaInfoOpening(const MediaInfoOpening&) = delete;
  MediaInfoOpening& operator=(const MediaInfoOpening&) = delete;

  // Fills the path and identifier and starts the chain; answers 0 when started, or
  // 0xa00f0001 (nothing started) when the file is of no known kind. Whether the file
  // exists is the caller's test. Once, before the media info is shared.
  Zyl::ResultCode Start(const nuvcore::utility::UTF16String& path, const nuvcore::utility::Guid& sourceID);
  // Fills the request, its hashed identifier and the identifier's text as the path, and
  // starts the chain through a Vitrel server. Once, before the media info is shared.
  void Start(const veyra::UbiqaAssetRequestInfo& request);
  // Opens the item at the address already in this object's link again, through the
  // same chain as Start; the link source found is left in the link, and no source
  // object is made. Answers as Start. Once.
  Zyl::ResultCode Reopen() { return StartChain(); }
  // Waits, without limit, until the chain has ended; answers 0 when the source object
  // is set, else 0xa00703e9. Any thread, any number of times.
  Zyl::ResultCode Wait();
  // Once the chain has ended without a link source: the status of the step that failed
  // (0 when a step threw or delivered nothing) and the link's reason, if it gave one.
  // Any thread after Wait, or in `ended`.
  veyra::ConnectionStatus FailureStatus() const { return mFailureStatus; }
  const std::string& FailureReason() const { return mFailureReason; }

  // The source identifier of a remote-asset request: the hash of a fixed text and the
  // request's 328 bytes. The same request gives the same identifier. Pure.
  static nuvcore::utility::Guid RemoteAssetSourceID(const veyra::UbiqaAssetRequestInfo& request);

  // The steps. Each runs on a link-client thread, stores what its callback delivered
  // under the info lock and either starts the next call (with a weakly bound callback)
  // or opens the gate.
  void OnVitrelServerCreated(veyra::ConnectionStatus status, boost::shared_ptr<veyra::VitrelServer> server);
  void OnSplicaServerCreated(veyra::ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server);
  void OnFcpServerCreated(veyra::ConnectionStatus status, boost::shared_ptr<veyra::SplicaServer> server);
  void OnRastelServerCreated(veyra::ConnectionStatus status, boost::shared_ptr<veyra::RastelServer> server);
  void OnGlimraServerCreated(veyra::ConnectionStatus status, boost::shared_ptr<veyra::GlimraServer> server);
  void OnServerConnected(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Server> server);
  void OnFileServerReady(veyra::ConnectionStatus status, boost::shared_ptr<veyra::FileServer> fileServer);
  void OnProjectOpened(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Project> project);
  void OnSourceFound(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Source> source);

 private:
  template <class Result>
  using StepCallback = boost::function<void(veyra::ConnectionStatus, boost::shared_ptr<Result>)>;

  // Starts the chain for the address in the link: the server by the file's kind.
  Zyl::ResultCode StartChain();
  // Runs one step; when it throws, the chain ends (the gate opens).
  template <class Step>
  void RunStep(Step&& step);
  // Opens the gate, then tells a reopening's owner.
  void End();
  // A step's call failed with `status`: the chain starts again after a first loss of
  // the link, and ends otherwise, keeping the status and the link's reason.
  void Fail(veyra::ConnectionStatus status);
  // A first-step callback that holds the media info (or the reopening) counted.
  template <class Result>
  StepCallback<Result> CountedStep(void (MediaInfoOpening::*handler)(veyra::ConnectionStatus, boost::shared_ptr<Result>));
  // A callback for the next step: it holds the media info weakly (the reopening counted).
  template <class Result>
  StepCallback<Result> WeakStep(void (MediaInfoOpening::*handler)(veyra::ConnectionStatus, boost::shared_ptr<Result>));
  bool Reopening() const { return static_cast<bool>(mEnded); }
  // Connects a typed server after its creation (Vitrel, Splica, Glimra rows).
  template <class TypedServer, class ConnectCall>
  void ConnectTypedServer(veyra::ConnectionStatus status, boost::shared_ptr<TypedServer> server,
                          ConnectCall&& connect);
  // Asks for a file server after a server's creation (Final Cut Pro XML, Rastel rows).
  template <class TypedServer, class FileServerCall>
  void RequestFileServer(veyra::ConnectionStatus status, const boost::shared_ptr<TypedServer>& server,
                         FileServerCall&& request);

  MediaInfoLink& mLink;
  // The first opening's media info; empty for a reopening.
  ZylUnknown* mOwner = nullptr;
  const Zyl::BrokeredReferenceCount* mReferences = nullptr;
  // A reopening's owner and what it is told at the end; empty for the first opening.
  std::weak_ptr<void> mHolder;
  std::function<void()> mEnded;
  // Closed until the chain ends, whether it succeeded or not.
  nuvcore::threads::Gate mGate{false};
  // Written by the one step that runs at a time (each starts the next), read after the
  // gate opened.
  bool mStartedAgain = false;
  bool mEndTold = false;
  // Started from a remote-asset request (Start(request)).
  bool mFromRequest = false;
  veyra::ConnectionStatus mFailureStatus = veyra::kConnectionStatus_Success;
  std::string mFailureReason;
};

}  // namespace VeyraMedia
