#pragma once
// A heap-backed xlane::BinaryReference for tests: counts GetData and ReleaseData calls
// and checks that every release names the pointer GetData gave.
#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstring>
#include <vector>

#include "nuvmediatypes/VideoTypes.h"
#include "xlane/BinaryReference.h"
#include "xlane/VideoBlockHeader.h"

namespace mediatest {

class HeapBlock : public xlane::BinaryReference {
 public:
  // `blockBytes`: what the block keeps beyond its bytes, as a pooled block of whole pages
  // does (0: just its bytes).
  explicit HeapBlock(std::vector<std::uint8_t> bytes, std::size_t blockBytes = 0)
      : mBytes(std::move(bytes)), mBlockBytes(blockBytes) {}

  const std::uint8_t* GetData() override {
    ++mAccesses;
    return mBytes.empty() ? nullptr : mBytes.data();
  }
  std::size_t GetSize() const override { return mBytes.size(); }
  std::size_t GetBlockBytes() const override { return mBlockBytes == 0 ? mBytes.size() : mBlockBytes; }
  void ReleaseData(const std::uint8_t* data) override {
    if (data == mBytes.data()) ++mReleases;
    else ++mBadReleases;
  }

  int Accesses() const { return mAccesses; }
  int Releases() const { return mReleases; }
  int BadReleases() const { return mBadReleases; }
  std::vector<std::uint8_t>& Bytes() { return mBytes; }

 private:
  std::vector<std::uint8_t> mBytes;
  std::size_t mBlockBytes;
  std::atomic<int> mAccesses{0};
  std::atomic<int> mReleases{0};
  std::atomic<int> mBadReleases{0};
};

inline xlane::VideoBlockHeader MakeHeader(std::uint32_t width, std::uint32_t height,
                                          nuvmediatypes::PixelFormat format = nuvmediatypes::kPixelFormat_BGRA_8u) {
  xlane::VideoBlockHeader header{};
  header.magic = xlane::kVideoBlockMagic;
  header.version = xlane::kVideoBlockVersion;
  header.headerBytes = sizeof(xlane::VideoBlockHeader);
  header.width = width;
  header.height = height;
  header.rowBytes = width * nuvmediatypes::BytesPerPixel(format);
  header.pixelFourCC = format.fourcc;
  header.pixelProperties = format.properties;
  header.aspectNumerator = 1;
  header.aspectDenominator = 1;
  header.fieldType = nuvmediatypes::kFieldType_Progressive;
  return header;
}

// A block holding the header, then `pixelBytes` bytes (rowBytes * height when -1), the
// pixels numbered 0, 1, 2, ... modulo 256; it keeps `blockBytes` (0: just those).
inline boost::shared_ptr<HeapBlock> MakeVideoBlock(const xlane::VideoBlockHeader& header, long pixelBytes = -1,
                                                   std::size_t blockBytes = 0) {
  const std::size_t pixels = pixelBytes < 0 ? std::size_t(header.rowBytes) * header.height : std::size_t(pixelBytes);
  std::vector<std::uint8_t> bytes(sizeof header + pixels);
  std::memcpy(bytes.data(), &header, sizeof header);
  for (std::size_t i = 0; i < pixels; ++i) bytes[sizeof header + i] = static_cast<std::uint8_t>(i);
  return boost::make_shared<HeapBlock>(std::move(bytes), blockBytes);
}

}  // namespace mediatest
