/*
 * Reads a linked clip's picture and sound formats once, at construction, then serves frames and
 * sound from them. Construction may import the clip first, and throws if it has no playable
 * picture, while missing or unusable sound leaves the reader usable for frames. The methods that
 * start, fetch and cancel a render build their request through one helper, so equal arguments
 * describe equal requests. After construction the methods are const and leave the reader's own
 * members unchanged.
 */
#include "ClipReader.h"

#include <algorithm>
#include <cmath>

#include "FramePixels.h"
#include "FrameRun.h"
#include "HostError.h"
#include "HostProcess.h"
#include "Hulm/IMediaMetaData.h"
#include "Quor/ISource.h"
#include "Quor/MediaTypes.h"
#include "Tov/ApplicationType.h"
#include "TraceReasons.h"
#include "Velm/AudioBuffer.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"

namespace veyrahost {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Delegates through Import because one call yields both the clip and the warnings, and both must
// reach the object.
ClipReader::ClipReader(const std::string& projectPath, const std::optional<std::string>& source,
                       std::optional<std::int32_t> hostKind)
    : ClipReader(Import(projectPath, source, hostKind)) {}

ClipReader::Imported ClipReader::Import(const std::string& projectPath, const std::optional<std::string>& source,
                                        std::optional<std::int32_t> hostKind) {
  std::vector<std::string> warnings;
  LinkedClip clip = HostProcess::Import(projectPath, source, hostKind, &warnings);
  return {std::move(clip), std::move(warnings)};
}

// The format constructor runs first and takes only the clip out of `imported`, so the warnings are
// still there to move in the body.
ClipReader::ClipReader(Imported imported) : ClipReader(std::move(imported.clip)) {
  mWarnings = std::move(imported.warnings);
}

// `mClip` must be filled first, since everything below, error texts included, reads from it and no
// longer from the emptied parameter.
ClipReader::ClipReader(LinkedClip clip) : mClip(std::move(clip)) {
  mPicture.rate = mClip.Video().GetFrameRate();
  mPicture.frames = mClip.FrameCount();
  // With no size and any field type asked for, the source fills in what it renders by itself, so
  // the picture's size and fields come from the same adjustment as every later frame request.
  const Hulm::RenderParameters record = RecordFor(nuvmediatypes::kTime_Zero, nuvmediatypes::kPixelFormat_BGRA_8u);
  mPicture.width = record.right - record.left;
  mPicture.height = record.bottom - record.top;
  mPicture.fieldType = record.fieldType;
  mClip.Video().GetNativePixelFormats(mPicture.nativeFormats);
  const nuvmediatypes::PixelAspectRatio aspect = mClip.Video().GetPixelAspectRatio();
  // An aspect with a zero or negative part is ignored, which leaves the default of 1:1.
  if (aspect.numerator > 0 && aspect.denominator > 0) {
    mPicture.aspectNumerator = aspect.numerator;
    mPicture.aspectDenominator = aspect.denominator;
  }
  if (!mPicture.rate.IsValid() || mPicture.frames <= 0 || mPicture.width <= 0 || mPicture.height <= 0)
    throw HostError(Zyl::kResult_Failure, "The linked clip " + Quoted(Name()) + " has no frames to play.");

  const auto clipSource = mClip.Info().GetSource(Quor::kMediaType_Audio);
  const auto audio = clipSource ? clipSource.Query<Velm::IAudioSource>() : Zyl::InterfaceRef<Velm::IAudioSource>();
  // A clip without sound is no error: `mSound` and `mSoundRefusal` both stay empty, which tells it
  // apart from refused sound.
  if (!audio || audio->GetNumChannels() == 0) return;
  mAudio = audio.Query<Velm::ICheckedAudioSource>();
  if (!mAudio)
    throw HostError(Zyl::kResult_NoInterface,
                    "The plug-in offers no checked sound reads for " + Quoted(Name()) + ", so failures could not be told.");
  // `mAudio` is already set here, but `mSound` stays empty, so callers must go by Sound() before
  // they read.
  if (!mAudio->IsAudioUsable()) {
    mSoundRefusal = "The sound of " + Quoted(Name()) + " (" + std::to_string(audio->GetNumChannels()) +
                    " channels) is not played: host kind " + std::to_string(Tov::GetApplicationType()) +
                    " gives it as silence (32-channel sound is heard in host kinds 8 and 11).";
    return;
  }
  SoundFormat sound;
  sound.rate = audio->GetSampleRate();
  if (!sound.rate.IsValid()) return;
  // Rounded for users that need whole hertz: 47952.05 Hz becomes 47952, and a rate that would
  // round to 0 becomes 1. The exact rate stays in `sound.rate`, which positions are computed from.
  sound.samplesPerSecond = static_cast<std::int32_t>(std::max(1L, std::lround(sound.rate.ToDouble())));
  for (const auto& channel : audio->GetChannelLayout()) sound.labels.push_back(channel.label);
  sound.samples = clipSource->GetDuration().ToFrame64(sound.rate);
  // Sound too short to hold a sample counts as no sound.
  if (sound.samples > 0) mSound = std::move(sound);
}

nuvmediatypes::TickTime ClipReader::FrameTime(std::int64_t index) const {
  return FrameRun::TimeOf(mClip, index);
}

// Builds the request and lets the source adjust it. The result therefore holds the size and fields
// the source settles on, which may differ from the arguments.
Hulm::RenderParameters ClipReader::RecordFor(nuvmediatypes::TickTime time, nuvmediatypes::PixelFormat format,
                                             std::int32_t width, std::int32_t height) const {
  Hulm::RenderParameters record;
  record.pixelFormat = format;
  record.right = width;
  record.bottom = height;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  record.fieldType = nuvmediatypes::kFieldType_Any;
  record.renderQuality = nuvmediatypes::kRenderQuality_High;
  mClip.Video().AdjustRenderParameters(time, &record);
  return record;
}

void ClipReader::StartFrames(std::int64_t first, std::int64_t count, nuvmediatypes::PixelFormat format,
                             std::int32_t width, std::int32_t height) const {
  // Frames past the end are skipped: in a clip of 100 frames, first 98 and count 5 start only 98
  // and 99.
  for (std::int64_t index = first; index < first + count && index < mPicture.frames; ++index) {
    const nuvmediatypes::TickTime time = FrameTime(index);
    const Hulm::RenderParameters record = RecordFor(time, format, width, height);
    mClip.Async().StartFrameRender(time, &record, mClip.Prefs());
  }
}

Zyl::InterfaceRef<Quor::IVideoFrame> ClipReader::Frame(std::int64_t index, nuvmediatypes::PixelFormat format,
                                                       std::int32_t width, std::int32_t height) const {
  const nuvmediatypes::TickTime time = FrameTime(index);
  const Hulm::RenderParameters record = RecordFor(time, format, width, height);
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  const Zyl::ResultCode code = mClip.Video().GetFrame(time, &record, mClip.Prefs(), false, frame);
  const std::string which = "Frame " + std::to_string(index) + " of " + Quoted(Name());
  // A success code without a frame is a failure too, and is given a failure code so that the
  // exception never carries success.
  if (Zyl::Failed(code) || !frame)
    throw HostError(Zyl::Failed(code) ? code : Zyl::kResult_Failure,
                    WithReason(which + " could not be rendered.", HostProcess::LinkBreak()));
  // Compared with the adjusted record, not with the arguments, because the source may choose
  // another size than the one asked for.
  if (frame->GetWidth() != record.Width() || frame->GetHeight() != record.Height())
    throw HostError(Zyl::kResult_Failure, which + " came at " + std::to_string(frame->GetWidth()) + " x " +
                                              std::to_string(frame->GetHeight()) + ", not at the " +
                                              std::to_string(record.Width()) + " x " +
                                              std::to_string(record.Height()) + " asked for.");
  if (!FramePixels::RowsFit(*frame))
    throw HostError(Zyl::kResult_Failure, which + " came without its pixels (pixel format " +
                                              FramePixels::CodeText(frame->GetPixelFormat()) + ").");
  return frame;
}

// The time and record are rebuilt as Frame builds them, so pass the same index, format and size as
// the request to be ended.
void ClipReader::CancelFrame(std::int64_t index, nuvmediatypes::PixelFormat format, std::int32_t width,
                             std::int32_t height) const {
  const nuvmediatypes::TickTime time = FrameTime(index);
  const Hulm::RenderParameters record = RecordFor(time, format, width, height);
  mClip.Async().CancelFrameRender(time, &record, mClip.Prefs());
}

// Call only when Sound() holds a value, as `mSound` is used unchecked. `interleaved` needs room
// for `frames` times the channel count of floats.
void ClipReader::ReadSound(std::int64_t first, std::uint32_t frames, float* interleaved) const {
  const auto channels = static_cast<std::uint32_t>(mSound->labels.size());
  // Silence where a block at the end of the clip delivers fewer frames than asked for.
  Velm::AudioBuffer buffer(channels, frames);
  // `first` counts samples at the clip's own rate, so it is turned into host time with the exact
  // rate, not the rounded hertz.
  const Zyl::ResultCode code =
      mAudio->ReadAtPositionChecked(nullptr, buffer, nuvmediatypes::FrameToTime(first, mSound->rate));
  if (Zyl::Failed(code))
    throw HostError(code, WithReason("The sound of " + Quoted(Name()) + " could not be rendered from sample " +
                                         std::to_string(first) + ".",
                                     HostProcess::LinkBreak()));
  for (std::uint32_t c = 0; c < channels; ++c) {
    const float* samples = buffer[c];
    // The buffer keeps each channel apart, and the output alternates them: with 2 channels, sample
    // frame 3 lands in elements 6 and 7. Widening `i` first keeps the product from wrapping at 32
    // bits.
    for (std::uint32_t i = 0; i < frames; ++i) interleaved[std::size_t(i) * channels + c] = samples[i];
  }
}

}  // namespace veyrahost
