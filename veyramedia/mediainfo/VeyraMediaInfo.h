#pragma once
// The media info of one linked clip: the host's handle on an item of another
// application's project. It holds the chain of link-client objects that leads to the
// item (typed server, session, project or file server, source), the VeyraSource made
// for it, the clip's file path and source identifier, and a station of its own on which
// it tells the host that the item changed or disappeared.
//
// Seven parts, in this order: Hulm::IMediaInfo (the identity), Hulm::IMediaFile,
// Hulm::IMediaMetaData, Hulm::ICircularDependencyOwner, Zyl::IWeakReferenceCapable,
// IVeyraMediaInfo, Hulm::ICaptioningSourceOwner. The strong count lives in a shared
// reference broker, so callbacks may hold the media info weakly (GetWeakReference) and
// find it gone.
//
// The media info keeps the host's slots and forwards to collaborators with one job each:
//   MediaInfoLink      the clip's address, the link objects, the source object, the info lock
//   MediaInfoOpening   the opening chain, from the server's creation to the source object
//                      (link/MediaInfoOpening.cpp)
//   LinkIntegrity      circular-dependency checks and the refresh with its messages
//   LinkRecovery       the clip opened again after its link to the render server was
//                      lost (set up once the opening succeeded; MediaInfoLink::healer)
//   RenderSettings     the render settings edit, the options of a duplicate, the render quality
// The slots themselves are in mediainfo/VeyraMediaInfo.cpp (object, identity, fixed
// slots), VeyraMediaInfoProperties.cpp (media properties), VeyraMediaInfoMetadata.cpp
// (XMP, identifiers), VeyraMediaInfoLinks.cpp (link checks, duplicate, render settings),
// VeyraMediaInfoCaptions.cpp and VeyraMediaInfoAudio.cpp (conformed audio).
//
// Threading: every slot may be called from any host thread at any time. The info lock
// (recursive) guards the link references and the source object while they are written;
// readers copy a link reference under it and call the link client through the copy
// after unlocking. The file path, source identifier and remote-asset request are
// written only while the object is created and opened, before it is shared.
#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "Hulm/ICaptioningSource.h"
#include "Hulm/ICaptioningSourceOwner.h"
#include "Hulm/ICircularDependencyOwner.h"
#include "Hulm/IMediaFile.h"
#include "Hulm/IMediaInfo.h"
#include "Hulm/IMediaMetaData.h"
#include "Quor/BinaryData.h"
#include "Quor/ISource.h"
#include "VeyraMedia/IVeyraMediaInfo.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/StationUtils.h"
#include "link/MediaInfoOpening.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "mediainfo/LinkIntegrity.h"
#include "mediainfo/MediaInfoLink.h"
#include "mediainfo/RenderSettings.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "veyra/Project.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class VeyraMediaInfo : public Hulm::IMediaInfo,
                       public Hulm::IMediaFile,
                       public Hulm::IMediaMetaData,
                       public Hulm::ICircularDependencyOwner,
                       public Zyl::IWeakReferenceCapable,
                       public IVeyraMediaInfo,
                       public Hulm::ICaptioningSourceOwner {
 public:
  // ---- Creation and opening ----

  // Opens the item sourceID of the project at path. Answers 0 when the source object
  // was made; 0xa00f0003 when path is not an existing file (outInfo untouched);
  // 0xa00f0001 when the file is of no known kind (nothing sent to a server); 0xa00703e9
  // when the chain ended without a source object. Except for 0xa00f0003, outInfo holds
  // the new media info whatever the answer. Blocks the calling thread, without time
  // limit, until the chain ends. Any thread.
  static Zyl::ResultCode Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo, const nuvcore::utility::UTF16String& path,
                                const nuvcore::utility::Guid& sourceID);
  // Opens a remote asset through a Vitrel server. Answers 0 or 0xa00703e9; outInfo
  // holds the new media info in both cases. Blocks like the other form. Any thread.
  static Zyl::ResultCode Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo,
                                const veyra::UbiqaAssetRequestInfo& request);

  // A constructed media info (station registered, gate closed), for callers that open
  // it themselves through Opening() and must not wait (tests of late answers). Any thread.
  static Zyl::InterfaceRef<VeyraMediaInfo> MakeNew();
  // The opening chain (link/MediaInfoOpening.h): started once, before the media info is
  // shared; waited for from any thread.
  MediaInfoOpening& Opening() { return mOpening; }

  // The media info behind a weak reference, or empty when it is gone. Any thread.
  static Zyl::InterfaceRef<VeyraMediaInfo> Resolve(const Zyl::WeakReference& weak);

  // ---- Plain accessors for the plug-in's own code; any thread ----
  const nuvcore::utility::Guid& GetSourceID() const { return mLink.sourceID; }
  const veyra::UbiqaAssetRequestInfo& GetRemoteAssetRequest() const { return mLink.remoteAssetRequest; }
  // True when opened from a remote-asset request.
  bool IsRemoteAsset() const { return mLink.IsRemoteAsset(); }
  bool GetConformAudio() const { return mConformAudio.load(); }
  // Counted copies of the link references, taken under the info lock.
  boost::shared_ptr<veyra::Source> CopyLinkSource() { return mLink.Copy(&MediaInfoLink::linkSource); }
  boost::shared_ptr<veyra::Project> CopyLinkProject() { return mLink.Copy(&MediaInfoLink::linkProject); }
  // The strong count as it is now (tests and diagnostics).
  std::int32_t StrongCount() const { return mReferences.StrongCount(); }

  // ---- ZylUnknown, shared by all seven parts ----
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;

  // ---- Hulm::IMediaInfo ----
  bool IsValid() override;
  Zyl::InterfaceRef<Quor::ISource> GetSource(const nuvcore::utility::Guid& inMediaType) override;
  std::int32_t MediaInfoSlot7() override;
  Zyl::ResultCode MediaInfoSlot8(std::int32_t inSelector, std::int64_t& outFirst, std::int64_t& outSecond) override;
  nuvcore::utility::Guid GetImporterID() override;
  // Also Hulm::IMediaFile slot 5.
  nuvcore::utility::UTF16String GetFilePath() override;
  nuvcore::utility::UTF16String GetDisplayName() override;
  nuvcore::utility::UTF16String GetSourceInfoText() override;
  // Also Hulm::IMediaMetaData slot 25.
  nuvcore::utility::ImmutableString GetStationID() override;
  void GetContentStateData(Quor::BinaryData& outData) override;
  Zyl::ResultCode GetConformedSource(const nuvcore::utility::Guid& inMediaType, std::uint64_t inKeyValue,
                                     const Quor::BinaryData& inData, nuvmediatypes::FrameRate inSampleRate,
                                     const nuvcore::utility::UTF16String& inText,
                                     Zyl::InterfaceRef<Quor::ISource>& outSource) override;
  Zyl::ResultCode Duplicate(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo, Quor::BinaryData& ioPrefs) override;
  bool IsFromVitrelProject() override;
  bool MediaInfoSlot18() override;
  bool MediaInfoSlot19() override;
  Zyl::ResultCode EditRenderSettings(Quor::BinaryData& ioPrefs, std::int32_t inArg1, std::int32_t inArg2,
                                     Zyl::InterfaceRef<ZylUnknown> inContext) override;
  bool MediaInfoSlot21() override;
  bool MediaInfoSlot22() override;
  void MediaInfoSlot23() override;
  void MediaInfoSlot24(Quor::BinaryData& outData) override;
  nuvcore::utility::UTF16String MediaInfoSlot25() override;
  bool MediaInfoSlot26() override;
  Zyl::InterfaceRef<Hulm::IMediaInfo> GetMediaInfo() override;

  // ---- Hulm::IMediaFile ----
  nuvcore::utility::Guid GetDocumentID() override;
  nuvcore::utility::Guid GetContentIdentifier() override;
  void MediaFileSlot8() override;
  void MediaFileSlot9() override;
  Zyl::ResultCode RefreshFile(const nuvcore::utility::UTF16String& inPath) override;
  Zyl::ResultCode MediaFileSlot11() override;

  // ---- Hulm::IMediaMetaData ----
  bool MetaDataSlot5() override;
  Zyl::ResultCode MetaDataSlot6() override;
  nuvmediatypes::TickTime GetStartTime() override;
  std::int64_t MetaDataSlot8() override;
  nuvcore::utility::UTF16String MetaDataSlot9() override;
  nuvcore::utility::UTF16String MetaDataSlot10() override;
  nuvcore::utility::UTF16String MetaDataSlot11() override;
  bool IsDropFrame() override;
  bool MetaDataSlot13() override;
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
  nuvmediatypes::FieldType GetFieldType() override;
  bool MetaDataSlot16() override;
  Zyl::ResultCode MetaDataSlot17(Zyl::InterfaceRef<ZylUnknown> inFirst, Zyl::InterfaceRef<ZylUnknown> inSecond) override;
  Zyl::ResultCode MetaDataSlot18() override;
  Zyl::ResultCode MetaDataSlot19() override;
  Zyl::ResultCode ReadXMP(std::int32_t inArg1, std::int32_t inArg2, std::int32_t inArg3,
                          Quor::BinaryData& outPacket) override;
  Zyl::ResultCode MetaDataSlot21() override;
  std::vector<nuvcore::utility::UTF16String> MetaDataSlot22() override;
  bool MetaDataSlot23() override;
  Zyl::ResultCode GetContentIdentifier(nuvcore::utility::Guid& outIdentifier) override;
  bool MetaDataSlot26() override;

  // ---- Hulm::ICircularDependencyOwner (also IVeyraMediaInfo slot 12) ----
  bool HasCircularDependency(const nuvcore::utility::Guid& inItemID) override;

  // ---- Zyl::IWeakReferenceCapable ----
  Zyl::WeakReference GetWeakReference() override;

  // ---- IVeyraMediaInfo ----
  nuvmediatypes::TickTime GetTickCount() override;
  nuvmediatypes::TickTime GetWorkInPoint() override;
  nuvmediatypes::TickTime GetWorkOutPoint() override;
  bool GetUsePreviewFiles() override;
  void SetUsePreviewFiles(bool inUse) override;
  veyra::SourceInfo GetSourceInfo() override;
  bool GetMaximumRenderQuality() override;
  bool IsSourceLinked(const nuvcore::utility::Guid& inItemID) override;
  bool DoesSourceContainLink() override;
  void SetXMPTimeRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd) override;
  void SetConformAudio(bool inConform) override;

  // ---- Hulm::ICaptioningSourceOwner ----
  Zyl::InterfaceRef<Hulm::ICaptioningSource> GetCaptioningSource() override;

 private:
  friend class Zyl::BrokeredReferenceCount;

  explicit VeyraMediaInfo(const Zyl::WeakReference& references);
  ~VeyraMediaInfo() override;
  // After the opening's wait: a clip that opened gets its healer (LinkRecovery), here
  // and in its source object. Answers `opening`.
  Zyl::ResultCode Opened(Zyl::ResultCode opening);


  // Declared first so that it is destroyed last: it is the object's hold on the weak
  // count (the broker and the count are freed when the last weak reference goes).
  Zyl::BrokeredReferenceCount mReferences;
  // The info lock, the clip's address, the link objects and the source object.
  MediaInfoLink mLink;
  Zyl::StationUtils::ManagedStation mStation;
  MediaInfoOpening mOpening;
  LinkIntegrity mIntegrity;
  RenderSettings mRenderSettings;
  // Plain stores without the lock: a reader sees the old or the new value.
  std::atomic<nuvmediatypes::TickTime> mXMPStart{nuvmediatypes::kTime_Invalid};
  std::atomic<nuvmediatypes::TickTime> mXMPEnd{nuvmediatypes::kTime_Invalid};
  std::atomic<bool> mConformAudio{false};
  // Both under the info lock: set once by the first GetCaptioningSource, never cleared.
  bool mCaptionsRequested = false;
  Zyl::InterfaceRef<Hulm::ICaptioningSource> mCaptioningSource;
};

}  // namespace VeyraMedia
