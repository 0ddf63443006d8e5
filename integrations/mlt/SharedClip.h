#pragma once
// One linked clip imported once in the process and shared by every producer that names
// the same project file (however its path is typed) and the same item: melt makes its
// producers twice for an automatic profile, an editor makes more for thumbnails and
// sound levels. A clip lives while a producer holds it, and the four opened last are
// kept besides, so that a producer closed and made again (melt's second pass) finds it.
//
// The clip watches its project file: when the file changed on disk the plug-in is asked
// to refresh the clip (RefreshFile); when it tells of a change, the clip's formats are
// read again under a new generation and the pictures kept for the old one are dropped.
// A producer opened after the file changed imports the clip afresh. The pictures of
// every clip share one cache of 64 MiB (eight 1080p pictures).
//
// Every method may be called from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ClipReader.h"
#include "FileState.h"
#include "PictureCache.h"
#include "Zyl/Message.h"
#include "Zyl/StationRegistry.h"

namespace veyramlt {

class SharedClip {
 public:
  // The clip's formats as they are in one generation; a frame keeps the view it was
  // made with, so that one frame is read from one set of formats.
  struct View {
    std::shared_ptr<const veyrahost::ClipReader> reader;
    std::uint64_t generation = 0;
  };

  // The clip of item `source` (identifier or name; the first when absent) of the project
  // at `path`, shared or imported now. Throws HostError with the plug-in's result code
  // and reason when the project or the item cannot be opened.
  static std::shared_ptr<SharedClip> Open(const std::string& path, const std::optional<std::string>& source);
  // Lets the kept clips and pictures go (clips no producer holds close); MLT calls it
  // when its factory closes, before its memory pool.
  static void ForgetKept();

  // Made by Open only (the key is private).
  class Key {
    friend class SharedClip;
    Key() = default;
  };
  SharedClip(Key, std::string path, veyrahost::FileState seen, std::shared_ptr<const veyrahost::ClipReader> reader);
  ~SharedClip();
  SharedClip(const SharedClip&) = delete;
  SharedClip& operator=(const SharedClip&) = delete;

  View Current() const;
  // Looks at the project file, at most every 100 ms, and asks the plug-in to refresh the
  // clip when the file changed since the clip last looked.
  void CheckFile();
  // Clip frame `frame` of `view` as RGBA at the size the plug-in makes of `width` x
  // `height` (0 x 0, the clip's size), from the pictures kept or rendered now. Throws
  // HostError when the frame cannot be rendered or converted.
  std::shared_ptr<const PoolPicture> Picture(const View& view, std::int64_t frame, std::int32_t width,
                                             std::int32_t height);
  // Starts the renders of `count` clip frames from `first` at that size.
  void StartPictures(const View& view, std::int64_t first, std::int64_t count, std::int32_t width, std::int32_t height);

 private:
  void Subscribe();
  // Called on the host's UI thread with the clip's messages.
  void OnMessage(const Zyl::Message& message);
  veyrahost::FileState Seen() const;

  const std::uint64_t mSerial;  // tells this clip's pictures from others'
  const std::string mPath;
  mutable std::mutex mMutex;  // guards mView and mSeen
  View mView;
  veyrahost::FileState mSeen;               // the file as it was at the import or the last refresh asked for
  std::atomic<std::int64_t> mNextCheck{0};  // steady-clock nanoseconds
  Zyl::SubscriptionID mSubscription = 0;
};

}  // namespace veyramlt
