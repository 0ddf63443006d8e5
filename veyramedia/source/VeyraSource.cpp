/*
 * Presents one link source to the host through its source, video, audio, still-range and segment
 * interfaces. Simple queries are forwarded to a copy of the current link source, while sound and
 * sequence data go to collaborators that share the lock of mLink. The link source changes in two
 * ways, by ReplaceLinkSource or by healing, which ends in OnLinkHealed; both mark the sequence
 * data stale and reset the sound under that lock. Clips named by segments become further
 * VeyraSource objects over the link source that was asked.
 */
#include "source/VeyraSource.h"

#include <cmath>
#include <utility>

#include "nuvcore/config/Error.h"

namespace VeyraMedia {

namespace {

// The four-character code VYRM, the same code the media module reports.
constexpr std::uint32_t kVeyraFourCC = 0x5659524D;

// floor(component x 255 + 0.5) in single precision; the low 8 bits of that integer.
std::uint32_t ColorComponentByte(float component) {
  // Adding 0.5 before the floor rounds to the nearest integer: 0.5 gives 128 and 1.0 gives 255.
  // Nothing is clamped: 2.0 gives 510, whose low byte is 254, and -1.0 gives -255, whose low byte
  // is 1.
  const float scaled = std::floor(component * 255.0f + 0.5f);
  // Out of the range of a 64-bit integer a float is a multiple of 2^38: low byte 0.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4.0e18f) return 0;
  // The step through a signed 64-bit integer keeps negative values defined, because converting a
  // negative float straight to an unsigned type is undefined. The guard above keeps the value well
  // below the 2^63 limit, about 9.22e18.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)) & 0xFFu;
}

// a + b with the wrap of 32-bit two's complement, without signed overflow.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  // Unsigned addition wraps by definition: 2147483647 + 1 becomes 0x80000000, which converts back
  // to -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

Zyl::ResultCode VeyraSource::CreateSource(Zyl::InterfaceRef<VeyraSource>& outSource,
                                          boost::shared_ptr<veyra::Source> linkSource, std::uint32_t clipID) {
  // An empty link source is a contract violation and not a result code, so the only code returned
  // here is success. The check has to come before the move below, which empties the pointer.
  NUV_REQUIRE(linkSource != nullptr, "VeyraMedia::VeyraSource::CreateSource");
  outSource = Zyl::BrokeredReferenceCount::Create<VeyraSource, Quor::ISource>(std::move(linkSource), clipID);
  return Zyl::kResult_Success;
}

// Members are initialised in the order of their declaration, not of this list. mLink must be
// declared before mAudio and mSequence, and mReferences before mSequence, because these are handed
// references to them.
VeyraSource::VeyraSource(const Zyl::WeakReference& references, boost::shared_ptr<veyra::Source> linkSource,
                         std::uint32_t clipID)
    : mReferences(references), mLink(std::move(linkSource)), mClipID(clipID),
      mAudio(mLink),
      mSequence(mLink, mReferences),
      mSubClips([this](const boost::shared_ptr<veyra::Source>& source, std::uint32_t clip) { return MakeSubClip(source, clip); }) {
  // The callback is stored in mLink, a member of this object, so a plain this is enough. A counted
  // reference here would make the source keep itself alive.
  mLink.SetOnHealed([this] { OnLinkHealed(); });
}

// The sub-clip is a full VeyraSource with a SourceLink of its own, so it starts without a healer
// and has to be given this source's one to recover from a lost link.
Zyl::InterfaceRef<Hulm::IVideoSource> VeyraSource::MakeSubClip(const boost::shared_ptr<veyra::Source>& linkSource,
                                                              std::uint32_t clipID) {
  Zyl::InterfaceRef<VeyraSource> subClip;
  if (Zyl::Failed(CreateSource(subClip, linkSource, clipID)) || !subClip) return {};
  // Not shared yet: its healer is set before anything can call it.
  subClip->SetLinkHealer(mLink.Healer());
  return subClip.Query<Hulm::IVideoSource>();
}

// Members go in reverse declaration order, the sub-clip streams first. Nothing is
// cancelled: every frame render in flight holds a counted reference, so none is
// outstanding here.
VeyraSource::~VeyraSource() = default;

std::int32_t VeyraSource::AddRef() { return mReferences.AddRef(); }

std::int32_t VeyraSource::Release() { return mReferences.Release(); }

Zyl::ResultCode VeyraSource::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  // The count goes up only after a successful lookup, so a failed query leaves the caller nothing
  // to release.
  const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

// No entry for Zyl::IWeakReferenceCapable: that part is reached through the object only.
Zyl::ResultCode VeyraSource::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (out == nullptr) return Zyl::kResult_Failure;
  // Each branch casts to the interface before storing, because with several base classes every
  // interface can have its own address inside the object and void* loses the type. ZylUnknown is
  // answered through ISource, so that each query for it yields the same pointer and identity can
  // be compared. A query by kVeyraSourceClassID also yields the ISource address, and a caller that
  // wants the class must cast from that base.
  if (iid == Quor::ISource::kIID || iid == kVeyraSourceClassID || iid == ZylUnknown::kIID)
    *out = static_cast<Quor::ISource*>(this);
  else if (iid == Hulm::IVideoSource::kIID)
    *out = static_cast<Hulm::IVideoSource*>(this);
  else if (iid == Hulm::IAsyncVideoSource::kIID)
    *out = static_cast<Hulm::IAsyncVideoSource*>(this);
  else if (iid == Velm::IAudioSource::kIID)
    *out = static_cast<Velm::IAudioSource*>(this);
  else if (iid == Velm::ISequentialAudioSource::kIID)
    *out = static_cast<Velm::ISequentialAudioSource*>(this);
  else if (iid == Velm::ICheckedAudioSource::kIID)
    *out = static_cast<Velm::ICheckedAudioSource*>(this);
  else if (iid == Quor::IRenderableExtendedStillInfo::kIID)
    *out = static_cast<Quor::IRenderableExtendedStillInfo*>(this);
  else if (iid == Quor::ISmartRenderSegmentInfo::kIID)
    *out = static_cast<Quor::ISmartRenderSegmentInfo*>(this);
  else {
    *out = nullptr;
    // The pointer was set to null first, so a caller that overlooks this code does not go on with
    // a stale one.
    return Zyl::kResult_NoInterface;
  }
  return Zyl::kResult_Success;
}

Zyl::WeakReference VeyraSource::GetWeakReference() { return mReferences.GetWeakReference(); }

// Quor::ISource

nuvmediatypes::TickTime VeyraSource::GetDuration() {
  return nuvmediatypes::RatioTimeToTime(CopyLinkSource()->GetDuration());
}

Quor::OpaqueValue4 VeyraSource::SourceSlot6() { return {}; }

Zyl::InterfaceRef<Quor::ISource> VeyraSource::SourceSlot7() {
  return Zyl::InterfaceRef<Quor::ISource>(static_cast<Quor::ISource*>(this));
}

// Hulm::IVideoSource: forwarding queries

nuvmediatypes::FrameRate VeyraSource::GetFrameRate() { return CopyLinkSource()->GetFrameRate(); }

nuvmediatypes::FrameRect VeyraSource::GetFrameRect() {
  const nuvcore::geom::RectT<std::int32_t> size = CopyLinkSource()->GetFrameSize();
  // The last two values are origin plus size: x = 10 and width = 1920 give 10 and 1930. A sum past
  // the 32-bit limit wraps and is not undefined behaviour.
  return {size.x, size.y, WrappingAdd(size.x, size.width), WrappingAdd(size.y, size.height)};
}

nuvmediatypes::PixelAspectRatio VeyraSource::GetPixelAspectRatio() {
  return CopyLinkSource()->GetPixelAspectRatio();
}

nuvmediatypes::FieldType VeyraSource::GetFieldType() { return CopyLinkSource()->GetFieldType(); }

nuvmediatypes::FieldType VeyraSource::GetNativeFieldType() { return CopyLinkSource()->GetNativeFieldType(); }

std::uint32_t VeyraSource::GetAlphaMatteColor() {
  // One copy serves all three reads, so a link source replaced in between cannot mix the
  // components of two colours.
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  const std::uint32_t blue = ColorComponentByte(source->GetAlphaMatteColorB());
  const std::uint32_t green = ColorComponentByte(source->GetAlphaMatteColorG());
  const std::uint32_t red = ColorComponentByte(source->GetAlphaMatteColorR());
  // Blue lies in bits 16 to 23, green in bits 8 to 15, red in the lowest byte, and the top byte
  // stays 0. Blue 1.0, green 0.5 and red 0.0 give 0xFF8000.
  return (blue << 16) | (green << 8) | red;
}

void VeyraSource::GetNativePixelFormats(nuvmediatypes::PixelFormatVector& outFormats) {
  // The assignment replaces what the caller's vector held, unlike GetExtendedStillRanges, which
  // appends.
  outFormats = CopyLinkSource()->GetNativePixelFormats();
}

// Hulm::IVideoSource: fixed answers

std::int32_t VeyraSource::VideoSlot7() { return 1; }
Quor::OpaqueValue16 VeyraSource::VideoSlot8() { return {}; }
bool VeyraSource::VideoSlot10() { return false; }
bool VeyraSource::VideoSlot13() { return false; }
std::int32_t VeyraSource::VideoSlot14() { return 1; }
bool VeyraSource::VideoSlot15() { return false; }
// Asks VideoSlot14 through the interface and does not repeat its constant, so a change there
// carries over. With the present answer of 1 this is false.
bool VeyraSource::VideoSlot16() { return static_cast<Hulm::IVideoSource*>(this)->VideoSlot14() == 3; }
bool VeyraSource::VideoSlot18() { return false; }
void VeyraSource::VideoSlot20() {}
bool VeyraSource::VideoSlot21() { return false; }
std::uint32_t VeyraSource::VideoSlot22() { return kVeyraFourCC; }
nuvcore::utility::UTF16String VeyraSource::VideoSlot23() { return {}; }
bool VeyraSource::VideoSlot24() { return false; }

Zyl::ResultCode VeyraSource::VideoSlot25(nuvmediatypes::TickTime, const Hulm::RenderParameters*, const Quor::BinaryData&,
                                         std::int32_t, Zyl::InterfaceRef<ZylUnknown> inContext) {
  // The context comes by value and is let go here, before the call returns; a parameter may
  // otherwise live until the end of the caller's full expression.
  inContext.Reset();
  return Zyl::kResult_NotSupported;
}

bool VeyraSource::VideoSlot26() { return false; }

Zyl::ResultCode VeyraSource::VideoSlot27(nuvmediatypes::TickTime, const Hulm::RenderParameters*, const Quor::BinaryData&,
                                         std::int32_t, Zyl::InterfaceRef<ZylUnknown> inContext) {
  inContext.Reset();
  return Zyl::kResult_NotSupported;
}

Zyl::ResultCode VeyraSource::VideoSlot28(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                         const Quor::BinaryData& inPrefs,
                                         Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) {
  // Takes the GetFrame path with the flag fixed to false, so frames and error codes are those of
  // GetFrame.
  return static_cast<Hulm::IVideoSource*>(this)->GetFrame(inTime, inParameters, inPrefs, false, outFrame);
}

bool VeyraSource::VideoSlot30() { return false; }
bool VeyraSource::VideoSlot31() { return false; }
std::int32_t VeyraSource::VideoSlot32() { return 0; }
nuvmediatypes::TickTime VeyraSource::VideoSlot33() { return nuvmediatypes::kTime_Zero; }
bool VeyraSource::VideoSlot34() { return true; }

nuvcore::utility::Guid VeyraSource::VideoSlot36(nuvmediatypes::TickTime inTime,
                                                const Hulm::RenderParameters* inParameters,
                                                const Quor::BinaryData& inPrefs) {
  // Forwarded so that both calls name the same frame alike for equal arguments.
  return static_cast<Hulm::IVideoSource*>(this)->GetIdentifierForSourceVideo(inTime, inParameters, inPrefs);
}

Quor::OpaqueValue16 VeyraSource::VideoSlot38() { return {}; }
bool VeyraSource::VideoSlot40() { return false; }
void VeyraSource::VideoSlot41() {}
bool VeyraSource::VideoSlot42() { return false; }

Quor::OpaqueValue16 VeyraSource::VideoSlot43(bool& outFlag) {
  // Written on every call, so the caller does not read an unset flag.
  outFlag = false;
  return {};
}

// Hulm::IAsyncVideoSource: fixed answers and forwards

bool VeyraSource::AsyncSlot5() { return true; }

Zyl::ResultCode VeyraSource::AsyncSlot6(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                        const Quor::BinaryData& inPrefs) {
  // This is an ordinary StartFrameRender request, so CancelFrameRender and AsyncSlot8 address it
  // in the same way, by time, parameters and preferences.
  return static_cast<Hulm::IAsyncVideoSource*>(this)->StartFrameRender(inTime, inParameters, inPrefs);
}

void VeyraSource::AsyncSlot8(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                             const Quor::BinaryData& inPrefs) {
  static_cast<Hulm::IAsyncVideoSource*>(this)->CancelFrameRender(inTime, inParameters, inPrefs);
}

// Velm::IAudioSource, Velm::ISequentialAudioSource, Velm::ICheckedAudioSource

nuvmediatypes::FrameRate VeyraSource::GetSampleRate() { return mAudio.SampleRate(); }
std::int32_t VeyraSource::GetChannelType() { return mAudio.ChannelType(); }
std::uint32_t VeyraSource::GetNumChannels() { return mAudio.ChannelCount(); }
nuvmediatypes::AudioChannelLayout VeyraSource::GetChannelLayout() { return mAudio.ChannelLayout(); }
std::int32_t VeyraSource::GetFixedTypeCode() { return 6; }
ZylUnknown* VeyraSource::GetOptionalInterface() { return nullptr; }

Zyl::ResultCode VeyraSource::ReadAtPosition(void*, Velm::AudioBuffer& ioBuffer, nuvmediatypes::TickTime inPosition) {
  // The host takes the buffer as read whatever happened; ReadAtPositionChecked tells.
  mAudio.ReadAt(ioBuffer, inPosition, false);
  return Zyl::kResult_Success;
}

bool VeyraSource::GetSequentialFlagA() { return false; }
bool VeyraSource::GetSequentialFlagB() { return false; }

Zyl::ResultCode VeyraSource::ReadNext(void*, Velm::AudioBuffer& ioBuffer, bool inRestart) {
  // No position arrives here: mAudio keeps it between calls, and the caller can only ask for a
  // restart.
  return mAudio.ReadNext(ioBuffer, inRestart);
}

Zyl::ResultCode VeyraSource::ReadAtPositionChecked(void*, Velm::AudioBuffer& ioBuffer,
                                                   nuvmediatypes::TickTime inPosition) {
  // Passes true where ReadAtPosition passes false, and hands the result on where that one drops
  // it.
  return mAudio.ReadAt(ioBuffer, inPosition, true);
}

bool VeyraSource::IsAudioUsable() { return mAudio.IsUsable(); }

// Quor::IRenderableExtendedStillInfo, Quor::ISmartRenderSegmentInfo

Zyl::ResultCode VeyraSource::GetExtendedStillRange(nuvmediatypes::TickTime inTime, Quor::StillRange& outRange) {
  outRange = mSequence.StillRangeAt(inTime);
  // Success also where nothing is still. The answer is then a range whose two ends are both
  // inTime, so the host has to look at the range and not at the code.
  return Zyl::kResult_Success;
}

void VeyraSource::GetExtendedStillRanges(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                                         Quor::StillRangeVector& ioRanges) {
  mSequence.AppendStillRanges(inStart, inEnd, ioRanges);
}

void VeyraSource::DetermineSmartRenderSegmentsInRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                                                      nuvmediatypes::PixelFormat inPixelFormat, bool inFlag,
                                                      Quor::SmartRenderSegmentMap& ioSegments) {
  // Assign gets the link source that was asked, not the current one. If the link source were
  // replaced between the two calls, clip identifiers from one sequence would otherwise get streams
  // over another. An empty answer means that no request was sent, and the map keeps the
  // identifiers the host put in.
  if (const auto asked = mSequence.AskSegments(inStart, inEnd, inPixelFormat, inFlag, ioSegments))
    mSubClips.Assign(asked, ioSegments);
}

