#pragma once
// One Unix stream connection to a veyra-render-server process, shared by every client
// object of this process that talks to that server: each object's connection is a
// channel of the socket (wire/Framing.h), so one reader thread serves them all. The
// link greets the server once (LinkHello, which checks the protocol version), hands
// each frame to its channel's sink, and when the server closes the socket or dies,
// fails every open channel at once; nothing waits for a time limit to see it. The
// link ends when its last channel closes. Thread-safe.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Transport.h"
#include "veyra/wire/SocketChannel.h"

namespace veyra {

class SocketLink : public std::enable_shared_from_this<SocketLink> {
 public:
  // Connects to the server at `path`, checks that it runs as this user, greets it and
  // starts the reader. Throws std::runtime_error with the reason (path, errno text,
  // the server's refusal).
  static std::shared_ptr<SocketLink> Connect(const std::string& path);
  explicit SocketLink(wire::UniqueFd socket, std::string path);
  // Ends the socket and joins the reader (not when the reader itself lets go last).
  ~SocketLink();
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // A new channel whose messages from the server go to `sink`; null when the link has
  // ended (a new link is then needed). Throws std::runtime_error when the channel
  // cannot be opened on a socket that broke meanwhile.
  std::unique_ptr<Transport> OpenChannel(std::shared_ptr<wire::MessageSink> sink);
  // Throws std::runtime_error when the channel or the socket is closed, wire::EncodeError
  // for a message that cannot be carried.
  void Send(std::uint64_t channel, const wire::Message& message);
  // Closes a channel (later messages on it are dropped); the last one ends the link.
  void CloseChannel(std::uint64_t channel);
  // Ends the socket; the reader fails every channel still open. Idempotent.
  void Shutdown();
  // Waits for the reader to end; nothing when called on the reader itself.
  void Join();
  // Whether the link takes no new channels (its reader ends or has ended).
  bool Ending() const;
  const std::string& Path() const { return mPath; }

 private:
  void Greet();
  void Start();
  // The reader thread's entry point.
  void Run();
  // Hands one frame to its channel; false when it breaks the protocol.
  bool Route(wire::SocketChannel::Received received, std::string& reason);

  wire::SocketChannel mChannel;
  const std::string mPath;
  mutable std::mutex mMutex;
  std::map<std::uint64_t, std::shared_ptr<wire::MessageSink>> mSinks;
  std::uint64_t mLastChannel = 0;
  // Set once the link takes no new channels: its last channel closed, it was shut
  // down, or the reader ended.
  bool mEnding = false;
  std::mutex mJoinMutex;
  std::thread mReader;
  std::atomic<std::thread::id> mReaderID{};
};

}  // namespace veyra
