// Sources of a linked clip at a rate of the host's choosing. Video is the clip's own
// source. Audio is a host audio source built around the clip's VeyraSource and kept in
// the host's audio source pool, so that one clip at one rate is conformed once: an
// imported audio source in the hosts that import sound directly (kinds 8 and 11),
// otherwise a conformed audio source file.
#include "Ingra/FileOpenExclusion.h"
#include "Ketl/AudioSourcePool.h"
#include "Ketl/ConformedAudioSourceFile.h"
#include "Ketl/ImportedAudioSource.h"
#include "Quor/MediaTypes.h"
#include "Tov/ApplicationType.h"
#include "Velm/IAudioSourceFile.h"
#include "Zyl/Exceptions.h"
#include "Zyl/PathUtils.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

namespace {

using nuvcore::utility::UTF16String;

// The host kinds that import a clip's sound directly (image-editor documents, photo catalogs).
constexpr std::int32_t kHostKindRastel = 8;
constexpr std::int32_t kHostKindGlimra = 11;

// What the host objects are made with; the reserved value is always 0.
struct ConformKey {
  nuvcore::utility::Guid documentID;
  nuvcore::utility::Guid contentID;
  UTF16String mediaPath;
  UTF16String displayName;
  nuvcore::utility::ImmutableString stationID;
};

Zyl::InterfaceRef<Quor::ISource> AsSource(const Zyl::InterfaceRef<Velm::IAudioSourceFile>& file) {
  return file ? file.Query<Quor::ISource>() : Zyl::InterfaceRef<Quor::ISource>();
}

// Whether a pooled source reads through a clip whose link has ended (the client shut
// down, the render server died): every read of it would fail, while the clip opened
// again reads through a new link. A source the host made otherwise is kept.
bool ReadsThroughAnEndedLink(const Zyl::InterfaceRef<Velm::IAudioSourceFile>& pooled) {
  void* object = nullptr;
  const Zyl::InterfaceRef<Quor::ISource> source = AsSource(pooled);
  if (!source || Zyl::Failed(source->QueryInterfaceNoAddRef(Ketl::ConformedAudioSourceFile::kClassID, &object)) ||
      !object)
    return false;
  const auto* file = static_cast<const Ketl::ConformedAudioSourceFile*>(static_cast<Quor::ISource*>(object));
  const Zyl::InterfaceRef<Velm::IAudioSource>& clip = file->GetClip();
  const auto clipSource = clip ? clip.Query<Quor::ISource>() : Zyl::InterfaceRef<Quor::ISource>();
  if (!clipSource || Zyl::Failed(clipSource->QueryInterfaceNoAddRef(kVeyraSourceClassID, &object)) || !object)
    return false;
  return !static_cast<VeyraSource*>(static_cast<Quor::ISource*>(object))->IsLinkConnected();
}

}  // namespace

Zyl::ResultCode VeyraMediaInfo::GetConformedSource(const nuvcore::utility::Guid& inMediaType, std::uint64_t inKeyValue,
                                                   const Quor::BinaryData& inData,
                                                   nuvmediatypes::FrameRate inSampleRate, const UTF16String& inText,
                                                   Zyl::InterfaceRef<Quor::ISource>& outSource) {
  if (inMediaType == Quor::kMediaType_Video) {
    outSource = GetSource(Quor::kMediaType_Video);
    return Zyl::kResult_Success;
  }
  if (inMediaType != Quor::kMediaType_Audio) return Zyl::kResult_Success;

  ConformKey key;
  key.mediaPath = GetFilePath();
  const UTF16String filePart = Zyl::PathUtils::GetFilePart(key.mediaPath);
  const UTF16String extension = Zyl::PathUtils::GetExtensionPart(key.mediaPath);
  key.documentID = GetDocumentID();
  key.contentID = GetContentIdentifier();
  key.stationID = GetStationID();
  const Zyl::InterfaceRef<VeyraSource> clip = mLink.SourceObjectOrThrow();
  const Zyl::InterfaceRef<Velm::IAudioSource> clipAudio = clip.Query<Velm::IAudioSource>();
  if (!clipAudio) throw Zyl::NullInterfaceException();
  key.displayName = filePart + u" " + clip->GetLinkSourceName() + extension;

  // Covers the lookup, the creation and the registration.
  const Ingra::FileOpenExclusion exclusion(key.mediaPath);
  const boost::shared_ptr<Ketl::AudioSourcePool> pool = Ketl::AudioSourcePool::Create();
  if (!pool) throw Zyl::NullInterfaceException();
  const Zyl::InterfaceRef<Velm::IAudioSourceFile> pooled =
      pool->FindAudioSource(key.documentID, inKeyValue, inSampleRate, clip->GetDuration(), key.contentID, inData,
                            clip->GetChannelLayout());
  if (pooled && !ReadsThroughAnEndedLink(pooled)) {
    outSource = AsSource(pooled);
    return Zyl::kResult_Success;
  }
  // The stale source goes, so that the one made below takes its key.
  if (pooled)
    pool->RemoveAudioSource(key.documentID, inKeyValue, inSampleRate, clip->GetDuration(), key.contentID, inData,
                            pooled);

  Zyl::ResultCode result = Zyl::kResult_Success;
  Zyl::InterfaceRef<Velm::IAudioSourceFile> created;
  const std::int32_t hostKind = Tov::GetApplicationType();
  if (inText.empty() && (hostKind == kHostKindRastel || hostKind == kHostKindGlimra) && !GetConformAudio()) {
    result = Ketl::ImportedAudioSource::Create(clipAudio, inData, inSampleRate, created, key.displayName,
                                               key.contentID, key.documentID, key.mediaPath, 0, key.stationID, false);
    // On failure, or without a source, the caller's reference stays as it was.
    if (Zyl::Failed(result) || !created) return result;
    outSource = AsSource(created);
  } else if (inText.empty()) {
    created = Ketl::ConformedAudioSourceFile::Create(clipAudio, inData, inSampleRate, key.displayName, key.contentID,
                                                     key.documentID, key.mediaPath, 0, key.stationID);
    outSource = AsSource(created);
  } else {
    created = Ketl::ConformedAudioSourceFile::Create(inText, clipAudio, inData, inSampleRate, key.displayName,
                                                     key.contentID, key.documentID, key.mediaPath, 0, key.stationID);
    outSource = AsSource(created);
  }

  // Only the source made here is registered, never what the caller's reference held.
  if (created && outSource) {
    pool->AddAudioSource(key.documentID, inKeyValue, inSampleRate, clip->GetDuration(), key.contentID, inData,
                         outSource.Query<Velm::IAudioSourceFile>());
  }
  return result;
}

}  // namespace VeyraMedia
