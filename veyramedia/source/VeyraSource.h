#pragma once
// VeyraSource: what the host pulls pictures and sound from for one linked clip. The
// media info makes one when its opening chain has found the clip's veyra::Source and
// hands it out as its Quor::ISource; a sub-clip source of an editor sequence differs
// only in its clip identifier.
//
// The object has nine interface parts; the Quor::ISource part is its identity (first
// base, so it sits at the object's start) and every part's reference-counting slots act
// on the whole object. The strong count lives in a shared Zyl::ReferenceBroker so that
// callbacks can hold the source by weak reference (GetWeakReference, then
// Zyl::BrokeredReferenceCount::Resolve<VeyraSource>(weak, kVeyraSourceClassID)).
//
// The source keeps the host's slots and forwards to collaborators with one job each:
//   SourceLink     the link source, the use-preview-files flag and the source lock
//   FrameRenders   the frame renders in flight and the video renderers
//   AudioStream    IAudioSource, ISequentialAudioSource and ICheckedAudioSource reads
//   SequenceData   still ranges, timeline pixel formats and segments from the editor
//   SubClipStreams the generated streams of the clips that segments name
// Where the rest lives:
//   VeyraSource.cpp             creation, identity, fixed slots, forwarding queries
//   VeyraSourceIdentifiers.cpp  content state and frame identifier
//   VeyraSourceAdjust.cpp       AdjustRenderParameters
//   VeyraSourceFrames.cpp       GetFrame and the asynchronous frame slots
//
// Locks, in the order they may be taken (a later one is never held while an earlier
// one is taken); none is held while waiting for the link client:
//   1. audio read lock   serializes audio reads at a position (AudioStream).
//   2. source lock       (recursive, SourceLink) the link source, the use-preview-files
//                        flag, the audio stream state and the editor's still ranges and
//                        timeline data with their fetch gates. The link source's plain
//                        getters and the host's project-type test are called under it.
// Leaf locks, each taken with no lock of the source held and none taken under them but
// the host registry named:
//   - frame renders lock (FrameRenders): the pending renders and the renderer cache;
//     the shared frame cache is looked up under it.
//   - sub-clip streams lock (SubClipStreams): the clip streams, over a whole Assign; the
//     host's stream factory and callback instance map are called under it.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Hulm/IAsyncVideoSource.h"
#include "Hulm/IVideoSource.h"
#include "Hulm/RenderParameters.h"
#include "Quor/BinaryData.h"
#include "Quor/IRenderableExtendedStillInfo.h"
#include "Quor/ISmartRenderSegmentInfo.h"
#include "Quor/ISource.h"
#include "Quor/IVideoFrame.h"
#include "Velm/AudioBuffer.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Velm/ISequentialAudioSource.h"
#include "VeyraMedia/ClassIDs.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "Zyl/InterfaceRef.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"
#include "source/AudioStream.h"
#include "source/FrameRenders.h"
#include "source/LinkHealer.h"
#include "source/SequenceData.h"
#include "source/SourceLink.h"
#include "source/SubClipStreams.h"
#include "veyra/Source.h"
#include "veyra/VideoRenderer.h"
#include "xlane/BinaryReference.h"

