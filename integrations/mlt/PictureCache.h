#pragma once
// The last pictures the linked clips of the process gave MLT, kept because MLT asks for
// one frame more than once (a paused monitor, the automatic profile, a thumbnail and
// the preview of the same frame, the deinterlacer's neighbours). A picture is keyed by
// all it depends on: the clip, the clip's generation (a refresh starts a new one), the
// clip frame and the size asked for. The pictures kept stay within a budget of bytes,
// the least recently used going first; a picture stays alive while a frame holds it.
// Thread-safe.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "PoolPicture.h"

namespace veyramlt {

struct PictureKey {
  std::uint64_t clip = 0;  // the shared clip's serial number
  std::uint64_t generation = 0;
  std::int64_t frame = 0;
  std::int32_t width = 0;  // the size asked for (0 x 0, the clip's own)
  std::int32_t height = 0;
  friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

class PictureCache {
 public:
  explicit PictureCache(std::size_t budgetBytes) : mBudget(budgetBytes) {}

  // The picture kept for `key`, or null. Any thread.
  std::shared_ptr<const PoolPicture> Find(const PictureKey& key);
  // Keeps `picture` for `key` (replacing one kept for it), letting the least recently
  // used go while the pictures kept exceed the budget; a picture larger than the whole
  // budget is not kept. Any thread.
  void Keep(const PictureKey& key, std::shared_ptr<const PoolPicture> picture);
  // Lets every picture of clip `clip` go (frames that hold one keep it). Any thread.
  void Forget(std::uint64_t clip);
  // Lets every picture go. Any thread.
  void Clear();

 private:
  struct Entry {
    PictureKey key;
    std::shared_ptr<const PoolPicture> picture;
  };

  const std::size_t mBudget;
  std::mutex mMutex;          // guards mEntries and mBytes
  std::list<Entry> mEntries;  // most recently used first
  std::size_t mBytes = 0;     // the sizes of the pictures in mEntries
};

}  // namespace veyramlt
