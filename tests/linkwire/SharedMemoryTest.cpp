// Shared-memory pieces: memfd files and mappings, checked video block reading, and the
// block pool's recycling and limits, alone and with an idle budget shared by pools.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "SharedBlock.h"
#include "linkwire/BlockPool.h"
#include "linkwire/IdleBlockBudget.h"
#include "linkwire/SharedMemoryError.h"
#include "xlane/VideoBlockHeader.h"

namespace {

TEST(SharedMemoryTest, AMappingSeesTheFileThroughASecondDescriptor) {
  xlane::SharedMemoryFile file = xlane::SharedMemoryFile::Create("test-block", 4096);
  const xlane::MappedRegion writer = xlane::MappedRegion::Map(file, true);
  std::memcpy(writer.Data(), "frame", 5);
  const xlane::SharedMemoryFile copy = xlane::SharedMemoryFile::DuplicateOf(file.Descriptor());
  EXPECT_NE(copy.Descriptor(), file.Descriptor());
  EXPECT_EQ(copy.Size(), 4096u);
  const xlane::MappedRegion reader = xlane::MappedRegion::Map(copy, false);
  EXPECT_EQ(std::memcmp(reader.Data(), "frame", 5), 0);

  xlane::SharedMemoryFile moved = std::move(file);
  EXPECT_FALSE(file.IsValid());
  EXPECT_TRUE(moved.IsValid());
}

TEST(SharedMemoryTest, FailuresNameWhatFailed) {
  try {
    xlane::SharedMemoryFile::DuplicateOf(-1);
    FAIL() << "a bad descriptor was accepted";
  } catch (const xlane::SharedMemoryError& error) {
    EXPECT_NE(std::string(error.what()).find("fstat"), std::string::npos) << error.what();
    EXPECT_NE(error.ErrorNumber(), 0);
  }
  xlane::BlockPool pool("tiny", {4, 1 << 20, 1 << 16});
  EXPECT_THROW(pool.Lend((1 << 16) + 1), xlane::SharedMemoryError);
  EXPECT_EQ(pool.BlockCount(), 0u) << "a refused loan makes no block";
}

TEST(SharedMemoryTest, SharedBlocksAreZeroFilled) {
  const auto block = testblocks::SharedBlock::Create("test", 100);
  ASSERT_EQ(block->GetSize(), 100u);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(block->GetData()[i], 0);
}

// A pool whose retire announcements are recorded.
struct RecordingPool {
  explicit RecordingPool(std::size_t maxIdleBlocks)
      : pool("pool", {maxIdleBlocks, std::size_t(64) << 20, std::size_t(64) << 20},
             [this](const std::vector<std::uint64_t>& ids) { retired.insert(retired.end(), ids.begin(), ids.end()); }) {}
  std::vector<std::uint64_t> retired;
  xlane::BlockPool pool;
};

TEST(SharedMemoryTest, ThePoolLendsEachBlockOnceAndRecyclesIt) {
  xlane::BlockPool pool("pool", {2, std::size_t(64) << 20, std::size_t(64) << 20});
  auto first = pool.Lend(8'294'464);
  EXPECT_TRUE(first.FirstLoan());
  EXPECT_GE(first.Capacity(), 8'294'464u);
  auto second = pool.Lend(8'294'464);
  EXPECT_NE(second.Id(), first.Id()) << "a lent block is not lent again";
  const std::uint64_t firstID = first.Id();
  std::uint8_t* const firstData = first.Data();
  first.Commit();
  pool.Return(firstID);
  auto again = pool.Lend(8'000'000);
  EXPECT_EQ(again.Id(), firstID);
  EXPECT_FALSE(again.FirstLoan()) << "the client has its descriptor already";
  EXPECT_EQ(again.Data(), firstData) << "blocks stay mapped";
  EXPECT_EQ(pool.CreatedCount(), 2u);
  // A block much larger than asked is not used for a small request.
  again.Commit();
  pool.Return(firstID);
  {
    const auto small = pool.Lend(1000);
    EXPECT_NE(small.Id(), firstID);
  }
  // An undelivered first loan sends its descriptor with the next loan.
  EXPECT_TRUE(pool.Lend(1000).FirstLoan());
}

// A pool lends within the lent limits a loan names, in blocks and in bytes, counting
// every block out (delivered or being filled): a loan beyond them is a shortage that
// names the limit, and a block given back, discarded or never delivered makes room.
TEST(SharedMemoryTest, ThePoolLendsWithinTheLentLimits) {
  const std::size_t page = xlane::BlockPool::BlockBytesFor(1);
  const struct {
    const char* name;
    xlane::LentBlockLimits limits;
    std::size_t bytes;  // of each loan
    int lendable;
    const char* refusal;
  } cases[] = {
      {"by blocks", {3, std::size_t(-1)}, 1000, 3, "holds 3 blocks it has not given back (at most 3)"},
      {"by bytes", {std::size_t(-1), 5 * page}, 2 * page, 2, "would pass its limit of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xlane::BlockPool pool("lent", {8, std::size_t(64) << 20, std::size_t(64) << 20});
    const auto lend = [&] { return pool.Lend(c.bytes, nullptr, c.limits); };
    std::vector<xlane::BlockLoan> loans;
    for (int i = 0; i < c.lendable; ++i) loans.push_back(lend());
    for (auto& loan : loans) loan.Commit();
    EXPECT_EQ(pool.LentCount(), static_cast<std::size_t>(c.lendable));
    try {
      lend();
      ADD_FAILURE() << "lent beyond the limits";
    } catch (const xlane::SharedMemoryError& error) {
      EXPECT_TRUE(error.IsShortage());
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
    }
    EXPECT_EQ(pool.LentCount(), static_cast<std::size_t>(c.lendable)) << "a refused loan was counted";
    // Given back (as mapped, then as unmapped), each makes room for one more.
    pool.Return(loans[0].Id());
    lend().Commit();
    pool.Discard(loans[1].Id());
    { const auto undelivered = lend(); }
    EXPECT_NO_THROW(lend().Commit());
    EXPECT_EQ(pool.LentCount(), static_cast<std::size_t>(c.lendable));
  }
}

// A small frame (a thumbnail, a 16 x 16 test frame) gets a block rounded up well past
// twice its size; the same size asked again must reuse that block, not make a new memfd
// for every frame.
TEST(SharedMemoryTest, ASmallRequestReusesTheBlockMadeForItsSize) {
  for (const std::size_t bytes : {std::size_t(1), std::size_t(1'088), std::size_t(4'097), std::size_t(70'000)}) {
    SCOPED_TRACE(bytes);
    xlane::BlockPool pool("pool");
    auto first = pool.Lend(bytes);
    const std::uint64_t id = first.Id();
    first.Commit();
    pool.Return(id);
    auto again = pool.Lend(bytes);
    EXPECT_EQ(again.Id(), id);
    EXPECT_FALSE(again.FirstLoan());
    EXPECT_EQ(pool.CreatedCount(), 1u);
  }
}

TEST(SharedMemoryTest, IdleBlocksAboveTheLimitAreRetiredAndAnnounced) {
  RecordingPool recording(1);
  auto a = recording.pool.Lend(1000);
  auto b = recording.pool.Lend(1000);
  const std::uint64_t aID = a.Id(), bID = b.Id();
  a.Commit();
  b.Commit();
  recording.pool.Return(aID);
  EXPECT_TRUE(recording.retired.empty());
  recording.pool.Return(bID);
  EXPECT_EQ(recording.retired, std::vector<std::uint64_t>{aID});
  EXPECT_EQ(recording.pool.BlockCount(), 1u);
  recording.pool.Return(12345);
  recording.pool.Return(bID);
  EXPECT_EQ(recording.retired.size(), 1u) << "unknown and idle blocks are ignored";
}

// A reply that throws anywhere between lending a block and sending it leaks nothing:
// the loan goes back when it is dropped, and only a committed loan waits for the client.
TEST(SharedMemoryTest, ALoanDroppedByAnExceptionReturnsItsBlock) {
  RecordingPool recording(4);
  xlane::BlockPool& pool = recording.pool;
  const auto fill = [&](bool fail) {
    xlane::BlockLoan loan = pool.Lend(40000);
    std::memset(loan.Data(), 0x5a, loan.Capacity());
    if (fail) throw std::runtime_error("a fault between lending and answering");
    loan.Commit();
    return loan.Id();
  };
  for (int round = 0; round < 100; ++round) EXPECT_THROW(fill(true), std::runtime_error);
  EXPECT_EQ(pool.BlockCount(), 1u) << "every failed reply gave its block back";
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_TRUE(pool.Lend(40000).FirstLoan()) << "the descriptor never reached a client";
  const std::uint64_t sent = fill(false);
  EXPECT_EQ(pool.IdleCount(), 0u) << "a committed loan is the client's until it returns it";
  pool.Return(sent);
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_TRUE(recording.retired.empty());
}

TEST(SharedMemoryTest, LoansMoveAndOutliveTheirPool) {
  xlane::BlockLoan kept;
  {
    xlane::BlockPool pool("short-lived");
    xlane::BlockLoan loan = pool.Lend(100);
    kept = std::move(loan);
    EXPECT_FALSE(loan);
    EXPECT_TRUE(kept);
    EXPECT_EQ(pool.IdleCount(), 0u) << "moving a loan returns nothing";
  }
  ASSERT_TRUE(kept);
  std::memset(kept.Data(), 1, kept.Capacity());
  kept = xlane::BlockLoan();
  EXPECT_FALSE(kept);
}

std::size_t Page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A small frame takes a small block: blocks are whole pages, at least one.
TEST(SharedMemoryTest, BlocksAreWholePagesAtLeastOne) {
  const std::size_t page = Page();
  const struct {
    const char* name;
    std::size_t asked, blockBytes;
  } cases[] = {
      {"nothing", 0, page},
      {"one byte", 1, page},
      {"a page", page, page},
      {"a page and a byte", page + 1, 2 * page},
      {"a 64 x 36 thumbnail and its header", xlane::VideoBlockBytes(64 * 4, 36), (9216 + 64 + page - 1) / page * page},
      {"a 1080p frame and its header", xlane::VideoBlockBytes(1920 * 4, 1080), (8294400 + 64 + page - 1) / page * page},
  };
  xlane::BlockPool pool("pages", {64, std::size_t(64) << 20, std::size_t(64) << 20});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xlane::BlockPool::BlockBytesFor(c.asked), c.blockBytes);
    EXPECT_EQ(pool.Lend(c.asked).Capacity(), c.blockBytes);
  }
  EXPECT_LT(xlane::BlockPool::BlockBytesFor(xlane::VideoBlockBytes(64 * 4, 36)), std::size_t(64) << 10);
}

// Pools that record which blocks they retired, all counting against one budget. Any
// thread may lend and return; read `retired` once they are done.
struct SharedBudgetPools {
  SharedBudgetPools(std::size_t pools, xlane::IdleBlockBudget::Limits limits)
      : budget(std::make_shared<xlane::IdleBlockBudget>(limits)), retired(pools) {
    for (std::size_t i = 0; i < pools; ++i)
      this->pools.push_back(std::make_unique<xlane::BlockPool>("shared", budget, [this, i](const std::vector<std::uint64_t>& ids) {
        // A pool's blocks may be retired on any thread that returns or lends a block.
        const std::lock_guard lock(retiredMutex);
        retired[i].insert(retired[i].end(), ids.begin(), ids.end());
      }));
  }
  // A block lent from pool `i` and delivered to its client.
  std::uint64_t Deliver(std::size_t i, std::size_t bytes) {
    xlane::BlockLoan loan = pools[i]->Lend(bytes);
    loan.Commit();
    return loan.Id();
  }
  std::size_t IdleInPools() const {
    std::size_t idle = 0;
    for (const auto& pool : pools) idle += pool->IdleCount();
    return idle;
  }
  std::size_t IdleBytesInPools() const {
    std::size_t idle = 0;
    for (const auto& pool : pools) idle += pool->IdleBytes();
    return idle;
  }
  std::shared_ptr<xlane::IdleBlockBudget> budget;
  std::mutex retiredMutex;
  std::vector<std::vector<std::uint64_t>> retired;
  std::vector<std::unique_ptr<xlane::BlockPool>> pools;
};

// The idle bound holds for all pools of a budget together (one per server process, not
// per connection): what comes back above it retires the oldest idle blocks, of
// whichever pool, each announced by its own pool.
TEST(SharedMemoryTest, PoolsSharingABudgetKeepOneIdleBoundOldestFirst) {
  const struct {
    const char* name;
    xlane::IdleBlockBudget::Limits limits;
  } cases[] = {
      {"bounded by blocks", {3, std::size_t(1) << 30}},
      {"bounded by bytes", {1000, 3 * Page()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBudgetPools shared(3, c.limits);
    std::vector<std::pair<std::size_t, std::uint64_t>> delivered;  // (pool, block), in return order
    for (int round = 0; round < 2; ++round)
      for (std::size_t i = 0; i < 3; ++i) delivered.emplace_back(i, shared.Deliver(i, Page()));
    for (const auto& [i, id] : delivered) shared.pools[i]->Return(id);
    EXPECT_EQ(shared.budget->IdleBlocks(), 3u);
    EXPECT_EQ(shared.budget->IdleBytes(), 3 * Page());
    EXPECT_EQ(shared.IdleInPools(), 3u) << "the budget and the pools agree";
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(shared.retired[i], std::vector<std::uint64_t>{delivered[i].second}) << "pool " << i << " retired its oldest";
      EXPECT_EQ(shared.pools[i]->BlockCount(), 1u);
    }
    // A block lent again is no longer idle; the budget frees its room.
    const std::uint64_t again = shared.pools[0]->Lend(Page()).Id();
    EXPECT_EQ(again, delivered[3].second);
    EXPECT_EQ(shared.budget->IdleBlocks(), 3u) << "the uncommitted loan came back";
  }
}

// Told that the client let go of its cached frames, a pool retires its idle blocks,
// and only its own: lent blocks stay, and come back idle later as usual.
TEST(SharedMemoryTest, RetireIdleGivesBackThePoolsIdleBlocksOnly) {
  SharedBudgetPools shared(2, {32, std::size_t(64) << 20});
  const std::uint64_t a1 = shared.Deliver(0, 1000), a2 = shared.Deliver(0, 50000), lent = shared.Deliver(0, 1000);
  const std::uint64_t b1 = shared.Deliver(1, 1000);
  for (const std::uint64_t id : {a1, a2}) shared.pools[0]->Return(id);
  shared.pools[1]->Return(b1);
  EXPECT_EQ(shared.budget->IdleBlocks(), 3u);

  EXPECT_EQ(shared.pools[0]->RetireIdle(), 2u);
  EXPECT_EQ(shared.retired[0], (std::vector<std::uint64_t>{a1, a2}));
  EXPECT_TRUE(shared.retired[1].empty());
  EXPECT_EQ(shared.pools[0]->BlockCount(), 1u) << "the lent block stays";
  EXPECT_EQ(shared.pools[1]->IdleCount(), 1u);
  EXPECT_EQ(shared.budget->IdleBlocks(), 1u);
  EXPECT_EQ(shared.pools[0]->RetireIdle(), 0u) << "nothing idle is left";

  shared.pools[0]->Return(lent);
  EXPECT_EQ(shared.pools[0]->IdleCount(), 1u);
  EXPECT_EQ(shared.budget->IdleBlocks(), 2u);
  EXPECT_EQ(shared.budget->RetireAll(), 2u);
  EXPECT_EQ(shared.IdleInPools(), 0u);
  EXPECT_EQ(shared.budget->IdleBytes(), 0u);
}

// Connections of one socket lend from one pool; each borrower's count is what it was lent
// and has not given back, however the block came back.
TEST(SharedMemoryTest, EachBorrowerOfASharedPoolCountsWhatItWasLentUntilItComesBack) {
  xlane::BlockPool pool("pool", {8, std::size_t(64) << 20, std::size_t(64) << 20});
  const auto a = std::make_shared<xlane::BlockPool::Borrower>();
  const auto b = std::make_shared<xlane::BlockPool::Borrower>();
  const auto deliver = [&pool](const std::shared_ptr<xlane::BlockPool::Borrower>& to) {
    xlane::BlockLoan loan = pool.Lend(Page(), to);
    loan.Commit();
    return loan.Id();
  };
  const std::uint64_t a1 = deliver(a), a2 = deliver(a), b1 = deliver(b);
  EXPECT_EQ(a->Lent(), 2u);
  EXPECT_EQ(b->Lent(), 1u);
  pool.Return(a1);
  EXPECT_EQ(a->Lent(), 1u) << "returned";
  {
    const xlane::BlockLoan unsent = pool.Lend(Page(), b);
    EXPECT_EQ(unsent.Id(), a1) << "b takes the block a gave back";
    EXPECT_EQ(b->Lent(), 2u);
  }
  EXPECT_EQ(b->Lent(), 1u) << "a loan whose reply never went comes back";
  pool.Discard(b1);
  EXPECT_EQ(b->Lent(), 0u) << "discarded (the client could not map it)";
  pool.Return(a2);
  pool.Return(a2);
  EXPECT_EQ(a->Lent(), 0u) << "a block returned twice counts once";
}

// A socket's idle bound follows the blocks being filled at once (twice as many, at least
// the least), within its byte ceiling: one frame in flight at a time keeps few blocks
// however many came back; frames in flight together keep one block each.
TEST(SharedMemoryTest, ASocketsIdleBoundFollowsTheBlocksBeingFilledWithinItsCeiling) {
  const struct {
    const char* name;
    std::size_t together;  // blocks filled at once
    std::size_t ceiling;   // idle bytes
    std::size_t kept;      // idle blocks once all six came back
  } cases[] = {
      {"one at a time", 1, std::size_t(1) << 30, 2},
      {"six at once", 6, std::size_t(1) << 30, 6},
      {"six at once, at the ceiling", 6, 4 * Page(), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<xlane::IdleBlockBudget>(xlane::IdleBlockBudget::Limits{2, c.ceiling, true});
    std::vector<std::uint64_t> retired;
    xlane::BlockPool pool("socket", budget, [&retired](const std::vector<std::uint64_t>& ids) { retired.insert(retired.end(), ids.begin(), ids.end()); });
    std::vector<std::uint64_t> delivered;
    while (delivered.size() < 6) {
      std::vector<xlane::BlockLoan> filling;
      for (std::size_t i = 0; i < c.together; ++i) filling.push_back(pool.Lend(Page()));
      for (auto& loan : filling) {
        loan.Commit();
        delivered.push_back(loan.Id());
      }
    }
    EXPECT_EQ(budget->BlockLimit(), std::max<std::size_t>(2, 2 * c.together));
    for (const std::uint64_t id : delivered) pool.Return(id);
    EXPECT_EQ(pool.IdleCount(), c.kept);
    EXPECT_EQ(retired, std::vector<std::uint64_t>(delivered.begin(), delivered.end() - static_cast<std::ptrdiff_t>(c.kept)))
        << "the oldest go first";
  }
}

// This process's soft open-file limit lowered to what it has open, so that no
// descriptor more can be had; restored when this goes.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    if (::getrlimit(RLIMIT_NOFILE, &mSaved) != 0) return;
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) return;
    ::close(probe);
    rlimit lowered = mSaved;
    lowered.rlim_cur = rlim_t(probe);
    mSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoDescriptorLeft() {
    if (mSet) ::setrlimit(RLIMIT_NOFILE, &mSaved);
  }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;
  bool Set() const { return mSet; }

 private:
  rlimit mSaved{};
  bool mSet = false;
};

// A lend that cannot make a new block takes an idle block larger than usual, or gives
// back the idle blocks of every pool of the budget and tries again; with nothing idle
// that holds a descriptor (a delivered block keeps none, only one whose reply was never
// sent does) it fails naming the system call and the limit.
TEST(SharedMemoryTest, ALendThatCannotMakeABlockGivesBackIdleBlocksFirst) {
#ifdef VEYRA_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime checks the memory it reports on through a pipe, so it cannot run in a "
                  "process left without a free descriptor";
#endif
  const std::size_t page = Page();
  const struct {
    const char* name;
    std::size_t idleInOther, idleInOwn;  // bytes of an idle block left in each pool (0: none)
    bool undelivered;      // the idle blocks' replies were never sent: they hold their descriptors
    std::size_t asked;
    bool lends;
    bool fromOwnIdle;      // the loan is the own pool's idle block
    bool otherRetired;     // the other pool's idle block was given back
  } cases[] = {
      {"undelivered idle blocks of another pool too small", page, 0, true, 16 * page, true, false, true},
      {"delivered idle blocks of another pool too small", page, 0, false, 16 * page, false, false, true},
      {"an undelivered idle block of its own too small", 0, page, true, 16 * page, true, false, false},
      {"a delivered idle block of its own too small", 0, page, false, 16 * page, false, false, false},
      {"an idle block of its own over twice the size", page, 64 * page, false, page, true, true, false},
      {"nothing idle", 0, 0, false, 16 * page, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBudgetPools shared(2, {32, std::size_t(64) << 20});
    const auto idle = [&](std::size_t pool, std::size_t bytes) {
      if (!c.undelivered) {
        const std::uint64_t id = shared.Deliver(pool, bytes);
        shared.pools[pool]->Return(id);
        return id;
      }
      const xlane::BlockLoan dropped = shared.pools[pool]->Lend(bytes);
      return dropped.Id();
    };
    std::uint64_t ownIdle = 0;
    if (c.idleInOther) idle(1, c.idleInOther);
    if (c.idleInOwn) ownIdle = idle(0, c.idleInOwn);
    xlane::BlockLoan loan;
    std::string failure;
    int errorNumber = 0;
    {
      const NoDescriptorLeft limit;
      ASSERT_TRUE(limit.Set()) << "the open-file limit could not be lowered";
      try {
        loan = shared.pools[0]->Lend(c.asked);
      } catch (const xlane::SharedMemoryError& error) {
        failure = error.what();
        errorNumber = error.ErrorNumber();
      }
    }
    EXPECT_EQ(bool(loan), c.lends) << failure;
    if (loan) {
      EXPECT_GE(loan.Capacity(), c.asked);
      std::memset(loan.Data(), 0x11, loan.Capacity());
      EXPECT_EQ(loan.Id() == ownIdle, c.fromOwnIdle);
    } else {
      EXPECT_EQ(errorNumber, EMFILE);
      EXPECT_NE(failure.find("memfd_create"), std::string::npos) << failure;
      EXPECT_NE(failure.find(std::strerror(EMFILE)), std::string::npos) << failure;
      EXPECT_EQ(shared.pools[0]->BlockCount(), 0u) << "a failed lend makes no block";
    }
    EXPECT_EQ(shared.retired[1].size(), c.otherRetired ? 1u : 0u);
  }
}

// Lending, returning, dropping and giving back from many threads over pools of one
// budget: the budget's count always agrees with the pools' idle blocks and stays
// within its limits.
TEST(SharedMemoryTest, ManyThreadsKeepTheSharedBudgetTrue) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  SharedBudgetPools shared(4, {5, 12 * Page()});
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 random(static_cast<unsigned>(t + 1));
        for (int round = 0; round < kRounds; ++round) {
          const std::size_t pool = random() % 4;
          const std::size_t bytes = (1 + random() % 4) * Page();
          try {
            switch (random() % 4) {
              case 0:  // a loan dropped before it was sent
                shared.pools[pool]->Lend(bytes);
                break;
              case 1:
                shared.pools[pool]->RetireIdle();
                break;
              default:  // delivered, then returned by the client
                shared.pools[pool]->Return(shared.Deliver(pool, bytes));
            }
          } catch (const std::exception&) {
            ++failures;
          }
          if (shared.budget->IdleBlocks() > 5 || shared.budget->IdleBytes() > 12 * Page()) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(shared.budget->IdleBlocks(), shared.IdleInPools());
  EXPECT_EQ(shared.budget->IdleBytes(), shared.IdleBytesInPools());
  std::size_t blocks = 0;
  for (const auto& pool : shared.pools) blocks += pool->BlockCount();
  EXPECT_EQ(blocks, shared.IdleInPools()) << "nothing is lent any more";
}

}  // namespace
