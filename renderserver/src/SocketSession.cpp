#include "SocketSession.h"

#include "OutgoingWriter.h"

#include <sys/socket.h>

#include "linkwire/ConnectionStatus.h"
#include "linkwire/Framing.h"
#include "linkwire/MessageSink.h"
#include "linkwire/Operations.h"
#include "linkwire/ValidUTF8.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {
namespace {

void TraceFailure(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraRenderServer", 0, text);
}

// The engine's messages of one channel go out on the socket's queue. A message that
// cannot be encoded throws EncodeError with nothing sent, one there is no room for
// NoRoomError; a broken or cut-off socket throws and the engine ends the connection.
class ChannelSink : public wire::MessageSink {
 public:
  ChannelSink(std::shared_ptr<OutgoingQueue> socket, std::uint64_t channel) : mSocket(std::move(socket)), mChannel(channel) {}
  void Deliver(wire::Message message) override { mSocket->Send(message, mChannel); }
  void Fail(const std::string& reason) override {
    // The client fails this channel's calls and closes it; the others go on. When not
    // even that can be said, the socket ends and every channel with it.
    TraceFailure("closing a client connection: " + reason);
    try {
      mSocket->Send(wire::NoticeMessage<wire::CloseChannel>({wire::MakeValidUTF8(reason)}), mChannel);
    } catch (const std::exception& error) {
      mSocket->CutOff(std::string("the close of a channel could not be sent: ") + error.what());
    }
  }