// Operations of the media info

bool VeyraSource::GetUsePreviewFiles() {
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  return mLink.UsePreviewFilesLocked();
}

void VeyraSource::SetUsePreviewFiles(bool usePreviewFiles) {
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  // The flag and the stale mark change under one hold of the lock, so no thread sees the new flag
  // with timeline data still counted as current. Setting the same value again causes no new fetch,
  // and the still ranges are kept because only the timeline request carries the flag.
  if (mLink.SetUsePreviewFilesLocked(usePreviewFiles)) mSequence.MarkTimelineStaleLocked();
}

void VeyraSource::ReplaceLinkSource(boost::shared_ptr<veyra::Source> linkSource) {
  NUV_REQUIRE(linkSource != nullptr, "VeyraMedia::VeyraSource::ReplaceLinkSource");
  // Declared before the lock so that the old source is let go after the lock is released.
  boost::shared_ptr<veyra::Source> previous;
  // Also declared before the lock. Locals are destroyed in reverse order, so the lock is released
  // first, then the old sound goes, and the old link source last.
  AudioStream::Released sound;
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  // Exchange, stale marks and sound change in one hold of the lock, so no other thread finds the
  // new link source beside data of the old one. A sequence reply still on its way from the old
  // source is dropped by its fetch generation.
  previous = mLink.ExchangeLocked(std::move(linkSource));
  mSequence.MarkAllStaleLocked();
  // The sound goes on where it stood, in the new content, from the next read on.
  sound = mAudio.LinkReplacedLocked(true);
}

