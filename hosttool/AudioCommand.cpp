// veyra-host audio PROJECT [--source ID|NAME] [--host-kind N] [--from SECONDS] [--seconds S] [--rate HZ]
//                  --out FILE.wav
#include <iostream>

#include "Arguments.h"
#include "ClipSound.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "TimeSpanOptions.h"

namespace veyrahost {
namespace {

constexpr std::int64_t kTicksPerSecond = 705600000;
// The largest rate that divides the host's ticks per second (705,600,000 = 960 x
// 735,000; no rate from 735,001 up divides it): above it a sample would not be a whole
// number of ticks.
constexpr std::int32_t kMaxSampleRate = 735000;
static_assert(kTicksPerSecond % kMaxSampleRate == 0 && kTicksPerSecond / kMaxSampleRate == 960);

// The option's seconds in ticks: not negative, above 0 when `open`.
std::optional<std::int64_t> SecondsOption(const Arguments& arguments, const std::string& option, bool open) {
  const auto text = arguments.Value(option);
  if (!text) return std::nullopt;
  const auto ticks = SecondsInTicks(*text, true);
  if (!ticks) throw UsageError("option --" + option + " needs " + kSecondsForms + ", not \"" + *text + "\"");
  if (*ticks < 0)
    throw UsageError("option --" + option + " cannot be negative (" + (open ? "a length" : "a time from the clip's start") +
                     "), not \"" + *text + "\"");
  if (open && *ticks == 0) throw UsageError("option --" + option + " needs a length above 0, not \"" + *text + "\"");
  return ticks;
}

// The rates below and above `rate` that divide the host's ticks per second.
std::string NearestExactRates(std::int32_t rate) {
  std::int32_t below = rate, above = rate;
  while (below > 1 && !IsExactSampleRate(below)) --below;
  while (above < kMaxSampleRate && !IsExactSampleRate(above)) ++above;
  if (!IsExactSampleRate(above)) return std::to_string(below) + " Hz";
  return std::to_string(below) + " or " + std::to_string(above) + " Hz";
}

std::optional<std::int32_t> RateOption(const Arguments& arguments) {
  const auto text = arguments.Value("rate");
  if (!text) return std::nullopt;
  const auto rate = Arguments::ParseNumber<std::int32_t>(*text);
  if (!rate || *rate < 1 || *rate > kMaxSampleRate)
    throw UsageError("option --rate needs a whole number of Hz from 1 to " + std::to_string(kMaxSampleRate) +
                     " that divides the host's 705,600,000 ticks per second, not \"" + *text + "\"");
  if (!IsExactSampleRate(*rate))
    throw UsageError("option --rate: " + std::to_string(*rate) +
                     " Hz does not divide the host's 705,600,000 ticks per second, so a sample would not be a whole "
                     "number of ticks; the nearest rates that do are " +
                     NearestExactRates(*rate));
  return rate;
}

}  // namespace

int RunAudio(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "from", "seconds", "rate", "out"});
  const std::string& project = arguments.Project("audio");
  SoundRequest request;
  request.out = arguments.Required("out", "audio needs --out FILE.wav");
  request.fromTicks = SecondsOption(arguments, "from", false).value_or(0);
  request.fromText = arguments.Value("from").value_or("0");
  request.lengthTicks = SecondsOption(arguments, "seconds", true);
  request.rate = RateOption(arguments);

  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  const SoundWritten written = WriteClipSound(clip, request, std::cerr);
  PrintSoundWritten(clip, request, written, std::cout);
  return 0;
}

}  // namespace veyrahost
