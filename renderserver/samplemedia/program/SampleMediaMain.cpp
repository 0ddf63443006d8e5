// veyra-sample-media: writes one sample media file (samplemedia/SampleMedia.h): pictures
// that code their own frame index, or a tone. The host tool's demo runs it for the media
// of its Final Cut Pro XML export, so that the host side needs no media library.
//
//   veyra-sample-media video FILE [--codec ffv1|ffv1-yuv420|mpeg4] [--size WxH] [--rate R]
//                                 [--frames N] [--numbered]
//   veyra-sample-media sound FILE [--rate HZ] [--tones HZ,HZ...] [--amplitude A] [--seconds S]
//
// R and S are whole numbers or fractions (30000/1001); the container follows FILE's
// extension. Exits 0 once the file is written, 1 when it cannot be, 2 for a wrong command.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "samplemedia/SampleMedia.h"

namespace {

using veyra::samplemedia::RatioTime;
using veyra::samplemedia::SampleSound;
using veyra::samplemedia::SampleVideo;

constexpr const char* kUsage =
    "usage: veyra-sample-media video FILE [--codec ffv1|ffv1-yuv420|mpeg4] [--size WxH] [--rate R] [--frames N] [--numbered]\n"
    "       veyra-sample-media sound FILE [--rate HZ] [--tones HZ,HZ...] [--amplitude A] [--seconds S]\n";

struct UsageError {
  std::string problem;
};

std::int64_t WholeNumber(const std::string& text, const std::string& option, std::int64_t lowest, std::int64_t highest) {
  std::size_t used = 0;
  std::int64_t value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < lowest || value > highest)
    throw UsageError{option + " takes a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" +
                     text + "'"};
  return value;
}

// A whole number or fraction ("25", "30000/1001") above 0 and at most `highest`.
RatioTime Fraction(const std::string& text, const std::string& option, std::int64_t highest) {
  const auto slash = text.find('/');
  const std::int64_t numerator = WholeNumber(text.substr(0, slash), option, 1, 1000000000);
  const std::int64_t denominator = slash == std::string::npos ? 1 : WholeNumber(text.substr(slash + 1), option, 1, 1000000000);
  const RatioTime value(numerator, denominator);
  if (value > RatioTime(highest)) throw UsageError{option + " takes at most " + std::to_string(highest) + ", not " + text};
  return value;
}

double Number(const std::string& text, const std::string& option, double lowest, double highest) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !(value >= lowest && value <= highest))
    throw UsageError{option + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" + text + "'"};
  return value;
}

// The options after the kind and the file, each with its value unless it is a flag.
class Options {
 public:
  Options(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) {
      const std::string option = argv[i];
      if (option == "--numbered") {
        mFlags.push_back(option);
        continue;
      }
      if (option.rfind("--", 0) != 0) throw UsageError{"'" + option + "' is not an option"};
      if (i + 1 >= argc) throw UsageError{option + " needs a value"};
      mValues.emplace_back(option, argv[++i]);
    }
  }

  // The value of `option` (and it counts as used), or nothing when it was not given.
  std::optional<std::string> Take(const std::string& option) {
    std::optional<std::string> value;
    for (auto it = mValues.begin(); it != mValues.end();) {
      if (it->first != option) {
        ++it;
        continue;
      }
      value = it->second;
      it = mValues.erase(it);
    }
    return value;
  }
  bool TakeFlag(const std::string& flag) {
    const auto before = mFlags.size();
    std::erase(mFlags, flag);
    return mFlags.size() != before;
  }
  // Refuses whatever was given and not used by the kind of file.
  void NothingLeft() const {
    if (!mValues.empty()) throw UsageError{"unknown option " + mValues.front().first};
    if (!mFlags.empty()) throw UsageError{"unknown option " + mFlags.front()};
  }

 private:
  std::vector<std::pair<std::string, std::string>> mValues;
  std::vector<std::string> mFlags;
};

SampleVideo VideoFrom(Options& options) {
  SampleVideo video;
  if (const auto codec = options.Take("--codec")) {
    if (*codec == "ffv1")
      video.codec = SampleVideo::Codec::Ffv1Bgra;
    else if (*codec == "ffv1-yuv420")
      video.codec = SampleVideo::Codec::Ffv1Yuv420;
    else if (*codec == "mpeg4")
      video.codec = SampleVideo::Codec::Mpeg4;
    else
      throw UsageError{"--codec is ffv1, ffv1-yuv420 or mpeg4, not '" + *codec + "'"};
  }
  if (const auto size = options.Take("--size")) {
    const auto x = size->find('x');
    if (x == std::string::npos) throw UsageError{"--size is WIDTHxHEIGHT, not '" + *size + "'"};
    video.width = std::int32_t(WholeNumber(size->substr(0, x), "--size", 2, 8192));
    video.height = std::int32_t(WholeNumber(size->substr(x + 1), "--size", 2, 8192));
  }
  if (const auto rate = options.Take("--rate")) video.rate = Fraction(*rate, "--rate", 1000);
  if (const auto frames = options.Take("--frames")) video.frames = std::int32_t(WholeNumber(*frames, "--frames", 1, 100000));
  video.numbered = options.TakeFlag("--numbered");
  return video;
}

SampleSound SoundFrom(Options& options) {
  SampleSound sound;
  if (const auto rate = options.Take("--rate")) sound.rate = std::int32_t(WholeNumber(*rate, "--rate", 1000, 768000));
  if (const auto tones = options.Take("--tones")) {
    sound.frequencies.clear();
    std::size_t from = 0;
    for (;;) {
      const auto comma = tones->find(',', from);
      sound.frequencies.push_back(Number(tones->substr(from, comma - from), "--tones", 0.0, 384000.0));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (sound.frequencies.size() > 64) throw UsageError{"--tones takes 64 channels at most"};
  }
  if (const auto amplitude = options.Take("--amplitude")) sound.amplitude = Number(*amplitude, "--amplitude", 0.0, 1.0);
  if (const auto seconds = options.Take("--seconds")) sound.seconds = Fraction(*seconds, "--seconds", 3600);
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  try {
    if (argc < 3) throw UsageError{"which kind of file, and where?"};
    const std::string kind = argv[1];
    const std::string file = argv[2];
    if (kind != "video" && kind != "sound") throw UsageError{"the kind of file is video or sound, not '" + kind + "'"};
    Options options(argc, argv, 3);
    std::optional<SampleVideo> video;
    std::optional<SampleSound> sound;
    if (kind == "video")
      video = VideoFrom(options);
    else
      sound = SoundFrom(options);
    options.NothingLeft();
    veyra::samplemedia::WriteSampleMedia(file, video, sound);
    return 0;
  } catch (const UsageError& error) {
    std::cerr << "veyra-sample-media: " << error.problem << "\n" << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "veyra-sample-media: " << error.what() << "\n";
    return 1;
  }
}