namespace VeyraMedia {

class VeyraSource final : public Quor::ISource,
                          public Hulm::IVideoSource,
                          public Hulm::IAsyncVideoSource,
                          public Velm::IAudioSource,
                          public Velm::ISequentialAudioSource,
                          public Velm::ICheckedAudioSource,
                          public Quor::IRenderableExtendedStillInfo,
                          public Quor::ISmartRenderSegmentInfo,
                          public Zyl::IWeakReferenceCapable {
 public:

  // Makes a source over linkSource (clip identifier 0 for the clip itself) and puts it
  // into outSource with a strong count of 1, releasing what outSource held. An empty
  // link source is an input contract violation (nuvcore::config::Error). Answers 0.
  // Any thread.
  static Zyl::ResultCode CreateSource(Zyl::InterfaceRef<VeyraSource>& outSource,
                                      boost::shared_ptr<veyra::Source> linkSource, std::uint32_t clipID);

  // ZylUnknown, shared by all nine parts. Any thread.
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;

  // Quor::ISource. Any thread.
  nuvmediatypes::TickTime GetDuration() override;
  Quor::OpaqueValue4 SourceSlot6() override;
  Zyl::InterfaceRef<Quor::ISource> SourceSlot7() override;

  // Hulm::IVideoSource. Any thread; the property queries ask the link source every time.
  nuvmediatypes::FrameRate GetFrameRate() override;
  nuvmediatypes::FrameRect GetFrameRect() override;
  std::int32_t VideoSlot7() override;
  Quor::OpaqueValue16 VideoSlot8() override;
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
  bool VideoSlot10() override;
  nuvmediatypes::FieldType GetFieldType() override;
  nuvmediatypes::FieldType GetNativeFieldType() override;
  bool VideoSlot13() override;
  std::int32_t VideoSlot14() override;
  bool VideoSlot15() override;
  bool VideoSlot16() override;
  std::uint32_t GetAlphaMatteColor() override;
  bool VideoSlot18() override;
  void GetNativePixelFormats(nuvmediatypes::PixelFormatVector& outFormats) override;
  void VideoSlot20() override;
  bool VideoSlot21() override;
  std::uint32_t VideoSlot22() override;
  nuvcore::utility::UTF16String VideoSlot23() override;
  bool VideoSlot24() override;
  Zyl::ResultCode VideoSlot25(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                              const Quor::BinaryData& inPrefs, std::int32_t inFlags,
                              Zyl::InterfaceRef<ZylUnknown> inContext) override;
  bool VideoSlot26() override;
  Zyl::ResultCode VideoSlot27(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                              const Quor::BinaryData& inPrefs, std::int32_t inFlags,
                              Zyl::InterfaceRef<ZylUnknown> inContext) override;
  Zyl::ResultCode VideoSlot28(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                              const Quor::BinaryData& inPrefs, Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) override;
  // Frame rendering; may block unless inCacheOnly.
  Zyl::ResultCode GetFrame(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                           const Quor::BinaryData& inPrefs, bool inCacheOnly,
                           Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) override;
  bool VideoSlot30() override;
  bool VideoSlot31() override;
  std::int32_t VideoSlot32() override;
  nuvmediatypes::TickTime VideoSlot33() override;
  bool VideoSlot34() override;
  // Rewrites the record to the frame this source renders for it: native shape and
  // aspect ratio, scaled down (never up) to the request, a usable field type and pixel
  // format. Answers 0. Any thread; may block while the timeline data is fetched.
  Zyl::ResultCode AdjustRenderParameters(nuvmediatypes::TickTime inTime, Hulm::RenderParameters* ioParameters) override;
  nuvcore::utility::Guid VideoSlot36(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                     const Quor::BinaryData& inPrefs) override;
  // The frame identifier: a hash of the time, the record's 40 bytes, the content state and
  // the preferences handle's own 16 bytes. Any thread; takes no lock of its own.
  nuvcore::utility::Guid GetIdentifierForSourceVideo(nuvmediatypes::TickTime inTime,
                                                     const Hulm::RenderParameters* inParameters,
                                                     const Quor::BinaryData& inPrefs) override;
  Quor::OpaqueValue16 VideoSlot38() override;
  // The link source's content state; for a sub-clip source, mixed with its clip identifier.
  nuvcore::utility::Guid GetContentState() override;
  bool VideoSlot40() override;
  void VideoSlot41() override;
  bool VideoSlot42() override;
  Quor::OpaqueValue16 VideoSlot43(bool& outFlag) override;

  // Hulm::IAsyncVideoSource. Any thread; none of them waits for a render.
  bool AsyncSlot5() override;
  Zyl::ResultCode AsyncSlot6(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                             const Quor::BinaryData& inPrefs) override;
  Zyl::ResultCode StartFrameRender(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                                   const Quor::BinaryData& inPrefs) override;
  void AsyncSlot8(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                  const Quor::BinaryData& inPrefs) override;
  void CancelFrameRender(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                         const Quor::BinaryData& inPrefs) override;
  bool IsFrameRenderPending(nuvmediatypes::TickTime inTime, const Hulm::RenderParameters* inParameters,
                            std::int32_t inReserved, const Quor::BinaryData& inPrefs) override;

  // Velm::IAudioSource. Any thread; the format queries ask the link source every time.
  nuvmediatypes::FrameRate GetSampleRate() override;
  std::int32_t GetChannelType() override;
  std::uint32_t GetNumChannels() override;
  nuvmediatypes::AudioChannelLayout GetChannelLayout() override;
  std::int32_t GetFixedTypeCode() override;
  Zyl::ResultCode ReadAtPosition(void* inOpaque, Velm::AudioBuffer& ioBuffer,
                                 nuvmediatypes::TickTime inPosition) override;
  ZylUnknown* GetOptionalInterface() override;

  // Velm::ISequentialAudioSource. Any thread.
  bool GetSequentialFlagA() override;
  bool GetSequentialFlagB() override;
  Zyl::ResultCode ReadNext(void* inOpaque, Velm::AudioBuffer& ioBuffer, bool inRestart) override;

  // Velm::ICheckedAudioSource. Any thread. The read is ReadAtPosition's (same lock, same
  // stream, same last block) with its true result, and it tries a lost stream again;
  // usable audio is tested afresh.
  Zyl::ResultCode ReadAtPositionChecked(void* inOpaque, Velm::AudioBuffer& ioBuffer,
                                        nuvmediatypes::TickTime inPosition) override;
  bool IsAudioUsable() override;

  // Quor::IRenderableExtendedStillInfo. Any thread; may block while the ranges are fetched.
  Zyl::ResultCode GetExtendedStillRange(nuvmediatypes::TickTime inTime, Quor::StillRange& outRange) override;
  void GetExtendedStillRanges(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                              Quor::StillRangeVector& ioRanges) override;

  // Quor::ISmartRenderSegmentInfo. Any thread; may block while the segments are fetched.
  void DetermineSmartRenderSegmentsInRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                                           nuvmediatypes::PixelFormat inPixelFormat, bool inFlag,
                                           Quor::SmartRenderSegmentMap& ioSegments) override;

