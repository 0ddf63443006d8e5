/*
 * Turns a block that holds a header and pixels into a video frame without copying the pixels. The
 * block's data access is opened first, the header is checked, and the frame then takes over both
 * the block and the access. On a refusal the access is closed again and the caller gets a result
 * code and an empty frame.
 */
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"

#include "BlockVideoFrame.h"
#include "nuvmediatypes/VideoTypes.h"
#include "xlane/VideoBlockHeader.h"

namespace Pixa {
namespace {

// Ends the data access that GetData began unless the frame took it over.
class DataAccess {
 public:
  // GetData may answer null; the destructor then has nothing to release.
  explicit DataAccess(xlane::BinaryReference& block) : mBlock(block), mData(block.GetData()) {}
  ~DataAccess() {
    if (mData) mBlock.ReleaseData(mData);
  }
  DataAccess(const DataAccess&) = delete;
  DataAccess& operator=(const DataAccess&) = delete;

  const std::uint8_t* Get() const { return mData; }
  void Hand() { mData = nullptr; }

 private:
  xlane::BinaryReference& mBlock;
  const std::uint8_t* mData;
};

Zyl::ResultCode ResultOf(xlane::VideoBlockProblem problem) {
  switch (problem) {
    case xlane::VideoBlockProblem::kNone:
      return Zyl::kResult_Success;
    case xlane::VideoBlockProblem::kUnsupportedFormat:
      return kResult_UnsupportedVideoFormat;
    case xlane::VideoBlockProblem::kBadSize:
      return kResult_BadVideoFrameSize;
    case xlane::VideoBlockProblem::kMalformed:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumerators.
      break;
  }
  return kResult_MalformedVideoBlock;
}

}  // namespace

Zyl::ResultCode WrapVideoFrameAroundBinaryReference(const boost::shared_ptr<xlane::BinaryReference>& block,
                                                    const nuvcore::utility::Guid& identifier,
                                                    Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) {
  // Cleared first, so that a failure does not leave the caller's earlier frame in place.
  outFrame.Reset();
  if (!block) return kResult_MalformedVideoBlock;
  DataAccess access(*block);
  const xlane::VideoBlockCheck check = xlane::CheckVideoBlock(access.Get(), block->GetSize());
  if (!check) return ResultOf(check.problem);
  const xlane::VideoBlockHeader& header = check.header;

  BlockVideoFrame::Layout layout;
  layout.width = static_cast<std::int32_t>(header.width);
  layout.height = static_cast<std::int32_t>(header.height);
  // Fits: the check refuses row sizes above INT32_MAX.
  layout.rowBytes = static_cast<std::int32_t>(header.rowBytes);
  layout.pixelFormat = {header.pixelFourCC, header.pixelProperties};
  layout.pixelAspectRatio = {header.aspectNumerator, header.aspectDenominator};
  layout.fieldType = static_cast<nuvmediatypes::FieldType>(header.fieldType);
  // Until the frame exists the access still belongs to the guard, so an exception from the
  // allocation releases it.
  outFrame = BlockVideoFrame::Create(block, access.Get(), check.pixels, layout, identifier);
  access.Hand();  // the frame ends the access now
  return Zyl::kResult_Success;
}

}  // namespace Pixa
