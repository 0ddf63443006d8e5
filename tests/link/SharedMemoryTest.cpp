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
  EXPECT_THROW(pool.Acquire((1 << 16) + 1), xlane::SharedMemoryError);
}

TEST(SharedMemoryTest, SharedBlocksAreZeroFilled) {
  const auto block = xlane::SharedBlock::Create("test", 100);
  ASSERT_EQ(block->GetSize(), 100u);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(block->GetData()[i], 0);
}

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
  std::vector<std::uint8_t> block(xlane::VideoBlockBytes(16 * 4, 8));
  ASSERT_NE(xlane::WriteVideoBlockHeader(block.data(), block.size(), Header(16, 8)), nullptr);
  ASSERT_TRUE(xlane::ReadVideoBlock(block.data(), block.size()));
  EXPECT_EQ(xlane::ReadVideoBlock(block.data(), block.size())->pixels, block.data() + 64);

  EXPECT_EQ(xlane::WriteVideoBlockHeader(block.data(), block.size() - 1, Header(16, 8)), nullptr) << "too small to write";
  EXPECT_FALSE(xlane::ReadVideoBlock(block.data(), block.size() - 1)) << "a truncated block";
  EXPECT_FALSE(xlane::ReadVideoBlock(block.data(), 10)) << "shorter than its header";
  EXPECT_FALSE(xlane::ReadVideoBlock(nullptr, block.size()));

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
    std::vector<std::uint8_t> copy = block;
    xlane::VideoBlockHeader header;
    std::memcpy(&header, copy.data(), sizeof header);
    s.spoil(header);
    std::memcpy(copy.data(), &header, sizeof header);
    EXPECT_FALSE(xlane::ReadVideoBlock(copy.data(), copy.size()));
  }
}

TEST(SharedMemoryTest, ThePoolLendsEachBlockOnceAndRecyclesIt) {
  xlane::BlockPool pool("pool", {2, std::size_t(64) << 20, std::size_t(64) << 20});
  const auto first = pool.Acquire(8'294'464);
  EXPECT_TRUE(first.firstLoan);
  EXPECT_GE(first.capacity, 8'294'464u);
  const auto second = pool.Acquire(8'294'464);
  EXPECT_NE(second.id, first.id) << "a lent block is not lent again";
  pool.Return(first.id);
  const auto again = pool.Acquire(8'000'000);
  EXPECT_EQ(again.id, first.id);
  EXPECT_FALSE(again.firstLoan) << "the client has its descriptor already";
  EXPECT_EQ(again.data, first.data) << "blocks stay mapped";
  EXPECT_EQ(pool.CreatedCount(), 2u);
  // A block much larger than asked is not used for a small request.
  pool.Return(again.id);
  const auto small = pool.Acquire(1000);
  EXPECT_NE(small.id, first.id);
  // An undelivered first loan sends its descriptor with the next loan.
  pool.ReturnUndelivered(small);
  EXPECT_TRUE(pool.Acquire(1000).firstLoan);
}

TEST(SharedMemoryTest, IdleBlocksAboveTheLimitAreRetired) {
  xlane::BlockPool pool("pool", {1, std::size_t(64) << 20, std::size_t(64) << 20});
  const auto a = pool.Acquire(1000);
  const auto b = pool.Acquire(1000);
  EXPECT_TRUE(pool.Return(a.id).empty());
  EXPECT_EQ(pool.Return(b.id), std::vector<std::uint64_t>{a.id});
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_TRUE(pool.Return(12345).empty()) << "unknown blocks are ignored";
}

}  // namespace
