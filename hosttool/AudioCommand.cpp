// veyra-host audio PROJECT [--source ID|NAME] [--host-kind N] [--from SECONDS] [--seconds S] [--rate HZ]
//                  --out FILE.wav
#include <cmath>
#include <iostream>

#include "Arguments.h"
#include "ClipSound.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"

namespace veyrahost {
namespace {

// The bound only limits what is parsed; RateOption still tests divisibility. 768000 itself fails
// there, because 705,600,000 / 768000 is 918.75 ticks per sample.
constexpr std::int32_t kMaxSampleRate = 768000;

// The option as a decimal number of seconds, not negative (above 0 when `open`).
std::optional<double> SecondsOption(const Arguments& arguments, const std::string& option, bool open) {
  const auto text = arguments.Value(option);
  if (!text) return std::nullopt;
  const auto value = Arguments::ParseNumber<double>(*text);
  // The isfinite test is needed because NaN compares false with 0 and would pass the range tests.
  // Zero is accepted for --from and refused for --seconds, where it would ask for no sound.
  if (!value || !std::isfinite(*value) || *value < 0 || (open && *value == 0))
    throw UsageError("option --" + option + " needs a number of seconds" + (open ? " above 0" : "") + ", not \"" +
                     *text + "\"");
  return value;
}

std::optional<std::int32_t> RateOption(const Arguments& arguments) {
  const auto rate = arguments.Integer("rate", 1, kMaxSampleRate, " Hz");
  if (!rate) return std::nullopt;
  // 44100 passes with exactly 16000 ticks per sample; 44000 would need about 16036.36 and is
  // refused.
  if (!IsExactSampleRate(*rate))
    throw UsageError("option --rate: " + std::to_string(*rate) +
                     " Hz is not a whole number of host ticks per sample (705,600,000 ticks per second); try "
                     "8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000 or 192000");
  return rate;
}

}  // namespace

int RunAudio(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "from", "seconds", "rate", "out"});
  const std::string& project = arguments.Project("audio");
  SoundRequest request;
  request.out = arguments.Required("out", "audio needs --out FILE.wav");
  // A missing --from becomes 0, while a missing --seconds stays empty, which WriteClipSound takes
  // as "up to the end".
  request.fromSeconds = SecondsOption(arguments, "from", false).value_or(0.0);
  request.seconds = SecondsOption(arguments, "seconds", true);
  request.rate = RateOption(arguments);

  // The session is declared before the clip so that it is destroyed after it, since a clip must
  // not outlive its session.
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  const SoundWritten written = WriteClipSound(clip, request, std::cerr);
  PrintSoundWritten(clip, request, written, std::cout);
  return 0;
}

}  // namespace veyrahost