  // Zyl::IWeakReferenceCapable (reached through the object; queries do not offer it). Any thread.
  Zyl::WeakReference GetWeakReference() override;

  // The use-preview-files flag, read under the source lock. Any thread.
  bool GetUsePreviewFiles();
  // Stores a changed flag and marks the timeline data stale; an equal value changes
  // nothing. Any thread.
  void SetUsePreviewFiles(bool usePreviewFiles);
  // The new link source (a refresh's changed content) replaces the old; still ranges and
  // timeline data become stale; the sound stream goes on where it stood, in the new
  // content, from the next read on, and the last sound block kept is dropped. Frame
  // renderers and pending renders are kept. An empty link source is an input contract
  // violation (nuvcore::config::Error). Any thread.
  void ReplaceLinkSource(boost::shared_ptr<veyra::Source> linkSource);
  // The clip's healer, which opens the clip again when the link of the link source was
  // lost; the source's sub-clip sources get it too. Once, before the source is shared.
  void SetLinkHealer(std::shared_ptr<LinkHealer> healer);
  // The link source of the clip opened again replaces the lost one: the renderers of the
  // lost link go, the sound stream goes on where it stood on the next read, still ranges
  // and timeline data become stale; renders in flight are sent again by their own loss.
  // Nothing happens when it is the link source already. Any thread holding no lock of
  // the source.
  void TakeHealedLinkSource(const boost::shared_ptr<veyra::Source>& healed);

  // The clip identifier given at creation: 0 for the clip itself. Any thread.
  std::uint32_t GetClipID() const { return mClipID; }
  // The link source's name, asked every time (display names of conformed audio). Any thread.
  nuvcore::utility::UTF16String GetLinkSourceName();
  // False once the connection of the link source has ended, so that nothing read through
  // this source can succeed again (veyra::Source::IsConnected). Any thread.
  bool IsLinkConnected();
  // The strong count as it is now (tests and diagnostics). Any thread.
  std::int32_t StrongCount() const { return mReferences.StrongCount(); }

 private:
  friend class Zyl::BrokeredReferenceCount;

  VeyraSource(const Zyl::WeakReference& references, boost::shared_ptr<veyra::Source> linkSource,
              std::uint32_t clipID);
  ~VeyraSource() override;

