// The video block's writer and its one check (xlane/VideoBlockHeader.h): a written
// block reads back with its pixels right after the header, a block too small to write
// or cut short is refused, and the check names the problem it finds (the frame
// wrapping's table in VideoFrameWrapTest answers each problem with its result code).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "HeapBlock.h"
#include "xlane/VideoBlockHeader.h"

namespace {

using mediatest::MakeHeader;
using xlane::VideoBlockProblem;

TEST(VideoBlockHeader, AWrittenBlockReadsBackWithItsPixelsAfterTheHeader) {
  // A row is 16 pixels of 4 bytes, so 64 bytes, and 8 rows make 512. With the 64-byte header the
  // block is 576 bytes, the sum the last line of this test checks.
  std::vector<std::uint8_t> block(xlane::VideoBlockBytes(16 * 4, 8));
  xlane::VideoBlockHeader header = MakeHeader(16, 8);
  header.reserved[3] = 7;  // written as zero
  ASSERT_EQ(xlane::WriteVideoBlockHeader(block.data(), block.size(), header), block.data() + 64);
  const xlane::VideoBlockCheck check = xlane::CheckVideoBlock(block.data(), block.size());
  ASSERT_TRUE(check);
  EXPECT_EQ(check.pixels, block.data() + 64);
  EXPECT_EQ(check.header.width, 16u);
  EXPECT_EQ(check.header.reserved[3], 0);

  // 575 bytes is one short of what this header needs. The writer must answer null for that instead
  // of a pixel pointer, and the same for a null block.
  EXPECT_EQ(xlane::WriteVideoBlockHeader(block.data(), block.size() - 1, header), nullptr) << "too small to write";
  EXPECT_EQ(xlane::WriteVideoBlockHeader(nullptr, block.size(), header), nullptr);
  EXPECT_EQ(block.size(), 64u + 16 * 4 * 8);
}

TEST(VideoBlockHeader, TheCheckNamesWhatIsWrong) {
  std::vector<std::uint8_t> good(xlane::VideoBlockBytes(16 * 4, 8));
  ASSERT_TRUE(xlane::WriteVideoBlockHeader(good.data(), good.size(), MakeHeader(16, 8)));
  // Each row breaks one thing in an otherwise good block. Height 9 would need 9 * 64 = 576 pixel
  // bytes where 512 follow the header, so it counts as malformed; rowBytes 4 would fit the block
  // but cannot hold 16 pixels of 4 bytes, so it counts as a bad size.
  const struct {
    const char* name;
    std::function<void(xlane::VideoBlockHeader&)> spoil;
    std::size_t cut;  // bytes cut off the block's end
    VideoBlockProblem problem;
  } cases[] = {
      {"a block cut short", [](auto&) {}, 1, VideoBlockProblem::kMalformed},
      {"shorter than its header", [](auto&) {}, good.size() - 10, VideoBlockProblem::kMalformed},
      {"another magic", [](auto& h) { h.magic = 0; }, 0, VideoBlockProblem::kMalformed},
      {"another version", [](auto& h) { h.version = 99; }, 0, VideoBlockProblem::kMalformed},
      {"a header shorter than its struct", [](auto& h) { h.headerBytes = 8; }, 0, VideoBlockProblem::kMalformed},
      {"more rows than the block", [](auto& h) { h.height = 9; }, 0, VideoBlockProblem::kMalformed},
      {"an aspect ratio of 0/0", [](auto& h) { h.aspectNumerator = h.aspectDenominator = 0; }, 0, VideoBlockProblem::kMalformed},
      {"a pixel depth nobody knows", [](auto& h) { h.pixelFourCC = 0; }, 0, VideoBlockProblem::kUnsupportedFormat},
      {"field type 99", [](auto& h) { h.fieldType = 99; }, 0, VideoBlockProblem::kUnsupportedFormat},
      {"width 0", [](auto& h) { h.width = 0; }, 0, VideoBlockProblem::kBadSize},
      {"height 0", [](auto& h) { h.height = 0; }, 0, VideoBlockProblem::kBadSize},
      {"width 40000", [](auto& h) { h.width = 40000; }, 0, VideoBlockProblem::kBadSize},
      {"rows narrower than the width", [](auto& h) { h.rowBytes = 4; }, 0, VideoBlockProblem::kBadSize},
  };
  // Every case starts from a new copy of the good block, so one case's damage cannot reach the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> block = good;
    xlane::VideoBlockHeader header;
    // The header is copied out, edited and copied back, because the vector holds plain bytes and
    // not a header object.
    std::memcpy(&header, block.data(), sizeof header);
    c.spoil(header);
    std::memcpy(block.data(), &header, sizeof header);
    // Only the size passed in shrinks; the vector keeps its bytes. A cut of good.size() - 10
    // leaves 10 bytes, fewer than the header's 64.
    const xlane::VideoBlockCheck check = xlane::CheckVideoBlock(block.data(), block.size() - c.cut);
    EXPECT_EQ(check.problem, c.problem);
    // A refused block must not give out a pixel pointer, whichever problem was found.
    EXPECT_EQ(check.pixels, nullptr);
  }
  EXPECT_EQ(xlane::CheckVideoBlock(nullptr, good.size()).problem, VideoBlockProblem::kMalformed);
}

}  // namespace
