/*
 * Turns the text of --frames into a plain list of frame numbers in two steps. Parse splits the
 * text and checks each entry by itself, without knowing the clip. Resolve then measures every
 * entry against the clip's frame count, expands ranges and random draws in the order asked, and
 * drops repeats. The draws depend on nothing but the seed and the two counts, which is what makes
 * a random run repeatable.
 */
#include "FrameList.h"

#include <algorithm>
#include <random>
#include <unordered_map>

#include "Arguments.h"
#include "HostError.h"

namespace veyrahost {
namespace {

constexpr const char* kForms = "N, A:B (frames A to B-1, 0 <= A < B), A:end or random:N[:SEED]";
// Entries are joined by commas; spaces and line breaks (of a list in a file) also part them.
constexpr const char* kSeparators = ", \t\r\n";

// Empty parts are kept: "5:" gives "5" and "", and even an empty text gives one part, so
// ParseEntry can read parts[0] without a check.
std::vector<std::string> SplitAtColons(const std::string& text) {
  constexpr char separator = ':';
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  for (;;) {
    const auto at = text.find(separator, begin);
    parts.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
    if (at == std::string::npos) return parts;
    begin = at + 1;
  }
}

// Entries are named by their text and, in a long list, by their place.
std::string EntryName(const std::string& entry, std::size_t place) {
  return "entry " + std::to_string(place) + " \"" + entry + "\"";
}

[[noreturn]] void Refuse(const std::string& entry, std::size_t place, const std::string& why) {
  throw UsageError("--frames " + EntryName(entry, place) + " " + why + "; an entry is " + kForms);
}

// Also reads the N of random:N. The minus sign is tested first so that "-3" gets its own message
// rather than "is not a frame number".
std::int64_t FrameIndex(const std::string& entry, std::size_t place, const std::string& text) {
  if (!text.empty() && text[0] == '-') Refuse(entry, place, "names a negative frame (frames count from 0)");
  const auto value = Arguments::ParseNumber<std::int64_t>(text);
  if (!value) Refuse(entry, place, "is not a frame number");
  return *value;
}

// A draw from [0, bound) that is the same on every platform for the same generator
// state (the standard distributions are not): rejection of the uneven top.
std::int64_t Draw(std::mt19937_64& generator, std::int64_t bound) {
  const std::uint64_t range = static_cast<std::uint64_t>(bound);
  // The largest multiple of range that fits, so every remainder has equally many values below it.
  // For range 10 the maximum ends in 5 and limit in 0, and the top six values are drawn again. The
  // bound must be at least 1, since it is the divisor here.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  for (;;) {
    const std::uint64_t value = generator();
    if (value < limit) return static_cast<std::int64_t>(value % range);
  }
}

}  // namespace

FrameList FrameList::Parse(const std::string& text) {
  FrameList list;
  std::string::size_type begin = 0;
  for (;;) {
    // A run of separators counts as one, so "1,,2" holds two entries and a trailing comma adds
    // none.
    begin = text.find_first_not_of(kSeparators, begin);
    if (begin == std::string::npos) break;
    const auto end = text.find_first_of(kSeparators, begin);
    list.mEntries.push_back(ParseEntry(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin),
                                       list.mEntries.size() + 1));
    // After the last entry this is npos, which makes the next search find nothing and ends the
    // loop.
    begin = end;
  }
  if (list.mEntries.empty())
    throw UsageError(std::string("--frames needs a list of frames: entries ") + kForms + ", joined by commas");
  return list;
}

FrameList::Entry FrameList::ParseEntry(const std::string& text, std::size_t place) {
  Entry entry;
  entry.text = EntryName(text, place);
  const std::vector<std::string> parts = SplitAtColons(text);
  if (parts[0] == "random") {
    if (parts.size() < 2 || parts.size() > 3) Refuse(text, place, "needs random:N or random:N:SEED");
    entry.kind = Entry::Kind::kRandom;
    entry.count = FrameIndex(text, place, parts[1]);
    if (entry.count == 0) Refuse(text, place, "asks for no frames");
    if (parts.size() == 3) {
      entry.seed = Arguments::ParseNumber<std::uint64_t>(parts[2]);
      // The sign is tested separately, so a negative seed is refused whatever the number parser
      // makes of it for an unsigned type.
      if (!entry.seed || parts[2][0] == '-') Refuse(text, place, "has a seed that is not a whole number from 0 to 2^64-1");
    }
    return entry;
  }
  if (parts.size() > 2) Refuse(text, place, "has more than one ':'");
  entry.first = FrameIndex(text, place, parts[0]);
  if (parts.size() == 1) {
    entry.end = entry.first + 1;
    if (*entry.end <= entry.first) Refuse(text, place, "is past the largest frame number");
    return entry;
  }
  // The end stays unset here because the clip's length is not known until Resolve.
  if (parts[1].empty() || parts[1] == "end") return entry;
  entry.end = FrameIndex(text, place, parts[1]);
  if (*entry.end <= entry.first) Refuse(text, place, "names no frames (a range A:B needs 0 <= A < B)");
  return entry;
}

