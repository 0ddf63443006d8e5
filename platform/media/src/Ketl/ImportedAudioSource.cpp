/*
 * Builds the audio source for an imported clip by way of ConformedAudioSourceFile and reports the
 * outcome as a result code instead of an empty reference.
 */
#include "Ketl/ImportedAudioSource.h"

#include "Ketl/ConformedAudioSourceFile.h"

namespace Ketl {

Zyl::ResultCode ImportedAudioSource::Create(const Zyl::InterfaceRef<Velm::IAudioSource>& clip,
                                            const Quor::BinaryData& data, nuvmediatypes::FrameRate sampleRate,
                                            Zyl::InterfaceRef<Velm::IAudioSourceFile>& outSource,
                                            const nuvcore::utility::UTF16String& displayName,
                                            const nuvcore::utility::Guid& contentID,
                                            const nuvcore::utility::Guid& documentID,
                                            const nuvcore::utility::UTF16String& mediaPath, std::int32_t reserved,
                                            const nuvcore::utility::ImmutableString& stationID,
                                            bool inUseConformFiles) {
  // ConformedAudioSourceFile::Create does not look at the channel count, so a clip without
  // channels is turned away here.
  if (!clip || clip->GetNumChannels() == 0) return Zyl::kResult_Failure;
  // The Description is filled directly because the longer Create overloads have no parameters for
  // its last two values.
  Zyl::InterfaceRef<Velm::IAudioSourceFile> source = ConformedAudioSourceFile::Create(
      clip, ConformedAudioSourceFile::Description{{}, data, sampleRate, displayName, contentID, documentID,
                                                  mediaPath, reserved, stationID, true, inUseConformFiles});
  if (!source) return Zyl::kResult_Failure;
  // Written only on success; after a failure the caller's reference still holds what it held
  // before.
  outSource = std::move(source);
  return Zyl::kResult_Success;
}

}  // namespace Ketl
