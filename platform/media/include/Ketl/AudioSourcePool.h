#pragma once
// The host's pool of audio sources, so that one clip at one rate is conformed once.
// A source is registered and found under a key of document identifier, a host value,
// sample rate, clip duration, content identifier and a data block (compared by its
// bytes); a find also requires the source's channel layout to match.
// Thread-safe: every method may be called from any thread at the same time.
// The pool holds counted references to its sources, at most GetCapacity() of them;
// the least recently found or added goes first. Adding under a key that is already
// registered keeps the registered source and answers false.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "Quor/BinaryData.h"
#include "Velm/IAudioSourceFile.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"

namespace Ketl {

class AudioSourcePool {
 public:
  static constexpr std::size_t kDefaultCapacity = 64;

  explicit AudioSourcePool(std::size_t capacity = kDefaultCapacity);
  AudioSourcePool(const AudioSourcePool&) = delete;
  AudioSourcePool& operator=(const AudioSourcePool&) = delete;

  // The process-wide pool (never destroyed: its sources may belong to libraries that are
  // unloaded before static destruction). Never empty.
  static boost::shared_ptr<AudioSourcePool> Create();

  // The source registered under the key whose channel layout equals inLayout, or empty.
  Zyl::InterfaceRef<Velm::IAudioSourceFile> FindAudioSource(const nuvcore::utility::Guid& documentID,
                                                            std::uint64_t keyValue,
                                                            nuvmediatypes::FrameRate sampleRate,
                                                            nuvmediatypes::TickTime duration,
                                                            const nuvcore::utility::Guid& contentID,
                                                            const Quor::BinaryData& data,
                                                            const nuvmediatypes::AudioChannelLayout& layout);
  // Registers the source under the key (its channel layout is read once, now). An empty
  // source is refused. Answers whether it was added.
  bool AddAudioSource(const nuvcore::utility::Guid& documentID, std::uint64_t keyValue,
                      nuvmediatypes::FrameRate sampleRate, nuvmediatypes::TickTime duration,
                      const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data,
                      const Zyl::InterfaceRef<Velm::IAudioSourceFile>& source);

  // Unregisters the key's source when it is `source` (stand-in extension: a maker that
  // finds its pooled source can no longer read replaces it). Answers whether it did.
  bool RemoveAudioSource(const nuvcore::utility::Guid& documentID, std::uint64_t keyValue,
                         nuvmediatypes::FrameRate sampleRate, nuvmediatypes::TickTime duration,
                         const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data,
                         const Zyl::InterfaceRef<Velm::IAudioSourceFile>& source);

  std::size_t GetCount() const;
  std::size_t GetCapacity() const;
  // Sets the capacity and drops the least recently used sources down to it.
  void SetCapacity(std::size_t capacity);
  void Clear();

 private:
  struct Entry {
    nuvcore::utility::Guid documentID;
    std::uint64_t keyValue = 0;
    nuvmediatypes::FrameRate sampleRate;
    nuvmediatypes::TickTime duration;
    nuvcore::utility::Guid contentID;
    Quor::BinaryData data;
    nuvmediatypes::AudioChannelLayout layout;
    Zyl::InterfaceRef<Velm::IAudioSourceFile> source;
  };
  using EntryList = std::list<Entry>;  // most recently used first

  EntryList::iterator FindLocked(const nuvcore::utility::Guid& documentID, std::uint64_t keyValue,
                                 nuvmediatypes::FrameRate sampleRate, nuvmediatypes::TickTime duration,
                                 const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data);
  void TrimLocked(EntryList& dropped);

  mutable std::mutex mMutex;
  EntryList mEntries;
  std::size_t mCapacity;
};

}  // namespace Ketl
