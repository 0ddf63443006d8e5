#include "SocketSession.h"

#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"
#include "veyra/ConnectionStatus.h"
#include "veyra/wire/MessageSink.h"
#include "veyra/wire/Protocol.h"

namespace veyra::renderserver {
namespace {

namespace ns = nuvcore::serialization;

constexpr auto kHelloLimit = std::chrono::seconds(5);

void TraceFailure(const std::string& text) {
  if (nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true)) nuvcore::debug::Trace("<VeyraRenderServer> <0> " + text + "\r\n");
}

// The engine's messages go out on the socket. A message that cannot be encoded throws
// EncodeError with nothing sent; a broken socket throws and the engine ends the connection.
class ChannelSink : public wire::MessageSink {
 public:
  explicit ChannelSink(std::shared_ptr<wire::SocketChannel> channel) : mChannel(std::move(channel)) {}
  void Deliver(wire::Message message) override { mChannel->Send(message); }
  void Fail(const std::string& reason) override {
    TraceFailure("closing a client connection: " + reason);
    mChannel->Shutdown();
  }

 private:
  std::shared_ptr<wire::SocketChannel> mChannel;
};

wire::Message HelloAnswer(std::int32_t status, const std::string& message) {
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"version", ns::MakeInt(wire::kProtocolVersion));
  ns::AddToObject(body, u8"status", ns::MakeInt(status));
  if (!message.empty()) ns::AddToObject(body, u8"message", ns::MakeText(std::string_view(message)));
  return wire::Message{0, std::string(wire::kOpLinkHello), body, {}};
}

}  // namespace

SocketSession::SocketSession(wire::UniqueFd socket, std::shared_ptr<wire::InProcessServer> engine, std::string refusal)
    : mChannel(std::make_shared<wire::SocketChannel>(std::move(socket))), mEngine(std::move(engine)), mRefusal(std::move(refusal)) {
  mThread = std::thread([this] { Run(); });
}

SocketSession::~SocketSession() {
  mChannel->Shutdown();
  if (mThread.joinable()) mThread.join();
}

bool SocketSession::Greet() {
  if (!mChannel->WaitReadable(kHelloLimit)) {
    TraceFailure("a client sent no hello within 5 s; closing its connection");
    return false;
  }
  const auto hello = mChannel->Receive();
  if (!hello) return false;
  if (hello->message.op != wire::kOpLinkHello) {
    mChannel->Send(HelloAnswer(kConnectionStatus_BadInput, "the first message must be " + std::string(wire::kOpLinkHello)));
    return false;
  }
  const auto version = ns::GetIntegerInObject<std::int64_t>(hello->message.body, u8"version", -1);
  std::string refusal = mRefusal;
  if (refusal.empty() && version != wire::kProtocolVersion)
    refusal = "the client speaks link protocol version " + std::to_string(version) + ", this render server " +
              std::to_string(wire::kProtocolVersion);
  if (!refusal.empty()) {
    TraceFailure("refusing a client: " + refusal);
    mChannel->Send(HelloAnswer(kConnectionStatus_Unsupported, refusal));
    return false;
  }
  mChannel->Send(HelloAnswer(kConnectionStatus_Success, {}));
  return true;
}

void SocketSession::Run() {
  // This thread's entry point: everything is caught; the connection then ends, which
  // the client takes as the failure of every call it still waits on.
  std::shared_ptr<wire::MessageSink> toEngine;
  try {
    if (Greet()) {
      toEngine = mEngine->Open(std::make_shared<ChannelSink>(mChannel));
      while (auto received = mChannel->Receive()) toEngine->Deliver(std::move(received->message));
    }
  } catch (const std::exception& error) {
    TraceFailure(std::string("a client connection ends: ") + error.what());
  } catch (...) {
    TraceFailure("a client connection ends on an exception of an unknown kind");
  }
  toEngine.reset();
  mChannel->Shutdown();
  mFinished.store(true, std::memory_order_release);
}

}  // namespace veyra::renderserver
