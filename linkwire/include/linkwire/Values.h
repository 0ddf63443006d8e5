#pragma once
// Encodings of the link protocol's values in variant trees. Writers are pure;
// readers raise boost::bad_any_cast (wrong kind) or std::invalid_argument (bad
// value, such as a denominator that is not more than 0). Thread-safe.
#include <cstdint>
#include <vector>

#include "linkwire/AudioRenderOptions.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyra::wire {

// A rational number of seconds as {"n": numerator, "d": denominator} ("d" absent: 1).
// The reader refuses what nuvmediatypes::MakeRatioTime refuses (std::invalid_argument).
nuvcore::serialization::Variant RationalToVariant(const nuvmediatypes::RatioTime& value);
nuvmediatypes::RatioTime RationalFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant GuidToVariant(const nuvcore::utility::Guid& id);
nuvcore::utility::Guid GuidFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant PixelFormatToVariant(const nuvmediatypes::PixelFormat& format);
nuvmediatypes::PixelFormat PixelFormatFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant LayoutToVariant(const nuvmediatypes::AudioChannelLayout& layout);
nuvmediatypes::AudioChannelLayout LayoutFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant VideoOptionsToVariant(const VideoRenderOptions& options);
VideoRenderOptions VideoOptionsFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant AudioOptionsToVariant(const AudioRenderOptions& options);
AudioRenderOptions AudioOptionsFromVariant(const nuvcore::serialization::Variant& node);

nuvcore::serialization::Variant AssetRequestToVariant(const UbiqaAssetRequestInfo& request);
UbiqaAssetRequestInfo AssetRequestFromVariant(const nuvcore::serialization::Variant& node);

}  // namespace veyra::wire
