#pragma once
// Makes a Quor::IVideoFrame around a rendered frame in a shared-memory block, without
// copying the pixels. Thread-safe; may be called from any thread.
#include <boost/shared_ptr.hpp>

#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "xlane/BinaryReference.h"

namespace Pixa {

// The block is not a valid video block: no block or data, shorter than its header, wrong
// magic or version, header size out of range, or pixels that do not fit in the block.
inline constexpr Zyl::ResultCode kResult_MalformedVideoBlock = static_cast<Zyl::ResultCode>(0xa0130001u);
// A pixel format of unknown depth, or an unknown field type.
inline constexpr Zyl::ResultCode kResult_UnsupportedVideoFormat = static_cast<Zyl::ResultCode>(0xa0130002u);
// Width or height zero, negative or beyond kMaxVideoFrameDimension, or rows shorter
// than width * bytes per pixel.
inline constexpr Zyl::ResultCode kResult_BadVideoFrameSize = static_cast<Zyl::ResultCode>(0xa0130003u);

inline constexpr std::uint32_t kMaxVideoFrameDimension = 32768;

// Reads the block's xlane::VideoBlockHeader, checks it against the block's real size and
// on success answers 0 with outFrame holding a frame that keeps the block (and its
// GetData access) until the frame's last reference goes, then calls ReleaseData. On
// failure answers one of the codes above, leaves outFrame empty and has released the
// data access again.
Zyl::ResultCode WrapVideoFrameAroundBinaryReference(const boost::shared_ptr<xlane::BinaryReference>& block,
                                                    const nuvcore::utility::Guid& identifier,
                                                    Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame);

}  // namespace Pixa
