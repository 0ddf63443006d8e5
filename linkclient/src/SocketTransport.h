#pragma once
// The socket transport: one Unix stream connection to a veyra-render-server process,
// opened with a LinkHello that checks the protocol version, and read by a thread of its
// own. When the server closes the connection or dies, the reader tells the sink (the
// connection then fails every waiting call); nothing waits for a time limit to see it.
// Send and Close are thread-safe.
#include <memory>
#include <string>
#include <thread>

#include "Transport.h"
#include "veyra/wire/SocketChannel.h"

namespace veyra {

class SocketTransport : public Transport {
 public:
  // Connects to the server at `path`, checks that it runs as this user, and greets it.
  // Throws std::runtime_error with the reason (path, errno text, the server's refusal).
  static std::unique_ptr<SocketTransport> Open(const std::string& path, std::shared_ptr<wire::MessageSink> toClient);
  ~SocketTransport() override;

  void Send(wire::Message message) override;
  void Close() override;

  struct Reader;

 private:
  explicit SocketTransport(std::shared_ptr<Reader> reader);
  std::shared_ptr<Reader> mReader;
  std::thread mThread;
};

}  // namespace veyra
