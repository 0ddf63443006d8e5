/*
 * Keeps audio sources for reuse in a list ordered by last use, shared by the whole process. An
 * entry is identified by six values, among them the raw data bytes; FindLocked compares them for
 * the find, add and remove calls. A found or added entry stands at the front, and TrimLocked drops
 * from the back once the count exceeds the capacity. One mutex guards the list and the capacity,
 * and methods ending in Locked expect it to be held.
 */
#include "Ketl/AudioSourcePool.h"

#include <cstring>
#include <utility>

namespace Ketl {
namespace {

bool SameBytes(const Quor::BinaryData& a, const Quor::BinaryData& b) {
  if (a.GetSize() != b.GetSize()) return false;
  // Two empty blocks are equal without calling memcmp, which must not be given null pointers even
  // for size 0.
  return a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0;
}

}  // namespace

AudioSourcePool::AudioSourcePool(std::size_t capacity) : mCapacity(capacity) {}

// The static is initialised once even if first calls race. Each handle has its own count, so its
// use count says nothing about other handles.
boost::shared_ptr<AudioSourcePool> AudioSourcePool::Create() {
  // Never destroyed, see the header; the handles share it without owning it.
  static AudioSourcePool& pool = *new AudioSourcePool();
  return boost::shared_ptr<AudioSourcePool>(&pool, [](AudioSourcePool*) {});
}

AudioSourcePool::EntryList::iterator AudioSourcePool::FindLocked(const nuvcore::utility::Guid& documentID,
                                                                 std::uint64_t keyValue,
                                                                 nuvmediatypes::FrameRate sampleRate,
                                                                 nuvmediatypes::TickTime duration,
                                                                 const nuvcore::utility::Guid& contentID,
                                                                 const Quor::BinaryData& data) {
  // A linear scan; the bytes are compared last, only when the other five values match.
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if (it->documentID == documentID && it->keyValue == keyValue && it->sampleRate == sampleRate &&
        it->duration == duration && it->contentID == contentID && SameBytes(it->data, data)) {
      return it;
    }
  }
  return mEntries.end();
}

Zyl::InterfaceRef<Velm::IAudioSourceFile> AudioSourcePool::FindAudioSource(
    const nuvcore::utility::Guid& documentID, std::uint64_t keyValue, nuvmediatypes::FrameRate sampleRate,
    nuvmediatypes::TickTime duration, const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data,
    const nuvmediatypes::AudioChannelLayout& layout) {
  std::lock_guard lock(mMutex);
  const auto found = FindLocked(documentID, keyValue, sampleRate, duration, contentID, data);
  // A different layout counts as a miss, and the entry keeps its place in the order.
  if (found == mEntries.end() || found->layout != layout) return {};
  // Relinks the node without copying it, so found stays valid for the next line.
  mEntries.splice(mEntries.begin(), mEntries, found);
  return found->source;
}

bool AudioSourcePool::AddAudioSource(const nuvcore::utility::Guid& documentID, std::uint64_t keyValue,
                                     nuvmediatypes::FrameRate sampleRate, nuvmediatypes::TickTime duration,
                                     const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data,
                                     const Zyl::InterfaceRef<Velm::IAudioSourceFile>& source) {
  if (!source) return false;
  // Asked before locking: the pool never calls into a source while it holds its lock.
  nuvmediatypes::AudioChannelLayout layout = source->GetChannelLayout();
  // Dropped sources are released after the lock, for the same reason.
  EntryList dropped;
  std::lock_guard lock(mMutex);
  // Layout is not compared here: an entry with the same six values blocks the add, and the older
  // source stays.
  if (FindLocked(documentID, keyValue, sampleRate, duration, contentID, data) != mEntries.end()) return false;
  mEntries.push_front(Entry{documentID, keyValue, sampleRate, duration, contentID, data, std::move(layout), source});
  // With capacity 2 and entries A, B, adding C gives C, A, B and drops B. At capacity 0 the new
  // entry itself is dropped, yet the answer is still true.
  TrimLocked(dropped);
  return true;
}

bool AudioSourcePool::RemoveAudioSource(const nuvcore::utility::Guid& documentID, std::uint64_t keyValue,
                                        nuvmediatypes::FrameRate sampleRate, nuvmediatypes::TickTime duration,
                                        const nuvcore::utility::Guid& contentID, const Quor::BinaryData& data,
                                        const Zyl::InterfaceRef<Velm::IAudioSourceFile>& source) {
  // Released after the lock, as every dropped source.
  EntryList dropped;
  std::lock_guard lock(mMutex);
  const auto found = FindLocked(documentID, keyValue, sampleRate, duration, contentID, data);
  // The source must match too, so a caller can't remove an entry that now holds another source.
  if (found == mEntries.end() || !(found->source == source)) return false;
  dropped.splice(dropped.begin(), mEntries, found);
  return true;
}

std::size_t AudioSourcePool::GetCount() const {
  std::lock_guard lock(mMutex);
  return mEntries.size();
}

std::size_t AudioSourcePool::GetCapacity() const {
  std::lock_guard lock(mMutex);
  return mCapacity;
}

void AudioSourcePool::SetCapacity(std::size_t capacity) {
  // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the mutex
  // is unlocked before the dropped entries go. Swapping the two lines would release sources under
  // the lock.
  EntryList dropped;
  std::lock_guard lock(mMutex);
  mCapacity = capacity;
  TrimLocked(dropped);
}

void AudioSourcePool::Clear() {
  EntryList dropped;
  std::lock_guard lock(mMutex);
  dropped.swap(mEntries);
}

// Loops because a lowered capacity can push out several entries at once. The nodes move into the
// caller's list, which decides when they are released.
void AudioSourcePool::TrimLocked(EntryList& dropped) {
  while (mEntries.size() > mCapacity) dropped.splice(dropped.begin(), mEntries, std::prev(mEntries.end()));
}

}  // namespace Ketl
