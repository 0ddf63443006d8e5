/*
 * Keeps the server's description as a fixed snapshot beside the remote handle and divides the
 * interface between the two. Getters that read the snapshot need no round trip and give the same
 * answer for the object's whole life, while IsConnected and IsLinkLost ask the connection and can
 * change from call to call. The asynchronous methods send requests through mRemote and answer by
 * callback.
 */
#pragma once
// The client's source: getters answer from the description the server sent; the
// asynchronous operations go to the server-side source. Thread-safe.
#include <atomic>

#include "RemoteObject.h"
#include "linkwire/MessageBodies.h"
#include "linkwire/SourceDescription.h"
#include "veyra/Source.h"

namespace veyra {

class SourceImpl : public Source {
 public:
  // Takes its arguments by value and moves them in, so FromReply can pass parts of a const reply
  // and the source does not depend on that reply afterwards.
  SourceImpl(std::shared_ptr<Connection> connection, std::uint64_t handle, wire::SourceDescription description)
      : mRemote(std::move(connection), handle), mDescription(std::move(description)) {}

  // The source a reply hands out.
  static boost::shared_ptr<Source> FromReply(const std::shared_ptr<Connection>& connection, const wire::SourceReply& reply);

  nuvcore::utility::Guid GetID() const override { return mDescription.id; }
  nuvcore::utility::UTF16String GetName() const override { return mDescription.name; }
  nuvmediatypes::RatioTime GetDuration() const override { return mDescription.duration; }
  nuvmediatypes::RatioTime GetStartTime() const override { return mDescription.start; }
  nuvmediatypes::RatioTime GetWorkInPoint() const override { return mDescription.workIn; }
  nuvmediatypes::RatioTime GetWorkOutPoint() const override { return mDescription.workOut; }
  nuvmediatypes::RatioTime GetTickCount() const override { return mDescription.tickCount; }
  nuvmediatypes::FrameRate GetFrameRate() const override { return mDescription.frameRate; }
  nuvcore::geom::RectT<std::int32_t> GetFrameSize() const override { return mDescription.frame; }
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return mDescription.pixelAspectRatio; }
  nuvmediatypes::FieldType GetFieldType() const override { return mDescription.fieldType; }
  nuvmediatypes::FieldType GetNativeFieldType() const override { return mDescription.nativeFieldType; }
  // Returns a copy of the list, so a caller may change it without touching the description.
  std::vector<nuvmediatypes::PixelFormat> GetNativePixelFormats() const override { return mDescription.nativePixelFormats; }
  bool IsDropFrame() const override { return mDescription.dropFrame; }
  bool HasAudio() const override { return mDescription.hasAudio; }
  nuvmediatypes::AudioChannelLayout GetAudioChannelLayout() const override { return mDescription.channelLayout; }
  nuvmediatypes::FrameRate GetAudioSampleRate() const override { return mDescription.sampleRate; }
  float GetAlphaMatteColorR() const override { return mDescription.alphaMatte[0]; }
  float GetAlphaMatteColorG() const override { return mDescription.alphaMatte[1]; }
  float GetAlphaMatteColorB() const override { return mDescription.alphaMatte[2]; }
  // The inverse of the connection's IsClosed, while IsLinkLost passes on IsServerLost. Neither
  // reads the description, so the getters above go on answering after the connection has closed.
  bool IsConnected() const override { return !mRemote.GetConnection()->IsClosed(); }
  bool IsLinkLost() const override { return mRemote.GetConnection()->IsServerLost(); }
  nuvcore::filesupport::File GetParentProjectFile() const override {
    return nuvcore::filesupport::File(mDescription.parentProjectPath);
  }
  SourceInfo GetSourceInfo() const override { return mDescription.info; }
  // Fixed with the rest of the description: this object does not refresh it, so seeing a later
  // state takes a source made from a newer reply.
  nuvcore::utility::Guid GetContentState() const override { return mDescription.contentState; }

  void GetVideoRenderer(VideoRendererCallback callback, const VideoRenderOptions& options) override;
  void GetAudioRenderer(AudioRendererCallback callback, const AudioRenderOptions& options, nuvmediatypes::RatioTime start,
                        std::uint32_t count) override;
  void RenderXMP(nuvmediatypes::RatioTime start, nuvmediatypes::RatioTime length, XMPCallback callback) override;
  void SendRequest(const nuvcore::serialization::Variant& request, ReplyCallback onReply, ErrorCallback onError) override;
  void DoesSourceContainLink(BoolCallback callback) override;

 private:
  RemoteObject mRemote;
  // Const and filled in the constructor, so the getters read it from any thread without a lock.
  const wire::SourceDescription mDescription;
};

}  // namespace veyra
