#include "ClipSound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "HostError.h"
#include "Interruption.h"
#include "ProgressBar.h"
#include "Quor/MediaTypes.h"
#include "Tov/ApplicationType.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Velm/IAudioSourceFile.h"
#include "WavWriter.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {
namespace {

// Sample frames per read, which bounds the memory used however long the clip is; at 48000 Hz a
// block is about 0.17 s.
constexpr std::uint32_t kBlockFrames = 8192;
// Output from this size on is announced before it is written.
constexpr std::uint64_t kLargeOutputBytes = std::uint64_t(1) << 30;

constexpr std::size_t kDiscreteChannelCount = 32;

// The clip's own sample rate as the plug-in reports it (ticks per sample). Throws
// HostError when it has no sound, or sound this host kind gives as silence.
nuvmediatypes::FrameRate ClipRate(const LinkedClip& clip) {
  const auto source = clip.Info().GetSource(Quor::kMediaType_Audio);
  // The conditional keeps a missing source from being queried; a missing source, a missing
  // interface and zero channels all end in the same error.
  const auto audio = source ? source.Query<Velm::IAudioSource>() : Zyl::InterfaceRef<Velm::IAudioSource>();
  if (!audio || audio->GetNumChannels() == 0)
    throw HostError(Zyl::kResult_Failure, "\"" + clip.Name() + "\" has no sound.");
  const auto checked = audio.Query<Velm::ICheckedAudioSource>();
  // Tested before anything is written, since the reads would succeed and fill the file with
  // silence. A source without the checked interface is accepted.
  if (checked && !checked->IsAudioUsable())
    throw HostError(Zyl::kResult_NotSupported, "The sound of \"" + clip.Name() + "\" is not written: " +
                                                   UnusableSoundText(Tov::GetApplicationType(),
                                                                     audio->GetNumChannels()) +
                                                   ".");
  return audio->GetSampleRate();
}

// Asks the media info for audio at the given rate, so any resampling happens behind the returned
// source and sample positions count at that rate. A failed call keeps its own result code; a
// success without a usable source becomes a general failure.
Zyl::InterfaceRef<Velm::IAudioSourceFile> ConformedSource(const LinkedClip& clip, nuvmediatypes::FrameRate rate) {
  Zyl::InterfaceRef<Quor::ISource> source;
  const Zyl::ResultCode result =
      clip.Info().GetConformedSource(Quor::kMediaType_Audio, 0, Quor::BinaryData(), rate, {}, source);
  if (Zyl::Failed(result)) throw HostError(result, "The host could not make an audio source of the clip.");
  const auto file = source ? source.Query<Velm::IAudioSourceFile>() : Zyl::InterfaceRef<Velm::IAudioSourceFile>();
  if (!file) throw HostError(Zyl::kResult_Failure, "The host could not make an audio source of the clip.");
  return file;
}

double SecondsOf(std::int64_t frames, nuvmediatypes::FrameRate rate) {
  // At 48000 Hz a sample lasts 14700 ticks, so 48000 frames give 1 s. The product is formed in
  // double, where a long clip cannot overflow.
  return double(frames) * double(rate.Get()) / double(nuvmediatypes::kTicksPerSecond);
}

std::string Seconds(std::int64_t frames, nuvmediatypes::FrameRate rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", SecondsOf(frames, rate));
  return text;
}

// The refusal of a --from at or past the end: which of the two, and where the sound ends
// (the seconds as typed, so that a start just past the end is not shown rounded onto it).
std::string StartPastTheEnd(const std::string& fromText, std::int64_t fromTicks, std::int64_t length,
                            nuvmediatypes::FrameRate rate) {
  const bool atTheEnd = fromTicks / rate.Get() == length && fromTicks % rate.Get() == 0;
  const std::int64_t hertz = std::max(1L, std::lround(rate.ToDouble()));
  return "--from " + fromText + " s is " + (atTheEnd ? "the end" : "past the end") +
         " of the clip's sound, which ends at " + Seconds(length, rate) + " (" + std::to_string(length) +
         " samples at " + std::to_string(hertz) + " Hz); --from must lie before it.";
}

std::string Gibibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB", double(bytes) / double(std::uint64_t(1) << 30));
  return text;
}

// Reads the clip's sound block after block into the writer, stopping between blocks
// when a signal came (Interrupted, saying `kept`).
void WriteBlocks(Velm::IAudioSourceFile& file, WavWriter& writer, std::int64_t start, std::int64_t frames,
                 nuvmediatypes::FrameRate rate, const std::string& kept) {
  const std::uint32_t channels = file.GetNumChannels();
  ProgressBar progress("sound", static_cast<std::uint64_t>(frames));
  std::vector<float> interleaved;
  for (std::int64_t done = 0; done < frames;) {
    Interruption::Check(kept);
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kBlockFrames, frames - done));
    Velm::AudioBuffer buffer(channels, count);
    const Zyl::ResultCode result = file.ReadSamples(start + done, buffer);
    if (Zyl::Failed(result))
      throw HostError(result, "Reading the clip's sound failed at " + Seconds(start + done, rate) + ".");
    interleaved.resize(std::size_t(count) * channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* samples = buffer[c];
      for (std::uint32_t i = 0; i < count; ++i) interleaved[std::size_t(i) * channels + c] = samples[i];
    }
    writer.Write(interleaved.data(), count);
    done += count;
    progress.Update(static_cast<std::uint64_t>(done));
  }
}

}  // namespace

