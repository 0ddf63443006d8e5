// Wrapping shared-memory video blocks as frames: no copy, the block's access ends with
// the last reference, and every malformed block fails cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "HeapBlock.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"

namespace nmt = nuvmediatypes;
using mediatest::HeapBlock;
using mediatest::MakeHeader;
using mediatest::MakeVideoBlock;

namespace {

// One fixed identifier for all frames here, so that a test can compare what the frame hands back
// with what went in.
const nuvcore::utility::Guid kFrameID{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(WrapVideoFrame, HoldsThePixelsInPlaceUntilTheLastReference) {
  xlane::VideoBlockHeader header = MakeHeader(16, 8);
  // 16 pixels need 64 bytes, so each row carries 16 bytes of padding. The data size below counts
  // the padding too: 80 * 8 = 640, not 512.
  header.rowBytes = 80;  // padded rows
  header.aspectNumerator = 10;
  header.aspectDenominator = 11;
  header.fieldType = nmt::kFieldType_UpperFirst;
  auto block = MakeVideoBlock(header);

  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  ASSERT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(block, kFrameID, frame), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetWidth(), 16);
  EXPECT_EQ(frame->GetHeight(), 8);
  EXPECT_EQ(frame->GetRowBytes(), 80);
  EXPECT_EQ(frame->GetDataSize(), 640u);
  EXPECT_EQ(frame->GetPixelFormat(), nmt::kPixelFormat_BGRA_8u);
  EXPECT_EQ(frame->GetPixelAspectRatio(), (nmt::PixelAspectRatio{10, 11}));
  EXPECT_EQ(frame->GetFieldType(), nmt::kFieldType_UpperFirst);
  EXPECT_EQ(frame->GetIdentifier(), kFrameID);
  // Equal addresses are the proof that nothing was copied: the frame points into the block's own
  // bytes, just after the header.
  EXPECT_EQ(frame->GetPixels(), block->Bytes().data() + sizeof(xlane::VideoBlockHeader));

  // With two references, dropping the first must leave the block's access open and its pixels
  // readable. Only dropping the second may end it, and exactly once.
  Zyl::InterfaceRef<Quor::IVideoFrame> second = frame;
  frame.Reset();
  EXPECT_EQ(block->Releases(), 0);
  EXPECT_EQ(second->GetPixels()[5], 5);
  second.Reset();
  EXPECT_EQ(block->Releases(), 1);
  EXPECT_EQ(block->BadReleases(), 0);
  // Only the test's own pointer is left, so the frame gave up its share of the block along with
  // its access.
  EXPECT_EQ(block.use_count(), 1);
}

TEST(WrapVideoFrame, AnswersOnlyItsOwnInterfaces) {
  auto block = MakeVideoBlock(MakeHeader(2, 2));
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  ASSERT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(block, kFrameID, frame), Zyl::kResult_Success);
  EXPECT_TRUE(frame.Query<ZylUnknown>());
  // Starts as a non-null value, so the null check below shows that the failed query cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(frame->QueryInterface(nuvcore::utility::Guid::CreateUnique(), &out), Zyl::kResult_NoInterface);
  EXPECT_EQ(out, nullptr);
}

// One damaged block: the edit is applied to a good 16 by 8 header, and the wrapping must answer
// with the expected code.
struct BadBlockCase {
  const char* name;
  std::function<void(xlane::VideoBlockHeader&)> edit;
  // The base is the 512 pixel bytes of the header before its edit, so -1 gives a block with 511
  // and -64 one with 448.
  long pixelBytesDelta;  // added to rowBytes * height of the edited header
  Zyl::ResultCode expected;
};

