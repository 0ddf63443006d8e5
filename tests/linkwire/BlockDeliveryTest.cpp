// What blocks cost in descriptors and how they come back from a shortage: a delivered
// block keeps no descriptor, a block the client could not map is made anew rather
// than lent again without its descriptor, descriptors this process cannot take arrive
// as -1 with the reason while the connection goes on, and failures name the limit
// behind them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

#include "DescriptorLimit.h"
#include "ProcessResources.h"
#include "linkwire/BlockPool.h"
#include "linkwire/FramedSocket.h"
#include "linkwire/SharedMemoryError.h"
#include "linkwire/SharedMemoryFile.h"
#include "nuvcore/serialization/Readers.h"

namespace {

using processresources::DescriptorLimit;
using processresources::OpenDescriptors;

constexpr std::size_t kMiB = std::size_t(1) << 20;

// F_GETFD only reads the descriptor's flags, so the probe changes nothing. A closed number, or -1,
// makes fcntl fail and gives false. A number that has since been reused for another file still
// counts as open.
bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

// None of the 300 loans is returned inside the loop, so each Lend has to make a new block.
// Together they ask for 21,000,000 bytes, about 20 MiB, which is below the 64 MiB figures given to
// the pool.
TEST(BlockDescriptors, DeliveredBlocksHoldNoDescriptorAndStayReadable) {
  xlane::BlockPool pool("delivered", {4, 64 * kMiB, 64 * kMiB});
  // Taken once the pool exists, so that whatever the pool itself keeps open is not counted against
  // the blocks.
  const std::size_t before = OpenDescriptors();
  struct Sent {
    std::uint64_t id;
    // Used after its loan has ended: the loan dies with each pass of the loop, so later reads
    // depend on the pool keeping the block mapped.
    const std::uint8_t* data;
  };
  std::vector<Sent> sent;
  for (int i = 0; i < 300; ++i) {
    xlane::BlockLoan loan = pool.Lend(70000);
    ASSERT_TRUE(loan.FirstLoan());
    ASSERT_TRUE(IsOpen(loan.Descriptor())) << "a first loan carries its descriptor until it is delivered";
    // Each block gets its own fill value, modulo 256, so block 299 holds 43. The whole capacity is
    // written, which shows that all of it is mapped and writable.
    std::memset(loan.Data(), i & 0xFF, loan.Capacity());
    sent.push_back({loan.Id(), loan.Data()});
    // Commit marks the block as delivered, so it stays out until Return names its id. A loan
    // dropped without it goes back to the pool, and the next Lend would hand out the same block
    // again.
    loan.Commit();
  }
  EXPECT_LE(OpenDescriptors(), before) << "300 delivered blocks";
  EXPECT_EQ(pool.BlockCount(), 300u);
  // 69999 is the last byte that was asked for, so a mapping cut short would show here too.
  for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i].data[69999], i & 0xFF) << "block " << i << " is still mapped";
  // This makes block 7 the only free one, so the matching id below proves reuse rather than a new
  // block.
  pool.Return(sent[7].id);
  const xlane::BlockLoan again = pool.Lend(70000);
  EXPECT_EQ(again.Id(), sent[7].id);
  EXPECT_FALSE(again.FirstLoan());
  EXPECT_EQ(again.Descriptor(), -1) << "a later loan has no descriptor to send";
}

TEST(BlockDescriptors, AnUndeliveredFirstLoanKeepsItsDescriptorUntilALoanOfItIsDelivered) {
  xlane::BlockPool pool("undelivered", {4, 64 * kMiB, 64 * kMiB});
  std::uint64_t id = 0;
  {
    // No Commit follows, so the closing brace puts the block back in the pool with its descriptor
    // still open.
    const xlane::BlockLoan dropped = pool.Lend(40000);
    id = dropped.Id();
  }
  // Counted while the undelivered block lies in the pool, so its descriptor is included. That is
  // why the count after the commit is expected to be exactly one lower.
  const std::size_t pooled = OpenDescriptors();
  xlane::BlockLoan again = pool.Lend(40000);
  EXPECT_EQ(again.Id(), id);
  EXPECT_TRUE(again.FirstLoan());
  ASSERT_TRUE(IsOpen(again.Descriptor()));
  struct stat info {};
  ASSERT_EQ(::fstat(again.Descriptor(), &info), 0);
  // An open number alone could belong to another file; a size equal to the capacity ties it to
  // this block.
  EXPECT_EQ(std::size_t(info.st_size), again.Capacity());
  again.Commit();
  EXPECT_EQ(OpenDescriptors() + 1, pooled) << "the delivery closed the block's descriptor";
}

