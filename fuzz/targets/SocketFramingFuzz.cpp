// The socket link's framing on any byte stream from the peer (linkwire/Framing.h,
// FramedSocket.h): Receive answers messages, a clean end between frames, or
// FramedSocketError, and nothing else; every message it answers, sent again, is received
// as the same message; and no more messages come than whole frame headers fit.
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "FuzzTarget.h"
#include "linkwire/FramedSocket.h"
#include "linkwire/Framing.h"

namespace {

namespace wire = veyra::wire;

std::pair<wire::UniqueFd, wire::UniqueFd> SocketPair() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair failed");
  return {wire::UniqueFd(ends[0]), wire::UniqueFd(ends[1])};
}

// Writes the bytes and closes the writing end, on a thread of its own so that a stream
// longer than the socket's buffer cannot stall the reader.
std::jthread WriteAll(wire::UniqueFd end, veyra::fuzz::Input bytes) {
  return std::jthread([end = std::move(end), bytes] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::send(end.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  });
}

}  // namespace

VEYRA_FUZZ_TARGET(SocketFraming) {
  using veyra::fuzz::Expect;
  auto [reading, writing] = SocketPair();
  wire::FramedSocket channel(std::move(reading));
  std::vector<wire::FramedSocket::Received> received;
  {
    const std::jthread writer = WriteAll(std::move(writing), input);
    veyra::fuzz::Refused<wire::FramedSocketError>("FramedSocket::Receive", [&] {
      while (auto message = channel.Receive()) received.push_back(std::move(*message));
    });
  }
  Expect(received.size() <= input.size() / sizeof(wire::FrameHeader), "more messages than frame headers fit in the stream");

  for (const auto& message : received) {
    auto [to, from] = SocketPair();
    wire::FramedSocket sender(std::move(to));
    wire::FramedSocket receiver(std::move(from));
    bool refused = false;
    veyra::fuzz::Refused("FramedSocket::Send of a received message", [&] {
      try {
        sender.Send(message.message);
      } catch (const wire::EncodeError&) {
        refused = true;
      }
    });
    if (refused) continue;  // a text the encoder refuses is not sent; the link answers it another way
    std::optional<wire::FramedSocket::Received> again;
    veyra::fuzz::Refused("FramedSocket::Receive of a sent message", [&] { again = receiver.Receive(); });
    Expect(again.has_value(), "a sent message was not received");
    Expect(wire::EncodeMessage(again->message) == wire::EncodeMessage(message.message), "a message sent again was received different");
  }
}
