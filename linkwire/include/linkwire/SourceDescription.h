#pragma once
// What a render server tells the client about a source when it is found: everything
// the Source getters answer. Travels as a variant-tree object; a value type.
#include <cstdint>
#include <string>
#include <vector>

#include "linkwire/SourceInfo.h"
#include "nuvcore/geom/Rect.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyra::wire {

struct SourceDescription {
  nuvcore::utility::Guid id;
  nuvcore::utility::UTF16String name;
  nuvmediatypes::RatioTime duration{0};
  nuvmediatypes::RatioTime start{0};
  nuvmediatypes::RatioTime workIn{0};
  nuvmediatypes::RatioTime workOut{0};
  nuvmediatypes::RatioTime tickCount{0};
  nuvmediatypes::FrameRate frameRate;
  nuvcore::geom::RectT<std::int32_t> frame;
  nuvmediatypes::PixelAspectRatio pixelAspectRatio;
  nuvmediatypes::FieldType fieldType = nuvmediatypes::kFieldType_Progressive;
  nuvmediatypes::FieldType nativeFieldType = nuvmediatypes::kFieldType_Progressive;
  std::vector<nuvmediatypes::PixelFormat> nativePixelFormats;
  bool dropFrame = false;
  bool hasAudio = false;
  nuvmediatypes::AudioChannelLayout channelLayout;
  nuvmediatypes::FrameRate sampleRate;
  float alphaMatte[3] = {0.f, 0.f, 0.f};  // red, green, blue
  nuvcore::utility::UTF16String parentProjectPath;
  SourceInfo info;
  nuvcore::utility::Guid contentState;

  // Pure; thread-safe.
  nuvcore::serialization::Variant ToVariant() const;
  // Throws boost::bad_any_cast or std::invalid_argument for a malformed object.
  static SourceDescription FromVariant(const nuvcore::serialization::Variant& object);
};

}  // namespace veyra::wire