// The client answers a block it could not map with "unmapped"; the server then has no
// descriptor to send again, so the block goes and the next loan is a new block.
TEST(BlockDescriptors, ABlockTheClientCouldNotMapIsMadeAnewWithItsDescriptor) {
  const struct {
    const char* name;
    bool committed;  // the reply was delivered before the client's answer came
  } cases[] = {{"after delivery", true}, {"while its reply is still being handed over", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> retired;
    // The callback writes to the vector by reference, so the vector is declared before the pool
    // and outlives it.
    xlane::BlockPool pool("unmapped", {4, 64 * kMiB, 64 * kMiB},
                          [&](const std::vector<std::uint64_t>& ids) { retired.insert(retired.end(), ids.begin(), ids.end()); });
    xlane::BlockLoan loan = pool.Lend(5000);
    const std::uint64_t lost = loan.Id();
    if (c.committed) loan.Commit();
    // The loan object is still alive here. Discard takes the block out of the count at once and
    // does not wait for the loan to end.
    pool.Discard(lost);
    EXPECT_EQ(pool.BlockCount(), 0u);
    loan.Commit();
    // Assigning an empty loan ends the old one, which is the moment an ordinary block could go
    // back to the pool.
    loan = xlane::BlockLoan();
    EXPECT_EQ(pool.BlockCount(), 0u) << "a late commit or return of a discarded block changes nothing";
    pool.Discard(lost);
    // Neither a second discard of the same id nor one of an id the pool does not know may disturb
    // the blocks made later.
    pool.Discard(987654321);
    const xlane::BlockLoan next = pool.Lend(5000);
    EXPECT_NE(next.Id(), lost);
    EXPECT_TRUE(next.FirstLoan());
    EXPECT_TRUE(IsOpen(next.Descriptor()));
    // This counter includes discarded blocks, unlike BlockCount: the lost block and its
    // replacement make 2.
    EXPECT_EQ(pool.CreatedCount(), 2u);
    EXPECT_TRUE(retired.empty()) << "the client holds nothing of it to retire";
  }
}

TEST(BlockDescriptors, ANewBlockAtTheDescriptorLimitFailsNamingTheLimitAndNothingIsLent) {
  if (const char* why = DescriptorLimit::Unavailable()) GTEST_SKIP() << why;
  xlane::BlockPool pool("at-the-limit", {4, 64 * kMiB, 64 * kMiB});
  {
    DescriptorLimit limit;
    // Without the limit in force, Lend would succeed and the test would blame the pool for it.
    ASSERT_TRUE(limit.Held());
    try {
      pool.Lend(1000);
      ADD_FAILURE() << "a block was made without a descriptor to spare";
    } catch (const xlane::SharedMemoryError& error) {
      // EMFILE is the limit of this process; ENFILE would be that of the whole system.
      EXPECT_EQ(error.ErrorNumber(), EMFILE);
      EXPECT_NE(std::string(error.what()).find("Too many open files"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("ulimit -n"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_TRUE(pool.Lend(1000).FirstLoan()) << "with the limit lifted the next block is made";
}

// The errors are built directly from an error number, so no real shortage is needed. For a null
// limit the word "limit" must be missing from the whole text, the system's own wording included.
TEST(BlockDescriptors, FailuresNameTheLimitBehindTheirError) {
  const struct {
    int error;
    const char* limit;  // null: no limit is named
  } cases[] = {
      {EMFILE, "open-file limit, ulimit -n"},
      {ENFILE, "system's open-file limit, fs.file-max"},
      {ENOMEM, "vm.max_map_count"},
      {EINVAL, nullptr},
      {EBADF, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const std::string text = xlane::SharedMemoryError("mmap", "block", 65536, c.error).what();
    EXPECT_NE(text.find(std::strerror(c.error)), std::string::npos) << text;
    EXPECT_NE(text.find("65536 bytes"), std::string::npos) << text;
    if (c.limit) {
      EXPECT_NE(text.find(c.limit), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("limit"), std::string::npos) << text;
    }
  }
}

// Both ends of a socket pair in this process: the sender needs no descriptor to send
// one, the receiver needs one per descriptor it takes.
class LostDescriptors : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Each end gets an owner straight away, so both are closed when the fixture goes.
    mSender = std::make_unique<veyra::wire::FramedSocket>(veyra::wire::UniqueFd(ends[0]));
    mReceiver = std::make_unique<veyra::wire::FramedSocket>(veyra::wire::UniqueFd(ends[1]));
  }

  // A message carrying `count` blocks of 4096, 8192, ... bytes.
  veyra::wire::Message Carrying(std::size_t count) {
    // The message holds bare descriptor numbers while mFiles owns the files. Clearing it closes
    // those of the previous call, so an earlier message must not be sent after this point.
    mFiles.clear();
    veyra::wire::Message message{7, "Reply", nuvcore::serialization::MakeObject(), {}};
    for (std::size_t i = 0; i < count; ++i) {
      // Every size is different, so a receiver can tell which block it got: index 0 has 4096
      // bytes, index 2 has 12288.
      mFiles.push_back(xlane::SharedMemoryFile::Create("carried", 4096 * (i + 1)));
      message.descriptors.push_back(mFiles.back().Descriptor());
    }
    return message;
  }

  std::unique_ptr<veyra::wire::FramedSocket> mSender;
  std::unique_ptr<veyra::wire::FramedSocket> mReceiver;
  std::vector<xlane::SharedMemoryFile> mFiles;
};

TEST_F(LostDescriptors, DescriptorsThisProcessCannotTakeArriveAsMinusOneAndTheConnectionGoesOn) {
  if (const char* why = DescriptorLimit::Unavailable()) GTEST_SKIP() << why;
  const struct {
    const char* name;
    std::size_t sent;
    rlim_t room;
  } cases[] = {
      {"one descriptor, no room", 1, 0},
      {"eight descriptors (a frame's most), no room", 8, 0},
      {"three descriptors, room for one", 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built before the limit is set, because creating the files takes descriptors itself.
    const veyra::wire::Message message = Carrying(c.sent);
    std::optional<veyra::wire::FramedSocket::Received> received;
    {
      DescriptorLimit limit(c.room);
      ASSERT_TRUE(limit.Held());
      // Send and Receive run one after the other in the same thread, so the frame has to fit in
      // the socket's buffer.
      mSender->Send(message);
      received = mReceiver->Receive();
    }
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.callID, 7u);
    ASSERT_EQ(received->message.descriptors.size(), c.sent) << "every descriptor the frame announced has its place";
    // Only descriptors that really arrived are owned. With three sent and room for one, the
    // message lists one number followed by -1 twice, and one is owned.
    EXPECT_EQ(received->owned.size(), c.room);
    EXPECT_EQ(received->message.lostDescriptorsError, EMFILE);
    for (std::size_t i = 0; i < c.sent; ++i) {
      const int descriptor = received->message.descriptors[i];
      // Descriptors are taken in the order they were sent, so the first ones get the room and the
      // rest are lost.
      if (i >= c.room) {
        EXPECT_EQ(descriptor, -1) << "descriptor " << i;
        continue;
      }
      struct stat info {};
      ASSERT_EQ(::fstat(descriptor, &info), 0) << "descriptor " << i;
      EXPECT_EQ(info.st_size, off_t(4096 * (i + 1)));
    }
    // The next frame, with room again, arrives whole.
    mSender->Send(message);
    const auto whole = mReceiver->Receive();
    ASSERT_TRUE(whole);
    // The error belongs to a single message and must not carry over from the frame before.
    EXPECT_EQ(whole->message.lostDescriptorsError, 0);
    ASSERT_EQ(whole->owned.size(), c.sent);
    for (const int descriptor : whole->message.descriptors) EXPECT_TRUE(IsOpen(descriptor));
  }
}

// Frames read together with one whose descriptors were lost are whole and carry none:
// only the frame that announced descriptors misses them.
TEST_F(LostDescriptors, FramesReadWithOneWhoseDescriptorsWereLostArriveWhole) {
  if (const char* why = DescriptorLimit::Unavailable()) GTEST_SKIP() << why;
  const veyra::wire::Message carrying = Carrying(2);
  const veyra::wire::Message plain{8, "Reply", nuvcore::serialization::MakeObject(), {}};
  std::optional<veyra::wire::FramedSocket::Received> before, lost, after;
  {
    DescriptorLimit limit(0);
    ASSERT_TRUE(limit.Held());
    // All three frames are queued before the first Receive, so one read can pick up several of
    // them. The plain ones on both sides show whether the loss spills over to a neighbour.
    mSender->Send(plain);
    mSender->Send(carrying);
    mSender->Send(plain);
    before = mReceiver->Receive();
    lost = mReceiver->Receive();
    after = mReceiver->Receive();
  }
  ASSERT_TRUE(before && lost && after);
  EXPECT_TRUE(before->message.descriptors.empty());
  EXPECT_EQ(before->message.lostDescriptorsError, 0);
  ASSERT_EQ(lost->message.descriptors.size(), 2u);
  EXPECT_EQ(lost->message.descriptors[0], -1);
  EXPECT_EQ(lost->message.lostDescriptorsError, EMFILE);
  EXPECT_TRUE(after->message.descriptors.empty());
  EXPECT_EQ(after->message.lostDescriptorsError, 0);
}

}  // namespace