FrameList::Resolved FrameList::Resolve(std::int64_t frameCount, const std::string& clipName) const {
  const std::string clipFrames = "\"" + clipName + "\", whose frames are 0:" + std::to_string(frameCount);
  // Sizes first, so that no list is built for an entry that asks for too much.
  std::int64_t total = 0;
  for (const Entry& entry : mEntries) {
    std::int64_t size = entry.count;
    if (entry.kind == Entry::Kind::kRange) {
      const std::int64_t end = entry.end.value_or(frameCount);
      // The second test is for open ranges: in a clip of 10 frames "10:end" gets the end 10, which
      // passes the first test but names no frame. Together they keep size at 1 or more.
      if (end > frameCount || entry.first >= frameCount)
        throw HostError(Zyl::kResult_Failure,
                        "The --frames " + entry.text + " lies past the end of " + clipFrames + ".");
      size = end - entry.first;
    } else if (entry.count > frameCount) {
      throw HostError(Zyl::kResult_Failure, "The --frames " + entry.text + " asks for more distinct frames than " +
                                                clipFrames + ".");
    }
    // Written as a subtraction because total + size could overflow for a huge range; total never
    // exceeds kMaxFrames, so the right side cannot go negative.
    if (size > kMaxFrames - total)
      throw HostError(Zyl::kResult_Failure, "The --frames list asks for more than " + std::to_string(kMaxFrames) +
                                                " frames (at " + entry.text +
                                                "); ask for them in several runs.");
    total += size;
  }

  Resolved resolved;
  std::vector<std::int64_t> asked;
  asked.reserve(static_cast<std::size_t>(total));
  for (const Entry& entry : mEntries) {
    if (entry.kind == Entry::Kind::kRange) {
      for (std::int64_t index = entry.first; index < entry.end.value_or(frameCount); ++index) asked.push_back(index);
      continue;
    }
    // Entries without a seed share this one, so their draws start alike: in "random:3,random:5"
    // the second entry begins with the same three frames as the first, and these then count as
    // repeats.
    if (!entry.seed && !resolved.seed) resolved.seed = std::random_device()();
    const std::vector<std::int64_t> drawn = RandomFrames(entry.count, frameCount, entry.seed.value_or(*resolved.seed));
    asked.insert(asked.end(), drawn.begin(), drawn.end());
  }

  // Frames asked more than once: found in a sorted copy, then kept at their first place.
  std::vector<std::int64_t> sorted = asked;
  std::sort(sorted.begin(), sorted.end());
  std::unordered_map<std::int64_t, std::int64_t> repeats;  // frame -> times asked
  // The first equal pair stands for two asks and each further neighbour for one more, so 7, 7, 7
  // counts 2 and then 3.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1]) repeats[sorted[i]] += repeats[sorted[i]] == 0 ? 2 : 1;
  sorted = {};
  resolved.frames.reserve(asked.size());
  // Asking for 5, 3, 5 gives the frames 5, 3 and the repeat (5, 2). A count of 0 marks a repeated
  // frame that is already in the list.
  for (const std::int64_t index : asked) {
    const auto repeat = repeats.find(index);
    if (repeat == repeats.end()) {
      resolved.frames.push_back(index);
    } else if (repeat->second > 0) {
      resolved.frames.push_back(index);
      resolved.repeated.emplace_back(index, repeat->second);
      repeat->second = 0;  // written once; later asks are skipped
    }
  }
  return resolved;
}

std::vector<std::int64_t> FrameList::RandomFrames(std::int64_t count, std::int64_t frameCount, std::uint64_t seed) {
  // The first `count` steps of a Fisher-Yates shuffle of 0 .. frameCount-1, with only the
  // moved places stored: distinct frames in a uniformly random order, memory by count.
  std::mt19937_64 generator(seed);
  std::unordered_map<std::int64_t, std::int64_t> moved;
  // A place that was never moved still holds its own number, so only changed places take memory.
  const auto at = [&moved](std::int64_t place) {
    const auto found = moved.find(place);
    return found == moved.end() ? place : found->second;
  };
  std::vector<std::int64_t> frames;
  frames.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    // Draws from the places not yet settled, i to frameCount-1. The bound stays at 1 or more only
    // while count <= frameCount, which Resolve checks beforehand.
    const std::int64_t j = i + Draw(generator, frameCount - i);
    const std::int64_t picked = at(j);
    // The number at place i moves to the place just emptied. With 5 frames, drawing j = 3 at i = 0
    // picks 3 and stores 0 there; drawing j = 3 again at i = 1 picks 0 and stores 1. Place i
    // itself needs no update, as later draws start above it.
    moved[j] = at(i);
    frames.push_back(picked);
  }
  return frames;
}

}  // namespace veyrahost
