// The media reader on any file's bytes (mediareader/MediaReader.h): a clip of the file
// shows each frame as the clip's media frame or as offline with a reason, never
// throws, and its sound mixes into finite samples (a clip that cannot sound is offline
// with a reason). Damaged packets are skipped; the reader survives every input.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "FuzzTarget.h"
#include "mediareader/MediaReader.h"

namespace {

// The input as a file of its own, in memory: /proc/self/fd/N of a memfd.
class MemoryFile {
 public:
  explicit MemoryFile(veyra::fuzz::Input input) : mFd(memfd_create("media-fuzz", MFD_CLOEXEC)) {
    std::size_t written = 0;
    while (mFd >= 0 && written < input.size()) {
      const ssize_t n = write(mFd, input.data() + written, input.size() - written);
      if (n <= 0) break;
      written += std::size_t(n);
    }
  }
  ~MemoryFile() {
    if (mFd >= 0) close(mFd);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool Ok() const { return mFd >= 0; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(mFd); }

 private:
  int mFd;
};

}  // namespace

VEYRA_FUZZ_TARGET(MediaFile) {
  using veyra::fuzz::Expect;
  using namespace veyra::mediareader;
  // FFmpeg's complaints about damaged inputs go to the (silent) trace, not to the log.
  SendFfmpegMessagesToTrace();
  const MemoryFile file(input);
  if (!file.Ok()) return;
  MediaEdit edit;
  edit.frameRate = RatioTime(25);
  EditClip clip;
  clip.end = 50;
  clip.rate = RatioTime(25);
  clip.path = file.Path();
  clip.clipID = 1;
  edit.video.push_back({{clip}});
  edit.audio.push_back({{clip}});
  // One decoder thread: an input that claims a huge picture costs one buffer, not one a core.
  MediaReader reader({.decoderThreads = 1});
  std::vector<std::uint8_t> pixels(32 * 18 * 4);
  PictureTarget target;
  target.pixels = pixels.data();
  target.rowBytes = 32 * 4;
  target.width = 32;
  target.height = 18;
  for (const std::int64_t frame : {0, 1, 7, 3, 40}) {
    const PictureOutcome outcome = reader.RenderPicture(edit, frame, target);
    Expect(outcome.shown != PictureOutcome::Shown::Gap, "a frame the clip covers shows a gap");
    Expect(outcome.clipID == 1 && outcome.mediaFrame == frame, "the frame names another clip or media frame");
    if (outcome.shown == PictureOutcome::Shown::Offline) Expect(!outcome.reason.empty() && outcome.file == clip.path, "offline without a reason");
  }
  std::vector<float> samples(4800 * 2);
  SoundTarget sound;
  sound.samples = samples.data();
  sound.frames = 4800;
  sound.firstSample = 2400;
  const SoundOutcome mixed = reader.MixSound(edit, sound);
  for (const SoundOutcome::Offline& offline : mixed.offline) Expect(!offline.reason.empty(), "sound offline without a reason");
  for (const float sample : samples) Expect(std::isfinite(sample), "a sample that is not a finite number");
}
