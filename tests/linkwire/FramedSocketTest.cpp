// Framed link messages on a socket pair: what came with one read is taken with that
// read (a frame's header and text together, and the frames after it kept for the next
// Receive), descriptors go to the frame that announces them among the frames of their
// read, frames sent together go as one write, and a frame that comes in pieces or is
// larger than the first buffer arrives whole.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "linkwire/FramedSocket.h"
#include "linkwire/SharedMemoryFile.h"
#include "nuvcore/serialization/Readers.h"
#include "nuvcore/serialization/Variant.h"

namespace {

namespace ns = nuvcore::serialization;
using veyra::wire::FramedSocket;
using veyra::wire::Message;

// Both ends of a socket pair in this process.
class FramedSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    mSenderEnd = ends[0];
    mSender = std::make_unique<FramedSocket>(veyra::wire::UniqueFd(ends[0]));
    mReceiver = std::make_unique<FramedSocket>(veyra::wire::UniqueFd(ends[1]));
  }

  // A message whose text carries `text`, numbered `callID`.
  static Message Numbered(std::uint64_t callID, const std::string& text = "x") {
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"text", ns::MakeText(std::string_view(text)));
    return Message{callID, "Reply", body, {}};
  }
  // The frame's bytes as a peer writes them.
  std::string Bytes(const Message& message, std::uint64_t channel = 0) const {
    const FramedSocket::Outgoing frame = mSender->Encode(message, channel);
    return std::string(reinterpret_cast<const char*>(&frame.header), sizeof frame.header) + frame.text;
  }
  // Writes bytes as one sendmsg, with `descriptors` on their first byte.
  void Write(const std::string& bytes, const std::vector<int>& descriptors = {}) const {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)] = {};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    if (!descriptors.empty()) {
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
      cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
      std::memcpy(CMSG_DATA(cmsg), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ASSERT_EQ(::sendmsg(mSenderEnd, &msg, MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // Bytes the kernel still holds for the receiver.
  int Unread() const {
    int bytes = -1;
    ::ioctl(mReceiver->Descriptor(), FIONREAD, &bytes);
    return bytes;
  }
  static std::string TextOf(const FramedSocket::Received& received) {
    const auto text = ns::GetUTF8TextInObject(received.message.body, u8"text");
    return std::string(text.begin(), text.end());
  }

  int mSenderEnd = -1;
  std::unique_ptr<FramedSocket> mSender;
  std::unique_ptr<FramedSocket> mReceiver;
};

TEST_F(FramedSocketTest, FramesThatCameTogetherAreReadWithOneReadAndTakenInOrder) {
  Write(Bytes(Numbered(1)) + Bytes(Numbered(2), 5) + Bytes(Numbered(3), 9));
  const auto first = mReceiver->Receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message.callID, 1u);
  EXPECT_EQ(Unread(), 0) << "the first Receive read every frame that was there";
  EXPECT_TRUE(mReceiver->WaitReadable(std::chrono::milliseconds(0))) << "a buffered frame is there to be read";
  const auto second = mReceiver->Receive();
  const auto third = mReceiver->Receive();
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->message.callID, 2u);
  EXPECT_EQ(second->channel, 5u);
  EXPECT_EQ(third->message.callID, 3u);
  EXPECT_EQ(third->channel, 9u);
  EXPECT_FALSE(mReceiver->WaitReadable(std::chrono::milliseconds(0)));
  ::shutdown(mSenderEnd, SHUT_WR);
  EXPECT_FALSE(mReceiver->Receive()) << "the peer's end between frames";
}

TEST_F(FramedSocketTest, FramesSentTogetherGoAsOneWriteAndArriveInOrder) {
  std::vector<FramedSocket::Outgoing> frames;
  for (std::uint64_t call = 1; call <= 4; ++call) frames.push_back(mSender->Encode(Numbered(call, std::string(call * 100, 'a')), call));
  mSender->Send(frames);
  for (std::uint64_t call = 1; call <= 4; ++call) {
    const auto received = mReceiver->Receive();
    ASSERT_TRUE(received) << call;
    EXPECT_EQ(received->message.callID, call);
    EXPECT_EQ(received->channel, call);
    EXPECT_EQ(TextOf(*received), std::string(call * 100, 'a'));
  }
}

TEST_F(FramedSocketTest, OnlyTheFirstOfFramesSentTogetherMayCarryDescriptors) {
  xlane::SharedMemoryFile file = xlane::SharedMemoryFile::Create("carried", 4096);
  Message carrying = Numbered(2);
  carrying.descriptors = {file.Descriptor()};
  std::vector<FramedSocket::Outgoing> frames;
  frames.push_back(mSender->Encode(Numbered(1), 1));
  frames.push_back(mSender->Encode(carrying, 1));
  EXPECT_THROW(mSender->Send(frames), veyra::wire::EncodeError);
  EXPECT_EQ(Unread(), 0) << "nothing was sent";
}

// The descriptors of a read go to the frame that announces them, wherever it stands
// among the frames that begin in that read.
TEST_F(FramedSocketTest, DescriptorsGoToTheFrameThatAnnouncesThem) {
  xlane::SharedMemoryFile small = xlane::SharedMemoryFile::Create("carried", 4096);
  xlane::SharedMemoryFile large = xlane::SharedMemoryFile::Create("carried", 8192);
  Message carrying = Numbered(2);
  carrying.descriptors = {small.Descriptor(), large.Descriptor()};
  // Two writes before any read: the second's descriptors ride with its first byte.
  Write(Bytes(Numbered(1)));
  const FramedSocket::Outgoing frame = mSender->Encode(carrying, 0);
  Write(std::string(reinterpret_cast<const char*>(&frame.header), sizeof frame.header) + frame.text, carrying.descriptors);
  Write(Bytes(Numbered(3)));
  const auto first = mReceiver->Receive();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->message.descriptors.empty());
  const auto second = mReceiver->Receive();
  ASSERT_TRUE(second);
  ASSERT_EQ(second->message.descriptors.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    struct stat info {};
    ASSERT_EQ(::fstat(second->message.descriptors[i], &info), 0);
    EXPECT_EQ(info.st_size, off_t(4096 * (i + 1))) << "descriptor " << i << " in its order";
  }
  const auto third = mReceiver->Receive();
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->message.descriptors.empty());
}