// The code expected also fixes the order of the checks. A height of 0xFFFFFFFF or rows of
// 0xFFFFFFF0 bytes are far more than the block holds, yet they must answer as a bad frame size, so
// the size limits come before the comparison with the block's length. Height 9 is a reasonable
// size and fails only on that comparison, as malformed.
const BadBlockCase kBadBlocks[] = {
    {"wrong magic", [](auto& h) { h.magic = 0x12345678; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"newer version", [](auto& h) { h.version = 2; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"header bytes too small", [](auto& h) { h.headerBytes = 16; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"header bytes past the block", [](auto& h) { h.headerBytes = 60000; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"pixels one byte short", [](auto&) {}, -1, Pixa::kResult_MalformedVideoBlock},
    {"height larger than the block", [](auto& h) { h.height = 9; }, -64, Pixa::kResult_MalformedVideoBlock},
    {"unknown pixel format", [](auto& h) { h.pixelFourCC = nmt::MakeFourCC('Y', 'U', 'V', '2'); }, 0,
     Pixa::kResult_UnsupportedVideoFormat},
    {"any pixel format", [](auto& h) { h.pixelFourCC = nmt::kPixelFormat_Any.fourcc; }, 0,
     Pixa::kResult_UnsupportedVideoFormat},
    {"unknown field type", [](auto& h) { h.fieldType = 7; }, 0, Pixa::kResult_UnsupportedVideoFormat},
    {"negative field type", [](auto& h) { h.fieldType = -1; }, 0, Pixa::kResult_UnsupportedVideoFormat},
    {"an aspect ratio of 1/0", [](auto& h) { h.aspectDenominator = 0; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"an aspect ratio of 0/1", [](auto& h) { h.aspectNumerator = 0; }, 0, Pixa::kResult_MalformedVideoBlock},
    {"a negative aspect ratio", [](auto& h) { h.aspectNumerator = -4; h.aspectDenominator = 3; }, 0,
     Pixa::kResult_MalformedVideoBlock},
    {"an aspect ratio of -1/-1", [](auto& h) { h.aspectNumerator = -1; h.aspectDenominator = -1; }, 0,
     Pixa::kResult_MalformedVideoBlock},
    {"zero width", [](auto& h) { h.width = 0; }, 0, Pixa::kResult_BadVideoFrameSize},
    {"zero height", [](auto& h) { h.height = 0; }, 0, Pixa::kResult_BadVideoFrameSize},
    {"absurd width", [](auto& h) { h.width = 0x80000000u; }, 0, Pixa::kResult_BadVideoFrameSize},
    {"absurd height", [](auto& h) { h.height = 0xFFFFFFFFu; h.rowBytes = 1; }, 0, Pixa::kResult_BadVideoFrameSize},
    {"rows shorter than the width", [](auto& h) { h.rowBytes = 63; }, 0, Pixa::kResult_BadVideoFrameSize},
    {"rows of absurd length", [](auto& h) { h.rowBytes = 0xFFFFFFF0u; }, 0, Pixa::kResult_BadVideoFrameSize},
};

TEST(WrapVideoFrame, RefusesMalformedBlocksWithoutTouchingPixels) {
  for (const BadBlockCase& c : kBadBlocks) {
    SCOPED_TRACE(c.name);
    xlane::VideoBlockHeader header = MakeHeader(16, 8);
    // Taken before the edit, since an edited height or row length could ask for gigabytes. It is
    // widened to size_t before multiplying: 64 * 8 = 512.
    const std::size_t goodPixels = std::size_t(header.rowBytes) * header.height;
    c.edit(header);
    // The block is sized from the good header, never from the edited one.
    auto block = MakeVideoBlock(header, static_cast<long>(goodPixels) + c.pixelBytesDelta);

    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    // The reference already holds a good frame when the bad block is tried. This shows that a
    // failure empties it and releases the earlier block, instead of leaving the caller with a
    // stale frame.
    auto previous = MakeVideoBlock(MakeHeader(1, 1));
    ASSERT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(previous, kFrameID, frame), Zyl::kResult_Success);

    EXPECT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(block, kFrameID, frame), c.expected);
    EXPECT_FALSE(frame);
    EXPECT_EQ(previous->Releases(), 1) << "the earlier frame is released";
    // Compares the two counts and not a fixed number, so a refusal may come before or after the
    // data is accessed, as long as each access is ended.
    EXPECT_EQ(block->Accesses(), block->Releases()) << "the data access is ended";
    EXPECT_EQ(block.use_count(), 1) << "nothing keeps the block";
  }
}

TEST(WrapVideoFrame, RefusesMissingAndTinyBlocks) {
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  EXPECT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(nullptr, kFrameID, frame), Pixa::kResult_MalformedVideoBlock);

  // A block object that exists but holds no bytes must answer the same as a null one.
  auto empty = boost::make_shared<HeapBlock>(std::vector<std::uint8_t>{});
  EXPECT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(empty, kFrameID, frame), Pixa::kResult_MalformedVideoBlock);

  // One byte less than the 64-byte header, the largest block that still cannot hold one.
  auto tiny = boost::make_shared<HeapBlock>(std::vector<std::uint8_t>(63, 0));
  EXPECT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(tiny, kFrameID, frame), Pixa::kResult_MalformedVideoBlock);
  EXPECT_EQ(tiny->Accesses(), tiny->Releases());
  EXPECT_FALSE(frame);
}

// The pixels are found through headerBytes, not through the struct's size, so a longer header must
// move them back. Here they start at 128, not 64, and the block must still be long enough for
// header and rows together.
TEST(WrapVideoFrame, AcceptsAHeaderLargerThanItsStruct) {
  xlane::VideoBlockHeader header = MakeHeader(4, 2);
  header.headerBytes = 128;
  auto block = MakeVideoBlock(header, 64 + 32);  // 64 more header bytes, then 2 rows of 16
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  ASSERT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(block, kFrameID, frame), Zyl::kResult_Success);
  EXPECT_EQ(frame->GetPixels(), block->Bytes().data() + 128);
}

}  // namespace
