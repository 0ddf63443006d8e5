#pragma once
// The socket transport: one channel of the SocketLink to a veyra-render-server process,
// which every client object of this process shares (SocketLinks). Each connection keeps
// its own channel, so calls and handles stay per connection as over any other
// transport; blocks are the socket's, shared by every channel. When the server closes the channel or the socket, or dies, the link tells
// the sink (the connection then fails every waiting call). Send and Close are
// thread-safe.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Transport.h"

namespace veyra {

class SocketLink;

class SocketTransport : public Transport {
 public:
  SocketTransport(std::shared_ptr<SocketLink> link, std::uint64_t channel) : mLink(std::move(link)), mChannel(channel) {}
  ~SocketTransport() override;

  void Send(wire::Message message) override;
  void Close() override;
  BlockMap& Blocks() override;
  bool AsksAhead() const override { return true; }

 private:
  const std::shared_ptr<SocketLink> mLink;
  const std::uint64_t mChannel;
  std::atomic<bool> mClosed{false};
};

}  // namespace veyra
