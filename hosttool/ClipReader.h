#pragma once
// A linked clip as a host module (the GStreamer element, the MLT producer) reads it, through the plug-in's host
// interfaces only: its picture format and frame count, its frames as the source renders
// them (checked, in shared memory), and its sound at its own rate, interleaved,
// through the host's conformed audio source (whose reads report a block the server
// could not render). Failures throw HostError with the plug-in's result
// code and, after the link to the render server broke, the reason the link gives. Frames may be rendered from one thread while sound is read from another.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LinkedClip.h"
#include "Quor/IVideoFrame.h"
#include "Velm/ICheckedAudioSource.h"
#include "Zyl/InterfaceRef.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

struct PictureFormat {
  std::int32_t width = 0;              // the rendered frame's size
  std::int32_t height = 0;
  nuvmediatypes::FrameRate rate;       // ticks per frame
  std::int64_t frames = 0;             // frames that start within the clip
  std::int32_t aspectNumerator = 1;    // pixel aspect ratio
  std::int32_t aspectDenominator = 1;
  // The frames' fields: progressive, upper or lower field first, or unknown. An
  // interlaced clip of odd height renders one row taller (the source makes both fields
  // equally high), which width and height above already say.
  nuvmediatypes::FieldType fieldType = nuvmediatypes::kFieldType_Progressive;
  nuvmediatypes::PixelFormatVector nativeFormats;  // the clip's own formats, best first
};

struct SoundFormat {
  nuvmediatypes::FrameRate rate;       // ticks per sample
  std::int32_t samplesPerSecond = 0;   // the rate to the nearest Hz
  std::vector<std::uint32_t> labels;   // one per channel, the clip's channel order
  std::int64_t samples = 0;            // at the clip's rate
};

class ClipReader {
 public:
  // Imports the clip (see HostProcess::Import). Throws HostError.
  ClipReader(const std::string& projectPath, const std::optional<std::string>& source,
             std::optional<std::int32_t> hostKind);
  // Reads the formats of a clip already imported, as they are now: after the plug-in
  // refreshed the clip (its project file changed) a new reader tells the new length.
  // Throws HostError.
  explicit ClipReader(LinkedClip clip);

  const LinkedClip& Clip() const { return mClip; }
  // What the render server warned about as it read the project for this import (a
  // member of the file it does not know, with the nearest it does); none for a reader
  // of a clip imported before, or a project the server had read already.
  const std::vector<std::string>& Warnings() const { return mWarnings; }

  const std::string& Name() const { return mClip.Name(); }
  const PictureFormat& Picture() const { return mPicture; }
  // The clip's sound; none without sound, and none for sound the host kind cannot use
  // (the plug-in would give it as silence; SoundRefusal says so).
  const std::optional<SoundFormat>& Sound() const { return mSound; }
  // Why the clip's channels are not played in this host kind; empty otherwise.
  const std::string& SoundRefusal() const { return mSoundRefusal; }

  // The host time of frame `index`.
  nuvmediatypes::TickTime FrameTime(std::int64_t index) const;
  // Starts the renders of frames [first, first + count) within the clip; any thread.
  // `width` x `height` as for Frame.
  void StartFrames(std::int64_t first, std::int64_t count, nuvmediatypes::PixelFormat format,
                   std::int32_t width = 0, std::int32_t height = 0) const;
  // Frame `index` (within the clip) asked for in `format` at `width` x `height` (0 x 0,
  // the clip's size); the source answers in the nearest format it has (FramePixels tells
  // them by their code) and at the size it makes of the one asked (the clip's shape,
  // scaled down to fit, never up). Throws HostError when the render fails, or the frame
  // comes at another size than that or without its pixels. Any thread; the frame holds
  // its shared-memory block while it is referenced.
  Zyl::InterfaceRef<Quor::IVideoFrame> Frame(std::int64_t index, nuvmediatypes::PixelFormat format,
                                             std::int32_t width = 0, std::int32_t height = 0) const;
  // Ends the render of frame `index` in `format` at `width` x `height` (as for Frame) if
  // one is under way: a Frame call waiting for it fails at once. Any thread.
  void CancelFrame(std::int64_t index, nuvmediatypes::PixelFormat format, std::int32_t width = 0,
                   std::int32_t height = 0) const;
  // Reads `frames` sample frames from sample `first` into `interleaved` (channels in the
  // clip's order). Throws HostError when the sound could not be rendered. Any thread.
  void ReadSound(std::int64_t first, std::uint32_t frames, float* interleaved) const;

 private:
  struct Imported {
    LinkedClip clip;
    std::vector<std::string> warnings;
  };
  static Imported Import(const std::string& projectPath, const std::optional<std::string>& source,
                         std::optional<std::int32_t> hostKind);
  explicit ClipReader(Imported imported);

  Hulm::RenderParameters RecordFor(nuvmediatypes::TickTime time, nuvmediatypes::PixelFormat format,
                                   std::int32_t width = 0, std::int32_t height = 0) const;

  LinkedClip mClip;
  PictureFormat mPicture;
  std::optional<SoundFormat> mSound;
  std::string mSoundRefusal;
  std::vector<std::string> mWarnings;
  Zyl::InterfaceRef<Velm::ICheckedAudioSource> mAudio;
};

}  // namespace veyrahost
