// Shared-memory pieces: memfd files and mappings, checked video block reading, and the
// block pool's recycling and limits.
#include <gtest/gtest.h>

#include <cstring>

#include "nuvmediatypes/VideoTypes.h"
#include "xlane/BlockPool.h"
#include "xlane/SharedBlock.h"
#include "xlane/SharedMemoryError.h"
#include "xlane/VideoBlock.h"

namespace {

// Checks the shared-memory layers from the bottom up: a file and its mappings, a zero-filled
// block, the header check in front of video pixels, then a pool that lends blocks as loans. In the
// pool tests a block goes out with Lend; a loan dropped without Commit gives it back, while a
// committed one stays out until Return is called with its id, as a client would do. The id and the
// FirstLoan flag tell a reused block from a new one. Each test builds its own files, blocks or
// pools, so none depends on another having run.
TEST(SharedMemoryTest, AMappingSeesTheFileThroughASecondDescriptor) {
  xlane::SharedMemoryFile file = xlane::SharedMemoryFile::Create("test-block", 4096);
  const xlane::MappedRegion writer = xlane::MappedRegion::Map(file, true);
  std::memcpy(writer.Data(), "frame", 5);
  // DuplicateOf gets only a descriptor, so the 4096 expected below has to come from the file
  // itself.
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
  // The limits are 4 idle blocks, 1,048,576 and 65,536. The request for 65,537 is one above the
  // last and far below the second, so the refusal hangs on the last.
  xlane::BlockPool pool("tiny", {4, 1 << 20, 1 << 16});
  EXPECT_THROW(pool.Lend((1 << 16) + 1), xlane::SharedMemoryError);
  EXPECT_EQ(pool.BlockCount(), 0u) << "a refused loan makes no block";
}

TEST(SharedMemoryTest, SharedBlocksAreZeroFilled) {
  const auto block = xlane::SharedBlock::Create("test", 100);
  ASSERT_EQ(block->GetSize(), 100u);
  // ASSERT rather than EXPECT stops at the first nonzero byte instead of reporting up to 100 of
  // them.
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(block->GetData()[i], 0);
}

// Describes a BGRA frame with tightly packed rows: 4 bytes a pixel, so width 16 gives rowBytes 64.
// The magic, version and headerBytes are not set here, yet a block written from this header must
// pass ReadVideoBlock.
xlane::VideoBlockHeader Header(std::uint32_t width, std::uint32_t height) {
  xlane::VideoBlockHeader header{};
  header.width = width;
  header.height = height;
  header.rowBytes = width * 4;
  header.pixelFourCC = nuvmediatypes::kPixelFormat_BGRA_8u.fourcc;
  header.pixelProperties = nuvmediatypes::kPixelFormat_BGRA_8u.properties;
  return header;
}

TEST(SharedMemoryTest, VideoBlocksAreCheckedBeforeTheirPixels) {
  // The arguments are bytes per row and rows: 64 x 8 makes 512 bytes of pixels, which start 64
  // bytes into the block.
  std::vector<std::uint8_t> block(xlane::VideoBlockBytes(16 * 4, 8));
  ASSERT_NE(xlane::WriteVideoBlockHeader(block.data(), block.size(), Header(16, 8)), nullptr);
  ASSERT_TRUE(xlane::ReadVideoBlock(block.data(), block.size()));
  EXPECT_EQ(xlane::ReadVideoBlock(block.data(), block.size())->pixels, block.data() + 64);

  EXPECT_EQ(xlane::WriteVideoBlockHeader(block.data(), block.size() - 1, Header(16, 8)), nullptr) << "too small to write";
  EXPECT_FALSE(xlane::ReadVideoBlock(block.data(), block.size() - 1)) << "a truncated block";
  EXPECT_FALSE(xlane::ReadVideoBlock(block.data(), 10)) << "shorter than its header";
  EXPECT_FALSE(xlane::ReadVideoBlock(nullptr, block.size()));

  // Each entry breaks one field of a valid header, so a failure points at one check. Width 16
  // needs 64 bytes a row, so rowBytes 4 is too few; 0xFFFFFFFF rows of 64 bytes come to about 275
  // billion, against 512 present.
  const struct {
    const char* name;
    void (*spoil)(xlane::VideoBlockHeader&);
  } spoiled[] = {
      {"magic", [](xlane::VideoBlockHeader& h) { h.magic = 0; }},
      {"version", [](xlane::VideoBlockHeader& h) { h.version = 99; }},
      {"header bytes", [](xlane::VideoBlockHeader& h) { h.headerBytes = 8; }},
      {"rows narrower than the width", [](xlane::VideoBlockHeader& h) { h.rowBytes = 4; }},
      {"more rows than the block", [](xlane::VideoBlockHeader& h) { h.height = 0xFFFFFFFF; }},
  };
  for (const auto& s : spoiled) {
    SCOPED_TRACE(s.name);
    // A fresh copy for each entry keeps one spoiled field from hiding the next.
    std::vector<std::uint8_t> copy = block;
    xlane::VideoBlockHeader header;
    std::memcpy(&header, copy.data(), sizeof header);
    s.spoil(header);
    std::memcpy(copy.data(), &header, sizeof header);
    EXPECT_FALSE(xlane::ReadVideoBlock(copy.data(), copy.size()));
  }
}

// A pool whose retire announcements are recorded.
struct RecordingPool {
  // The callback captures this, so a RecordingPool must stay where it was built. Only the idle
  // limit varies; the other two are 64 MiB, far above what these tests ask for.
  explicit RecordingPool(std::size_t maxIdleBlocks)
      : pool("pool", {maxIdleBlocks, std::size_t(64) << 20, std::size_t(64) << 20},
             [this](const std::vector<std::uint64_t>& ids) { retired.insert(retired.end(), ids.begin(), ids.end()); }) {}
  // Declared before pool, so it is built first and destroyed last, and the callback has a live
  // vector for as long as the pool exists.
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
  // The smaller request fits the returned block, the only idle one, since second is still on loan.
  auto again = pool.Lend(8'000'000);
  EXPECT_EQ(again.Id(), firstID);
  EXPECT_FALSE(again.FirstLoan()) << "the client has its descriptor already";
  EXPECT_EQ(again.Data(), firstData) << "blocks stay mapped";
  EXPECT_EQ(pool.CreatedCount(), 2u);
  // A block much larger than asked is not used for a small request.
  again.Commit();
  pool.Return(firstID);
  {
    // This loan is never committed, so the end of the scope puts its block back with the
    // descriptor still unsent.
    const auto small = pool.Lend(1000);
    EXPECT_NE(small.Id(), firstID);
  }
  // An undelivered first loan sends its descriptor with the next loan.
  EXPECT_TRUE(pool.Lend(1000).FirstLoan());
}

// A small frame (a thumbnail, a 16 x 16 test frame) gets a block rounded up well past
// twice its size; the same size asked again must reuse that block, not make a new memfd
// for every frame.
TEST(SharedMemoryTest, ASmallRequestReusesTheBlockMadeForItsSize) {
  // 1,088 is the 16 x 16 frame: 16 x 16 x 4 bytes of pixels after a 64-byte header.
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
  // Two blocks are now idle against a limit of 1. The one returned first, a, is retired and b
  // stays.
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
    // Fills the whole capacity, which may exceed the 40,000 bytes asked for; all of it must be
    // writable.
    std::memset(loan.Data(), 0x5a, loan.Capacity());
    if (fail) throw std::runtime_error("a fault between lending and answering");
    loan.Commit();
    return loan.Id();
  };
  // Unwinding destroys the loan inside fill, which frees the block for the next round. A leak
  // would show as up to 100 blocks instead of 1.
  for (int round = 0; round < 100; ++round) EXPECT_THROW(fill(true), std::runtime_error);
  EXPECT_EQ(pool.BlockCount(), 1u) << "every failed reply gave its block back";
  EXPECT_EQ(pool.IdleCount(), 1u);
  // The temporary loan ends with this statement, so the block is idle again for the next call to
  // fill.
  EXPECT_TRUE(pool.Lend(40000).FirstLoan()) << "the descriptor never reached a client";
  const std::uint64_t sent = fill(false);
  EXPECT_EQ(pool.IdleCount(), 0u) << "a committed loan is the client's until it returns it";
  pool.Return(sent);
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_TRUE(recording.retired.empty());
}

TEST(SharedMemoryTest, LoansMoveAndOutliveTheirPool) {
  // Declared outside the inner scope so that the loan is still held when the pool is destroyed.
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
  // Assigning an empty loan drops the held block after its pool has gone, so giving it up must not
  // depend on a live pool.
  kept = xlane::BlockLoan();
  EXPECT_FALSE(kept);
}

}  // namespace
