#pragma once
// Open decoders of media files, lent to one thread at a time. A lease takes, of the
// idle decoders of a file, the one that reaches the asked place by decoding forward the
// least; when the decoder best placed for it is lent to a thread that takes it to just
// before that place, it waits for that decoder (a little while at most) instead of
// decoding the same pictures twice; else it takes an idle decoder of the file (which
// seeks), else opens one. At most `maxOpen` decoders are open: at the limit the one of
// another file that has been idle longest is closed first. A decoder idle for
// `idleClose` is closed by the pool's own thread. Files are opened and decoders closed
// outside the pool's lock. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veyra::mediareader {

// Where a holder takes a decoder: a position (a frame, a sample) in a frame of
// reference (`track`: a rate, a clip's placement) in which positions compare.
struct StreamPlace {
  std::uint64_t track = 0;
  std::int64_t at = 0;
};

template <class Unit>
class DecoderPool {
  using Clock = std::chrono::steady_clock;

  struct Entry {
    std::string path;
    std::unique_ptr<Unit> unit;           // null while it is being opened
    bool busy = true;
    std::optional<StreamPlace> heading;   // while lent: where its holder takes it
    Clock::time_point idleSince{};
  };

 public:
  struct Options {
    std::size_t maxOpen = 16;
    std::chrono::milliseconds idleClose{10000};
    std::int64_t waitWindow = 16;  // how far behind a lent decoder may head to be waited for
  };
  using Opener = std::function<std::unique_ptr<Unit>(const std::string& path)>;

  // A decoder lent to one thread; returns itself to the pool when it ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : mPool(std::exchange(other.mPool, nullptr)), mEntry(other.mEntry) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (mPool) mPool->Return(mEntry, mDiscard);
    }
    Unit& operator*() const { return *mEntry->unit; }
    Unit* operator->() const { return mEntry->unit.get(); }
    // The decoder is closed instead of returned (it failed, its state is not to be trusted).
    void Discard() { mDiscard = true; }

   private:
    friend class DecoderPool;
    Lease(DecoderPool* pool, typename std::list<Entry>::iterator entry) : mPool(pool), mEntry(entry) {}
    DecoderPool* mPool;
    typename std::list<Entry>::iterator mEntry;
    bool mDiscard = false;
  };

  DecoderPool(Options options, Opener open)
      : mOptions(options), mOpen(std::move(open)), mReaper([this](std::stop_token stop) { CloseIdle(stop); }) {}
  ~DecoderPool() {
    mReaper.request_stop();
    mReaper.join();
  }
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Lends a decoder of `path` for `place`; `distance(unit)` answers the pictures or
  // samples a decoder decodes to get there without a seek, or nothing. Throws what
  // opening the file throws. Every lease of one thread must end before it takes
  // another of the same pool.
  template <class Distance>
  Lease Take(const std::string& path, StreamPlace place, Distance distance) {
    std::unique_lock lock(mMutex);
    const auto waitUntil = Clock::now() + std::chrono::seconds(2);
    for (;;) {
      auto best = mEntries.end(), idleSame = mEntries.end(), idleOther = mEntries.end();
      std::int64_t bestDistance = 0;
      bool behindLent = false;
      for (auto e = mEntries.begin(); e != mEntries.end(); ++e) {
        if (e->path != path) {
          if (!e->busy && (idleOther == mEntries.end() || e->idleSince < idleOther->idleSince)) idleOther = e;
          continue;
        }
        if (e->busy) {
          behindLent = behindLent || (e->heading && e->heading->track == place.track && e->heading->at < place.at &&
                                      place.at - e->heading->at <= mOptions.waitWindow);
          continue;
        }
        if (const std::optional<std::int64_t> d = distance(*e->unit); d && (best == mEntries.end() || *d < bestDistance)) {
          best = e;
          bestDistance = *d;
        }
        if (idleSame == mEntries.end() || e->idleSince < idleSame->idleSince) idleSame = e;
      }
      if (best != mEntries.end()) return LendLocked(best, place);
      if (behindLent && Clock::now() < waitUntil) {
        mReturned.wait_until(lock, waitUntil);
        continue;
      }
      if (idleSame != mEntries.end()) return LendLocked(idleSame, place);
      if (mEntries.size() < mOptions.maxOpen) return OpenLocked(lock, path, place);
      if (idleOther != mEntries.end()) {
        std::unique_ptr<Unit> closing = std::move(idleOther->unit);
        mEntries.erase(idleOther);
        lock.unlock();
        closing.reset();
        lock.lock();
        continue;
      }
      mReturned.wait(lock);  // every decoder is lent
    }
  }

  // Open decoders, lent ones included. Any thread.
  std::size_t OpenCount() const {
    const std::lock_guard lock(mMutex);
    std::size_t count = 0;
    for (const auto& entry : mEntries) count += entry.unit ? 1 : 0;
    return count;
  }

 private:
  Lease LendLocked(typename std::list<Entry>::iterator entry, StreamPlace place) {
    entry->busy = true;
    entry->heading = place;
    return Lease(this, entry);
  }

  // Reserves a place for a new decoder and opens the file outside the lock.
  Lease OpenLocked(std::unique_lock<std::mutex>& lock, const std::string& path, StreamPlace place) {
    auto entry = mEntries.insert(mEntries.end(), Entry{path, nullptr, true, place, {}});
    lock.unlock();
    std::unique_ptr<Unit> unit;
    try {
      unit = mOpen(path);
    } catch (...) {
      lock.lock();
      mEntries.erase(entry);
      mReturned.notify_all();
      throw;
    }
    lock.lock();
    entry->unit = std::move(unit);
    return Lease(this, entry);
  }

  void Return(typename std::list<Entry>::iterator entry, bool discard) {
    std::unique_ptr<Unit> closing;
    {
      const std::lock_guard lock(mMutex);
      if (discard) {
        closing = std::move(entry->unit);
        mEntries.erase(entry);
      } else {
        entry->busy = false;
        entry->heading.reset();
        entry->idleSince = Clock::now();
      }
    }
    mReturned.notify_all();
  }

  // The pool's thread: closes decoders idle for the idle time, until the pool ends.
  void CloseIdle(std::stop_token stop) {
    const auto period = std::max<std::chrono::milliseconds>(mOptions.idleClose / 4, std::chrono::milliseconds(5));
    std::unique_lock lock(mMutex);
    while (!stop.stop_requested()) {
      mIdleWake.wait_for(lock, stop, period, [] { return false; });
      std::vector<std::unique_ptr<Unit>> closing;
      const auto now = Clock::now();
      for (auto e = mEntries.begin(); e != mEntries.end();) {
        if (!e->busy && now - e->idleSince >= mOptions.idleClose) {
          closing.push_back(std::move(e->unit));
          e = mEntries.erase(e);
        } else {
          ++e;
        }
      }
      lock.unlock();
      closing.clear();
      lock.lock();
    }
  }

  const Options mOptions;
  const Opener mOpen;
  mutable std::mutex mMutex;
  std::condition_variable mReturned;
  std::condition_variable_any mIdleWake;
  std::list<Entry> mEntries;  // each lives until it is closed: discarded, idle too long, or the pool ends
  std::jthread mReaper;       // last: it starts once everything it reads is made
};

}  // namespace veyra::mediareader
