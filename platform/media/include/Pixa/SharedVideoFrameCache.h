#pragma once
// The process-wide cache of rendered video frames, keyed by frame identifier.
// Thread-safe: every method may be called from any thread at the same time. It holds
// counted references to the frames (never copies of their pixels) and keeps the sum of
// what they keep of memory within a byte budget and their number within an entry bound,
// dropping the least recently used first. A frame keeps its IFrameFootprint (for a frame
// in a shared-memory block, the whole block), or else its GetDataSize().
// Emptying the cache (Clear), or lowering its budget or entry bound so that frames go,
// announces xlane::IdleBlockRelease once the frames are let go, so that the idle
// shared-memory blocks kept for later frames are given back too.
// A frame larger than the whole budget is not kept. Inserting under an identifier that
// is already cached keeps the cached frame (it only becomes the most recently used).
//
// The process-wide instance starts with the budget FrameCacheBudget::FromEnvironment
// gives (a share of the memory the process may use, or VEYRA_FRAME_CACHE_MB).
// The process-wide instance is never destroyed: its frames hold shared-memory blocks of
// libraries that may be unloaded before static destruction runs.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Pixa/FrameCacheBudget.h"
#include "Quor/IVideoFrame.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"

namespace Pixa {

class SharedVideoFrameCache {
 public:
  // The budget of a cache made without one (the process-wide one has its own, below).
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t(1) << 30;  // 1 GiB

  struct Stats {
    std::size_t entries = 0;
    std::size_t bytes = 0;        // sum of what the cached frames keep (see above)
    std::size_t budgetBytes = 0;
    std::size_t maxEntries = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t insertions = 0;  // frames added (not counting refused or duplicate ones)
    std::uint64_t evictions = 0;
  };

  explicit SharedVideoFrameCache(std::size_t budgetBytes = kDefaultBudgetBytes,
                                 std::size_t maxEntries = FrameCacheBudget::kMaxEntries);
  SharedVideoFrameCache(const SharedVideoFrameCache&) = delete;
  SharedVideoFrameCache& operator=(const SharedVideoFrameCache&) = delete;

  // The process-wide instance.
  static SharedVideoFrameCache& Instance();
  // The budget the process-wide instance started with, worked out once. Any thread.
  static const FrameCacheBudget& ProcessBudget();
  // Instance().Retrieve(identifier).
  static Zyl::InterfaceRef<Quor::IVideoFrame> RetrieveFromCache(const nuvcore::utility::Guid& identifier);
  // Instance().Insert(frame, identifier, priority).
  static bool InsertIntoCache(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame,
                              const nuvcore::utility::Guid& identifier, std::uint32_t priority);

  // The frame cached under the identifier (now the most recently used), or empty.
  Zyl::InterfaceRef<Quor::IVideoFrame> Retrieve(const nuvcore::utility::Guid& identifier);
  // Caches the frame; answers whether it was added. priority is kept with the entry for
  // the host's statistics; eviction goes by recency alone. An empty frame is refused.
  bool Insert(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame, const nuvcore::utility::Guid& identifier,
              std::uint32_t priority);
  // What a frame keeps of memory: its IFrameFootprint, or else its GetDataSize().
  static std::size_t FootprintOf(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame);
  // Drops the identifier's frame; answers whether one was cached.
  bool Remove(const nuvcore::utility::Guid& identifier);
  // Sets the budget and evicts down to it at once.
  void SetBudget(std::size_t budgetBytes);
  // Sets the entry bound (at least 1) and evicts down to it at once.
  void SetMaxEntries(std::size_t maxEntries);
  // Drops every frame, then announces xlane::IdleBlockRelease (also when it was empty).
  void Clear();
  // Makes room for a frame that could not be had for want of shared memory: drops the
  // least recently used frames until at most `entries` remain, then announces
  // xlane::IdleBlockRelease (also when none went). Answers how many frames went.
  std::size_t MakeRoom(std::size_t entries);
  Stats GetStats() const;

 private:
  struct Entry {
    nuvcore::utility::Guid identifier;
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    std::size_t bytes = 0;
    std::uint32_t priority = 0;
  };
  using EntryList = std::list<Entry>;  // most recently used first

  // Drops frames taken out of the cache, outside its lock, and announces that idle
  // shared-memory blocks may go (when there were frames, or `always`).
  static void LetGo(EntryList& frames, bool always);
  // Evicts until the bytes are at most `budget` and the entries at most `entries`.
  void EvictToBudgetLocked(std::size_t budget, std::size_t entries, EntryList& evicted);

  mutable std::mutex mMutex;
  EntryList mEntries;
  std::unordered_map<nuvcore::utility::Guid, EntryList::iterator> mIndex;
  std::size_t mBytes = 0;
  std::size_t mBudget;
  std::size_t mMaxEntries;
  std::uint64_t mHits = 0;
  std::uint64_t mMisses = 0;
  std::uint64_t mInsertions = 0;
  std::uint64_t mEvictions = 0;
};

}  // namespace Pixa
