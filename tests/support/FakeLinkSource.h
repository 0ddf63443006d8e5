#pragma once
// A link source whose description a test sets and changes, and that counts the getter
// calls made on it, so that tests can see that a source asks again on every query.
// The asynchronous operations answer at once, on the calling thread, with
// kConnectionStatus_Unsupported. Thread-safe.
#include <atomic>
#include <boost/make_shared.hpp>
#include <mutex>

#include "veyra/Source.h"

namespace VeyraMediaTest {

// The defaults describe a usable source, so a test sets only the fields it cares about. Ten
// seconds at 24000/1001 frames a second come to about 239.76 frames, so the default duration is
// not a whole number of frames.
struct FakeLinkDescription {
  nuvmediatypes::RatioTime duration{10};
  nuvmediatypes::FrameRate frameRate = nuvmediatypes::FrameRate::FromRate(nuvmediatypes::RatioTime(24000, 1001));
  nuvcore::geom::RectT<std::int32_t> frameSize{0, 0, 1920, 1080};
  nuvmediatypes::PixelAspectRatio pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Square;
  nuvmediatypes::FieldType fieldType = nuvmediatypes::kFieldType_Progressive;
  nuvmediatypes::FieldType nativeFieldType = nuvmediatypes::kFieldType_Progressive;
  std::vector<nuvmediatypes::PixelFormat> nativePixelFormats{nuvmediatypes::kPixelFormat_BGRA_8u};
  bool hasAudio = true;
  nuvmediatypes::AudioChannelLayout channelLayout = nuvmediatypes::MakeChannelLayout({100, 101});
  nuvmediatypes::FrameRate sampleRate = nuvmediatypes::FrameRate::FromRate(48000);
  float alphaR = 0.0f, alphaG = 0.0f, alphaB = 0.0f;
  // Stays as it is when other fields change: a test that wants a change to show as new content
  // must set this too.
  nuvcore::utility::Guid contentState{0x1c2d3e4f, 0x5a6b, 0x4c7d, {0x8e, 0x9f, 0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}};
  // Sources built from the default description share this identifier; give each its own where a
  // test must tell them apart.
  nuvcore::utility::Guid id{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
};

class FakeLinkSource : public veyra::Source {
 public:
  explicit FakeLinkSource(FakeLinkDescription description = {}) : mDescription(std::move(description)) {}

  static boost::shared_ptr<FakeLinkSource> Make(FakeLinkDescription description = {}) {
    return boost::make_shared<FakeLinkSource>(std::move(description));
  }

  // Changes the description under the fake's lock; later getters see the change.
  template <class Change>
  void Update(Change&& change) {
    // Held while `change` runs, and the mutex is not recursive, so `change` must not call Update
    // or a description getter on this source. Several fields set in one call appear together to
    // any single getter, but a caller making two getter calls may see the old value of one field
    // and the new value of another.
    std::lock_guard lock(mMutex);
    change(mDescription);
  }
  int GetterCalls() const { return mGetterCalls.load(); }

  nuvcore::utility::Guid GetID() const override { return Read(&FakeLinkDescription::id); }
  nuvcore::utility::UTF16String GetName() const override { return u"Fake"; }
  nuvmediatypes::RatioTime GetDuration() const override { return Read(&FakeLinkDescription::duration); }
  nuvmediatypes::RatioTime GetStartTime() const override { return 0; }
  nuvmediatypes::RatioTime GetWorkInPoint() const override { return 0; }
  // Goes through GetDuration, so it follows Update and adds one to the count; the start and in
  // points are fixed and add nothing.
  nuvmediatypes::RatioTime GetWorkOutPoint() const override { return GetDuration(); }
  nuvmediatypes::RatioTime GetTickCount() const override { return 0; }
  nuvmediatypes::FrameRate GetFrameRate() const override { return Read(&FakeLinkDescription::frameRate); }
  nuvcore::geom::RectT<std::int32_t> GetFrameSize() const override { return Read(&FakeLinkDescription::frameSize); }
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() const override {
    return Read(&FakeLinkDescription::pixelAspectRatio);
  }
  nuvmediatypes::FieldType GetFieldType() const override { return Read(&FakeLinkDescription::fieldType); }
  nuvmediatypes::FieldType GetNativeFieldType() const override { return Read(&FakeLinkDescription::nativeFieldType); }
  std::vector<nuvmediatypes::PixelFormat> GetNativePixelFormats() const override {
    return Read(&FakeLinkDescription::nativePixelFormats);
  }
  bool IsDropFrame() const override { return false; }
  bool HasAudio() const override { return Read(&FakeLinkDescription::hasAudio); }
  nuvmediatypes::AudioChannelLayout GetAudioChannelLayout() const override {
    return Read(&FakeLinkDescription::channelLayout);
  }
  nuvmediatypes::FrameRate GetAudioSampleRate() const override { return Read(&FakeLinkDescription::sampleRate); }
  float GetAlphaMatteColorR() const override { return Read(&FakeLinkDescription::alphaR); }
  float GetAlphaMatteColorG() const override { return Read(&FakeLinkDescription::alphaG); }
  float GetAlphaMatteColorB() const override { return Read(&FakeLinkDescription::alphaB); }
  nuvcore::filesupport::File GetParentProjectFile() const override {
    return nuvcore::filesupport::File(u"/projects/fake.vtp");
  }
  veyra::SourceInfo GetSourceInfo() const override { return {}; }
  nuvcore::utility::Guid GetContentState() const override { return Read(&FakeLinkDescription::contentState); }

  void GetVideoRenderer(VideoRendererCallback callback, const veyra::VideoRenderOptions&) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void GetAudioRenderer(AudioRendererCallback callback, const veyra::AudioRenderOptions&, nuvmediatypes::RatioTime,
                        std::uint32_t) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void RenderXMP(nuvmediatypes::RatioTime, nuvmediatypes::RatioTime, XMPCallback callback) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void SendRequest(const nuvcore::serialization::Variant&, ReplyCallback, ErrorCallback onError) override {
    // Only the error callback is called; the reply callback is dropped.
    onError(veyra::kConnectionStatus_Unsupported, u"unsupported", 0);
  }
  // The status carries the answer here; false is just a filler value.
  void DoesSourceContainLink(BoolCallback callback) override { callback(veyra::kConnectionStatus_Unsupported, false); }

 private:
  template <class T>
  T Read(T FakeLinkDescription::*member) const {
    // Counted before the lock is taken, so a getter still waiting for a running Update is already
    // in the total.
    mGetterCalls.fetch_add(1);
    std::lock_guard lock(mMutex);
    // The copy is made before the lock is released, so even the pixel format vector stays valid
    // for the caller after a later Update.
    return mDescription.*member;
  }

  mutable std::mutex mMutex;
  mutable std::atomic<int> mGetterCalls{0};
  FakeLinkDescription mDescription;
};

}  // namespace VeyraMediaTest