std::string UnusableSoundText(std::int32_t hostKind, std::size_t channels) {
  const std::string kind = "host kind " + std::to_string(hostKind);
  if (channels == kDiscreteChannelCount)
    return kind + " takes no 32-channel sound (host kinds 8 and 11 do); its reads give silence";
  return kind + " cannot use this sound; its reads give silence";
}

// The sign test comes first so that a rate of 0 never reaches the modulo.
bool IsExactSampleRate(std::int64_t rate) { return rate > 0 && nuvmediatypes::kTicksPerSecond % rate == 0; }

SoundWritten WriteClipSound(const LinkedClip& clip, const SoundRequest& request, std::ostream& notes) {
  const nuvmediatypes::FrameRate clipRate = ClipRate(clip);
  // The clip's own rate is kept as the plug-in gives it, so its samples are not
  // resampled; the file's header states it rounded to whole samples per second.
  const nuvmediatypes::FrameRate rate = request.rate ? nuvmediatypes::FrameRate::FromRate(*request.rate) : clipRate;
  const auto headerRate = static_cast<std::int32_t>(std::max(1L, std::lround(rate.ToDouble())));
  const auto file = ConformedSource(clip, rate);
  const std::uint32_t channels = file->GetNumChannels();
  const std::int64_t length = file->GetSampleCount();
  if (length <= 0)
    throw HostError(Zyl::kResult_Failure, "\"" + clip.Name() + "\" has no whole sample of sound at " +
                                              std::to_string(headerRate) + " Hz.");

  // The sample that holds the start, as the render server floors a stream's start.
  const std::int64_t fromTicks = request.fromTicks;
  const std::int64_t start = nuvmediatypes::TickTime(fromTicks).ToFrame64(rate);
  if (start >= length) throw HostError(Zyl::kResult_Failure, StartPastTheEnd(request.fromText, fromTicks, length, rate));
  std::int64_t frames = length - start;
  if (request.lengthTicks) {
    const std::int64_t ticks = *request.lengthTicks;
    const std::int64_t asked = ticks / rate.Get() + (ticks % rate.Get() * 2 >= rate.Get() ? 1 : 0);
    if (asked > frames)
      notes << "veyra-host audio: note: --seconds reaches past the end of the sound at " << Seconds(length, rate)
            << "; writing " << Seconds(frames, rate) << "\n";
    frames = std::min(frames, asked);
  }
  if (frames <= 0) throw HostError(Zyl::kResult_Failure, "Nothing to write: --seconds is shorter than one sample.");

  const std::uint64_t bytes = WavWriter::DataBytes(frames, channels);
  if (bytes >= kLargeOutputBytes)
    notes << "veyra-host audio: writing " << Gibibytes(bytes) << " of sound to " << request.out
          << (WavWriter::NeedsRF64(frames, channels) ? " as RF64 (a WAV file holds at most 4 GiB)" : "") << "\n";
  const std::string removed = "nothing was kept: the unfinished " + request.out + " was removed";
  try {
    WavWriter writer(request.out, headerRate, channels, file->GetChannelLayout(), frames);
    WriteBlocks(*file, writer, start, frames, rate, removed);
    writer.Close();
    return {channels, headerRate, rate, frames, writer.IsRF64()};
  } catch (const Interrupted&) {
    throw;
  } catch (const HostError& error) {
    // The writer is gone, and its file with it. A read that failed because the signal
    // also stopped the render server is the interruption.
    if (const int signal = Interruption::Signal(); signal != 0) throw Interrupted(signal, removed);
    const std::string sentence = error.what();
    throw HostError(error.Code(), sentence.ends_with(".") ? sentence : sentence + ".", "The run stopped: " + removed + ".");
  }
}

void PrintSoundWritten(const LinkedClip& clip, const SoundRequest& request, const SoundWritten& written,
                       std::ostream& out) {
  // The header rate is shown, but the duration uses the exact rate, so rounding a fractional rate
  // does not change the seconds.
  out << request.out << ": " << written.channels << " channels, " << written.rate << " Hz, "
      << SecondsOf(written.frames, written.sampleRate) << " s of \"" << clip.Name() << "\""
      << (written.rf64 ? " (RF64)" : "") << "\n";
}

}  // namespace veyrahost