// Belongs before the source is shared, because SetHealer writes the pointer without taking the
// lock.
void VeyraSource::SetLinkHealer(std::shared_ptr<LinkHealer> healer) { mLink.SetHealer(std::move(healer)); }

void VeyraSource::TakeHealedLinkSource(const boost::shared_ptr<veyra::Source>& healed) { mLink.TakeHealed(healed); }

// Called by TakeHealed once its own lock is released. The link source is therefore read again
// under the lock: if another replacement came in between, the newest one decides which renderers
// stay.
void VeyraSource::OnLinkHealed() {
  boost::shared_ptr<veyra::Source> healed;
  AudioStream::Released lostSound;
  {
    nuvcore::threads::ScopedLock lock(mLink.Mutex());
    healed = mLink.GetLocked();
    mSequence.MarkAllStaleLocked();
    lostSound = mAudio.LinkReplacedLocked(false);
  }
  // Runs after the inner block, so the source lock taken there is free again while renderers are
  // dropped. lostSound, declared outside the block, is also let go without it.
  mFrameRenders.DropRenderersNotOf(healed);
}

nuvcore::utility::UTF16String VeyraSource::GetLinkSourceName() { return CopyLinkSource()->GetName(); }

bool VeyraSource::IsLinkConnected() { return CopyLinkSource()->IsConnected(); }

}  // namespace VeyraMedia
