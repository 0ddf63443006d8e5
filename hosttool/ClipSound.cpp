#include "ClipSound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "HostError.h"
#include "ProgressBar.h"
#include "Quor/MediaTypes.h"
#include "Velm/IAudioSource.h"
#include "Velm/IAudioSourceFile.h"
#include "WavWriter.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {
namespace {

constexpr std::uint32_t kBlockFrames = 8192;

// The clip's own rate in whole samples per second; 0 when it has none.
std::int32_t ClipRate(const LinkedClip& clip) {
  const auto source = clip.Info().GetSource(Quor::kMediaType_Audio);
  const auto audio = source ? source.Query<Velm::IAudioSource>() : Zyl::InterfaceRef<Velm::IAudioSource>();
  if (!audio || audio->GetNumChannels() == 0) return 0;
  const nuvmediatypes::FrameRate rate = audio->GetSampleRate();
  if (!rate.IsValid()) return 0;
  return static_cast<std::int32_t>(std::lround(rate.ToDouble()));
}

Zyl::InterfaceRef<Velm::IAudioSourceFile> ConformedSource(const LinkedClip& clip, std::int32_t rate) {
  Zyl::InterfaceRef<Quor::ISource> source;
  const Zyl::ResultCode result = clip.Info().GetConformedSource(
      Quor::kMediaType_Audio, 0, Quor::BinaryData(), nuvmediatypes::FrameRate::FromRate(rate), {}, source);
  if (Zyl::Failed(result)) throw HostError(result, "The host could not make an audio source of the clip.");
  const auto file = source ? source.Query<Velm::IAudioSourceFile>() : Zyl::InterfaceRef<Velm::IAudioSourceFile>();
  if (!file) throw HostError(Zyl::kResult_Failure, "The host could not make an audio source of the clip.");
  return file;
}

std::string Seconds(std::int64_t frames, std::int32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", double(frames) / double(rate));
  return text;
}

}  // namespace

bool IsExactSampleRate(std::int64_t rate) { return rate > 0 && nuvmediatypes::kTicksPerSecond % rate == 0; }

SoundWritten WriteClipSound(const LinkedClip& clip, const SoundRequest& request) {
  const std::int32_t clipRate = ClipRate(clip);
  if (clipRate <= 0) throw HostError(Zyl::kResult_Failure, "\"" + clip.Name() + "\" has no sound.");
  const std::int32_t rate = request.rate.value_or(clipRate);
  const auto file = ConformedSource(clip, rate);
  const std::uint32_t channels = file->GetNumChannels();
  const std::int64_t length = file->GetSampleCount();

  const auto start = static_cast<std::int64_t>(std::llround(request.fromSeconds * rate));
  if (start >= length)
    throw HostError(Zyl::kResult_Failure, "The clip's sound ends at " + Seconds(length, rate) + ", before --from.");
  std::int64_t frames = length - start;
  if (request.seconds) frames = std::min(frames, static_cast<std::int64_t>(std::llround(*request.seconds * rate)));
  if (frames <= 0) throw HostError(Zyl::kResult_Failure, "Nothing to write: --seconds is shorter than one sample.");

  WavWriter writer(request.out, rate, channels);
  writer.SetChannelLayout(file->GetChannelLayout());
  ProgressBar progress("sound", static_cast<std::uint64_t>(frames));
  std::vector<float> interleaved;
  for (std::int64_t done = 0; done < frames;) {
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kBlockFrames, frames - done));
    Velm::AudioBuffer buffer(channels, count);
    const Zyl::ResultCode result = file->ReadSamples(start + done, buffer);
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
  writer.Close();
  return {channels, rate, frames};
}

void PrintSoundWritten(const LinkedClip& clip, const SoundRequest& request, const SoundWritten& written,
                       std::ostream& out) {
  out << request.out << ": " << written.channels << " channels, " << written.rate << " Hz, "
      << double(written.frames) / written.rate << " s of \"" << clip.Name() << "\"\n";
}

}  // namespace veyrahost
