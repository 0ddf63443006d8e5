#pragma once
// Makes a Quor::IVideoFrame around a rendered frame in a shared-memory block, without
// copying the pixels. Thread-safe; may be called from any thread.
#include <boost/shared_ptr.hpp>

#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "xlane/BinaryReference.h"
#include "xlane/VideoBlockHeader.h"

namespace Pixa {

// The answers to the problems xlane::CheckVideoBlock finds (VideoBlockHeader.h):
// the block is not a valid video block (kMalformed, and no block or data at all) ...
inline constexpr Zyl::ResultCode kResult_MalformedVideoBlock = static_cast<Zyl::ResultCode>(0xa0130001u);
// ... its pixel format or field type is unknown (kUnsupportedFormat) ...
inline constexpr Zyl::ResultCode kResult_UnsupportedVideoFormat = static_cast<Zyl::ResultCode>(0xa0130002u);
// ... or its size is out of range (kBadSize).
inline constexpr Zyl::ResultCode kResult_BadVideoFrameSize = static_cast<Zyl::ResultCode>(0xa0130003u);

inline constexpr std::uint32_t kMaxVideoFrameDimension = xlane::kMaxVideoBlockDimension;

// Reads the block's xlane::VideoBlockHeader, checks it against the block's real size and
// on success answers 0 with outFrame holding a frame that keeps the block (and its
// GetData access) until the frame's last reference goes, then calls ReleaseData. On
// failure answers one of the codes above, leaves outFrame empty and has released the
// data access again.
Zyl::ResultCode WrapVideoFrameAroundBinaryReference(const boost::shared_ptr<xlane::BinaryReference>& block,
                                                    const nuvcore::utility::Guid& identifier,
                                                    Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame);

}  // namespace Pixa
