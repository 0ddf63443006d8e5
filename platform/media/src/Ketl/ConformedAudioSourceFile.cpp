/*
 * Presents an audio clip as an audio source file at a sample rate the caller chooses. The
 * overloads of Create that take separate arguments pack them into a Description for the last one,
 * which asks the clip for its rate, duration and channel layout and builds the conformer from
 * them. Afterwards the queries answer from the stored values without going back to the clip, while
 * ReadSamples hands each read to the conformer under a mutex.
 */
#include "Ketl/ConformedAudioSourceFile.h"

#include <utility>

#include "AudioConformer.h"

namespace Ketl {

Zyl::InterfaceRef<Velm::IAudioSourceFile> ConformedAudioSourceFile::Create(
    const Zyl::InterfaceRef<Velm::IAudioSource>& clip, const Quor::BinaryData& data,
    nuvmediatypes::FrameRate sampleRate, const nuvcore::utility::UTF16String& displayName,
    const nuvcore::utility::Guid& contentID, const nuvcore::utility::Guid& documentID,
    const nuvcore::utility::UTF16String& mediaPath, std::int32_t reserved,
    const nuvcore::utility::ImmutableString& stationID) {
  return Create(clip, Description{{}, data, sampleRate, displayName, contentID, documentID, mediaPath, reserved,
                                  stationID});
}

// Differs from the overload above only in the text, which goes first in the description and is
// left empty there.
Zyl::InterfaceRef<Velm::IAudioSourceFile> ConformedAudioSourceFile::Create(
    const nuvcore::utility::UTF16String& text, const Zyl::InterfaceRef<Velm::IAudioSource>& clip,
    const Quor::BinaryData& data, nuvmediatypes::FrameRate sampleRate,
    const nuvcore::utility::UTF16String& displayName, const nuvcore::utility::Guid& contentID,
    const nuvcore::utility::Guid& documentID, const nuvcore::utility::UTF16String& mediaPath,
    std::int32_t reserved, const nuvcore::utility::ImmutableString& stationID) {
  return Create(clip, Description{text, data, sampleRate, displayName, contentID, documentID, mediaPath, reserved,
                                  stationID});
}

Zyl::InterfaceRef<Velm::IAudioSourceFile> ConformedAudioSourceFile::Create(
    const Zyl::InterfaceRef<Velm::IAudioSource>& clip, Description description) {
  // Each refusal in this method is an empty reference, with no result code, so the caller has to
  // test what it gets. Both rates are checked before the duration is converted with them.
  if (!clip || !description.sampleRate.IsValid()) return {};
  // The duration is asked for through Quor::ISource, so a clip that does not offer that interface
  // is refused.
  const Zyl::InterfaceRef<Quor::ISource> clipSource = clip.Query<Quor::ISource>();
  if (!clipSource) return {};
  const nuvmediatypes::FrameRate clipRate = clip->GetSampleRate();
  if (!clipRate.IsValid()) return {};
  const nuvmediatypes::TickTime duration = clipSource->GetDuration();
  nuvmediatypes::AudioChannelLayout layout = clip->GetChannelLayout();
  const auto channels = static_cast<std::uint32_t>(layout.size());
  // One duration gives both lengths: for 10 seconds, a clip at 44100 counts 441000 frames and a
  // target of 48000 counts 480000.
  auto conformer = std::make_unique<AudioConformer>(clip, clipRate, description.sampleRate, channels,
                                                    duration.ToFrame64(clipRate),
                                                    duration.ToFrame64(description.sampleRate));
  // The conformer has to be built before this line, because it takes its target rate from the
  // description that is moved away here.
  auto* file = new ConformedAudioSourceFile(clip, std::move(description), clipRate, duration, std::move(layout),
                                            std::move(conformer));
  return Zyl::InterfaceRef<Velm::IAudioSourceFile>(static_cast<Velm::IAudioSourceFile*>(file));
}

ConformedAudioSourceFile::ConformedAudioSourceFile(Zyl::InterfaceRef<Velm::IAudioSource> clip,
                                                   Description description, nuvmediatypes::FrameRate clipRate,
                                                   nuvmediatypes::TickTime duration,
                                                   nuvmediatypes::AudioChannelLayout layout,
                                                   std::unique_ptr<AudioConformer> conformer)
    : mClip(std::move(clip)),
      mDescription(std::move(description)),
      mClipRate(clipRate),
      mDuration(duration),
      mLayout(std::move(layout)),
      mConformer(std::move(conformer)) {}

ConformedAudioSourceFile::~ConformedAudioSourceFile() = default;

Zyl::ResultCode ConformedAudioSourceFile::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  // The class ID is answered with the Quor::ISource base of this object, so a caller must read the
  // void pointer as that type before casting further. No reference is added in this branch.
  if (iid == kClassID && out) {
    *out = static_cast<Quor::ISource*>(this);
    return Zyl::kResult_Success;
  }
  return CountedComponent::QueryInterfaceNoAddRef(iid, out);
}

nuvmediatypes::TickTime ConformedAudioSourceFile::GetDuration() { return mDuration; }

Quor::OpaqueValue4 ConformedAudioSourceFile::SourceSlot6() { return {}; }

Zyl::InterfaceRef<Quor::ISource> ConformedAudioSourceFile::SourceSlot7() {
  return Zyl::InterfaceRef<Quor::ISource>(static_cast<Quor::ISource*>(this));
}

nuvmediatypes::FrameRate ConformedAudioSourceFile::GetSampleRate() { return mDescription.sampleRate; }

std::uint32_t ConformedAudioSourceFile::GetNumChannels() { return static_cast<std::uint32_t>(mLayout.size()); }

nuvmediatypes::AudioChannelLayout ConformedAudioSourceFile::GetChannelLayout() { return mLayout; }

// Uses the same duration and rate as the target length given to the conformer in Create, so the
// two counts agree.
std::int64_t ConformedAudioSourceFile::GetSampleCount() { return mDuration.ToFrame64(mDescription.sampleRate); }

Zyl::ResultCode ConformedAudioSourceFile::ReadSamples(std::int64_t inStartSample, Velm::AudioBuffer& ioBuffer) {
  // All reads share one conformer, so they run one at a time. The queries take no lock, as they
  // read members that no method here changes.
  std::lock_guard lock(mReadMutex);
  return mConformer->Read(inStartSample, ioBuffer);
}

nuvcore::utility::UTF16String ConformedAudioSourceFile::GetDisplayName() { return mDescription.displayName; }

nuvcore::utility::UTF16String ConformedAudioSourceFile::GetMediaPath() { return mDescription.mediaPath; }

}  // namespace Ketl
