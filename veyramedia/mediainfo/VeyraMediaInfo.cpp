// The media info object: construction and destruction, identity and reference
// counting, and the slots that answer fixed values.
#include "mediainfo/VeyraMediaInfo.h"

#include "Ketl/ImportableFileTypeUtils.h"
#include "VeyraMedia/ClassIDs.h"
#include "Zyl/PathUtils.h"
#include "mediainfo/LinkRecovery.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;

Zyl::InterfaceRef<VeyraMediaInfo> VeyraMediaInfo::MakeNew() {
  return Zyl::BrokeredReferenceCount::Create<VeyraMediaInfo, Hulm::IMediaInfo>();
}

Zyl::ResultCode VeyraMediaInfo::Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo, const UTF16String& path,
                                       const Guid& sourceID) {
  if (!Zyl::PathUtils::ExistsOnDisk(path)) return Zyl::kResult_FileNotFound;
  const Zyl::InterfaceRef<VeyraMediaInfo> info = MakeNew();
  // Handed out before the opening starts, so the caller holds the media info even when a later
  // step fails. The local reference keeps it alive through the blocking wait.
  outInfo = info;
  const Zyl::ResultCode started = info->mOpening.Start(path, sourceID);
  // A refused start skips both the wait and Opened, so such a clip has no healer.
  if (Zyl::Failed(started)) return started;
  return info->Opened(info->mOpening.Wait());
}

Zyl::ResultCode VeyraMediaInfo::Create(Zyl::InterfaceRef<VeyraMediaInfo>& outInfo,
                                       const veyra::UbiqaAssetRequestInfo& request) {
  const Zyl::InterfaceRef<VeyraMediaInfo> info = MakeNew();
  outInfo = info;
  // There is no path to check for a remote asset and no early return; the result comes from Wait
  // alone.
  info->mOpening.Start(request);
  return info->Opened(info->mOpening.Wait());
}

Zyl::ResultCode VeyraMediaInfo::Opened(Zyl::ResultCode opening) {
  // Without a healer, CallHealing gives up after the first failed call instead of opening the clip
  // again.
  if (Zyl::Failed(opening)) return opening;
  // Before the media info is shared: the clip heals from here on.
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  // Needs the finished opening, because the recovery copies the address and the link source when
  // it is created. It gets only a weak reference to this object: mLink owns the healer, so a
  // strong one would form a cycle and the media info would never be destroyed.
  mLink.healer = LinkRecovery::Create(mLink, mReferences.GetWeakReference(), mStation);
  // The source object shares ownership of the healer, so healing still works for a source that the
  // host keeps longer than the media info.
  mLink.SourceObjectOrThrow()->SetLinkHealer(mLink.healer);
  return opening;
}

Zyl::InterfaceRef<VeyraMediaInfo> VeyraMediaInfo::Resolve(const Zyl::WeakReference& weak) {
  // Relies on the kVeyraMediaInfoClassID branch of QueryInterfaceNoAddRef to get from the weak
  // reference to the concrete class.
  return Zyl::BrokeredReferenceCount::Resolve<VeyraMediaInfo>(weak, kVeyraMediaInfoClassID);
}

// The collaborators keep references to mLink, mReferences and mStation, so those three must stay
// declared before them: members are built in declaration order and destroyed in reverse. mOpening
// receives the identity part while this object is still under construction and must not call
// through it yet.
VeyraMediaInfo::VeyraMediaInfo(const Zyl::WeakReference& references)
    : mReferences(references),
      mOpening(mLink, *static_cast<Hulm::IMediaInfo*>(this), mReferences),
      mIntegrity(mLink, mReferences, mStation),
      mRenderSettings(mLink) {}

// Runs before any member is destroyed, so the link objects go while the station and the
// collaborators still exist. The typed server and the healer are not released here; they go with
// mLink itself.
VeyraMediaInfo::~VeyraMediaInfo() { mLink.ReleaseLinkObjects(); }

std::int32_t VeyraMediaInfo::AddRef() { return mReferences.AddRef(); }

std::int32_t VeyraMediaInfo::Release() { return mReferences.Release(); }

Zyl::WeakReference VeyraMediaInfo::GetWeakReference() { return mReferences.GetWeakReference(); }

// Each part of the object has its own address, so every branch casts to the exact interface before
// the pointer becomes a void*; returning plain `this` would give callers the wrong part. An
// unknown identifier sets *out to null and answers kResult_NoInterface.
Zyl::ResultCode VeyraMediaInfo::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (out == nullptr) return Zyl::kResult_Failure;
  void* part = nullptr;
  if (iid == Hulm::IMediaInfo::kIID) {
    part = static_cast<Hulm::IMediaInfo*>(this);
  } else if (iid == Hulm::IMediaFile::kIID) {
    part = static_cast<Hulm::IMediaFile*>(this);
  } else if (iid == Hulm::IMediaMetaData::kIID) {
    part = static_cast<Hulm::IMediaMetaData*>(this);
  } else if (iid == Hulm::ICircularDependencyOwner::kIID) {
    part = static_cast<Hulm::ICircularDependencyOwner*>(this);
  } else if (iid == Zyl::IWeakReferenceCapable::kIID) {
    part = static_cast<Zyl::IWeakReferenceCapable*>(this);
  } else if (iid == IVeyraMediaInfo::kIID) {
    part = static_cast<IVeyraMediaInfo*>(this);
  } else if (iid == Hulm::ICaptioningSourceOwner::kIID) {
    part = static_cast<Hulm::ICaptioningSourceOwner*>(this);
  } else if (iid == kVeyraMediaInfoClassID) {
    // The identity part starts the object, so weak callbacks read it as the concrete class.
    part = static_cast<Hulm::IMediaInfo*>(this);
  } else if (iid == ZylUnknown::kIID) {
    // Whichever part is asked, the answer is the IMediaInfo part, so two references can be
    // compared to tell whether they are the same object.
    part = static_cast<Hulm::IMediaInfo*>(this);
  }
  *out = part;
  return part != nullptr ? Zyl::kResult_Success : Zyl::kResult_NoInterface;
}

