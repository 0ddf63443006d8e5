#pragma once
// A clip's audio conformed to a sample rate of the host's choosing. It reads the clip
// through Velm::IAudioSource::ReadAtPosition, block after block, and resamples with
// libsoxr (high quality); at the clip's own rate it hands the samples through unchanged,
// bit for bit. Read it with Velm::IAudioSourceFile::ReadSamples; a read that continues
// where the previous one ended continues the resampler, any other read starts it again
// a little before the asked sample (aligned so that the same samples come out).
// Component object: the slots may be called from any thread; reads are serialised.
//
// Interfaces: Quor::ISource (identity: GetDuration is the clip's duration) and
// Velm::IAudioSourceFile; a query for kClassID answers the ISource part, which is the
// start of the object.
#include <cstdint>
#include <memory>
#include <mutex>

#include "Quor/BinaryData.h"
#include "Quor/ISource.h"
#include "Velm/IAudioSource.h"
#include "Velm/IAudioSourceFile.h"
#include "Zyl/CountedComponent.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"

namespace Ketl {

class AudioConformer;

class ConformedAudioSourceFile final
    : public Zyl::CountedComponent<ConformedAudioSourceFile, Quor::ISource, Velm::IAudioSourceFile> {
 public:
  static constexpr Zyl::InterfaceID kClassID{0xb769a631, 0x9028, 0x42a1, {0x96, 0x70, 0x91, 0x80, 0x81, 0xc0, 0x80, 0xfd}};

  // What a conformed source is made from, as the media info hands it over.
  struct Description {
    nuvcore::utility::UTF16String text;         // the host's text (empty for the form without it)
    Quor::BinaryData data;                      // the host's data block, kept unchanged
    nuvmediatypes::FrameRate sampleRate;        // the rate to conform to
    nuvcore::utility::UTF16String displayName;
    nuvcore::utility::Guid contentID;
    nuvcore::utility::Guid documentID;
    nuvcore::utility::UTF16String mediaPath;
    std::int32_t reserved = 0;                  // the host's value; importers pass 0
    nuvcore::utility::ImmutableString stationID;
    // Made by ImportedAudioSource::Create, with its conform-files choice.
    bool imported = false;
    bool useConformFiles = false;
  };

  // Empty when the clip is empty, does not answer Quor::ISource (its duration), or
  // either rate is invalid; a clip without channels gives a source of silence.
  static Zyl::InterfaceRef<Velm::IAudioSourceFile> Create(
      const Zyl::InterfaceRef<Velm::IAudioSource>& clip, const Quor::BinaryData& data,
      nuvmediatypes::FrameRate sampleRate, const nuvcore::utility::UTF16String& displayName,
      const nuvcore::utility::Guid& contentID, const nuvcore::utility::Guid& documentID,
      const nuvcore::utility::UTF16String& mediaPath, std::int32_t reserved,
      const nuvcore::utility::ImmutableString& stationID);
  // The same, with the host's text kept as the source's GetText.
  static Zyl::InterfaceRef<Velm::IAudioSourceFile> Create(
      const nuvcore::utility::UTF16String& text, const Zyl::InterfaceRef<Velm::IAudioSource>& clip,
      const Quor::BinaryData& data, nuvmediatypes::FrameRate sampleRate,
      const nuvcore::utility::UTF16String& displayName, const nuvcore::utility::Guid& contentID,
      const nuvcore::utility::Guid& documentID, const nuvcore::utility::UTF16String& mediaPath,
      std::int32_t reserved, const nuvcore::utility::ImmutableString& stationID);
  // Both forms above; also used by ImportedAudioSource.
  static Zyl::InterfaceRef<Velm::IAudioSourceFile> Create(const Zyl::InterfaceRef<Velm::IAudioSource>& clip,
                                                          Description description);

  // What the source was made from; fixed, safe from any thread.
  const Description& GetDescription() const { return mDescription; }
  // The clip's own rate.
  nuvmediatypes::FrameRate GetClipSampleRate() const { return mClipRate; }
  // The clip the source reads (stand-in extension: lets its maker judge a pooled
  // source by the clip under it). Fixed, safe from any thread.
  const Zyl::InterfaceRef<Velm::IAudioSource>& GetClip() const { return mClip; }

  // ZylUnknown: also kClassID, as Quor::ISource.
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;

  // Quor::ISource
  nuvmediatypes::TickTime GetDuration() override;
  Quor::OpaqueValue4 SourceSlot6() override;
  Zyl::InterfaceRef<Quor::ISource> SourceSlot7() override;

  // Velm::IAudioSourceFile
  nuvmediatypes::FrameRate GetSampleRate() override;
  std::uint32_t GetNumChannels() override;
  nuvmediatypes::AudioChannelLayout GetChannelLayout() override;
  std::int64_t GetSampleCount() override;
  Zyl::ResultCode ReadSamples(std::int64_t inStartSample, Velm::AudioBuffer& ioBuffer) override;
  nuvcore::utility::UTF16String GetDisplayName() override;
  nuvcore::utility::UTF16String GetMediaPath() override;

 private:
  ConformedAudioSourceFile(Zyl::InterfaceRef<Velm::IAudioSource> clip, Description description,
                           nuvmediatypes::FrameRate clipRate, nuvmediatypes::TickTime duration,
                           nuvmediatypes::AudioChannelLayout layout, std::unique_ptr<AudioConformer> conformer);
  ~ConformedAudioSourceFile() override;

  const Zyl::InterfaceRef<Velm::IAudioSource> mClip;
  const Description mDescription;
  const nuvmediatypes::FrameRate mClipRate;
  const nuvmediatypes::TickTime mDuration;
  const nuvmediatypes::AudioChannelLayout mLayout;
  std::mutex mReadMutex;
  std::unique_ptr<AudioConformer> mConformer;  // guarded by mReadMutex
};

}  // namespace Ketl