  // A counted copy of the link source, taken under the source lock.
  boost::shared_ptr<veyra::Source> CopyLinkSource() { return mLink.Copy(); }
  // What belonged to a lost link goes when the healed link source came (SourceLink's hook).
  void OnLinkHealed();
  // The video source of one clip inside an editor sequence (SubClipStreams' maker): a
  // source of its own over the same link source, with the clip's identifier and healer.
  Zyl::InterfaceRef<Hulm::IVideoSource> MakeSubClip(const boost::shared_ptr<veyra::Source>& linkSource,
                                                   std::uint32_t clipID);

  // Frame rendering (VeyraSourceFrames.cpp): how RequestFrame serves a frame request.
  enum class FrameRequestMode : std::int32_t { kCacheOnly = 0, kRenderAndWait = 1, kStartOnly = 2 };
  Zyl::ResultCode RequestFrame(FrameRequestMode mode, nuvmediatypes::TickTime time,
                               const Hulm::RenderParameters* parameters, const Quor::BinaryData& prefs,
                               Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame);
  nuvcore::utility::UTF16String RenderOptionsTextFor(const Quor::BinaryData& prefs);
  // The renderer for the record and options (made when `mayCreate`, the clip opened again
  // first when its link was lost); empty when none can be had, with the reason the clip
  // could not be opened again in `why` when given.
  boost::shared_ptr<veyra::VideoRenderer> AcquireVideoRenderer(const Hulm::RenderParameters& parameters,
                                                               const nuvcore::utility::UTF16String& optionsText,
                                                               bool mayCreate, std::string* why = nullptr);
  // The render's own renderer: the one its first send obtained. Without one yet, a send
  // that may acquire gets one through AcquireVideoRenderer (waiting for the server) and
  // keeps it in the render; one that may not answers empty (`why` as there).
  boost::shared_ptr<veyra::VideoRenderer> RendererForRender(PendingRender& render, bool mayAcquire,
                                                            std::string* why = nullptr);
  // Sends the render to its renderer. mayAcquire is false on link-client threads (a
  // retry), which must never wait for the link client; a send without a renderer ends
  // the render as failed.
  void SendFrameRender(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                       bool mayAcquire);
  // The renderer options for a record and render options text; none for a source that
  // reports a size no frame can have.
  std::optional<veyra::VideoRenderOptions> RendererOptions(const Hulm::RenderParameters& parameters,
                                                           const nuvcore::utility::UTF16String& optionsText);
  // Sends the render to `renderer`; its answer comes to OnFrameRendered.
  void SendToRenderer(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                      veyra::VideoRenderer& renderer);
  // A render whose link was lost: sent once more, on the link source of the clip opened
  // again (or ended, naming why it could not be). Never waits; any thread.
  void ResendAfterLoss(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID);
  // Sends the render to a renderer of `linkSource`, asking for one without waiting when
  // there is none yet.
  void SendOnLinkSource(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                        const boost::shared_ptr<veyra::Source>& linkSource);
  // Ends a render that no answer can end (no renderer to be had): removes it from the
  // pending renders, if it is still there, and opens its done gate without a frame. The
  // reason, when known, goes into the trace.
  void EndRenderWithoutFrame(const boost::shared_ptr<PendingRender>& render, const nuvcore::utility::Guid& frameID,
                             const std::string& why = {});
  // The answer to a send of `sentFor` (null when that render is gone: a late answer).
  void OnFrameRendered(const nuvcore::utility::Guid& frameID, const PendingRender* sentFor,
                       boost::shared_ptr<xlane::BinaryReference> block, std::int32_t status, bool mayRetry);

  // Declaration order is destruction order, reversed: the reference count goes last,
  // giving up the object's hold on the weak count.
  Zyl::BrokeredReferenceCount mReferences;
  SourceLink mLink;
  // Written only before the object is shared; read without the lock.
  const std::uint32_t mClipID;
  FrameRenders mFrameRenders;
  AudioStream mAudio;
  SequenceData mSequence;
  // Last: its instance identifiers are removed before anything else of the source goes.
  SubClipStreams mSubClips;
};

}  // namespace VeyraMedia
