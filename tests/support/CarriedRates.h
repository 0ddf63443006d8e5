#pragma once
// Frame rates across the range a link project file allows, as a user writes them, each
// with the ticks per frame it is carried as and the frames of a clip at that rate. Most
// rates have a frame that is not a whole number of ticks; the counts follow the documented
// rule (a frame starting within min(N, ticks per frame) / 2 ticks of the end is not the
// clip's), worked out by hand from duration x 705,600,000 and the ticks per frame.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace carriedrates {

struct RateCase {
  const char* name;
  const char* rate;      // the "frameRate" member as JSON text
  const char* duration;  // the "duration" member as JSON text
  std::int64_t ticksPerFrame;
  std::int64_t frames;
};

inline constexpr const char* kThirtyDays = "2592000";

inline const RateCase kRateCases[] = {
    {"Decimal23_976ThirtyDays", "23.976", kThirtyDays, 29429429, 62145793},
    {"Decimal23_976HalfHour", "23.976", "1800", 29429429, 43157},
    {"Thirteen8s", "13", "8", 54276923, 104},
    {"ThirteenThirtyDays", "13", kThirtyDays, 54276923, 33696000},
    {"Decimal29_97ThirtyDays", "29.97", kThirtyDays, 23543544, 77682238},
    {"Decimal59_94ThirtyDays", "59.94", kThirtyDays, 11771772, 155364477},
    {"NtscFilm30sPartialLastFrame", "\"24000/1001\"", "30", 29429400, 720},
    {"NtscFilmThirtyDays", "\"24000/1001\"", kThirtyDays, 29429400, 62145854},
    {"NtscVideoThirtyDays", "\"30000/1001\"", kThirtyDays, 23543520, 77682318},
    {"OnePerThousandSecondsThirtyDays", "\"1/1000\"", kThirtyDays, 705600000000, 2592},
    {"OnePerThousandSecondsShort", "\"1/1000\"", "8", 705600000000, 1},
    {"HalfDecimal", "0.5", "8", 1411200000, 4},
    {"SixDecimalsThirtyDays", "123.456789", kThirtyDays, 5715360, 320000000},
    {"NineHundredNinetyNineThirtyDays", "999", kThirtyDays, 706306, 2589409123},
    {"Decimal999_999ThirtyDays", "999.999", kThirtyDays, 705601, 2591996327},
    {"ThousandThirtyDays", "1000", kThirtyDays, 705600, 2592000000},
};

// The frames a table row is checked at: the first, the middle and the last ones.
inline std::vector<std::int64_t> FramesToCheck(std::int64_t frames) {
  std::set<std::int64_t> picked;
  for (const std::int64_t f : {std::int64_t(0), std::int64_t(1), std::int64_t(2), frames / 2, frames / 2 + 1,
                               frames - 2, frames - 1}) {
    if (f >= 0 && f < frames) picked.insert(f);
  }
  return {picked.begin(), picked.end()};
}

// What pixel (0,0) codes for a frame index: its low 24 bits.
inline std::int64_t Coded(std::int64_t index) { return index & 0xFFFFFF; }

// A one-source Splica project at the row's rate and duration, frames of 16 x 16.
inline std::string Project(const RateCase& c, const std::string& id = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10") {
  return std::string(R"({"application": "Splica", "sources": [{"id": ")") + id + R"(", "name": ")" + c.name +
         R"(", "duration": )" + c.duration + R"(, "frameRate": )" + c.rate +
         R"(, "frame": {"x": 0, "y": 0, "width": 16, "height": 16}}]})";
}

}  // namespace carriedrates
