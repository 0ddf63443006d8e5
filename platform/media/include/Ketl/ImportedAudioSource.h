#pragma once
// An audio source made for hosts that import a clip's sound directly. In this stand-in
// it is a ConformedAudioSourceFile (the clip's audio at the asked rate, read through
// its Velm::IAudioSource); it differs in its creation, which reports a result code, and
// its description says that it was imported (GetDescription().imported).
// Thread-safe; may be called from any thread.
#include <cstdint>

#include "Quor/BinaryData.h"
#include "Velm/IAudioSource.h"
#include "Velm/IAudioSourceFile.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"

namespace Ketl {

class ImportedAudioSource {
 public:
  // Answers 0 with outSource set, or kResult_Failure (outSource untouched) when the clip
  // is empty, has no duration, no channels, or either rate is invalid. inUseConformFiles
  // is the host's choice of keeping conform files; this stand-in keeps none and only
  // records the choice (GetDescription().useConformFiles).
  static Zyl::ResultCode Create(const Zyl::InterfaceRef<Velm::IAudioSource>& clip, const Quor::BinaryData& data,
                                nuvmediatypes::FrameRate sampleRate,
                                Zyl::InterfaceRef<Velm::IAudioSourceFile>& outSource,
                                const nuvcore::utility::UTF16String& displayName,
                                const nuvcore::utility::Guid& contentID, const nuvcore::utility::Guid& documentID,
                                const nuvcore::utility::UTF16String& mediaPath, std::int32_t reserved,
                                const nuvcore::utility::ImmutableString& stationID, bool inUseConformFiles);
};

}  // namespace Ketl