TEST_F(FramedSocketTest, DescriptorsThatNoFrameAnnouncesOrThatDidNotComeEndTheConnection) {
  xlane::SharedMemoryFile file = xlane::SharedMemoryFile::Create("carried", 4096);
  Message announcing = Numbered(1);
  announcing.descriptors = {file.Descriptor()};
  const struct {
    const char* name;
    std::string bytes;
    bool withDescriptor;
  } cases[] = {
      {"a descriptor with a frame that announces none", Bytes(Numbered(1)), true},
      {"a frame that announces a descriptor that did not come", Bytes(announcing), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Write(c.bytes, c.withDescriptor ? std::vector<int>{file.Descriptor()} : std::vector<int>{});
    // A frame without descriptors is taken only once it is known that none came with it:
    // the next frame, or the end.
    ::shutdown(mSenderEnd, SHUT_WR);
    EXPECT_THROW(
        {
          while (mReceiver->Receive()) {
          }
        },
        veyra::wire::FramedSocketError);
  }
}

TEST_F(FramedSocketTest, AFrameInPiecesAndOneLargerThanTheFirstBufferArriveWhole) {
  const std::string large(900 * 1024, 'b');  // beyond the first 64 KiB the buffer has
  const std::string bytes = Bytes(Numbered(1, "small")) + Bytes(Numbered(2, large)) + Bytes(Numbered(3, "after"));
  std::jthread writer([&] {
    // Pieces of every size, so that frames and headers are cut anywhere.
    for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 65521 + 1)
      Write(bytes.substr(at, std::min(step, bytes.size() - at)));
  });
  const auto first = mReceiver->Receive();
  const auto second = mReceiver->Receive();
  const auto third = mReceiver->Receive();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(TextOf(*first), "small");
  EXPECT_EQ(TextOf(*second), large);
  EXPECT_EQ(TextOf(*third), "after");
}

}  // namespace
