#include "SocketTransport.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"
#include "veyra/ConnectionStatus.h"
#include "veyra/wire/Protocol.h"

namespace veyra {
namespace {

namespace ns = nuvcore::serialization;

// The greeting is the only wait with a limit: a peer that answers nothing is not a
// render server. Every later end is told by the connection itself.
constexpr auto kHelloLimit = std::chrono::seconds(10);

// A failure the server answered, traced on this side as the in-process engine traces
// it, so that the host sees the server's reasons whichever transport carries them.
void TraceServerFailure(const wire::Message& message) {
  if (message.op != wire::kOpReply) return;
  try {
    if (ns::GetIntegerInObject<std::int32_t>(message.body, u8"status", 0) == kConnectionStatus_Success) return;
    if (!nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true)) return;
    const auto text = nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(message.body, u8"message")));
    nuvcore::debug::Trace("<VeyraRenderServer> <0> " + text + "\r\n");
  } catch (const std::exception&) {
    // A malformed reply is the connection's to refuse.
  }
}

}  // namespace

// What the reader thread shares with the transport; it outlives whichever ends first.
struct SocketTransport::Reader {
  Reader(wire::UniqueFd socket, std::shared_ptr<wire::MessageSink> sink) : channel(std::move(socket)), toClient(std::move(sink)) {}

  void Run() {
    // The reader thread's entry point: every end of the connection reaches the sink.
    std::string reason = "the render server closed the connection";
    try {
      while (auto received = channel.Receive()) {
        if (closed.load(std::memory_order_acquire)) return;
        TraceServerFailure(received->message);
        toClient->Deliver(std::move(received->message));
      }
    } catch (const std::exception& error) {
      reason = error.what();
    }
    if (!closed.load(std::memory_order_acquire)) toClient->Fail(reason);
  }

  wire::SocketChannel channel;
  const std::shared_ptr<wire::MessageSink> toClient;
  // Set by Close: the reader then ends without telling the sink.
  std::atomic<bool> closed{false};
};

std::unique_ptr<SocketTransport> SocketTransport::Open(const std::string& path, std::shared_ptr<wire::MessageSink> toClient) {
  wire::UniqueFd socket = wire::ConnectUnixSocket(path);
  const auto uid = wire::PeerUid(socket.Get());
  if (!uid || *uid != ::geteuid())
    throw std::runtime_error("the render server at " + path + " runs as " + (uid ? "user " + std::to_string(*uid) : "an unknown user") +
                             ", not as this user (" + std::to_string(::geteuid()) + ")");
  auto reader = std::make_shared<Reader>(std::move(socket), std::move(toClient));
  const ns::Variant hello = ns::MakeObject();
  ns::AddToObject(hello, u8"version", ns::MakeInt(wire::kProtocolVersion));
  reader->channel.Send(wire::Message{0, std::string(wire::kOpLinkHello), hello, {}});
  if (!reader->channel.WaitReadable(kHelloLimit))
    throw std::runtime_error("the render server at " + path + " did not answer the link hello within 10 s");
  const auto answer = reader->channel.Receive();
  if (!answer) throw std::runtime_error("the render server at " + path + " closed the connection at the link hello");
  if (answer->message.op != wire::kOpLinkHello) throw std::runtime_error("the render server at " + path + " answered the hello with " + answer->message.op);
  const auto status = ns::GetIntegerInObject<std::int32_t>(answer->message.body, u8"status", kConnectionStatus_Failed);
  if (status != kConnectionStatus_Success)
    throw std::runtime_error("the render server at " + path + " refused the connection: " +
                             nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(answer->message.body, u8"message"))));
  return std::unique_ptr<SocketTransport>(new SocketTransport(std::move(reader)));
}

SocketTransport::SocketTransport(std::shared_ptr<Reader> reader) : mReader(std::move(reader)) {
  mThread = std::thread([reader = mReader] { reader->Run(); });
}

SocketTransport::~SocketTransport() {
  Close();
  // The last holder of a connection may be its own reader (a reply's callback); that
  // thread cannot join itself and ends on its own, holding what it uses.
  if (mThread.get_id() == std::this_thread::get_id()) {
    mThread.detach();
  } else if (mThread.joinable()) {
    mThread.join();
  }
}

void SocketTransport::Send(wire::Message message) {
  if (mReader->closed.load(std::memory_order_acquire)) throw std::runtime_error("the connection to the render server is closed");
  try {
    mReader->channel.Send(message);
  } catch (const wire::ChannelError& error) {
    throw std::runtime_error(error.what());
  }
}

void SocketTransport::Close() {
  mReader->closed.store(true, std::memory_order_release);
  mReader->channel.Shutdown();
}

}  // namespace veyra
