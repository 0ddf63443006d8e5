#pragma once
// The last pictures a linked clip gave MLT, kept because MLT asks for one frame more
// than once (a paused monitor, the deinterlacer's neighbours, the automatic profile, a
// thumbnail and the preview of the same frame). A picture is keyed by all it depends
// on: the clip's generation (a refresh starts a new one), the clip frame and the size
// asked for. At most `capacity` pictures are kept, the least recently used going first;
// a picture stays alive while a frame still holds it. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "PoolPicture.h"

namespace veyramlt {

struct PictureKey {
  std::uint64_t generation = 0;
  std::int64_t frame = 0;
  std::int32_t width = 0;   // the size asked for (0 x 0, the clip's own)
  std::int32_t height = 0;
  friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

class PictureCache {
 public:
  explicit PictureCache(std::size_t capacity) : mCapacity(capacity) {}

  // The picture kept for `key`, or null. Any thread.
  std::shared_ptr<const PoolPicture> Find(const PictureKey& key);
  // Keeps `picture` for `key` (replacing one kept for it). Any thread.
  void Keep(const PictureKey& key, std::shared_ptr<const PoolPicture> picture);
  // Lets every kept picture go (frames that hold one keep it). Any thread.
  void Clear();

 private:
  struct Entry {
    PictureKey key;
    std::shared_ptr<const PoolPicture> picture;
  };

  const std::size_t mCapacity;
  std::mutex mMutex;          // guards mEntries
  std::list<Entry> mEntries;  // most recently used first
};

}  // namespace veyramlt