Zyl::ResultCode VeyraMediaInfo::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const Zyl::ResultCode code = QueryInterfaceNoAddRef(iid, out);
  // Counted only on success; a failed query leaves the caller nothing to release.
  if (Zyl::Succeeded(code)) AddRef();
  return code;
}

// ---- Hulm::IMediaInfo ----

bool VeyraMediaInfo::IsValid() { return static_cast<bool>(mLink.sourceObject); }

std::int32_t VeyraMediaInfo::MediaInfoSlot7() { return 1; }

Zyl::ResultCode VeyraMediaInfo::MediaInfoSlot8(std::int32_t, std::int64_t& outFirst, std::int64_t& outSecond) {
  outFirst = 0;
  outSecond = 0;
  return Zyl::kResult_Success;
}

// The same identifier selects the concrete class in QueryInterfaceNoAddRef and Resolve, so
// changing it affects those too.
Guid VeyraMediaInfo::GetImporterID() { return kVeyraMediaInfoClassID; }

nuvcore::utility::ImmutableString VeyraMediaInfo::GetStationID() { return mStation.GetStationID(); }

// Judged from the path alone, so it needs no server and also answers while the link is lost.
bool VeyraMediaInfo::IsFromVitrelProject() { return Ketl::ImportableFileTypeUtils::IsVitrelProject(mLink.filePath); }

bool VeyraMediaInfo::MediaInfoSlot18() { return false; }

bool VeyraMediaInfo::MediaInfoSlot19() { return false; }

bool VeyraMediaInfo::MediaInfoSlot21() { return false; }

bool VeyraMediaInfo::MediaInfoSlot22() { return true; }

void VeyraMediaInfo::MediaInfoSlot23() {}

void VeyraMediaInfo::MediaInfoSlot24(Quor::BinaryData& outData) { GetContentStateData(outData); }

UTF16String VeyraMediaInfo::MediaInfoSlot25() { return {}; }

bool VeyraMediaInfo::MediaInfoSlot26() { return true; }

Zyl::InterfaceRef<Hulm::IMediaInfo> VeyraMediaInfo::GetMediaInfo() {
  return Zyl::InterfaceRef<Hulm::IMediaInfo>(static_cast<Hulm::IMediaInfo*>(this));
}

// ---- Hulm::IMediaFile ----

void VeyraMediaInfo::MediaFileSlot8() { MediaFileSlot9(); }

// MediaFileSlot8 forwards here, so work added to this slot would run for both.
void VeyraMediaInfo::MediaFileSlot9() {}

Zyl::ResultCode VeyraMediaInfo::MediaFileSlot11() { return Zyl::kResult_Failure; }

// ---- Hulm::IMediaMetaData ----

bool VeyraMediaInfo::MetaDataSlot5() { return false; }

Zyl::ResultCode VeyraMediaInfo::MetaDataSlot6() { return Zyl::kResult_NotSupported; }

std::int64_t VeyraMediaInfo::MetaDataSlot8() { return 0; }

UTF16String VeyraMediaInfo::MetaDataSlot9() { return {}; }

UTF16String VeyraMediaInfo::MetaDataSlot10() { return {}; }

UTF16String VeyraMediaInfo::MetaDataSlot11() { return {}; }

bool VeyraMediaInfo::MetaDataSlot13() { return false; }

bool VeyraMediaInfo::MetaDataSlot16() { return false; }

Zyl::ResultCode VeyraMediaInfo::MetaDataSlot17(Zyl::InterfaceRef<ZylUnknown> inFirst,
                                               Zyl::InterfaceRef<ZylUnknown> inSecond) {
  // Both references arrived by value; resetting them drops only this call's own holds.
  inFirst.Reset();
  inSecond.Reset();
  return Zyl::kResult_NotSupported;
}

Zyl::ResultCode VeyraMediaInfo::MetaDataSlot18() { return Zyl::kResult_NotSupported; }

Zyl::ResultCode VeyraMediaInfo::MetaDataSlot19() { return Zyl::kResult_NotSupported; }

Zyl::ResultCode VeyraMediaInfo::MetaDataSlot21() { return Zyl::kResult_NotSupported; }

std::vector<UTF16String> VeyraMediaInfo::MetaDataSlot22() { return {}; }

bool VeyraMediaInfo::MetaDataSlot23() { return false; }

bool VeyraMediaInfo::MetaDataSlot26() { return false; }

// ---- IVeyraMediaInfo ----

void VeyraMediaInfo::SetXMPTimeRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd) {
  // Stored as given, without checking that the start precedes the end. Until the first call both
  // ends read kTime_Invalid.
  mXMPStart.store(inStart);
  mXMPEnd.store(inEnd);
}

// Only sets the flag that GetConformAudio reads; neither the link nor the source object is touched
// here.
void VeyraMediaInfo::SetConformAudio(bool inConform) { mConformAudio.store(inConform); }

}  // namespace VeyraMedia
