#pragma once
// One client connection to the engine: its objects (by handle), its block pool, and
// the handling of its messages. Messages are taken in arrival order, which fixes what
// each names (handles, audio block positions); the work then runs on the engine's
// threads, and every call gets exactly one reply. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EngineObjects.h"
#include "veyra/Operation.h"
#include "veyra/UbiqaAssetRequestInfo.h"
#include "veyra/wire/Message.h"
#include "veyra/wire/MessageSink.h"
#include "xlane/BlockPool.h"

namespace veyra::renderserver {

class Engine;

class EngineConnection : public std::enable_shared_from_this<EngineConnection> {
 public:
  EngineConnection(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient);

  // A message from the client. Any thread; the transport calls it in send order.
  void Receive(wire::Message message);
  // Drops every object and stops sending. Idempotent.
  void Close();

 private:
  struct Reply {
    std::int32_t status = 0;
    std::string error;
    nuvcore::serialization::Variant body;
    std::vector<int> descriptors;
    std::uint64_t createdHandle = 0;
    std::optional<xlane::BlockPool::Loan> loan;
    std::string faultPath;  // the project whose "faults" apply to this call
  };
  // What Receive fixed for a call before it was queued.
  struct Prepared {
    EngineObject target;
    bool hasTarget = false;
    std::int64_t audioFirstFrame = 0;
    std::uint32_t audioFrames = 0;
  };

  static Reply Fail(std::int32_t status, std::string error);
  void Dispatch(const wire::Message& message, const Prepared& prepared);
  Reply Handle(const wire::Message& message, const Prepared& prepared, Engine& engine);
  void Finish(std::uint64_t callID, Reply reply, Operation operation, const std::string& requestName, Engine& engine);
  // Answers the call: with the reply, or, when the reply cannot be encoded, with a
  // failure; when not even that can be sent, the connection fails. Never throws.
  void SendReply(std::uint64_t callID, Reply reply);
  static wire::Message ReplyMessage(std::uint64_t callID, std::int32_t status, const std::string& error,
                                    nuvcore::serialization::Variant body, std::vector<int> descriptors);
  // Throws what the transport throws (wire::EncodeError for a message it cannot encode).
  void Send(wire::Message message);
  // A message no call waits on; one that cannot be sent is dropped with a trace line.
  void SendEvent(wire::Message message);
  // Tells the client the connection broke (it fails every waiting call) and closes it.
  void FailConnection(const std::string& reason);
  void Undo(const Reply& reply);
  void SendRetired(const std::vector<std::uint64_t>& retired);

  Reply Hello(const nuvcore::serialization::Variant& body);
  Reply Connect(const ServerObject& server, const nuvcore::serialization::Variant& body);
  Reply GetFileServer(const ServerObject& server);
  Reply OpenProject(const SessionObject& session, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply OpenUbiqaAsset(const SessionObject& session, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply OpenFile(const FileServerObject& fileServer, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply GetSource(const ProjectObject& project, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply IsSourceLinked(const ProjectObject& project, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply GetItemsAsXML(const ProjectObject& project, const nuvcore::serialization::Variant& body, Engine& engine);
  Reply GetVideoRenderer(const std::shared_ptr<const SourceObject>& source, const nuvcore::serialization::Variant& body);
  Reply GetAudioRenderer(const std::shared_ptr<const SourceObject>& source, const nuvcore::serialization::Variant& body);
  Reply RenderVideo(VideoRendererObject& renderer, const nuvcore::serialization::Variant& body);
  Reply RenderAudio(AudioRendererObject& renderer, const Prepared& prepared);

  Reply SourceReply(std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                    const UbiqaAssetRequestInfo* asset = nullptr);
  void SendProgress(std::uint64_t session, const std::string& text, double fraction, const std::vector<std::string>& arguments);
  std::uint64_t AddObject(EngineObject object);

  const std::weak_ptr<Engine> mEngine;
  xlane::BlockPool mPool;
  std::mutex mMutex;
  std::shared_ptr<wire::MessageSink> mToClient;
  std::map<std::uint64_t, EngineObject> mObjects;
  std::uint64_t mNextHandle = 1;
};

}  // namespace veyra::renderserver