 private:
  std::shared_ptr<OutgoingQueue> mSocket;
  const std::uint64_t mChannel;
};

// The client may unmap the blocks the socket's pool closed. From any thread that
// retires them; an event that cannot be sent is dropped with a trace line.
void SendRetired(OutgoingQueue& queue, const std::vector<std::uint64_t>& retired) {
  for (const std::uint64_t id : retired) {
    try {
      queue.Send(wire::NoticeMessage<wire::RetireBlock>({id}), 0);
    } catch (const std::exception& error) {
      TraceFailure(std::string("a RetireBlock message was not sent: ") + wire::MakeValidUTF8(error.what()));
    }
  }
}

wire::Message HelloAnswer(std::int32_t status, const std::string& message) {
  return wire::Message{0, std::string(wire::LinkHello::kName), wire::LinkHelloAnswer{wire::kProtocolVersion, status, message}.ToVariant(), {}};
}

std::string Seconds(std::chrono::milliseconds time) {
  const auto tenths = (time.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

void RefuseConnection(int socket, std::int32_t status, const std::string& reason) {
  try {
    const std::string text = wire::EncodeMessage(HelloAnswer(status, wire::MakeValidUTF8(reason)));
    wire::FrameHeader header;
    header.textBytes = static_cast<std::uint32_t>(text.size());
    const std::string frame = std::string(reinterpret_cast<const char*>(&header), sizeof header) + text;
    [[maybe_unused]] const auto sent = ::send(socket, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } catch (const std::exception&) {
    // Not even the refusal could be said: the close alone tells the client.
  }
  ::shutdown(socket, SHUT_RDWR);
}

SocketSession::SocketSession(wire::UniqueFd socket, std::shared_ptr<wire::ServerEngine> engine, std::string refusal,
                             SessionSettings settings, const std::shared_ptr<OutgoingWriter>& writer, std::function<void()> onFinished)
    : mSocket(std::make_shared<wire::FramedSocket>(std::move(socket), settings.socket)),
      mOutgoing(std::make_shared<OutgoingQueue>(mSocket, writer, settings.outgoing)),
      mBlocks(std::make_shared<xlane::BlockPool>(
          "veyra-link-block", std::make_shared<xlane::IdleBlockBudget>(xlane::IdleBlockBudget::Limits::ForSocket()),
          [outgoing = std::weak_ptr<OutgoingQueue>(mOutgoing)](const std::vector<std::uint64_t>& retired) {
            if (const auto queue = outgoing.lock()) SendRetired(*queue, retired);
          })),
      mEngine(std::move(engine)),
      mRefusal(std::move(refusal)),
      mSettings(settings),
      mOnFinished(std::move(onFinished)) {
  writer->Add(mOutgoing);
}

SocketSession::~SocketSession() {
  mSocket->Shutdown();
  if (mThread.joinable()) mThread.join();
}

void SocketSession::Start(const std::function<std::thread(std::function<void()>)>& startThread) {
  mThread = startThread([this] { Run(); });
}

void SocketSession::Refuse(std::int32_t status, const std::string& reason) {
  TraceFailure("refusing a client: " + reason);
  RefuseConnection(mSocket->Descriptor(), status, reason);
  mFinished.store(true, std::memory_order_release);
}

bool SocketSession::Greet() {
  std::optional<wire::FramedSocket::Received> hello;
  try {
    hello = mSocket->Receive(mStarted + mSettings.helloTime);
  } catch (const wire::FramedSocketTimeout&) {
    TraceFailure("a client sent no whole hello within " + Seconds(mSettings.helloTime) + "; closing its connection");
    return false;
  }
  if (!hello) return false;
  if (hello->message.op != wire::LinkHello::kName) {
    mSocket->Send(HelloAnswer(kConnectionStatus_BadInput, "the first message must be " + std::string(wire::LinkHello::kName)));
    return false;
  }
  const std::int64_t version = wire::LinkHelloRequest::FromVariant(hello->message.body).version;
  std::string refusal = mRefusal;
  if (refusal.empty() && version != wire::kProtocolVersion)
    refusal = "the client speaks link protocol version " + std::to_string(version) + ", this render server " +
              std::to_string(wire::kProtocolVersion);
  if (!refusal.empty()) {
    TraceFailure("refusing a client: " + refusal);
    mSocket->Send(HelloAnswer(kConnectionStatus_Unsupported, refusal));
    return false;
  }
  mSocket->Send(HelloAnswer(kConnectionStatus_Success, {}));
  return true;
}

bool SocketSession::Route(wire::FramedSocket::Received received) {
  const std::uint64_t channel = received.channel;
  const std::string& op = received.message.op;
  if (op == wire::OpenChannel::kName) {
    if (channel <= mLastChannel) {
      TraceFailure("a client opened channel " + std::to_string(channel) + " after channel " + std::to_string(mLastChannel));
      return false;
    }
    mLastChannel = channel;
    mChannels.emplace(channel, mEngine->Open(std::make_shared<ChannelSink>(mOutgoing, channel), mBlocks));
    return true;
  }
  if (channel == 0) return ReceiveOnSocket(received.message);
  if (channel > mLastChannel) {
    TraceFailure("a client sent " + op + " on channel " + std::to_string(channel) + ", which it never opened");
    return false;
  }
  const auto it = mChannels.find(channel);
  // A closed channel: what the client sent before it saw the close is dropped.
  if (it == mChannels.end()) return true;
  if (op == wire::CloseChannel::kName) {
    mChannels.erase(it);
    return true;
  }
  // Nothing else has come (read, or waiting on the socket): a render of this message
  // may be painted on this thread without holding another up.
  received.message.aloneOnSocket = !mSocket->WaitReadable(std::chrono::milliseconds(0));
  it->second->Deliver(std::move(received.message));
  return true;
}

bool SocketSession::ReceiveOnSocket(const wire::Message& message) {
  try {
    if (message.op == wire::ReturnBlock::kName) {
      const auto notice = wire::ReturnBlock::Body::FromVariant(message.body);
      if (notice.unmapped) {
        mBlocks->Discard(notice.block);
      } else {
        mBlocks->Return(notice.block);
      }
      return true;
    }
    if (message.op == wire::ReleaseIdleBlocks::kName) {
      mBlocks->RetireIdle();
      return true;
    }
  } catch (const std::exception& error) {
    TraceFailure("a client sent a malformed " + message.op + ": " + error.what());
    return false;
  }
  TraceFailure("a client sent " + message.op + " on channel 0, which carries only the socket's own messages");
  return false;
}

void SocketSession::Run() {
  // This thread's entry point: everything is caught; the socket then ends, which the
  // client takes as the failure of every call it still waits on.
  try {
    if (Greet()) {
      while (auto received = mSocket->Receive())
        if (!Route(std::move(*received))) break;
    }
  } catch (const std::exception& error) {
    TraceFailure(std::string("a client connection ends: ") + error.what());
  } catch (...) {
    TraceFailure("a client connection ends on an exception of an unknown kind");
  }
  // Dropping the engine's sinks closes their connections.
  mChannels.clear();
  mSocket->Shutdown();
  mFinished.store(true, std::memory_order_release);
  if (mOnFinished) mOnFinished();
}

}  // namespace veyra::renderserver
