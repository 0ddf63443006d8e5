/*
 * Computes sine samples on request, so a test can compare what a consumer made of the audio with
 * At(), which uses the same formula. Both read entry points go through Read, which counts the
 * call, obeys the failure switch and fills the buffer; they differ in the result they report. The
 * object counts its own references and deletes itself when the last one goes, so it lives on the
 * heap behind an InterfaceRef. The switches for the optional interfaces are looked at during each
 * query, so set them before handing the object to its consumer.
 */
#pragma once
// A clip's audio for tests: channel c is a sine of tones[c] Hz at amplitude 0.25, phase 0
// at sample 0, as the render server promises. ReadAtPosition writes the frames from the
// position's sample on (as many as the buffer holds, up to the clip's end) and counts
// its calls. Implements Velm::IAudioSource and Quor::ISource (its duration); when told
// to, also Velm::ICheckedAudioSource, and then, like the plug-in, ReadAtPosition answers
// 0 for a failed read and only the checked read tells the failure.
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "Quor/ISource.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Zyl/InterfaceRef.h"

namespace mediatest {

class FakeClipAudio final : public Velm::IAudioSource, public Velm::ICheckedAudioSource, public Quor::ISource {
 public:
  static Zyl::InterfaceRef<FakeClipAudio> Create(std::int64_t sampleRate, std::vector<double> tones,
                                                 double seconds) {
    // The count starts at 0, so the InterfaceRef made here has to hold the first reference; its
    // release is what deletes the object.
    return Zyl::InterfaceRef<FakeClipAudio>(new FakeClipAudio(sampleRate, std::move(tones), seconds));
  }

  // Depends on its arguments alone, so a test can work out expected values without an object. With
  // a 1000 Hz tone at 48000 samples a second, index 12 is a quarter period and gives 0.25.
  static double Sample(double tone, std::int64_t rate, std::int64_t index) {
    return 0.25 * std::sin(2.0 * std::numbers::pi * tone * double(index) / double(rate));
  }
  // The channel is not checked against mTones; it must be less than GetNumChannels().
  float At(std::uint32_t channel, std::int64_t index) const {
    return static_cast<float>(Sample(mTones[channel], mRate, index));
  }
  std::int64_t SampleCount() const { return Duration().ToFrame64(mFrameRate); }
  int Reads() const { return mReads; }
  void FailReads(bool fail) { mFail = fail; }
  void OfferChecked(bool offer) { mOffersChecked = offer; }
  Zyl::InterfaceRef<Velm::IAudioSource> AsAudio() { return Zyl::InterfaceRef<Velm::IAudioSource>(this); }

  std::int32_t AddRef() override { return ++mRefs; }
  std::int32_t Release() override {
    // Kept in a local because mRefs is gone once the object has deleted itself.
    const std::int32_t left = --mRefs;
    if (left == 0) delete this;
    return left;
  }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const Zyl::ResultCode r = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(r)) AddRef();
    return r;
  }
  // Each base subobject has its own address, so the cast to the exact interface must happen before
  // the pointer becomes a void*. ZylUnknown is answered through IAudioSource, which gives one
  // fixed identity pointer. An interface that is switched off is answered like an unknown one,
  // with null.
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (iid == Velm::IAudioSource::kIID || iid == ZylUnknown::kIID) {
      *out = static_cast<Velm::IAudioSource*>(this);
    } else if (iid == Velm::ICheckedAudioSource::kIID && mOffersChecked) {
      *out = static_cast<Velm::ICheckedAudioSource*>(this);
    } else if (iid == Quor::ISource::kIID && mAnswersSource) {
      *out = static_cast<Quor::ISource*>(this);
    } else {
      *out = nullptr;
      return Zyl::kResult_NoInterface;
    }
    return Zyl::kResult_Success;
  }
  void SetAnswersSource(bool answers) { mAnswersSource = answers; }

  nuvmediatypes::FrameRate GetSampleRate() override { return mFrameRate; }
  std::int32_t GetChannelType() override { return -1; }
  std::uint32_t GetNumChannels() override { return static_cast<std::uint32_t>(mTones.size()); }
  nuvmediatypes::AudioChannelLayout GetChannelLayout() override {
    nuvmediatypes::AudioChannelLayout layout;
    for (std::size_t c = 0; c < mTones.size(); ++c) layout.push_back({static_cast<std::uint32_t>(100 + c)});
    return layout;
  }
  std::int32_t GetFixedTypeCode() override { return 6; }
  Zyl::ResultCode ReadAtPosition(void*, Velm::AudioBuffer& buffer, nuvmediatypes::TickTime position) override {
    const Zyl::ResultCode result = Read(buffer, position);
    return mOffersChecked ? Zyl::kResult_Success : result;
  }
  Zyl::ResultCode ReadAtPositionChecked(void*, Velm::AudioBuffer& buffer, nuvmediatypes::TickTime position) override {
    return Read(buffer, position);
  }
  bool IsAudioUsable() override { return true; }
  ZylUnknown* GetOptionalInterface() override { return nullptr; }

  nuvmediatypes::TickTime Duration() const {
    // Cut to whole milliseconds: 1.0015 seconds becomes 1001/1000, which is 48048 samples at 48000
    // a second.
    return nuvmediatypes::RatioTimeToTime(nuvmediatypes::RatioTime(static_cast<std::int64_t>(mSeconds * 1000), 1000));
  }
  nuvmediatypes::TickTime GetDuration() override { return Duration(); }
  Quor::OpaqueValue4 SourceSlot6() override { return {}; }
  Zyl::InterfaceRef<Quor::ISource> SourceSlot7() override {
    return Zyl::InterfaceRef<Quor::ISource>(static_cast<Quor::ISource*>(this));
  }

 private:
  FakeClipAudio(std::int64_t rate, std::vector<double> tones, double seconds)
      : mRate(rate), mFrameRate(nuvmediatypes::FrameRate::FromRate(rate)), mTones(std::move(tones)),
        mSeconds(seconds) {}

  Zyl::ResultCode Read(Velm::AudioBuffer& buffer, nuvmediatypes::TickTime position) {
    ++mReads;
    // A failed read has been counted by now, but leaves the buffer untouched and unannounced.
    if (mFail) return Zyl::kResult_Failure;
    const std::int64_t first = position.ToFrame64(mFrameRate);
    const std::int64_t total = SampleCount();
    for (std::uint32_t c = 0; c < mTones.size() && c < buffer.GetNumChannels(); ++c) {
      // Stops at the buffer's or the clip's end, whichever comes first: 1024 frames asked at
      // sample 48000 of 48048 get 48 written, and the rest keep what they held.
      for (std::uint32_t i = 0; i < buffer.GetBufferSize() && first + i < total; ++i) buffer[c][i] = At(c, first + i);
    }
    buffer.NotifyWritten();
    return Zyl::kResult_Success;
  }

  std::atomic<std::int32_t> mRefs{0};
  std::int64_t mRate;
  nuvmediatypes::FrameRate mFrameRate;
  std::vector<double> mTones;
  double mSeconds;
  std::atomic<int> mReads{0};
  std::atomic<bool> mFail{false};
  // Plain bools, unlike the atomics above: set them before another thread uses the object.
  bool mOffersChecked = false;
  bool mAnswersSource = true;
};

}  // namespace mediatest
