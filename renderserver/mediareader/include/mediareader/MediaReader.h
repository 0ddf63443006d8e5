#pragma once
// Plays the media of an edit (MediaEdit.h) with the FFmpeg libraries: the picture of a
// sequence frame and the mixed sound of a span of samples. Decoders are lent per media
// file to one thread at a time and kept open while they are used, so that reading frame
// after frame decodes each picture once; a decoder unused for the idle time is closed.
// Media that cannot be used shows as offline (the caller paints what it shows then),
// is traced once per file and reason, and the rest of the edit plays on. Thread-safe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"
#include "mediareader/MediaEdit.h"

namespace veyra::mediareader {

// A frame to render into: rows of `rowBytes`, in BGRA (8-bit), ARGB (8-bit) or BGRF
// (32-bit float B, G, R, A).
struct PictureTarget {
  std::uint8_t* pixels = nullptr;
  std::size_t rowBytes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  nuvmediatypes::PixelFormat format = nuvmediatypes::kPixelFormat_BGRA_8u;
  nuvmediatypes::PixelAspectRatio pixelAspect{1, 1};  // of the frame's pixels
  std::int32_t fieldType = 0;                          // 0 progressive, 1 upper field first, 2 lower
};

// The formats a PictureTarget may have.
bool IsReadableFormat(nuvmediatypes::PixelFormat format);

struct PictureOutcome {
  enum class Shown {
    Media,    // a clip's picture was written
    Gap,      // no clip covers the frame: it was filled with black, alpha 255
    Offline,  // the clip's media cannot be used: nothing was written
  };
  Shown shown = Shown::Gap;
  std::uint32_t clipID = 0;     // the clip that covers the frame (Media, Offline)
  std::int64_t mediaFrame = 0;  // its media frame (Media, Offline)
  std::string file;             // Offline: the media file
  std::string reason;           // Offline: why it cannot be used
};

// A span of sound to mix into: `frames` sample frames from sequence sample
// `firstSample`, `channels` interleaved floats each, at `sampleRate` per second.
struct SoundTarget {
  float* samples = nullptr;
  std::uint32_t channels = 2;
  std::int64_t firstSample = 0;
  std::uint32_t frames = 0;
  nuvmediatypes::RatioTime sampleRate{48000};
};

struct SoundOutcome {
  struct Offline {
    std::string file;
    std::string reason;
  };
  std::vector<Offline> offline;  // clips left silent because their media cannot be used
};

struct MediaReaderOptions {
  int decoderThreads = 0;                     // threads of each video decoder; 0 lets libavcodec choose
  std::chrono::milliseconds idleClose{10000};  // a decoder unused this long is closed
  std::size_t maxOpenDecoders = 16;           // of video and of sound each, over all files
};

class MediaReader {
 public:
  explicit MediaReader(MediaReaderOptions options = {});
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // The reader that every renderer of the process shares while any holds it, made when
  // none does (so that its decoders go when the last renderer goes). Any thread.
  static std::shared_ptr<MediaReader> Shared();

  // Renders sequence frame `frame` of `edit` into `target`: the picture of the clip of
  // the topmost track that covers it, its media frame in + (frame - start) at the clip's
  // rate, rounded down. Any thread.
  PictureOutcome RenderPicture(const MediaEdit& edit, std::int64_t frame, const PictureTarget& target);

  // Writes into `target` the sum of the sound of every audio clip that covers its span,
  // silence elsewhere. Any thread.
  SoundOutcome MixSound(const MediaEdit& edit, const SoundTarget& target);

  // What the reader has done so far. Any thread.
  struct Counts {
    std::int64_t picturesDecoded = 0;  // by every video decoder, closed ones included
    std::int64_t seeks = 0;
    std::size_t openVideoDecoders = 0;
    std::size_t openSoundDecoders = 0;
  };
  Counts Count() const;

 private:
  class Pools;
  std::unique_ptr<Pools> mPools;
};

// For a process of the render server's own: the FFmpeg libraries' messages (a damaged
// packet skipped, a missing reference) become level-3 trace lines instead of lines on
// standard error. FFmpeg has one message handler a process; a host that runs the engine
// in its own process keeps its own. Any thread; once is enough.
void SendFfmpegMessagesToTrace();

}  // namespace veyra::mediareader
