#pragma once
// The host's holder of one sequence clip's generated video stream: an importer makes
// one per clip, puts the stream into it and registers it with the callback instance
// map, so that smart rendering finds the stream by the instance identifier a segment
// carries (the host reads the stream through GetVideoStream). A component with weak
// references (strong count in a shared Zyl::ReferenceBroker) and a single interface
// table:
//   0 AddRef, 1 Release, 2 destructor, 3 QueryInterface, 4 QueryInterfaceNoAddRef,
//   5 GetWeakReference, 6 NewReference.
// Queries answer the holder for kSuiteObjectClassID, Zyl::IWeakReferenceCapable and
// ZylUnknown, and 0xa00a0001 for anything else. Counts change atomically; the stream
// member is set by the one thread that made the holder, before it is shared.
#include <cstdint>

#include "Hulm/IVideoStream.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "Zyl/InterfaceRef.h"

namespace Ketl {

// "a8e31f52-7c04-4d9b-9e61-2f5b0c83d7a4": the holder answers queries for it with itself.
inline constexpr Zyl::InterfaceID kSuiteObjectClassID{
    0xa8e31f52, 0x7c04, 0x4d9b, {0x9e, 0x61, 0x2f, 0x5b, 0x0c, 0x83, 0xd7, 0xa4}};

class VideoStreamWithSequenceFieldTypeSuiteObject final : public Zyl::IWeakReferenceCapable {
 public:
  // Query<VideoStreamWithSequenceFieldTypeSuiteObject>() asks for the class itself.
  static constexpr Zyl::InterfaceID kIID = kSuiteObjectClassID;

  // A new holder with an empty stream and a strong count of 1.
  static Zyl::InterfaceRef<VideoStreamWithSequenceFieldTypeSuiteObject> Create();

  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }
  // Slot 6: a new reference to the holder itself.
  virtual Zyl::InterfaceRef<ZylUnknown> NewReference();

  // Holds the stream (one AddRef) and releases what it held before.
  void SetVideoStream(const Zyl::InterfaceRef<Hulm::IVideoStream>& stream) { mVideoStream = stream; }
  const Zyl::InterfaceRef<Hulm::IVideoStream>& GetVideoStream() const { return mVideoStream; }
  // The word after the stream in the holder's layout: the host's own, never written by
  // the importer; it starts as 0 so that no reader ever sees an undefined value.
  std::uint64_t GetHostWord() const { return mHostWord; }
  std::int32_t StrongCount() const { return mReferences.StrongCount(); }

 private:
  friend class Zyl::BrokeredReferenceCount;

  explicit VideoStreamWithSequenceFieldTypeSuiteObject(const Zyl::WeakReference& references)
      : mReferences(references) {}
  // Releases the stream, then gives up the holder's hold on the weak count.
  ~VideoStreamWithSequenceFieldTypeSuiteObject() override = default;

  Zyl::BrokeredReferenceCount mReferences;
  Zyl::InterfaceRef<Hulm::IVideoStream> mVideoStream;
  const std::uint64_t mHostWord = 0;
};

}  // namespace Ketl
